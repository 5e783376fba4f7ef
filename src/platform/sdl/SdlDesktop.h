// What the desktop around the window does for it, where SDL does not say.
#pragma once

#include <SDL.h>

#include <string>

namespace sdl {

// True when a window manager runs on the window's X display (the EWMH check
// window is there and names itself), or when the window is not on X11 at all:
// there the system takes care of full screen. Xlib is loaded at run time, from
// the same library SDL uses, so the program links no X library itself.
bool WindowManagerRunning(SDL_Window* window);

// Writes the X11 title property WM_NAME as UTF8_STRING: SDL gives it the
// locale's own encoding name ("UTF-8"), which readers of that property (a
// search by window name) do not know; _NET_WM_NAME is SDL's and right.
void SetOldStyleTitle(SDL_Window* window, const std::string& title);

}  // namespace sdl
