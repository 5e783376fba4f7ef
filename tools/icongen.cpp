// Build-time tool: turns a screenshot of the panel into square icons.
//   mok_icongen PANEL.png X Y SIDE OUT.png SIZE [OUT.png SIZE ...]
// The square of SIDE pixels at X, Y is scaled down by area averaging, so the
// panel keeps its look.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, rows top down
};

bool Read(const char* path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

bool Write(const char* path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path, 0, image.rgba.data(), 0, nullptr) != 0;
}

struct Square {
    unsigned x = 0, y = 0, side = 0;
};

// Each target pixel is the average of the source area it covers, edges
// weighted by how much of a source pixel falls inside.
Image Icon(const Image& src, Square from, unsigned size) {
    Image out;
    out.width = out.height = size;
    out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    const double scale = static_cast<double>(from.side) / size;  // source pixels per icon pixel
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const double x0 = from.x + x * scale, x1 = x0 + scale, y0 = from.y + y * scale, y1 = y0 + scale;
            double sum[3] = {0, 0, 0};
            double area = 0;
            for (unsigned sy = static_cast<unsigned>(y0); sy < y1; ++sy) {
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
                for (unsigned sx = static_cast<unsigned>(x0); sx < x1; ++sx) {
                    const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
                    const unsigned char* p = &src.rgba[(static_cast<std::size_t>(sy) * src.width + sx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                    area += w;
                }
            }
            unsigned char* q = &out.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>(sum[c] / area + 0.5);
            q[3] = 255;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s PANEL.png X Y SIDE OUT.png SIZE [OUT.png SIZE ...]\n", argv[0]);
        return 2;
    }
    Image panel;
    if (!Read(argv[1], panel)) {
        std::fprintf(stderr, "%s: cannot read %s as a PNG\n", argv[0], argv[1]);
        return 1;
    }
    const Square from{static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                      static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                      static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10))};
    if (from.side == 0 || from.x + from.side > panel.width || from.y + from.side > panel.height) {
        std::fprintf(stderr, "%s: the square does not fit in %s\n", argv[0], argv[1]);
        return 1;
    }
    for (int i = 5; i + 1 < argc; i += 2) {
        const long size = std::strtol(argv[i + 1], nullptr, 10);
        if (size < 16 || size > static_cast<long>(from.side) || !Write(argv[i], Icon(panel, from, size))) {
            std::fprintf(stderr, "%s: cannot make %s at size %s\n", argv[0], argv[i], argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
