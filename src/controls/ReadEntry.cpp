/*
 * Blanks a field on the screen, then polls the keyboard until Enter returns the typed line as raw
 * text, which may be empty. The string and the echoed characters change together, so the string's
 * length also gives the echo column. Esc is dropped like other control characters.
 */
#include "controls/ReadEntry.h"

#include "platform/Framebuffer.h"

namespace controls {

namespace {

constexpr double kIdleSeconds = 0.02;

bool Printable(unsigned char c) { return c >= 32 && c != 127; }

}  // namespace

std::string ReadEntry(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn,
                      std::uint8_t echoColour) {
    auto& screen = ctx.io.screen;
    screen.Locate(row, clearColumn);
    screen.Print(std::string(static_cast<std::size_t>(blanks > 0 ? blanks : 0), ' '), false);
    screen.SetColour(echoColour);
    screen.Locate(row, inputColumn);

    // The echo stays on its row: what would run past the right edge is not taken.
    const int room = platform::Framebuffer::kCols + 1 - inputColumn;
    // An input column equal to kCols leaves room for one character; one past it leaves none, and a
    // negative room must not wrap to a huge size.
    const std::size_t maxLength = static_cast<std::size_t>(room > 0 ? room : 0);

    std::string text;
    for (;;) {
        const std::string key = ctx.io.keyboard.Poll();
        if (key.empty()) {
            ctx.io.clock.Idle(kIdleSeconds);
            continue;
        }
        if (key.size() != 1) continue;  // extended keys have no place in a typed value
        const auto c = static_cast<unsigned char>(key[0]);
        if (c == '\r') break;
        if (c == '\b') {
            if (text.empty()) continue;
            text.pop_back();
            // With "abc" typed from column 10, two characters remain, so column 12, where the c
            // stood, is blanked.
            const int col = inputColumn + static_cast<int>(text.size());
            screen.Locate(row, col);
            screen.Print(" ", false);
            screen.Locate(row, col);
            continue;
        }
        if (!Printable(c) || text.size() >= maxLength) continue;
        screen.SetColour(echoColour);
        screen.Locate(row, inputColumn + static_cast<int>(text.size()));
        screen.Print(key, false);
        text += key;
    }
    return text;
}

}  // namespace controls
