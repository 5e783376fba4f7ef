/*
 * Passes calls on to the inner link and notes tunings and busy readings. A busy reading is held
 * back until ReadLevel supplies its level, or until the next busy reading, tuning or destruction
 * writes it with "-".
 */
#include "platform/LoggedLink.h"

#include <cstdio>

namespace platform {

LoggedLink::LoggedLink(ReceiverLink& inner, Clock& clock, Note note)
    : inner_(inner), clock_(clock), note_(std::move(note)) {}

LoggedLink::~LoggedLink() { Flush(); }

void LoggedLink::Flush(std::optional<int> level) {
    if (!pending_) return;
    pending_ = false;
    const std::string levelText = level ? std::to_string(*level) : std::string("-");
    note_(pendingAt_, "busy " + channel_ + " " + (pendingBusy_ ? "1 " : "0 ") + levelText);
}

std::optional<std::string> LoggedLink::Open() { return inner_.Open(); }

bool LoggedLink::Tune(const TuneRequest& request) {
    // Must come before channel_ changes, or the held reading would be logged under the new
    // frequency.
    Flush();
    char hz[32];
    std::snprintf(hz, sizeof hz, "%.0f", FrequencyHz(request));
    // A hand-edited mode word may hold blanks; the line keeps its fields.
    std::string mode = request.mode.empty() ? std::string("-") : request.mode;
    for (char& c : mode)
        if (static_cast<unsigned char>(c) <= ' ') c = '_';
    channel_ = std::string(hz) + " " + mode;
    // Noted before the inner call, so a tuning that fails is logged too.
    note_(clock_.Monotonic(), "tune " + channel_);
    return inner_.Tune(request);
}

bool LoggedLink::ReadBusy() {
    Flush();
    const bool busy = inner_.ReadBusy();
    pending_ = true;
    pendingAt_ = clock_.Monotonic();
    pendingBusy_ = busy;
    return busy;
}

std::optional<float> LoggedLink::ReadLevel() {
    const std::optional<float> level = inner_.ReadLevel();
    // A level read with no busy reading held writes no line.
    if (pending_) {
        Flush(level ? std::optional<int>(inner_.LevelOnScale(*level)) : std::nullopt);
    }
    return level;
}

}  // namespace platform
