// One recording per hit: a listener of the hit events that asks the
// recorder for a file from the pre-roll before the hit opened to its end
// plus the hang time, drops hits shorter than the minimum, and names the
// file in the hit's row (so it is added before the listeners that pass the
// row on). "RECORDING NOT WRITTEN" is shown once when a recording is lost,
// until one is written again; the scan and the log go on.
#pragma once

#include <optional>
#include <string>

#include "log/HitEvents.h"
#include "platform/Sound.h"

namespace hitlog {

inline constexpr const char* kRecordingNotWritten = "RECORDING NOT WRITTEN";

struct RecordingOptions {
    std::string folder;     // absolute
    std::string logFolder;  // the hit log's folder (absolute), for the row's path
    double preroll = 0.5;
    double hang = 1.0;
    double minimum = 0.5;  // shorter hits leave no file
    // The audio tells channels apart (an SDR): a file takes only its own.
    bool perChannel = false;
};

class HitRecordings : public HitListener {
public:
    explicit HitRecordings(RecordingOptions options);
    // The recorder; until it is given, hits pass unrecorded.
    void Use(platform::Recordings& recordings) { recordings_ = &recordings; }
    void Configure(const RecordingOptions& options) { options_ = options; }
    void PerChannel(bool perChannel) { options_.perChannel = perChannel; }
    void OnHit(HitEvent& event) override;
    std::optional<std::string> TakeMessage() override;
    // The last failure's reason, for the end of the run.
    const std::string& LastFailure() const { return lastFailure_; }

private:
    platform::Recordings* recordings_ = nullptr;
    RecordingOptions options_;
    std::optional<int> open_;
    std::string lastFailure_;
};

// "YYYY-MM-DD" and "HHMMSS_FREQUENCY[_NAME]" of a hit: local time of its
// start, MHz with six decimals, the memory's name in safe characters
// (letters, digits, '-'; others become '_').
std::string RecordingDay(const Hit& hit);
std::string RecordingStem(const Hit& hit);
// The name's safe form; empty when nothing of it is left.
std::string SafeName(std::string_view cp437);

}  // namespace hitlog
