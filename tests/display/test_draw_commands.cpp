/*
 * Runs strings of drawing commands on a blank framebuffer and checks where the pen ends, its
 * colour and chosen pixels. Each case of the table gets a fresh framebuffer and pen, so none
 * depends on the one before. A second test feeds numbers too large for an int.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/DrawCommands.h"
#include "support_fixture/Fixture.h"

namespace {

using display::DrawCommands;
using display::Pen;
using platform::Framebuffer;

struct PixelIs {
    int x, y, colour;
};

struct Case {
    const char* commands;
    int penX, penY, penColour;
    std::vector<PixelIs> pixels;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// it then prints the command string instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.commands; }

class DrawCommandsTable : public ::testing::TestWithParam<Case> {};

TEST_P(DrawCommandsTable, MovesThePenAndDraws) {
    const Case& c = GetParam();
    Framebuffer fb;
    Pen pen;
    DrawCommands(fb, pen, c.commands);
    EXPECT_EQ(pen.x, c.penX);
    EXPECT_EQ(pen.y, c.penY);
    EXPECT_EQ(pen.colour, c.penColour);
    for (const PixelIs& p : c.pixels)
        EXPECT_EQ(fb.Pixel(p.x, p.y), p.colour) << "pixel " << p.x << "," << p.y;
}

// A drawn line includes both ends: r5 from x 10 paints 10 to 15 and leaves 16 black. The b prefix
// moves without drawing, so bf2 from 10,10 reaches 12,12 with no trace. In p6,1 the first number
// fills and the second bounds, and the pen keeps colour 1.
INSTANTIATE_TEST_SUITE_P(
    Strings, DrawCommandsTable,
    ::testing::Values(Case{"bm10,20", 10, 20, 15, {{10, 20, 0}}}, Case{"c4", 0, 0, 4, {{0, 0, 0}}},
                      Case{"bm10,10 c2 r5", 15, 10, 2, {{10, 10, 2}, {15, 10, 2}, {16, 10, 0}, {10, 11, 0}}},
                      Case{"bm10,10c3d4", 10, 14, 3, {{10, 10, 3}, {10, 14, 3}, {10, 15, 0}}},
                      Case{"bm10,10 c5 l3 u2", 7, 8, 5, {{7, 10, 5}, {7, 8, 5}, {6, 10, 0}}},
                      Case{"bm10,10 bf2", 12, 12, 15, {{10, 10, 0}, {11, 11, 0}, {12, 12, 0}}},
                      // Outline and fill, as the panel body is drawn.
                      Case{"bm0,0 c8 r39 d20 l39 u20 bf2 p8,8",
                           2,
                           2,
                           8,
                           {{0, 0, 8}, {39, 20, 8}, {20, 10, 8}, {40, 10, 0}, {20, 21, 0}}},
                      // Fill with another colour, bounded by the outline's colour.
                      Case{"bm50,50 c1 r10 d10 l10 u10 bf3 p6,1",
                           53,
                           53,
                           1,
                           {{50, 50, 1}, {55, 55, 6}, {60, 55, 1}, {61, 55, 0}}},
                      // Blanks anywhere, upper case, unknown letters skipped.
                      Case{"BM 5 , 6  C 9 x R 2", 7, 6, 9, {{5, 6, 9}, {7, 6, 9}}},
                      // Malformed commands are ignored rather than misread.
                      Case{"bm5 c2 r", 0, 0, 2, {{0, 0, 0}}}, Case{"", 0, 0, 15, {}}),
    testing_support::PrintedName());

TEST(DrawCommands, HugeNumbersDoNotOverflowThePen) {
    Framebuffer fb;
    Pen pen;
    std::string s = "bm0,0 c7";
    // Each number exceeds a 32-bit int, and a hundred moves in a row test the sum as well; the
    // line must still reach x 639.
    for (int i = 0; i < 100; ++i) s += " r99999999999";
    DrawCommands(fb, pen, s);
    EXPECT_LE(pen.x, 100'000'000);
    EXPECT_EQ(fb.Pixel(639, 0), 7);
}

}  // namespace
