// The key-code table of the main loop: each handled code with its handler,
// in dispatch order. QUIT has no handler; the loop ends on it.
#pragma once

#include <string>

#include "state/Context.h"

namespace core {

using Handler = ScanEntry (*)(Context&);

struct Command {
    std::string keyCode;
    Handler handler = nullptr;  // nullptr: QUIT
};

// The first command whose key code equals `keyCode` exactly; nullptr when no
// command matches (the wrong-key rule applies).
const Command* FindCommand(const std::string& keyCode);

// SHELL and REDRAW, the loop's own handlers.
ScanEntry Shell(Context& ctx);
ScanEntry Redraw(Context& ctx);

}  // namespace core
