// Interpreter of the panel's drawing-command strings: "bm"x,y  "c"n
// "r"/"d"/"l"/"u"n  "bf"n  "p"fill,border, separated by blanks.
#pragma once

#include <string_view>

#include "platform/Framebuffer.h"

namespace display {

struct Pen {
    int x = 0, y = 0;
    int colour = 15;
};

void DrawCommands(platform::Framebuffer& fb, Pen& pen, std::string_view commands);

}  // namespace display
