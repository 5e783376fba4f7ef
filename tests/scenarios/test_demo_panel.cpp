// The demo's panel one second after start, held against committed fixtures,
// so any change to the screen shows as a diff of them:
//   tests/fixtures/demo-panel.txt         the text dump (--text-dump), exactly
//   tests/fixtures/demo-panel-pixels.txt  the pixels of the screenshot: one
//       character per text cell (a digest of its 8 x 16 pixels, so a changed
//       cell shows in place), then a digest of the whole screen
// The run: a copy of demo/, --clock-start "2024-05-01 12:00:00", the
// script "wait 1". When the panel is meant to change (a new version number
// changes row 1 too), write both fixtures again with
//   MOK_UPDATE_FIXTURES=1 build/test_scenarios --gtest_filter='DemoPanel.*'
// and review the diff before committing it. The text dump alone is what
//   d=$(mktemp -d) && cp demo/* "$d" && echo "wait 1" > "$d/s.txt" &&
//   build/mok --headless --dir "$d" --receiver sim --stations "$d/stations.txt"
//     --clock-start "2024-05-01 12:00:00" --script "$d/s.txt" --text-dump demo-panel.txt
// writes (one command line).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(MOK_SOURCE_DIR) / "tests" / "fixtures";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// FNV-1a over bytes.
template <typename Hash>
Hash Fnv(const std::vector<std::uint8_t>& bytes, Hash basis, Hash prime) {
    Hash h = basis;
    for (std::uint8_t b : bytes) h = (h ^ b) * prime;
    return h;
}

// The screenshot as the pixel fixture's text; empty when it cannot be read.
std::string PixelDigest(const std::string& pngPath) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    if (image.width != 640 || image.height != 480) return {};

    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
    std::string out;
    for (int row = 0; row < 30; ++row) {
        for (int col = 0; col < 80; ++col) {
            std::vector<std::uint8_t> cell;
            for (int y = 16 * row; y < 16 * row + 16; ++y) {
                const auto* p = rgb.data() + (static_cast<std::size_t>(y) * 640 + 8 * col) * 3;
                cell.insert(cell.end(), p, p + 8 * 3);
            }
            out += kAlphabet[Fnv<std::uint32_t>(cell, 2166136261u, 16777619u) % 64];
        }
        out += '\n';
    }
    char whole[40];
    std::snprintf(
        whole, sizeof whole, "screen %016llx\n",
        static_cast<unsigned long long>(Fnv<std::uint64_t>(std::vector<std::uint8_t>(rgb.begin(), rgb.end()),
                                                           14695981039346656037ull, 1099511628211ull)));
    return out + whole;
}

TEST(DemoPanel, MatchesTheCommittedTextDumpAndPixels) {
    testing_support::TempDir dir;
    const fs::path demo = fs::path(MOK_SOURCE_DIR) / "demo";
    for (const auto& entry : fs::directory_iterator(demo))
        fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
    const std::string shot = (dir.Path() / "panel.png").string();
    const auto r = scenario::Run(dir, "wait 1\n", dir.Read("stations.txt"),
                                 {"--clock-start", "2024-05-01 12:00:00", "--screenshot", shot});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string pixels = PixelDigest(shot);
    ASSERT_FALSE(pixels.empty()) << "no screenshot at " << shot;

    if (std::getenv("MOK_UPDATE_FIXTURES") != nullptr) {
        fs::create_directories(kFixtures);
        WriteFile(kFixtures / "demo-panel.txt", r.textDump);
        WriteFile(kFixtures / "demo-panel-pixels.txt", pixels);
        GTEST_SKIP() << "fixtures written to " << kFixtures;
    }
    EXPECT_EQ(r.textDump, ReadFile(kFixtures / "demo-panel.txt"));
    EXPECT_EQ(pixels, ReadFile(kFixtures / "demo-panel-pixels.txt"));
}

}  // namespace
