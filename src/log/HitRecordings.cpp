/*
 * Starts a recording when a hit opens and ends it when the hit closes, deciding then whether it is
 * kept. The id held between the two events ties them together, so a closing with no recording
 * begun does nothing. Times for the recorder come from the monotonic clock, folder and file names
 * from local time. The path of a kept file is written into the event itself, where whoever handles
 * the event next finds it.
 */
#include "log/HitRecordings.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace hitlog {

namespace {

constexpr std::size_t kNameLimit = 40;

std::string MegaHertz(const Hit& hit) {
    const long long hz = FrequencyHz(hit.tuning);
    char text[48];
    // Whole-number arithmetic avoids rounding, and the padding keeps leading zeros: 7012500 Hz
    // gives 7.012500.
    std::snprintf(text, sizeof text, "%lld.%06lld", hz / 1000000, hz % 1000000);
    return text;
}

}  // namespace

std::string SafeName(std::string_view cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        const bool safe =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (safe)
            out += static_cast<char>(c);
        else if (!out.empty() && out.back() != '_')
            out += '_';
        if (out.size() >= kNameLimit) break;
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

std::string RecordingDay(const Hit& hit) {
    const auto& t = hit.start.local;
    char text[32];
    // The remainders cap the number of digits, so the text fits its buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 10000, t.month % 100, t.day % 100);
    return text;
}

std::string RecordingStem(const Hit& hit) {
    const auto& t = hit.start.local;
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100);
    std::string stem = std::string(text) + "_" + MegaHertz(hit);
    const std::string name = SafeName(hit.name);
    if (!name.empty()) stem += "_" + name;
    return stem;
}

HitRecordings::HitRecordings(RecordingOptions options) : options_(std::move(options)) {}

void HitRecordings::OnHit(HitEvent& event) {
    if (recordings_ == nullptr) return;
    const Hit& hit = event.hit;
    if (event.phase == HitPhase::Open) {
        platform::RecordingRequest request;
        request.folder = options_.folder;
        request.subfolder = RecordingDay(hit);
        request.stem = RecordingStem(hit);
        // Starts before the hit opened: 100.0 with a pre-roll of 0.5 asks for 99.5.
        request.startTime = hit.start.monotonic - options_.preroll;
        if (options_.perChannel) request.channel = std::llround(static_cast<double>(hit.tuning.frequency));
        request.frequency = MegaHertz(hit) + " MHz";
        request.mode = Utf8(hit.tuning.mode);
        request.name = Utf8(hit.name);
        request.group = Utf8(hit.group);
        request.start = IsoTime(hit.start.local);
        request.receiver = event.receiver;
        request.title = request.name.empty() ? request.frequency : request.name + " " + request.frequency;
        open_ = recordings_->Begin(request);
    } else if (open_) {
        const int id = *open_;
        open_.reset();
        // Measures the hit alone, without pre-roll or hang time.
        const bool keep = hit.end.monotonic - hit.start.monotonic >= options_.minimum;
        const std::string file = keep ? recordings_->FileOf(id) : std::string();
        // A hit that is too short is ended too, with keep false, so its recording does not stay
        // open.
        recordings_->End(id, hit.end.monotonic + options_.hang, keep);
        if (!file.empty()) {
            const std::filesystem::path path = std::filesystem::path(options_.folder) / file;
            // Worked out from the path texts alone: folder /d/rec and log folder /d give rec/
            // before the file.
            event.hit.audio = options_.logFolder.empty()
                                  ? path.string()
                                  : path.lexically_relative(options_.logFolder).string();
        }
    }
}

std::optional<std::string> HitRecordings::TakeMessage() {
    std::string why;
    if (recordings_ == nullptr || !recordings_->TakeFailure(why)) return std::nullopt;
    // The reason is kept for LastFailure; the caller gets only the fixed short line.
    lastFailure_ = why;
    return std::string(kRecordingNotWritten);
}

}  // namespace hitlog
