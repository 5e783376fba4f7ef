// The mouse routines over the platform's mouse driver. Without a driver
// (mousePresent 0) the buttons read 0 and the pointer reads as parked on no
// button, so the main loop sees no clicks.
#pragma once

#include "core/Context.h"

namespace support {

int MouseReset(core::Context& ctx);  // -1 present, 0 absent; also sets nothing else
void MouseShow(core::Context& ctx);
void MouseHide(core::Context& ctx);
int MouseButtons(core::Context& ctx);
int MouseX(core::Context& ctx);
int MouseY(core::Context& ctx);
void MouseSetPos(core::Context& ctx, int x, int y);
void MouseSetLimits(core::Context& ctx, int xMin, int yMin, int xMax, int yMax);

}  // namespace support
