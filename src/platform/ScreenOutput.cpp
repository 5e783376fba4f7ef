// The screen written out: an indexed PNG through libpng (with the mouse
// pointer drawn over it when it is shown) and the text dump.
#include "platform/ScreenOutput.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/Cp437Table.h"
#include "platform/PointerShape.h"
#include "platform/SafeFile.h"

namespace platform {

namespace {

// Writes palette indices, 15 or 0, without a range check of its own: x and y must lie within the
// width and height passed here.
void DrawPointer(std::vector<std::uint8_t>& pixels, int px, int py) {
    ForEachPointerPixel(px, py, Framebuffer::kWidth, Framebuffer::kHeight, [&](int x, int y, bool white) {
        pixels[static_cast<std::size_t>(y * Framebuffer::kWidth + x)] = white ? 15 : 0;
    });
}

// A plain array, because a std::string in a frame that longjmp leaves might lose its destructor; a
// message over 199 characters is cut.
struct PngError {
    char text[200];
};

struct PngOutput {
    const PngSink* sink;
    PngError error;
};

// libpng requires that an error handler does not return. The jump lands at the setjmp in Encode
// with the value 1, so the message is copied out first.
void OnPngError(png_structp png, png_const_charp message) {
    auto* err = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(err->text, sizeof err->text, "%s", message);
    png_longjmp(png, 1);
}

// Given to libpng so that its default handler does not print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Hands the bytes to the caller's sink. A sink that returns false and one that throws end alike:
// png_error is raised after the catch block is left, so the jump does not cut through a handler.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    bool taken = false;
    try {
        taken = (*out->sink)(data, size);
    } catch (...) {  // nothing may unwind through libpng
    }
    if (!taken) png_error(png, "cannot take the picture's bytes");
}

// Must exist though it does nothing: with a null flush function libpng would fall back to its own,
// which takes the io pointer for a FILE.
void OnPngFlush(png_structp) {}

// Only trivially destructible objects live in this frame, so libpng's
// longjmp on an error skips no destructor.
bool Encode(PngOutput& out, png_bytepp rows) {
    // The error text lives in the caller's frame, so it outlasts the jump and EncodePng can still
    // read it.
    PngError& err = out.error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(err.text, sizeof err.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(err.text, sizeof err.text, "out of memory");
        return false;
    }
    // Reached a second time when any later libpng call fails. png and info were set before it and
    // do not change until they are destroyed, so their values still hold after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, Framebuffer::kWidth, Framebuffer::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // Colours are packed as 0xRRGGBB and the casts keep the low byte: 0x55AAFF gives 0x55,
        // 0xAA and 0xFF.
        const std::uint32_t rgb = Framebuffer::Palette()[static_cast<std::size_t>(i)];
        palette[i].red = static_cast<png_byte>(rgb >> 16);
        palette[i].green = static_cast<png_byte>(rgb >> 8);
        palette[i].blue = static_cast<png_byte>(rgb);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The temporary of a replace sits beside the target, named after it.
std::string TemporaryBase(const std::string& path) {
    // "shots/a.png" gives "a.png.new"; the folder is cut off because ReplaceFile puts the
    // temporary beside the target itself.
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)) + ".new";
}

}  // namespace

std::optional<std::string> EncodePng(const Framebuffer& fb, const PngSink& sink, PointerOverlay pointer) {
    // Works on a copy, so the pointer shows in the picture and not in the framebuffer. The row
    // pointers below point into this vector, which must not be resized until Encode is done.
    std::vector<std::uint8_t> pixels(fb.Pixels(), fb.Pixels() + Framebuffer::kWidth * Framebuffer::kHeight);
    if (pointer.visible) DrawPointer(pixels, pointer.x, pointer.y);
    std::vector<png_bytep> rows(Framebuffer::kHeight);
    for (int y = 0; y < Framebuffer::kHeight; ++y)
        rows[static_cast<std::size_t>(y)] = pixels.data() + y * Framebuffer::kWidth;
    PngOutput out{&sink, {}};
    if (!Encode(out, rows.data())) return std::string(out.error.text);
    return std::nullopt;
}

std::optional<std::string> WritePng(const Framebuffer& fb, const std::string& path, PointerOverlay pointer) {
    // The whole picture is collected in memory first, so a failed encoding never reaches
    // ReplaceFile and leaves the old file alone.
    std::string png;
    const PngSink collect = [&png](const std::uint8_t* data, std::size_t size) {
        png.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    if (auto error = EncodePng(fb, collect, pointer)) return "cannot write " + path + ": " + *error;
    if (auto error = ReplaceFile(path, png, TemporaryBase(path)))
        return "cannot write " + path + ": " + *error;
    return std::nullopt;
}

// Encodes by size of the code point: U+00E9 becomes C3 A9, U+2588 becomes E2 96 88. There is no
// four-byte form, so the table's values must stay below 0x10000.
std::string Cp437ToUtf8(unsigned char ch) {
    const std::uint32_t u = kCp437ToUnicode[ch];
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string TextDump(const Framebuffer& fb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three bytes is the most a cell's character can take.
    out.reserve(Framebuffer::kRows * Framebuffer::kCols * 3);
    for (int row = 1; row <= Framebuffer::kRows; ++row) {
        for (int col = 1; col <= Framebuffer::kCols; ++col) {
            const Framebuffer::Cell& cell = fb.CellAt(row, col);
            // A cell never written still gives a blank, which keeps the columns in line.
            out += cell.written ? Cp437ToUtf8(cell.ch) : std::string(" ");
        }
        out += '\n';
    }
    out += '\n';
    for (int row = 1; row <= Framebuffer::kRows; ++row) {
        // The mask keeps the index within the sixteen digits: a colour of 0x1F prints as F.
        for (int col = 1; col <= Framebuffer::kCols; ++col) out += kHex[fb.CellAt(row, col).colour & 15];
        out += '\n';
    }
    return out;
}

std::optional<std::string> WriteTextDump(const Framebuffer& fb, const std::string& path) {
    if (auto error = ReplaceFile(path, TextDump(fb), TemporaryBase(path)))
        return "cannot write " + path + ": " + *error;
    return std::nullopt;
}

}  // namespace platform
