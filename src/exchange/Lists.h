// What the channel-list readers give and the writers take, shared by the
// CHIRP and gqrx formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memories/MemoryFile.h"

namespace exchange {

enum class Format { Chirp, Gqrx };

// The format a file's first line names: gqrx starts with "# Tag name", CHIRP
// with "Location," or "\"Location\"," after any "#" lines of its own. A UTF-8
// byte order mark in front is passed over.
std::optional<Format> DetectFormat(std::string_view data);
std::optional<Format> FormatNamed(std::string_view name);  // "chirp", "gqrx"

// One input line made into a memory.
struct Incoming {
    int line = 0;
    memories::MemoryRecord record;
    bool shortened = false;  // its name or group was cut to fit the panel
    bool rounded = false;    // its frequency was rounded to the 100 Hz unit
};

struct Refusal {
    int line = 0;
    std::string reason;
};

struct Reading {
    std::vector<Incoming> records;
    std::vector<Refusal> refusals;
    // Set when the file as a whole cannot be read (no frequency column).
    std::optional<Refusal> unreadable;
};

// How the readers shape what they read; `group` replaces the file's own.
struct ReadOptions {
    std::optional<std::string> group;
};

// A memory the writers could not put into the format, by its place in the
// list given (0 first).
struct LeftOut {
    std::size_t index = 0;
    std::string reason;
};

struct Writing {
    std::string text;
    std::size_t written = 0;
    std::vector<LeftOut> leftOut;
};

// Name text and group (code page 437) made ready for a record: fitted, with
// `shortened` set when either was cut. Nothing when the group would end the
// list (an end marker in the middle of the file cuts every scan short).
std::optional<std::string> FitRecord(memories::MemoryRecord& record, const std::string& nameText, bool marked,
                                     const std::string& group, bool& shortened);

// Text of a refused mode, a frequency in the wrong form: one phrase each.
std::string Quoted(std::string_view text);

}  // namespace exchange
