/*
 * Exercises a 640 by 480 screen that keeps two views of itself: pixels holding palette indexes,
 * and a grid of 30 rows by 80 columns recording the character and colour printed in each cell.
 * Text goes through the cursor and paints glyphs of 8 by 16 pixels, while the drawing calls touch
 * pixels directly. A generation counter tells whether anything visible changed, and the tests use
 * it to prove that a call did nothing. The last groups turn the screen into a text dump and a PNG,
 * and check that printing restores a cell that was drawn over.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/ScreenOutput.h"

namespace {

using platform::Framebuffer;

// The font is one flat table with 16 bytes a glyph, one byte a row, so character 24 starts at byte
// 384. The unsigned parameter keeps codes above 127 from giving a negative offset.
std::vector<std::uint8_t> Glyph(unsigned char ch) {
    const auto& font = platform::Cp437Font();
    return {font.begin() + ch * 16, font.begin() + ch * 16 + 16};
}

int Bits(std::uint8_t row) { return std::popcount(row); }

TEST(Font, ArrowsGuillemetsAndPlusMinusLookRight) {
    // Up arrow: its widest row lies above its narrow shaft; down arrow the reverse.
    auto widest = [](const std::vector<std::uint8_t>& g) {
        int best = 0;
        // The strict comparison keeps the topmost of equally wide rows.
        for (int r = 1; r < 16; ++r)
            if (Bits(g[static_cast<std::size_t>(r)]) > Bits(g[static_cast<std::size_t>(best)])) best = r;
        return best;
    };
    // A blank glyph gives 16 here and -1 from the search upwards, so callers need a glyph with ink
    // for the distances to mean anything.
    auto firstInked = [](const std::vector<std::uint8_t>& g) {
        int r = 0;
        while (r < 16 && g[static_cast<std::size_t>(r)] == 0) ++r;
        return r;
    };
    auto lastInked = [](const std::vector<std::uint8_t>& g) {
        int r = 15;
        while (r >= 0 && g[static_cast<std::size_t>(r)] == 0) --r;
        return r;
    };
    const auto up = Glyph(24), down = Glyph(25);
    EXPECT_LT(widest(up) - firstInked(up), 4);
    EXPECT_LT(lastInked(down) - widest(down), 4);
    // The ink must span at least eight rows. A blank glyph would give -1 - 16 = -17 and fail here,
    // though it passes the width check above.
    EXPECT_GT(lastInked(up) - firstInked(up), 6);

    // The guillemets are mirror images of each other.
    const auto left = Glyph(174), right = Glyph(175);
    int inked = 0;
    for (int r = 0; r < 16; ++r) {
        std::uint8_t mirrored = 0;
        for (int b = 0; b < 8; ++b)
            if (right[static_cast<std::size_t>(r)] & (1 << b))
                mirrored |= static_cast<std::uint8_t>(0x80 >> b);
        inked += Bits(left[static_cast<std::size_t>(r)]);
        EXPECT_EQ(Bits(left[static_cast<std::size_t>(r)]), Bits(mirrored)) << "row " << r;
    }
    // Two blank glyphs would agree row by row, so some ink is demanded as well.
    EXPECT_GT(inked, 6);
    EXPECT_NE(left, right);

    // Plus-minus: a wide bar under a plus sign.
    const auto pm = Glyph(241);
    // Counts rows with five or more lit pixels: the crossbar of the plus is one, the bar beneath
    // it another.
    int bars = 0;
    for (int r = 0; r < 16; ++r)
        if (Bits(pm[static_cast<std::size_t>(r)]) >= 5) ++bars;
    EXPECT_GE(bars, 2);
    EXPECT_NE(pm, Glyph(43));

    EXPECT_EQ(Glyph(0), Glyph(' '));
    EXPECT_EQ(Glyph(' '), std::vector<std::uint8_t>(16, 0));
}

TEST(Font, LettersDiffer) {
    EXPECT_NE(Glyph('A'), Glyph('B'));
    EXPECT_NE(Glyph('A'), Glyph(' '));
    EXPECT_EQ(Glyph(219), std::vector<std::uint8_t>(16, 0xFF));  // full block
}

// Entries are 0xRRGGBB. Index 6 is the odd one out: brown, with its green halved to 0x55, where
// the pattern of the others would give dark yellow.
TEST(Framebuffer, PaletteIsTheStandardOne) {
    const auto& p = Framebuffer::Palette();
    EXPECT_EQ(p[0], 0x000000u);
    EXPECT_EQ(p[4], 0xAA0000u);
    EXPECT_EQ(p[6], 0xAA5500u);
    EXPECT_EQ(p[8], 0x555555u);
    EXPECT_EQ(p[14], 0xFFFF55u);
    EXPECT_EQ(p[15], 0xFFFFFFu);
}

TEST(Framebuffer, TextPaintsTheWholeCellAndTheShadow) {
    Framebuffer fb;
    // Graphics under the cell are overwritten with the background.
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 24; ++x) fb.PSet(x, y, 8);
    fb.SetColour(14);
    // Rows and columns count from 1, so row 2, column 3 covers x from (3 - 1) * 8 = 16 to 23 and y
    // from (2 - 1) * 16 = 16 to 31.
    fb.Locate(2, 3);
    fb.Print(
        "\xDB"
        " ",
        false);
    for (int y = 16; y < 32; ++y) {
        for (int x = 16; x < 24; ++x) ASSERT_EQ(fb.Pixel(x, y), 14) << x << "," << y;
        for (int x = 24; x < 32; ++x) ASSERT_EQ(fb.Pixel(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(fb.CellAt(2, 3).ch, 0xDB);
    EXPECT_EQ(fb.CellAt(2, 3).colour, 14);
    EXPECT_TRUE(fb.CellAt(2, 3).written);
    EXPECT_FALSE(fb.CellAt(2, 5).written);
    EXPECT_EQ(fb.CursorRow(), 2);
    EXPECT_EQ(fb.CursorCol(), 5);
    // Cells never written read as spaces, so the row is 80 characters long: 2 before the block,
    // then 1, then 77.
    EXPECT_EQ(fb.RowText(2), "  \xDB" + std::string(77, ' '));

    fb.Print("x", true);
    EXPECT_EQ(fb.CursorRow(), 3);
    EXPECT_EQ(fb.CursorCol(), 1);
}

TEST(Framebuffer, PrintWrapsAndNeverLeavesTheLastRow) {
    Framebuffer fb;
    // Two columns are left on the row, so "ab" fills them and "cd" goes on at column 1 of the
    // next.
    fb.Locate(5, 79);
    fb.Print("abcd", false);
    EXPECT_EQ(fb.RowText(5).substr(78), "ab");
    EXPECT_EQ(fb.RowText(6).substr(0, 3), "cd ");
    EXPECT_EQ(fb.CursorRow(), 6);
    EXPECT_EQ(fb.CursorCol(), 3);

    // A full row then the line end advances one row, not two.
    fb.Locate(10, 1);
    fb.Print(std::string(80, 'x'), true);
    EXPECT_EQ(fb.CursorRow(), 11);
    EXPECT_EQ(fb.CursorCol(), 1);

    fb.Locate(30, 79);
    // There is no scrolling: "12" fills columns 79 and 80, then "3" wraps to column 1 of the same
    // row and the text above stays where it was.
    fb.Print("123", true);
    EXPECT_EQ(fb.RowText(30).substr(0, 1), "3");
    EXPECT_EQ(fb.RowText(30).substr(78), "12");
    EXPECT_EQ(fb.CursorRow(), 30);
    EXPECT_EQ(fb.CursorCol(), 1);
    fb.Print("z", false);
    EXPECT_EQ(fb.CursorRow(), 30);

    fb.Locate(99, -4);  // held on the screen
    EXPECT_EQ(fb.CursorRow(), 30);
    EXPECT_EQ(fb.CursorCol(), 1);
}

TEST(Framebuffer, ClearForgetsEverything) {
    Framebuffer fb;
    fb.Locate(3, 3);
    fb.Print("hi", false);
    fb.PSet(600, 400, 5);
    fb.Clear();
    EXPECT_FALSE(fb.CellAt(3, 3).written);
    EXPECT_EQ(fb.Pixel(600, 400), 0);
    EXPECT_EQ(fb.CursorRow(), 1);
    EXPECT_EQ(fb.CursorCol(), 1);
}

// Work that leaves the screen as it was must not raise the counter: the same text, a pixel set to
// the colour it has, a pixel off the screen. How far a real change raises it is left open; only
// the increase is checked.
TEST(Framebuffer, GenerationCountsOnlyChanges) {
    Framebuffer fb;
    fb.Locate(4, 4);
    fb.Print("SCAN", false);
    const auto g = fb.Generation();
    fb.Locate(4, 4);
    fb.Print("SCAN", false);  // the same text again
    fb.PSet(0, 0, 0);
    fb.PSet(-1, 5, 3);
    EXPECT_EQ(fb.Generation(), g);
    fb.Locate(4, 4);
    // Only the last letter differs, and one changed cell is enough.
    fb.Print("SCAM", false);
    EXPECT_GT(fb.Generation(), g);
    const auto g2 = fb.Generation();
    fb.PSet(1, 1, 9);
    EXPECT_GT(fb.Generation(), g2);
}

TEST(Framebuffer, PixelsOutsideTheScreenAreClipped) {
    Framebuffer fb;
    fb.PSet(640, 0, 7);
    fb.PSet(0, 480, 7);
    // Reading outside the screen gives 0 instead of touching memory beyond the pixels.
    EXPECT_EQ(fb.Pixel(640, 0), 0);
    EXPECT_EQ(fb.Pixel(-1, -1), 0);
    fb.Line(-1000000, 10, 1000000, 10, 7);  // walked only where visible
    EXPECT_EQ(fb.Pixel(0, 10), 7);
    EXPECT_EQ(fb.Pixel(639, 10), 7);
    // No pixel is checked after the two circles; the test is that the calls return. Doubling this
    // radius would already overflow a 32-bit int.
    fb.Circle(320, 240, 2000000000, 7);  // too large to draw: ignored
    fb.Circle(5, 5, -3, 7);
}

TEST(Framebuffer, LinesHitBothEndsAndTheDiagonal) {
    Framebuffer fb;
    fb.Line(10, 10, 20, 20, 4);
    for (int i = 10; i <= 20; ++i) EXPECT_EQ(fb.Pixel(i, i), 4);
    EXPECT_EQ(fb.Pixel(11, 10), 0);
    // Drawn from right to left, falling 3 rows over 10 columns, so direction and slope differ from
    // the diagonal above.
    fb.Line(100, 50, 90, 53, 2);
    EXPECT_EQ(fb.Pixel(100, 50), 2);
    EXPECT_EQ(fb.Pixel(90, 53), 2);
    int count = 0;
    for (int x = 90; x <= 100; ++x)
        for (int y = 50; y <= 53; ++y) count += fb.Pixel(x, y) == 2;
    EXPECT_EQ(count, 11);  // one pixel per column of a shallow line
}

TEST(Framebuffer, CircleIsRoundAndPaintFillsInsideOnly) {
    Framebuffer fb;
    fb.Circle(100, 100, 20, 0 + 15);
    for (auto [x, y] : {std::pair{120, 100}, {80, 100}, {100, 120}, {100, 80}})
        EXPECT_EQ(fb.Pixel(x, y), 15) << x << "," << y;
    EXPECT_EQ(fb.Pixel(100, 100), 0);
    EXPECT_EQ(fb.Pixel(114, 114), 15);  // 20 / sqrt 2

    fb.PSet(100, 95, 3);  // a stray pixel inside does not stop the fill
    // The fill is bounded by the border colour, 15, and by no other, which is why the stray pixel
    // of colour 3 is painted over. The outline at x = 120 keeps its colour: 119 is filled and 121
    // is not.
    fb.Paint(100, 100, 4, 15);
    EXPECT_EQ(fb.Pixel(100, 100), 4);
    EXPECT_EQ(fb.Pixel(100, 95), 4);
    EXPECT_EQ(fb.Pixel(119, 100), 4);
    EXPECT_EQ(fb.Pixel(121, 100), 0);
    EXPECT_EQ(fb.Pixel(120, 100), 15);
    EXPECT_EQ(fb.Pixel(0, 0), 0);
}

TEST(Framebuffer, PaintStopsAtTheScreenEdgesAndOnTheBorderColour) {
    Framebuffer fb;
    fb.Line(0, 300, 639, 300, 8);
    const auto g = fb.Generation();
    fb.Paint(10, 300, 2, 8);  // on the border: nothing
    EXPECT_EQ(fb.Generation(), g);
    // Every pixel filled now looks like border, so a fill that judges by colour as it goes could
    // cut itself off. The corners (0, 0) and (639, 299) show that it reached the whole area above
    // the line.
    fb.Paint(10, 10, 8, 8);  // fill colour equal to the border, as the panel does
    EXPECT_EQ(fb.Pixel(0, 0), 8);
    EXPECT_EQ(fb.Pixel(639, 299), 8);
    EXPECT_EQ(fb.Pixel(5, 301), 0);
    fb.Paint(-5, 10, 1, 8);
    EXPECT_EQ(fb.Pixel(0, 10), 8);
}

// A fill goes through an opening one pixel wide, into the room beyond.
TEST(Framebuffer, PaintPassesAOnePixelOpening) {
    Framebuffer fb;
    fb.Line(0, 200, 639, 200, 15);
    // Colour 0 breaks the wall at x = 321, the only way from the upper room to the lower.
    fb.PSet(321, 200, 0);
    fb.Paint(10, 10, 4, 15);
    EXPECT_EQ(fb.Pixel(321, 200), 4);
    EXPECT_EQ(fb.Pixel(10, 400), 4);
    EXPECT_EQ(fb.Pixel(639, 479), 4);
}

TEST(ScreenOutput, TextDumpHasCellsThenColours) {
    Framebuffer fb;
    fb.SetColour(12);
    fb.Locate(1, 1);
    fb.Print("A\xF1\x18", false);
    const std::string dump = platform::TextDump(fb);
    std::istringstream in(dump);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "A\xC2\xB1\xE2\x86\x91" + std::string(77, ' '));
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[30], "");
    // Each colour is one hex digit, 12 being C; cells never written show 0.
    EXPECT_EQ(lines[31], "CCC" + std::string(77, '0'));
    EXPECT_EQ(lines[60], std::string(80, '0'));
}

TEST(ScreenOutput, Cp437Decoding) {
    EXPECT_EQ(platform::Cp437ToUtf8('a'), "a");
    // Code 0 decodes to a space, in step with its blank glyph in the font.
    EXPECT_EQ(platform::Cp437ToUtf8(0), " ");
    EXPECT_EQ(platform::Cp437ToUtf8(25), "\xE2\x86\x93");
    EXPECT_EQ(platform::Cp437ToUtf8(174), "\xC2\xAB");
    EXPECT_EQ(platform::Cp437ToUtf8(175), "\xC2\xBB");
    EXPECT_EQ(platform::Cp437ToUtf8(0xDB), "\xE2\x96\x88");
    EXPECT_EQ(platform::Cp437ToUtf8(0x80), "\xC3\x87");
}

TEST(ScreenOutput, PngHoldsTheScreenAndThePointer) {
    Framebuffer fb;
    fb.PSet(5, 5, 4);
    // The process id in the name keeps test runs at the same time from sharing a file.
    const auto path =
        (std::filesystem::temp_directory_path() / ("mok-test-fb-" + std::to_string(::getpid()) + ".png"))
            .string();
    // The writers return an error text on failure and nothing on success, so an empty result is
    // the good one.
    ASSERT_FALSE(platform::WritePng(fb, path, {true, 300, 200}).has_value());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: three
    // bytes a pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>((y * 640 + x) * 3);
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    };
    EXPECT_EQ(at(5, 5), 0xAA0000u);
    EXPECT_EQ(at(300, 200), 0x000000u);  // outline at the tip
    EXPECT_EQ(at(302, 205), 0xFFFFFFu);  // white body
    EXPECT_EQ(at(320, 200), 0x000000u);
    std::filesystem::remove(path);

    EXPECT_TRUE(platform::WritePng(fb, "/nonexistent-dir/x.png").has_value());
    EXPECT_TRUE(platform::WriteTextDump(fb, "/nonexistent-dir/x.txt").has_value());
}

// libpng stopping part way (the bytes cannot be taken) is a failure, not a
// picture cut short that passes for a whole one.
TEST(ScreenOutput, APngThatLibpngCouldNotFinishIsAFailure) {
    Framebuffer fb;
    fb.PSet(5, 5, 4);
    // A first run with a sink that takes everything measures the full size; the limits below are
    // derived from it.
    std::size_t whole = 0;
    const auto made = platform::EncodePng(fb, [&whole](const std::uint8_t*, std::size_t size) {
        whole += size;
        return true;
    });
    ASSERT_FALSE(made) << *made;
    ASSERT_GT(whole, 100u);
    for (const std::size_t room : {std::size_t{0}, std::size_t{8}, whole / 2, whole - 1}) {
        std::size_t taken = 0;
        const auto error = platform::EncodePng(fb, [&](const std::uint8_t*, std::size_t size) {
            // A chunk that does not fit is refused whole. With room for whole - 1 bytes only the
            // final chunk fails, so an error at the very end must be reported too.
            if (taken + size > room) return false;
            taken += size;
            return true;
        });
        EXPECT_TRUE(error.has_value()) << room;
    }
}

}  // namespace

namespace {

// Writing the same character again skips the glyph only while the cell's
// pixels are untouched; a drawing over it makes the next write repaint.
TEST(FramebufferText, SameTextRepaintsAfterADrawingOverIt) {
    platform::Framebuffer fb;
    fb.SetColour(10);
    fb.Locate(2, 2);
    fb.Print("\xDB", false);  // a full block: every pixel of the cell lit
    EXPECT_EQ(fb.Pixel(8 + 3, 16 + 5), 10);
    const auto before = fb.Generation();
    fb.Locate(2, 2);
    fb.Print("\xDB", false);
    EXPECT_EQ(fb.Generation(), before);

    fb.PSet(8 + 3, 16 + 5, 4);
    // Blanks one pixel row of the cell, y = 24. The two checks after the reprint look at one pixel
    // from each drawing call, as both must mark the cell as touched.
    fb.Line(8, 16 + 8, 15, 16 + 8, 0);
    fb.Locate(2, 2);
    fb.Print("\xDB", false);
    EXPECT_EQ(fb.Pixel(8 + 3, 16 + 5), 10);
    EXPECT_EQ(fb.Pixel(8 + 4, 16 + 8), 10);

    // Colour 9 is nowhere on the screen, so the fill runs to the edges and takes the cell with it.
    fb.Paint(8 + 1, 16 + 1, 2, 9);  // fill the cell (bounded by the screen edge)
    fb.Locate(2, 2);
    fb.Print("\xDB", false);
    EXPECT_EQ(fb.Pixel(8 + 1, 16 + 1), 10);
}

}  // namespace
