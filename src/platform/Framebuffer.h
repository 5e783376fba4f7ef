// The 640 x 480, 16-colour screen every backend shows: indexed pixels, text
// in 8 x 16 cells (rows 1-30, columns 1-80) with a text cursor, simple
// drawing, and a shadow grid of the text cells for dumps and tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Framebuffer {
public:
    static constexpr int kWidth = 640;
    // The FNV prime the screen hashes multiply by.
    static constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;
    static constexpr int kHeight = 480;
    static constexpr int kRows = 30;
    static constexpr int kCols = 80;

    struct Cell {
        std::uint8_t ch = ' ';
        std::uint8_t colour = 0;
        bool written = false;
    };

    Framebuffer();

    // The standard 16-colour palette as 0xRRGGBB.
    static const std::array<std::uint32_t, 16>& Palette();

    // Clear pixels to colour 0 and forget every text cell; cursor to 1,1.
    void Clear();

    std::uint8_t Pixel(int x, int y) const;        // 0 outside the screen
    void PSet(int x, int y, std::uint8_t colour);  // clipped
    void Line(int x0, int y0, int x1, int y1, std::uint8_t colour);
    void Circle(int cx, int cy, int radius, std::uint8_t colour);
    // Flood fill from (x, y) with `fill`, bounded by pixels of colour `border`.
    void Paint(int x, int y, std::uint8_t fill, std::uint8_t border);

    // Text: 1-based row and column. Each character paints its whole cell,
    // glyph in the text colour on colour 0. Printing past column 80 goes on
    // at column 1 of the next row; the cursor never leaves row 30 (the screen
    // does not scroll: on row 30 the text goes on over column 1 of row 30).
    // After a character in column 80 the cursor stands at column 81 until the
    // next character wraps it, so a full row then endLine advances one row.
    void Locate(int row, int col);
    int CursorRow() const { return row_; }
    int CursorCol() const { return col_; }
    void SetColour(std::uint8_t colour) { colour_ = colour & 15; }
    std::uint8_t Colour() const { return colour_; }
    // Write CP437 bytes at the cursor; with endLine the cursor then moves to
    // column 1 of the next row.
    void Print(std::string_view text, bool endLine);

    const Cell& CellAt(int row, int col) const;  // 1-based
    std::string RowText(int row) const;          // 80 bytes, blanks where unwritten

    const std::uint8_t* Pixels() const { return pixels_.data(); }
    // Bumped by every change, so a backend presents only when pixels changed.
    std::uint64_t Generation() const { return generation_; }
    // A hash of the pixels, for telling whether a screen is the one seen
    // before: four multiply-xor lanes, a few microseconds for the screen.
    std::uint64_t PixelHash() const;

private:
    void PutChar(int row, int col, std::uint8_t ch);
    void PixelChanged(int x, int y) {
        cellPixelsMatch_[static_cast<std::size_t>((y / 16) * kCols + x / 8)] = false;
    }

    std::array<std::uint8_t, kWidth * kHeight> pixels_{};
    std::array<Cell, kRows * kCols> cells_{};
    // True while a cell's pixels are exactly what its last character drew, so
    // writing the same character again (the status display, every pass) can
    // skip the glyph. Any pixel drawn into the cell clears it.
    std::array<bool, kRows * kCols> cellPixelsMatch_{};
    int row_ = 1;
    int col_ = 1;
    std::uint8_t colour_ = 15;
    std::uint64_t generation_ = 0;
};

// The embedded 8 x 16 code page 437 font: 16 bytes per character, top row
// first, bit 7 leftmost.
const std::array<std::uint8_t, 256 * 16>& Cp437Font();

}  // namespace platform
