// The program's only loop: one key or click per pass, its handler, then one
// scan/monitor step. Returns when the operator quits.
#pragma once

#include <optional>
#include <string>

#include "state/Context.h"

namespace core {

struct Hit {
    std::string keyCode;
    bool autoRepeat = false;
};

// The button under the pointer, by the hit rectangles in their order.
std::optional<Hit> HitTest(int x, int y);

// Runs passes until QUIT (Esc, F10) or a QuitRequest from the platform.
void MainLoop(Context& ctx);

// One pass; false when the operator quit.
bool MainLoopPass(Context& ctx);

// QUIT's ending: pointer hidden, text mode.
void Quit(Context& ctx);

}  // namespace core
