// What the desktop around the window does for it, where SDL does not say.
#pragma once

#include <SDL.h>

namespace sdl {

// True when a window manager runs on the window's X display (the EWMH check
// window is there and names itself), or when the window is not on X11 at all:
// there the system takes care of full screen. Xlib is loaded at run time, from
// the same library SDL uses, so the program links no X library itself.
bool WindowManagerRunning(SDL_Window* window);

}  // namespace sdl
