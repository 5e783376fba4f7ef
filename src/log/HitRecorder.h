// The hit log of a run: the tracker fed from the program's own readings and
// retunes, and each ended hit appended to the log file. It only observes: no
// extra receiver reads, no waits, no screen output except the one message
// "HIT LOG NOT WRITTEN" when a row cannot go into the file.
#pragma once

#include <optional>
#include <string>

#include "log/HitEvents.h"
#include "log/HitLog.h"
#include "state/Context.h"

namespace hitlog {

class Recorder : public core::Attached {
public:
    // `path`: the log file (empty: no file, the events still go to the
    // listeners); `receiver`: the link's word for the rows.
    Recorder(std::string path, std::string receiver);

    HitTracker& Tracker() { return tracker_; }
    // Told of every hit opening and closing; a closing reaches the listeners
    // before its row is written. A `timely` listener (the recordings, whose
    // cut is timed by the audio) is told of a closing at its real end, also
    // while the others wait for a hold to end; add those first.
    void Listen(HitListener& listener, bool timely = false) { events_.Add(listener, timely); }
    // Hands the opening or closing to the listeners; a closing then becomes the row.
    // False when the row did not go into the file.
    bool Opened(const Hit& hit);
    bool Closed(const Hit& hit);
    // A closing in two steps: the timely listeners now, the others and the
    // row later (false when the row did not go into the file).
    HitEvent CloseTimely(const Hit& hit);
    bool CloseOthers(HitEvent& event);
    // Tells the listeners the panel's state when it is not the last one told.
    void State(const PanelState& state);
    // A listener's line for the message line, if one has one.
    std::optional<std::string> TakeListenerMessage() const { return events_.TakeMessage(); }
    // Append the hit's row; false when it did not go into the file.
    bool Write(const Hit& hit);
    // The message is shown once a run.
    bool TakeMessage();
    // While a hold of the scan runs (`holding`), a hit that ends waits in
    // `held` until the hold is over, so that a find stored at its end can
    // still name it (see BusyStageHold).
    bool holding = false;
    std::optional<HitEvent> held;
    // Why the last row was not written (empty when every row was).
    const std::string& LastError() const { return lastError_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string receiver_;
    HitTracker tracker_;
    HitEvents events_;
    std::optional<PanelState> toldState_;
    std::string lastError_;
    bool failed_ = false;
    bool told_ = false;
};

// Hooks for the program's code; each does nothing when the run has no log.
// A reading of the busy line; `kind` when the caller knows it better than
// the switches do (the judging of a priority look).
void NoteBusyLine(core::Context& ctx, bool busy, std::optional<Kind> kind = std::nullopt);
// The level just read from `link`, put on the 0-63 scale only while a hit is open.
void NoteLevel(core::Context& ctx, const platform::ReceiverLink& link, float reading);
// Called before the receiver is sent st.frequency and st.mode.
void NoteRetune(core::Context& ctx);
// At the end of a pass: the panel's state for the listeners that keep one.
void NoteState(core::Context& ctx);
// SHELL, QUIT: the open hit ends now. `showMessage` false when the panel is gone.
void CloseOpenHit(core::Context& ctx, bool showMessage = true);

// The busy stage of a pass: a hit that ends during the hold is handed on
// at Release, after the find (if any) has named it. A new hit opening hands
// on the waiting one first, so the listeners see the hits in their order;
// SHELL and QUIT hand on whatever waits.
class BusyStageHold {
public:
    explicit BusyStageHold(core::Context& ctx);
    ~BusyStageHold();
    void Release();
    BusyStageHold(const BusyStageHold&) = delete;
    BusyStageHold& operator=(const BusyStageHold&) = delete;

private:
    core::Context& ctx_;
};

// A find was stored at `frequency` (100 Hz units) under `name` and `group`
// (as the memory file has them): the hit found there, still open or waiting
// for the end of the hold, takes them, so its row and the memory join.
void NameFind(core::Context& ctx, float frequency, const std::string& name, const std::string& group);

}  // namespace hitlog
