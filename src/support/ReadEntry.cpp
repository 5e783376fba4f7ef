/*
 * Reads a line of typing at a fixed place on the screen, echoing each key as it comes. Both public
 * functions run ReadLine; they differ in whether Esc leaves the entry. When it does, a SavedRow
 * taken before anything is drawn puts the row, colour and cursor back, and the caller gets
 * nullopt; Enter returns the text, which may be empty.
 */
#include "support/ReadEntry.h"

#include <algorithm>
#include <vector>

#include "platform/Colours.h"
#include "platform/Framebuffer.h"
#include "support/Input.h"

namespace support {

namespace {

using platform::Framebuffer;

constexpr unsigned char kEsc = 27;
constexpr int kCellWidth = Framebuffer::kWidth / Framebuffer::kCols;
constexpr int kCellHeight = Framebuffer::kHeight / Framebuffer::kRows;

// Bytes from 128 up pass too, as the texts are CP437.
bool Printable(unsigned char c) { return c >= 32 && c != 127; }

// The part of a row an entry may touch, from its first column to the right
// edge: text cells, pixels, colour and cursor, to put back after Esc.
class SavedRow {
public:
    SavedRow(const Framebuffer& screen, int row, int firstColumn)
        : row_(row),
          first_(std::clamp(firstColumn, 1, Framebuffer::kCols)),
          colour_(screen.Colour()),
          cursorRow_(screen.CursorRow()),
          cursorCol_(screen.CursorCol()) {
        for (int col = first_; col <= Framebuffer::kCols; ++col) cells_.push_back(screen.CellAt(row_, col));
        // Row by row from the top, left to right; Restore must walk the pixels in the same order,
        // as it counts through them with one index.
        for (int y = Top(); y < Top() + kCellHeight; ++y)
            for (int x = Left(); x < Framebuffer::kWidth; ++x) pixels_.push_back(screen.Pixel(x, y));
    }

    void Restore(Framebuffer& screen) const {
        for (int col = first_; col <= Framebuffer::kCols; ++col) {
            const Framebuffer::Cell& cell = cells_[static_cast<std::size_t>(col - first_)];
            // A cell that held no text is not printed; its look comes back with the pixels below.
            if (!cell.written) continue;
            screen.SetColour(cell.colour);
            screen.Locate(row_, col);
            screen.Print(std::string(1, static_cast<char>(cell.ch)), false);
        }
        // Pixels last: whatever else was drawn over the cells comes back too.
        std::size_t i = 0;
        for (int y = Top(); y < Top() + kCellHeight; ++y) {
            for (int x = Left(); x < Framebuffer::kWidth; ++x, ++i) {
                if (screen.Pixel(x, y) != pixels_[i]) screen.PSet(x, y, pixels_[i]);
            }
        }
        // Last, because printing the cells changed both.
        screen.SetColour(colour_);
        screen.Locate(cursorRow_, cursorCol_);
    }

private:
    // Rows and columns count from 1, pixels from 0: row 3 starts two cell heights down.
    int Top() const { return (row_ - 1) * kCellHeight; }
    int Left() const { return (first_ - 1) * kCellWidth; }

    int row_;
    int first_;
    std::uint8_t colour_;
    int cursorRow_;
    int cursorCol_;
    std::vector<Framebuffer::Cell> cells_;
    std::vector<std::uint8_t> pixels_;
};

std::optional<std::string> ReadLine(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn,
                                    std::uint8_t echoColour, bool escLeaves) {
    auto& screen = ctx.io.screen;
    std::optional<SavedRow> saved;
    // Taken before the blanks are printed, and from the leftmost of the two columns, so that it
    // covers both the clearing and the echo.
    if (escLeaves) saved.emplace(screen, row, std::min(clearColumn, inputColumn));

    screen.Locate(row, clearColumn);
    screen.Print(std::string(static_cast<std::size_t>(blanks > 0 ? blanks : 0), ' '), false);
    screen.SetColour(echoColour);
    screen.Locate(row, inputColumn);

    // The echo stays on its row: what would run past the right edge is not taken.
    const int room = Framebuffer::kCols + 1 - inputColumn;
    // An entry that starts in the last column has room for 1 character; one starting beyond it has
    // room for none.
    const std::size_t maxLength = static_cast<std::size_t>(room > 0 ? room : 0);

    std::string text;
    for (;;) {
        const std::string key = support::WaitForKey(ctx);
        if (key.size() != 1) continue;  // extended keys have no place in a typed value
        const auto c = static_cast<unsigned char>(key[0]);
        if (c == '\r') break;
        // Without a saved row Esc falls through to Printable, which refuses it, and the entry goes
        // on.
        if (c == kEsc && saved) {
            saved->Restore(screen);
            return std::nullopt;
        }
        if (c == '\b') {
            if (text.empty()) continue;
            text.pop_back();
            // The column of the character just removed: with 145 typed from column 10, 14 is left
            // and the 5 stood in column 12. The cursor is set there again after the blank has
            // moved it on.
            const int col = inputColumn + static_cast<int>(text.size());
            screen.Locate(row, col);
            screen.Print(" ", false);
            screen.Locate(row, col);
            continue;
        }
        if (!Printable(c) || text.size() >= maxLength) continue;
        // Colour and place are set afresh for each key, because the wait before it renders the
        // panel, which may change them.
        screen.SetColour(echoColour);
        screen.Locate(row, inputColumn + static_cast<int>(text.size()));
        screen.Print(key, false);
        text += key;
    }
    return text;
}

}  // namespace

std::string ReadEntry(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn,
                      std::uint8_t echoColour) {
    // ReadLine gives nullopt only on Esc with a saved row, and false here means there is none, so
    // the result can be dereferenced.
    return *ReadLine(ctx, row, clearColumn, blanks, inputColumn, echoColour, false);
}

std::optional<std::string> ReadEntryOrEsc(core::Context& ctx, int row, int clearColumn, int blanks,
                                          int inputColumn) {
    return ReadLine(ctx, row, clearColumn, blanks, inputColumn, platform::colour::kRed, true);
}

}  // namespace support
