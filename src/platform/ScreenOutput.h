// The screen written out: a PNG (libpng) and the text dump (30 lines of the
// cells as UTF-8, an empty line, 30 lines of their colours in hex).
#pragma once

#include <optional>
#include <string>

#include "platform/Framebuffer.h"

namespace platform {

struct PointerOverlay {
    bool visible = false;
    int x = 0, y = 0;
};

// Returns an error text on failure.
std::optional<std::string> WritePng(const Framebuffer& fb, const std::string& path,
                                    PointerOverlay pointer = {});
std::string TextDump(const Framebuffer& fb);
std::optional<std::string> WriteTextDump(const Framebuffer& fb, const std::string& path);

// CP437 byte as UTF-8.
std::string Cp437ToUtf8(unsigned char ch);

}  // namespace platform
