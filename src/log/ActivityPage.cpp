// Map: what a row may name; the terminal table; the page (HTML escaping,
// hrefs, base64, the sections).
#include "log/ActivityPage.h"

#include <cstdio>

#include "platform/TerminalText.h"

namespace hitlog {

namespace {

// Goes byte by byte and replaces both kinds of quote as well as the markup signs, so the result
// fits element text and quoted attributes alike; ActivityHtml uses it for both.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control bytes become a space, so a line end or tab in a name can't break a cell.
                // The cast matters where char is signed: bytes of 0x80 and up would be negative
                // there, count as below 0x20 and blank out UTF-8 text.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    out += ' ';
                else
                    out += c;
        }
    }
    return out;
}

std::string Mhz(std::int64_t hz) {
    char text[40];
    // Whole-number arithmetic keeps each hertz. The fraction is padded to six digits: 7012345
    // gives "7.012345", where an unpadded remainder would read "7.12345".
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hz / 1000000),
                  static_cast<long long>(hz % 1000000));
    return text;
}

// A negative length marks a file that could not be read and shows as "?", apart from a real length
// of zero.
std::string Length(double seconds) { return seconds < 0 ? std::string("?") : BusyTime(seconds); }

}  // namespace

// Two passes: the first looks at the parts between slashes, the second at each character. Both
// must hold, since ".." is made of allowed characters and would get through the second alone.
bool TakenAudioPath(std::string_view audio) {
    if (audio.empty() || audio.size() > 1024 || audio.front() == '/') return false;
    std::size_t begin = 0;
    // The test is <= so that a trailing slash still yields a last, empty part: for "a/" begin
    // reaches 2, the size, and the path is refused. After a normal last part begin is size + 1 and
    // the loop ends.
    while (begin <= audio.size()) {
        std::size_t end = audio.find('/', begin);
        if (end == std::string_view::npos) end = audio.size();
        const std::string_view part = audio.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") return false;
        begin = end + 1;
    }
    // A list of allowed characters, so backslash, colon, percent, space and all bytes above 0x7f
    // are refused without being named.
    for (unsigned char c : audio) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        c == '-' || c == '_' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> RecordingTable(const std::vector<ChannelRecordings>& channels) {
    std::vector<std::string> lines;
    lines.push_back(" FREQ MHZ  NAME                 RECORDINGS    LENGTH");
    for (const auto& c : channels) {
        char line[160];
        const std::string name = platform::TerminalSafe(c.name).substr(0, 20);
        // The column widths here must match the header line above. Cutting the frequency to eight
        // characters drops trailing decimals: "145.500000" shows as "145.5000" and "1296.500000"
        // as "1296.500".
        std::snprintf(line, sizeof line, "%9s  %-20s %10lld %9s", Mhz(c.frequencyHz).substr(0, 8).c_str(),
                      name.c_str(), c.count, BusyTime(c.seconds).c_str());
        std::string text = line;
        // Added to the string after formatting, so this part takes no room in the fixed buffer.
        if (c.missing > 0) text += "  (" + std::to_string(c.missing) + " missing)";
        lines.push_back(text);
    }
    return lines;
}

// Works on bytes, not characters, so a UTF-8 letter becomes one escape per byte: a space gives
// "%20" and é gives "%C3%A9". A percent sign is itself encoded, so encoding a path twice changes
// it again.
std::string UrlPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes makes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Packs three bytes into 24 bits and takes them out six at a time from the top: "Man" becomes
    // "TWFu". Writing the bound as i + 2 < size avoids subtracting from an unsigned size that may
    // be below 2.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left over. The missing low bits stay zero and '=' fills the group to
    // four: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Builds the page as one string, top to bottom. Text from the log must pass through Escaped on its
// way in; numbers and times formatted here go in as they are.
std::string ActivityHtml(const Page& page) {
    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    h += Escaped(page.title);
    h += "</title>\n<style>\n"
         "body{background:#000;color:#aaa;font-family:monospace;margin:1em}\n"
         "h1,h2{color:#fff;font-weight:normal}\n"
         "table{border-collapse:collapse}td,th{padding:2px 10px;text-align:left}\n"
         "th{color:#ff5}td.n{text-align:right}\n"
         "img{image-rendering:pixelated;width:640px;height:480px}\n"
         "</style>\n</head>\n<body>\n<h1>";
    h += Escaped(page.title);
    h += "</h1>\n<img alt=\"busy time by frequency and hour of the day\" src=\"data:image/png;base64,";
    // Goes in unescaped, so it must hold Base64 output, whose alphabet has no quote or markup
    // sign.
    h += page.pngBase64;
    h += "\">\n<h2>The busiest channels</h2>\n<table>\n"
         "<tr><th>MHz</th><th>Name</th><th>Group</th><th>Hits</th><th>Busy</th><th>Last heard</th>"
         "<th>Recordings</th><th>Length</th></tr>\n";
    for (const auto& c : page.busiest) {
        // Stays null when no recordings entry has this frequency; the row then shows a count and
        // length of zero. If several entries share the frequency, the last one is used.
        const ChannelRecordings* r = nullptr;
        for (const auto& x : page.recorded)
            if (x.frequencyHz == c.frequencyHz) r = &x;
        char last[40];
        std::snprintf(last, sizeof last, "%04d-%02d-%02d %02d:%02d", c.last.year, c.last.month, c.last.day,
                      c.last.hour, c.last.minute);
        h += "<tr><td class=\"n\">" + Mhz(c.frequencyHz) + "</td><td>" + Escaped(c.name) + "</td><td>" +
             Escaped(c.group) + "</td><td class=\"n\">" + std::to_string(c.hits) + "</td><td class=\"n\">" +
             BusyTime(c.seconds) + "</td><td>" + last + "</td><td class=\"n\">" +
             std::to_string(r ? r->count : 0) + "</td><td class=\"n\">" + BusyTime(r ? r->seconds : 0) +
             "</td></tr>\n";
    }
    h += "</table>\n<h2>The latest recordings</h2>\n";
    if (page.latest.empty()) h += "<p>No recordings.</p>\n";
    if (!page.latest.empty()) {
        h += "<table>\n<tr><th>Start</th><th>MHz</th><th>Name</th><th>Length</th><th></th></tr>\n";
        for (const auto& r : page.latest) {
            // The href is expected to be percent-encoded already; Escaped still runs because it
            // lands inside a quoted attribute, where a plain '&' or quote would matter. With
            // preload off, opening the page does not ask for every sound file.
            h += "<tr><td>" + Escaped(r.start) + "</td><td class=\"n\">" + Mhz(r.frequencyHz) + "</td><td>" +
                 Escaped(r.name) + "</td><td class=\"n\">" + Length(r.seconds) +
                 "</td><td><audio controls preload=\"none\" src=\"" + Escaped(r.href) +
                 "\"></audio> <a href=\"" + Escaped(r.href) + "\">file</a></td></tr>\n";
        }
        h += "</table>\n";
    }
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace hitlog
