// Where the screen sits in the window, and the window-to-screen mapping of
// the pointer, over window sizes that fit whole multiples and that do not.
#ifdef MOK_HAVE_SDL

#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/SdlMachine.h"
#include "platform/sdl/SdlView.h"

namespace {

TEST(SdlView, FitsWholeMultiplesCentred) {
    const struct {
        int w, h;
        sdl::Rect r;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1279, 959, {319, 239, 640, 480}},  // just short of 2x: 1x, letterboxed
        {1920, 1080, {320, 60, 1280, 960}}, {2000, 480, {680, 0, 640, 480}},
        {320, 240, {0, 0, 320, 240}},  // smaller than the screen: shrunk, same aspect
        {320, 480, {0, 120, 320, 240}},     {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(sdl::FitRect(c.w, c.h), c.r) << c.w << "x" << c.h;
}

TEST(SdlView, PointerMapsBothWaysAndClampsInTheBorders) {
    const sdl::Rect r = sdl::FitRect(1920, 1080);  // 2x at 320, 60
    int x = -1, y = -1;
    sdl::WindowToScreen(r, 320, 60, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    sdl::WindowToScreen(r, 320 + 2 * 212 + 1, 60 + 2 * 318 + 1, x, y);
    EXPECT_EQ(x, 212);
    EXPECT_EQ(y, 318);
    sdl::WindowToScreen(r, 5, 1079, x, y);  // in the black border
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
    for (int px : {0, 1, 212, 639}) {
        int wx = 0, wy = 0;
        sdl::ScreenToWindow(r, px, 479 - px % 480, wx, wy);
        sdl::WindowToScreen(r, wx, wy, x, y);
        EXPECT_EQ(x, px);
        EXPECT_EQ(y, 479 - px % 480);
    }
}

TEST(SdlView, PointerIsDrawnOverThePixelsAtItsTip) {
    std::vector<std::uint8_t> pixels(640 * 480, 1);
    std::vector<std::uint32_t> palette(16, 0);
    palette[1] = 0x0000AA;
    std::vector<std::uint32_t> frame;
    sdl::ComposeFrame(pixels.data(), palette.data(), false, 100, 100, frame);
    EXPECT_EQ(frame[100 * 640 + 100], 0xFF0000AAu);
    sdl::ComposeFrame(pixels.data(), palette.data(), true, 100, 100, frame);
    EXPECT_EQ(frame[100 * 640 + 100], 0xFF000000u);                           // the black rim at the tip
    EXPECT_EQ(frame[105 * 640 + 102], 0xFFFFFFFFu);                           // white inside
    EXPECT_EQ(frame[100 * 640 + 110], 0xFF0000AAu);                           // beside it untouched
    sdl::ComposeFrame(pixels.data(), palette.data(), true, 639, 479, frame);  // clipped at the corner
    EXPECT_EQ(frame[479 * 640 + 639], 0xFF000000u);
}

TEST(SdlView, JoystickAxisScalesToAGamePortCount) {
    EXPECT_EQ(sdl::JoystickReading(-32768), 0);
    EXPECT_EQ(sdl::JoystickReading(0), 128);
    EXPECT_EQ(sdl::JoystickReading(32767), 255);
}

}  // namespace

#endif  // MOK_HAVE_SDL
