#include "log/HitRecordings.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "display/MessageLine.h"
#include "platform/Framebuffer.h"
#include "platform/ScreenOutput.h"

namespace hitlog {

namespace {

constexpr std::size_t kNameLimit = 40;

std::string Utf8(std::string_view cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        if (c >= 0x20 && c < 0x80)
            out += static_cast<char>(c);
        else
            out += platform::Cp437ToUtf8(c);
    }
    return out;
}

std::string MegaHertz(const Hit& hit) {
    const double units = static_cast<double>(hit.tuning.frequency);
    const long long hz = std::isfinite(units) && units > 0 ? std::llround(units * 100.0) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld", hz / 1000000, hz % 1000000);
    return text;
}

// The message as any other, leaving the caller's colour and message as they were.
void Tell(core::Context& ctx) {
    auto& screen = ctx.io.screen;
    const auto colour = screen.Colour();
    const int row = screen.CursorRow();
    const int col = screen.CursorCol();
    const std::string callersMessage = ctx.st.message;
    ctx.st.message = kRecordingNotWritten;
    display::ShowMessage(ctx);
    ctx.st.message = callersMessage;
    screen.SetColour(colour);
    screen.Locate(row, col);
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

HitRecordings::HitRecordings(core::Context& ctx, platform::Recordings& recordings, RecordingOptions options)
    : ctx_(ctx), recordings_(recordings), options_(std::move(options)) {}

void HitRecordings::OnHit(HitEvent& event) {
    const Hit& hit = event.hit;
    if (event.phase == HitPhase::Open) {
        platform::RecordingRequest request;
        request.folder = options_.folder;
        request.subfolder = RecordingDay(hit);
        request.stem = RecordingStem(hit);
        request.startTime = hit.start.monotonic - options_.preroll;
        if (options_.perChannel) request.channel = std::llround(static_cast<double>(hit.tuning.frequency));
        request.frequency = MegaHertz(hit) + " MHz";
        request.mode = Utf8(hit.tuning.mode);
        request.name = Utf8(hit.name);
        request.group = Utf8(hit.group);
        request.start = IsoTime(hit.start.local);
        request.receiver = event.receiver;
        request.title = request.name.empty() ? request.frequency : request.name + " " + request.frequency;
        open_ = recordings_.Begin(request);
    } else if (open_) {
        const int id = *open_;
        open_.reset();
        const bool keep = hit.end.monotonic - hit.start.monotonic >= options_.minimum;
        const std::string file = keep ? recordings_.FileOf(id) : std::string();
        recordings_.End(id, hit.end.monotonic + options_.hang, keep);
        if (!file.empty()) {
            const std::filesystem::path path = std::filesystem::path(options_.folder) / file;
            event.hit.audio = options_.logFolder.empty()
                                  ? path.string()
                                  : path.lexically_relative(options_.logFolder).string();
        }
    }
    TellFailure();
}

void HitRecordings::TellFailure() {
    std::string why;
    if (!recordings_.TakeFailure(why)) return;
    lastFailure_ = why;
    Tell(ctx_);
}

}  // namespace hitlog
