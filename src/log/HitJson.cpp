/*
 * Writes hit events and panel states as single-line JSON objects, put together by hand as strings.
 * Text goes through JsonString; panel text in code page 437 goes through Utf8 first. Numbers are
 * written bare. CollectHit reads closings by these same member names, so a renamed member must
 * change there too.
 */
#include "log/HitJson.h"

#include <cstdio>

namespace hitlog {

namespace {

std::string Mhz(long long hz) {
    char text[48];
    // Used as a bare JSON number, so it must keep a digit on both sides of the point: 0 gives
    // "0.000000".
    std::snprintf(text, sizeof text, "%lld.%06lld", hz / 1000000, hz % 1000000);
    return text;
}

}  // namespace

// Bytes of 0x80 and up pass unchanged, so the text must already be UTF-8. The unsigned char keeps
// those bytes from looking like control codes.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// An opening has no end yet: its length is written as 0.0 and its end as its start, whatever
// hit.end holds, so both events carry the same members.
std::string EventJson(const HitEvent& event, std::string_view station) {
    const Hit& hit = event.hit;
    const long long hz = FrequencyHz(hit.tuning);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", event.phase == HitPhase::Open ? 0.0 : Seconds(hit));
    std::string out;
    out.reserve(320);
    out += "{\"event\":";
    out += event.phase == HitPhase::Open ? "\"open\"" : "\"close\"";
    out += ",\"station\":" + JsonString(station);
    out += ",\"start\":" + JsonString(IsoTime(hit.start.local));
    out += ",\"end\":" + JsonString(IsoTime(event.phase == HitPhase::Open ? hit.start.local : hit.end.local));
    out += ",\"seconds\":";
    out += seconds;
    out += ",\"frequency_hz\":" + std::to_string(hz);
    out += ",\"frequency_mhz\":" + Mhz(hz);
    out += ",\"mode\":" + JsonString(Utf8(hit.tuning.mode));
    out += ",\"name\":" + JsonString(Utf8(hit.name));
    out += ",\"group\":" + JsonString(Utf8(hit.group));
    // A missing level is null, not 0, which is a level of its own.
    out += ",\"peak_level\":" + (hit.peakLevel ? std::to_string(*hit.peakLevel) : std::string("null"));
    out += ",\"kind\":" + JsonString(KindWord(hit.kind));
    out += ",\"receiver\":" + JsonString(event.receiver);
    out += ",\"audio\":" + (hit.audio.empty() ? std::string("null") : JsonString(hit.audio));
    out += '}';
    return out;
}

std::string StateJson(const PanelState& state, std::string_view station, std::string_view receiver) {
    std::string out = "{\"station\":" + JsonString(station) + ",\"status\":\"online\"";
    out += ",\"frequency_hz\":" + std::to_string(state.frequencyHz);
    out += ",\"frequency_mhz\":" + Mhz(state.frequencyHz);
    out += ",\"mode\":" + JsonString(Utf8(state.mode));
    out += std::string(",\"scanning\":") + (state.scanning ? "true" : "false");
    out += ",\"receiver\":" + JsonString(receiver);
    out += std::string(",\"connected\":") + (state.connected ? "true" : "false");
    out += '}';
    return out;
}

// Carries the same station and status members as StateJson, so a reader can tell the two apart by
// status.
std::string OfflineJson(std::string_view station) {
    return "{\"station\":" + JsonString(station) + ",\"status\":\"offline\"}";
}

}  // namespace hitlog
