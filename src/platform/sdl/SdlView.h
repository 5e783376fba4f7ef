// Pure helpers of the window: where the 640 x 480 screen sits in a window
// (whole multiples when it fits, letterboxed in black), the mapping of window
// coordinates to screen pixels and back, and the frame with the drawn mouse
// pointer. No SDL here, so tests run without a display.
#pragma once

#include <cstdint>
#include <vector>

namespace sdl {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The screen's place in an area of outW x outH: the largest whole multiple
// that fits, centred; an area smaller than 640 x 480 gets the largest size of
// the same aspect that fits.
Rect FitRect(int outW, int outH);

// The screen pixel under window point (wx, wy), clamped to the screen.
void WindowToScreen(const Rect& r, int wx, int wy, int& x, int& y);
// The window point at the centre of screen pixel (x, y).
void ScreenToWindow(const Rect& r, int x, int y, int& wx, int& wy);

// The largest whole scale whose window (plus room for the frame of the
// window manager) fits into a usable desktop area of w x h; at least 1.
int StartScale(int usableW, int usableH);

// Palette colours (0xRRGGBB) of the 640 x 480 indexed pixels into ARGB, with
// the pointer arrow drawn over them when `pointer` is set, its tip at (px, py).
void ComposeFrame(const std::uint8_t* pixels, const std::uint32_t* palette, bool pointer, int px, int py,
                  std::vector<std::uint32_t>& out);

}  // namespace sdl
