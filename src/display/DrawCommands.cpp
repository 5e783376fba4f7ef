// The drawing-command interpreter. Unknown letters and malformed numbers are
// skipped, so a bad string draws less but never misdraws the rest.
#include "display/DrawCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace display {

namespace {

// Turns a command string into pen moves, lines and fills on the framebuffer. The reader hands out
// one lower-cased letter at a time, and the interpreter's switch then asks it for the operands
// that letter needs. Position and colour live in the caller's pen, so they carry over from one
// string to the next. AtEnd must come before Next, which does not check for the end itself.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    char Next() { return static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_++]))); }
    // Blanks are not skipped here, so the second letter must directly follow the "b"; `c` must be
    // lower case.
    bool Peek(char c) {
        return pos_ < text_.size() && std::tolower(static_cast<unsigned char>(text_[pos_])) == c;
    }
    void Skip() { ++pos_; }

    // A signed decimal number; nothing when there is none. Values are held to
    // a range far beyond the screen so that pen arithmetic cannot overflow.
    std::optional<int> Number() {
        // A sign with no digit after it is still consumed, while any other character stays for the
        // main loop to read as a command.
        SkipBlanks();
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
            return std::nullopt;
        long value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // Growth stops once the limit is reached, but the remaining digits are still consumed
            // so that they are not taken for commands: 12345678 stops at 1234567 and is then cut
            // to 1000000.
            if (value < kLimit) value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (value > kLimit) value = kLimit;
        return static_cast<int>(negative ? -value : value);
    }
    bool Comma() {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    static constexpr long kLimit = 1'000'000;
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';')) ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The pen is held within this distance of the screen, so long command
// strings cannot overflow it.
constexpr int kPenLimit = 10'000'000;

int Held(long value) { return static_cast<int>(std::clamp<long>(value, -kPenLimit, kPenLimit)); }

void Move(platform::Framebuffer& fb, Pen& pen, int dx, int dy) {
    // The sum is formed in long and stays within 11,000,000 either way, before it is cut to the
    // pen limit.
    const int x = Held(static_cast<long>(pen.x) + dx), y = Held(static_cast<long>(pen.y) + dy);
    fb.Line(pen.x, pen.y, x, y, static_cast<std::uint8_t>(pen.colour));
    pen.x = x;
    pen.y = y;
}

}  // namespace

void DrawCommands(platform::Framebuffer& fb, Pen& pen, std::string_view commands) {
    Reader in(commands);
    while (!in.AtEnd()) {
        const char c = in.Next();
        switch (c) {
            case 'b': {
                if (in.Peek('m')) {
                    in.Skip();
                    auto x = in.Number();
                    // This break leaves the switch only; the pen changes once both numbers are
                    // read, so "bm5" leaves it where it was.
                    if (!x || !in.Comma()) break;
                    auto y = in.Number();
                    if (!y) break;
                    pen.x = Held(*x);
                    pen.y = Held(*y);
                } else if (in.Peek('f')) {
                    in.Skip();
                    if (auto n = in.Number()) {
                        // Moves diagonally down and right without drawing. A button outlined from
                        // (85, 125) ends there, and "bf2" puts the pen at (87, 127), inside the
                        // outline, for the fill.
                        pen.x = Held(static_cast<long>(pen.x) + *n);
                        pen.y = Held(static_cast<long>(pen.y) + *n);
                    }
                }
                break;
            }
            case 'c':
                // Wraps into 0 to 15, so 17 gives 1.
                if (auto n = in.Number()) pen.colour = *n & 15;
                break;
            case 'r':
                if (auto n = in.Number()) Move(fb, pen, *n, 0);
                break;
            case 'l':
                if (auto n = in.Number()) Move(fb, pen, -*n, 0);
                break;
            case 'd':
                if (auto n = in.Number()) Move(fb, pen, 0, *n);
                break;
            case 'u':
                if (auto n = in.Number()) Move(fb, pen, 0, -*n);
                break;
            case 'p': {
                auto fill = in.Number();
                if (!fill || !in.Comma()) break;
                auto border = in.Number();
                if (!border) break;
                // The fill has its own colour; the pen's colour and position stay unchanged.
                fb.Paint(pen.x, pen.y, static_cast<std::uint8_t>(*fill & 15),
                         static_cast<std::uint8_t>(*border & 15));
                break;
            }
            default:
                break;  // not a command letter: skipped
        }
    }
}

}  // namespace display
