/*
 * Fits the 640 x 480 screen into an output area and converts points and pixels between the two.
 * FitRect's rectangle feeds both mapping functions, so its size and the window points must be in
 * the same units. No state is kept between calls.
 */
#include "platform/sdl/SdlView.h"

#include <algorithm>
#include <array>

#include "platform/PointerShape.h"

namespace sdl {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// Rounds down where plain division rounds toward zero: -1 / 2 gives -1, not 0; b must not be zero.
int FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

}  // namespace

Rect FitRect(int outW, int outH) {
    Rect r;
    if (outW <= 0 || outH <= 0) return r;
    if (outW >= kW && outH >= kH) {
        const int scale = std::min(outW / kW, outH / kH);
        r.w = kW * scale;
        r.h = kH * scale;
    } else if (static_cast<long long>(outW) * kH <= static_cast<long long>(outH) * kW) {
        // Width is the tighter limit: 500 x 480 gives 500 x 375.
        r.w = outW;
        r.h = std::max(1, outW * kH / kW);
    } else {
        r.h = outH;
        r.w = std::max(1, outH * kW / kH);
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

void WindowToScreen(const Rect& r, int wx, int wy, int& x, int& y) {
    // FitRect returns an empty rectangle for an empty area; dividing by its size would fail.
    if (r.w <= 0 || r.h <= 0) {
        x = y = 0;
        return;
    }
    x = std::clamp(FloorDiv(static_cast<long long>(wx - r.x) * kW, r.w), 0, kW - 1);
    y = std::clamp(FloorDiv(static_cast<long long>(wy - r.y) * kH, r.h), 0, kH - 1);
}

void ScreenToWindow(const Rect& r, int x, int y, int& wx, int& wy) {
    // At double size, pixel 0 maps to offset 1, which WindowToScreen turns back into 0.
    wx = r.x + static_cast<int>((2LL * x + 1) * r.w / (2 * kW));
    wy = r.y + static_cast<int>((2LL * y + 1) * r.h / (2 * kH));
}

int StartScale(int usableW, int usableH) {
    // Room for the title bar and borders the window manager adds.
    constexpr int kFrameW = 32;
    constexpr int kFrameH = 64;
    // 1920 x 1080 leaves 1888 x 1016, so the scale is 2.
    return std::max(1, std::min((usableW - kFrameW) / kW, (usableH - kFrameH) / kH));
}

void ComposeFrame(const std::uint8_t* pixels, const std::uint32_t* palette, bool pointer, int px, int py,
                  std::vector<std::uint32_t>& out) {
    out.resize(static_cast<std::size_t>(kW) * kH);
    std::array<std::uint32_t, 16> argb{};
    for (int i = 0; i < 16; ++i) argb[i] = 0xFF000000u | palette[i];
    // The mask keeps the index inside the 16 colours.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = argb[pixels[i] & 15];
    if (!pointer) return;
    platform::ForEachPointerPixel(px, py, kW, kH, [&](int x, int y, bool white) {
        out[static_cast<std::size_t>(y) * kW + x] = white ? 0xFFFFFFFFu : 0xFF000000u;
    });
}

}  // namespace sdl
