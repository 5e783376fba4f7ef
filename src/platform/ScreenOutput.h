// The screen written out: a PNG (libpng) and the text dump (30 lines of the
// cells as UTF-8, an empty line, 30 lines of their colours in hex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Framebuffer.h"

namespace platform {

struct PointerOverlay {
    bool visible = false;
    int x = 0, y = 0;
};

// Takes the PNG's bytes as libpng makes them; false when it cannot (libpng
// then gives up with an error).
using PngSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// The screen as a PNG into `sink`; an error text when libpng failed.
std::optional<std::string> EncodePng(const Framebuffer& fb, const PngSink& sink, PointerOverlay pointer = {});

// The writers replace `path` as every file of the program is replaced
// (ReplaceFile: regular files only, the link rules, old or new after a
// crash), so a FIFO, a device or another user's link is refused in one
// line. An error text on failure.
std::optional<std::string> WritePng(const Framebuffer& fb, const std::string& path,
                                    PointerOverlay pointer = {});
std::string TextDump(const Framebuffer& fb);
std::optional<std::string> WriteTextDump(const Framebuffer& fb, const std::string& path);

// CP437 byte as UTF-8.
std::string Cp437ToUtf8(unsigned char ch);

}  // namespace platform
