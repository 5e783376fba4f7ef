// Framebuffer: pixels and palette; lines, circles and flood fill; text cells
// with the cursor and the shadow grid.
#include "platform/Framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr bool Inside(int x, int y) {
    return x >= 0 && x < Framebuffer::kWidth && y >= 0 && y < Framebuffer::kHeight;
}

// Circles larger than this cannot be drawn in a sensible time; none is asked for.
constexpr long long kMaxRadius = 1 << 20;

// CellAt hands out a reference to this for places off the grid, so it has to outlive the call.
const Framebuffer::Cell kBlankCell{};

}  // namespace

Framebuffer::Framebuffer() = default;

const std::array<std::uint32_t, 16>& Framebuffer::Palette() {
    // Indexed by the pixel value, which PSet and Paint keep to 0-15 by masking. Entries are red,
    // green, blue from the high byte down.
    static const std::array<std::uint32_t, 16> palette = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return palette;
}

// The generation goes up even when the screen was already blank. The drawing colour is not reset
// here.
void Framebuffer::Clear() {
    pixels_.fill(0);
    cells_.fill(Cell{});
    cellPixelsMatch_.fill(false);
    row_ = 1;
    col_ = 1;
    ++generation_;
}

std::uint8_t Framebuffer::Pixel(int x, int y) const {
    return Inside(x, y) ? pixels_[static_cast<std::size_t>(y * kWidth + x)] : 0;
}

void Framebuffer::PSet(int x, int y, std::uint8_t colour) {
    if (!Inside(x, y)) return;
    std::uint8_t& p = pixels_[static_cast<std::size_t>(y * kWidth + x)];
    const std::uint8_t c = colour & 15;
    // Only a pixel that really changes counts, so drawing the same thing again leaves the
    // generation alone.
    if (p != c) {
        p = c;
        PixelChanged(x, y);
        ++generation_;
    }
}

// --- Lines ---

namespace {

// Liang-Barsky: cut the segment to the screen; false when it misses it.
bool ClipToScreen(double& x0, double& y0, double& x1, double& y1) {
    // t0 to t1 is the part of the segment still kept, as fractions of its length. The four p and q
    // pairs stand for the left, right, top and bottom edges. From x = -10 to 10 the left edge
    // gives t = -10 / -20 = 0.5, so the kept part starts at x = 0.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, Framebuffer::kWidth - 1 - x0, y0, Framebuffer::kHeight - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: there is no crossing to divide for, and the segment is either
        // wholly outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters through this edge, which can only raise t0;
        // otherwise it leaves, which can only lower t1. When the two would cross, nothing is
        // visible.
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    // The start is kept aside because x0 and y0 are overwritten before the end point is worked out
    // from them.
    const double ox = x0, oy = y0;
    x0 = ox + t0 * dx;
    y0 = oy + t0 * dy;
    x1 = ox + t1 * dx;
    y1 = oy + t1 * dy;
    return true;
}

}  // namespace

void Framebuffer::Line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    if (!Inside(x0, y0) || !Inside(x1, y1)) {
        // Only the visible part is walked, so far-off end points cost nothing.
        double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
        if (!ClipToScreen(fx0, fy0, fx1, fy1)) return;
        x0 = static_cast<int>(std::lround(fx0));
        y0 = static_cast<int>(std::lround(fy0));
        x1 = static_cast<int>(std::lround(fx1));
        y1 = static_cast<int>(std::lround(fy1));
    }
    // Bresenham's line, with dy held negative so one error term serves all directions. Both end
    // points are drawn. From (0,0) to (2,1) err starts at 1 and the pixels are (0,0), (1,1),
    // (2,1).
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        PSet(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either step, so both tests see the same error and a diagonal move is
        // possible.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// --- Circles: the midpoint algorithm, eight octants, aspect 1 ---

void Framebuffer::Circle(int cx, int cy, int radius, std::uint8_t colour) {
    if (radius < 0 || radius > kMaxRadius) return;
    auto plot = [&](long long x, long long y) {
        // Added up as long long, so a centre near the limits of int cannot overflow before the
        // bounds test.
        const long long px = cx + x, py = cy + y;
        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight)
            PSet(static_cast<int>(px), static_cast<int>(py), colour);
    };
    // Walks one octant from (radius, 0) to the diagonal and mirrors each point. Radius 3 starts
    // with err = -2 and visits (3,0), (3,1), (2,2). Radius 0 draws just the centre.
    long long x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
        plot(x, y);
        plot(y, x);
        plot(-y, x);
        plot(-x, y);
        plot(-x, -y);
        plot(-y, -x);
        plot(y, -x);
        plot(x, -y);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// --- Flood fill: scanline spans on an explicit stack ---

void Framebuffer::Paint(int x, int y, std::uint8_t fill, std::uint8_t border) {
    fill &= 15;
    border &= 15;
    if (!Inside(x, y) || Pixel(x, y) == border) return;
    // Every non-border pixel of the region is reached once, whatever colour it
    // had, so strokes already in the fill colour do not stop the fill.
    std::vector<bool> seen(static_cast<std::size_t>(kWidth * kHeight), false);
    auto open = [&](int px, int py) {
        const auto i = static_cast<std::size_t>(py * kWidth + px);
        return !seen[i] && pixels_[i] != border;
    };
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(x, y);
    bool changed = false;
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        // A span filled since this seed was pushed may already have covered it.
        if (!open(sx, sy)) continue;
        int left = sx, right = sx;
        while (left > 0 && open(left - 1, sy)) --left;
        while (right < kWidth - 1 && open(right + 1, sy)) ++right;
        for (int i = left; i <= right; ++i) {
            const auto k = static_cast<std::size_t>(sy * kWidth + i);
            seen[k] = true;
            if (pixels_[k] != fill) {
                pixels_[k] = fill;
                PixelChanged(i, sy);
                changed = true;
            }
        }
        // One seed for each open run above and below the span is enough, since the run is widened
        // when popped. Looking only from left to right, not one pixel beyond, keeps the fill from
        // slipping through diagonal gaps in the border.
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= kHeight) continue;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool o = open(i, ny);
                if (o && !inRun) stack.emplace_back(i, ny);
                inRun = o;
            }
        }
    }
    // One step for the whole fill, however many pixels changed.
    if (changed) ++generation_;
}

std::uint64_t Framebuffer::PixelHash() const {
    constexpr std::size_t kBytes = static_cast<std::size_t>(kWidth) * kHeight;
    // The loop takes four 8-byte words a round, so a size that is not a multiple of 32 would read
    // past the end.
    static_assert(kBytes % 32 == 0);
    const std::uint8_t* pixels = pixels_.data();
    const auto word = [pixels](std::size_t at) {
        std::uint64_t w;
        // Copied rather than cast, which avoids alignment and aliasing trouble. The word follows
        // the machine's byte order, so hashes compare only between machines that share it.
        std::memcpy(&w, pixels + at, sizeof w);
        return w;
    };
    std::uint64_t a = 0xCBF29CE484222325ULL, b = 0x84222325CBF29CE4ULL, c = 0x9E3779B97F4A7C15ULL, d = 1;
    for (std::size_t i = 0; i < kBytes; i += 32) {
        a = (a ^ word(i)) * kHashPrime;
        b = (b ^ word(i + 8)) * kHashPrime;
        c = (c ^ word(i + 16)) * kHashPrime;
        d = (d ^ word(i + 24)) * kHashPrime;
    }
    // Different shifts keep two equal lanes from cancelling each other out.
    return a ^ (b << 1) ^ (c << 2) ^ (d << 3);
}

// --- Text ---

void Framebuffer::Locate(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols);
}

// Row and column count from 1 and are not checked here; Print keeps them on the grid through
// Locate's clamping and its own wrap.
void Framebuffer::PutChar(int row, int col, std::uint8_t ch) {
    const auto index = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
    Cell& cell = cells_[index];
    bool changed = !cell.written || cell.ch != ch || cell.colour != colour_;
    // The same character in the same colour is skipped only while its pixels are known to be
    // intact; otherwise the glyph is drawn again.
    if (!changed && cellPixelsMatch_[index]) return;
    cell = Cell{ch, colour_, true};
    cellPixelsMatch_[index] = true;
    // A glyph is 16 bytes, one a row, with the top bit leftmost: character 65 starts at byte 1040.
    const std::uint8_t* glyph = Cp437Font().data() + static_cast<std::size_t>(ch) * 16;
    std::uint8_t* p = pixels_.data() + static_cast<std::size_t>((row - 1) * 16 * kWidth + (col - 1) * 8);
    for (int gy = 0; gy < 16; ++gy, p += kWidth) {
        const unsigned bits = glyph[gy];
        for (int gx = 0; gx < 8; ++gx) {
            // Clear bits paint colour 0, so a character covers whatever was under its cell.
            const std::uint8_t c = (bits & (0x80u >> gx)) ? colour_ : 0;
            if (p[gx] != c) {
                p[gx] = c;
                changed = true;
            }
        }
    }
    if (changed) ++generation_;
}

void Framebuffer::Print(std::string_view text, bool endLine) {
    for (char c : text) {
        // The wrap waits for the next character. Text that ends in the last column leaves col_ at
        // kCols + 1, so endLine then moves down one row, not two.
        if (col_ > kCols) {
            // Wrap; on the last row the text goes on over its start, since
            // scrolling would wreck the panel.
            col_ = 1;
            row_ = std::min(row_ + 1, kRows);
        }
        PutChar(row_, col_, static_cast<std::uint8_t>(c));
        ++col_;
    }
    if (endLine) {
        col_ = 1;
        row_ = std::min(row_ + 1, kRows);
    }
}

const Framebuffer::Cell& Framebuffer::CellAt(int row, int col) const {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return kBlankCell;
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

// The result is kCols long even for a row off the grid, and cells never written read as spaces.
// Bytes are the stored character codes, unconverted.
std::string Framebuffer::RowText(int row) const {
    std::string text(kCols, ' ');
    if (row < 1 || row > kRows) return text;
    for (int col = 1; col <= kCols; ++col) {
        const Cell& cell = CellAt(row, col);
        if (cell.written) text[static_cast<std::size_t>(col - 1)] = static_cast<char>(cell.ch);
    }
    return text;
}

}  // namespace platform
