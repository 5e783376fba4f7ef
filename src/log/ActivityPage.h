// The recordings a hit log names, as `mok activity` reports them: the
// count and length of each busy channel's, in a table for the terminal; and
// one HTML page with the activity picture, the busiest channels and the
// latest recordings to play, which a browser opens from the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/Activity.h"

namespace hitlog {

// A recording named by a row: relative, without "..", of the characters
// the recorder writes; anything else in the column is not taken.
bool TakenAudioPath(std::string_view audio);

struct ChannelRecordings {
    std::int64_t frequencyHz = 0;
    std::string name;  // UTF-8
    long long count = 0;
    double seconds = 0;     // the files' length together
    long long missing = 0;  // named but not there (or not playable)
};

struct Recording {
    std::int64_t frequencyHz = 0;
    std::string name;     // UTF-8
    std::string start;    // as the row has it
    std::string href;     // relative to the page, percent-encoded
    double seconds = -1;  // of the file; negative when it could not be read
};

// Terminal lines: frequency, name, recordings, their length.
std::vector<std::string> RecordingTable(const std::vector<ChannelRecordings>& channels);

struct Page {
    std::string title;
    std::string pngBase64;  // the picture
    std::vector<Channel> busiest;
    std::vector<ChannelRecordings> recorded;  // of the busiest channels
    std::vector<Recording> latest;            // newest first
};

std::string ActivityHtml(const Page& page);

// Path segments percent-encoded for an href (the '/' between them kept).
std::string UrlPath(std::string_view path);
std::string Base64(std::string_view bytes);

}  // namespace hitlog
