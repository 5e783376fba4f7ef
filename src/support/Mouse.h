// The mouse routines over the platform's mouse driver. Without a driver
// (mousePresent 0) the buttons read 0 and the position is fixed, so the
// main loop sees no clicks.
#pragma once

#include "state/Context.h"

namespace support {

// Where the panel parks the pointer (on no button); the panel layout checks
// that the two agree.
inline constexpr int kNoMouseX = 212;
inline constexpr int kNoMouseY = 318;

int MouseReset(core::Context& ctx);  // -1 present, 0 absent; also sets nothing else
void MouseShow(core::Context& ctx);
void MouseHide(core::Context& ctx);
int MouseButtons(core::Context& ctx);
int MouseX(core::Context& ctx);
int MouseY(core::Context& ctx);
void MouseSetPos(core::Context& ctx, int x, int y);
void MouseSetLimits(core::Context& ctx, int xMin, int yMin, int xMax, int yMax);

}  // namespace support
