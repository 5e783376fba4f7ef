// A receiver link that writes what it asked of the receiver into the serial
// log, for the links that write no command blocks (an SDR, Hamlib, rigctl):
// one line per tuning and one per busy reading, on the program's clock:
//   12.345 tune 145012500 FM-N
//   12.346 busy 145012500 FM-N 1 37
// (seconds, frequency in Hz, mode, busy 1 or 0, the level on the 0-63 scale
// or "-" when the reading brought none).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/ReceiverLink.h"

namespace platform {

class LoggedLink : public ReceiverLink {
public:
    // `note` gets the clock's time of the event and the line's text.
    using Note = std::function<void(double monotonic, const std::string& text)>;
    LoggedLink(ReceiverLink& inner, Clock& clock, Note note);
    ~LoggedLink() override;
    LoggedLink(const LoggedLink&) = delete;
    LoggedLink& operator=(const LoggedLink&) = delete;

    std::optional<std::string> Open() override;
    bool Tune(const TuneRequest& request) override;
    bool ReadBusy() override;
    bool HasLevelSource() const override { return inner_.HasLevelSource(); }
    std::optional<float> ReadLevel() override;
    int LevelOnScale(float reading) const override { return inner_.LevelOnScale(reading); }
    std::string Describe() const override { return inner_.Describe(); }
    bool Connected() const override { return inner_.Connected(); }
    bool SensesBusy() const override { return inner_.SensesBusy(); }
    bool PacesScan() const override { return inner_.PacesScan(); }
    double NextChange(double seconds) const override { return inner_.NextChange(seconds); }
    bool Ended() const override { return inner_.Ended(); }
    std::string TakeNotice() override { return inner_.TakeNotice(); }

private:
    // A busy line waits for the level reading that follows it in a pass.
    void Flush(std::optional<int> level = std::nullopt);

    ReceiverLink& inner_;
    Clock& clock_;
    Note note_;
    std::string channel_ = "0 -";  // "<hz> <mode>" of the last tuning
    bool pending_ = false;
    double pendingAt_ = 0;
    bool pendingBusy_ = false;
};

}  // namespace platform
