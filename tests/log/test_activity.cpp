// `mok activity` on small fixed logs (the real program), and the reader's
// and the span's rules.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "log/Activity.h"
#include "log/HitLog.h"
#include "log/HitLogReader.h"
#include "platform/Framebuffer.h"
#include "support_fixture/Fixture.h"

namespace {

const std::string kHeader =
    "start,end,seconds,frequency_hz,frequency_mhz,mode,name,group,peak_level,kind,receiver\n";

// Three channels on one day; the tower heard twice, once over 11:00.
const std::string kLog =
    kHeader +
    "2026-12-21T10:06:05+01:00,2026-12-21T10:06:17+01:00,12.0,118700000,118.700000,AM-N,Tower,AIR,45,scan,"
    "sim\n"
    "2026-12-21T10:59:00+01:00,2026-12-21T11:01:00+01:00,120.0,118700000,118.700000,AM-N,Tower,AIR,50,"
    "monitor,sim\n"
    "2026-12-21T20:00:00+01:00,2026-12-21T20:00:30+01:00,30.0,156800000,156.800000,FM-N,\"Ch 16, calling\","
    "MARINE,,scan,sim\n"
    "2026-12-22T03:00:00+01:00,2026-12-22T03:00:02+01:00,2.0,145000000,145.000000,FM-N,,,10,priority,"
    "serial\n";

struct Output {
    int status = -1;
    std::string text;  // stdout and stderr
};

Output Activity(const testing_support::TempDir& dir, const std::string& args) {
    const std::string command =
        std::string(MOK_BINARY) + " activity --dir '" + dir.Path().string() + "' " + args + " 2>&1";
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.text.append(buffer.data(), n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The picture's pixels as palette indexes.
std::vector<std::uint8_t> Indexes(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || image.width != 640 ||
        image.height != 480)
        return {};
    std::vector<std::uint8_t> out(640 * 480, 255);
    const auto& palette = platform::Framebuffer::Palette();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t c = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
        for (std::size_t k = 0; k < 16; ++k)
            if (palette[k] == c) out[i] = static_cast<std::uint8_t>(k);
    }
    return out;
}

TEST(ActivityCommand, TableOnStdoutAndTheBusyCellsLit) {
    testing_support::TempDir dir;
    dir.Write("hits.csv", kLog);
    const auto r = Activity(dir, "--png out.png");
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text,
              " FREQ MHZ  NAME                 GROUP            HITS      BUSY LAST HEARD\n"
              " 118.7000  Tower                AIR                 2   0:02:12 2026-12-21 11:01\n"
              " 156.8000  Ch 16, calling       MARINE              1   0:00:30 2026-12-21 20:00\n"
              " 145.0000                                           1   0:00:02 2026-12-22 03:00\n");
    const auto px = Indexes((dir.Path() / "out.png").string());
    ASSERT_EQ(px.size(), 640u * 480u);
    // No mok.ini: the span is the hits' own, 118.7 to 156.8 MHz with a margin.
    const hitlog::Span span = hitlog::ChooseSpan(118700000, 156800000, std::nullopt);
    auto at = [&](std::int64_t hz, int hour) {
        return px[static_cast<std::size_t>((hitlog::HeatMapY(hour) + 3) * 640 + hitlog::HeatMapX(span, hz))];
    };
    EXPECT_NE(at(118700000, 10), 0);  // 54 + 12 s
    EXPECT_NE(at(118700000, 11), 0);  // the minute after 11:00
    EXPECT_NE(at(156800000, 20), 0);
    EXPECT_NE(at(145000000, 3), 0);
    EXPECT_EQ(at(118700000, 12), 0);
    EXPECT_EQ(at(156800000, 10), 0);
    EXPECT_GT(at(118700000, 10), 0);
    // The longest cell takes the top of the scale, the shortest the bottom.
    EXPECT_EQ(at(118700000, 10), 15);
    EXPECT_EQ(at(145000000, 3), 1);
}

TEST(ActivityCommand, PeriodAndEmptyLogSaySo) {
    testing_support::TempDir dir;
    dir.Write("hits.csv", kLog);
    auto r = Activity(dir, "--from 2026-12-22 --to 2026-12-22 --png out.png");
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text.find("118.7000"), std::string::npos);
    EXPECT_NE(r.text.find("145.0000"), std::string::npos);
    dir.Write("hits.csv", kHeader);
    r = Activity(dir, "--png empty.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "no hits in " + (dir.Path() / "hits.csv").string() + "\n");
    EXPECT_TRUE(dir.Exists("empty.png"));
}

TEST(ActivityCommand, RefusalsNameTheFileAndLine) {
    testing_support::TempDir dir;
    const std::string log = (dir.Path() / "hits.csv").string();
    struct {
        const char* file;  // nullptr: no log
        const char* args;
        std::string says;
    } cases[] = {
        {nullptr, "--png o.png", log + ": cannot be read"},
        {"date,amount\n1,2\n", "--png o.png", log + ":1: not a hit log"},
        {"", "--png o.png --from 2026-02-30", "--from wants YYYY-MM-DD"},
        {"", "", "--png OUT is needed"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(log);
        if (c.file) dir.Write("hits.csv", c.file);
        const auto r = Activity(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.text.rfind("mok activity: " + c.says, 0), 0u) << r.text;
        if (c.file) {
            EXPECT_EQ(dir.Read("hits.csv"), c.file);  // never written
        }
    }
    dir.Write("hits.csv", kLog + "2026-12-21T10:06:05+01:00,oops\n");
    const auto r = Activity(dir, "--png o.png");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.text, "mok activity: " + log + ":6: not a hit row: it needs 11 fields\n");
}

TEST(HitLogReader, EveryFieldIsChecked) {
    const std::string good =
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17+00:00,12.0,145500000,145.500000,FM-N,\"a,\"\"b\"\"\","
        "G,7,scan,"
        "sim";
    std::string name;
    auto read = [&](const std::string& row) {
        return hitlog::ReadHitLog(kHeader + row + "\n", [&](const hitlog::HitRow& r) { name = r.name; });
    };
    EXPECT_FALSE(read(good));
    EXPECT_EQ(name, "a,\"b\"");
    const struct {
        std::string from, to, reason;
    } bad[] = {
        {"10:06:05+00:00", "10:06:05+25:00", "start"},
        {"2026-12-21T", "2026-13-21T", "start"},
        {",12.0,", ",-1,", "seconds"},
        {",145500000,", ",145.5,", "frequency_hz"},
        {",7,scan", ",64,scan", "peak_level"},
        {",scan,", ",sweep,", "kind"},
        {",sim", ",sim,extra", "it needs 11 fields"},
        {"\"a,\"\"b\"\"\"", "\"a,b", "it needs 11 fields"},  // no closing quote
    };
    for (const auto& b : bad) {
        std::string row = good;
        row.replace(row.find(b.from), b.from.size(), b.to);
        const auto error = read(row);
        ASSERT_TRUE(error) << row;
        EXPECT_EQ(error->line, 2u);
        EXPECT_EQ(error->reason, "not a hit row: " + b.reason) << row;
    }
}

// The audio column is the twelfth of the program's own header; a log of
// eleven (above) has none.
TEST(HitLogReader, TheRecordingComesLast) {
    const std::string header(hitlog::kHeader);
    const std::string row =
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17+00:00,12.0,145500000,145.500000,FM-N,,G,7,scan,sim,";
    std::vector<std::string> audio;
    const auto error =
        hitlog::ReadHitLog(header + row + "rec/2026-12-21/100605_145.500000.mp3\n" + row + "\n",
                           [&](const hitlog::HitRow& r) { audio.emplace_back(r.audio); });
    EXPECT_FALSE(error);
    EXPECT_EQ(audio, (std::vector<std::string>{"rec/2026-12-21/100605_145.500000.mp3", ""}));
    const auto eleven = hitlog::ReadHitLog(header + row.substr(0, row.size() - 1) + "\n", [](const auto&) {});
    ASSERT_TRUE(eleven);
    EXPECT_EQ(eleven->reason, "not a hit row: it needs 12 fields");
}

TEST(ActivitySpan, HitsWithAMarginWithinLimitsThatHoldThem) {
    const hitlog::Span limits{144000000, 146000000};
    struct {
        std::int64_t low, high;
        std::optional<hitlog::Span> limits;
        hitlog::Span span;
    } cases[] = {
        {145000000, 145800000, limits, {144960000, 145840000}},
        {144000000, 146000000, limits, {144000000, 146000000}},  // the margin stays inside
        {145500000, 145500000, limits, limits},                  // one channel: the scanned band
        {118700000, 145500000, limits, {117360000, 146840000}},  // not held: the hits' own
        {145500000, 145500000, std::nullopt, {145354500, 145645500}},
    };
    for (const auto& c : cases) {
        const auto span = hitlog::ChooseSpan(c.low, c.high, c.limits);
        EXPECT_EQ(span.lowHz, c.span.lowHz) << c.low;
        EXPECT_EQ(span.highHz, c.span.highHz) << c.low;
    }
}

}  // namespace
