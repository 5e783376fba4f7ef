// `mok activity` on small fixed logs (the real program), and the reader's
// and the span's rules.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "log/Activity.h"
#include "log/ActivityPage.h"
#include "log/CollectedHit.h"
#include "log/HitLog.h"
#include "log/HitLogReader.h"
#include "platform/Framebuffer.h"
#include "support_fixture/Fixture.h"
#ifdef MOK_HAVE_SOUND
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sound/SoundFile.h"
#endif

namespace {

// Eleven columns, without the audio column that hitlog::kHeader has, so the logs built on it test
// the shorter layout. It must stay above kLog, which is built from it when the program starts.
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
    // Stays -1 when the program could not be started, and is -1 again when a signal ended it, so
    // neither can pass for an exit code.
    int status = -1;
    std::string text;  // stdout and stderr
};

// Runs the built program through the shell and waits for its end. The folder is quoted but args is
// not, so one string can carry several options. File names in args are relative to the folder
// given with --dir, where the tests look for the output.
Output Activity(const testing_support::TempDir& dir, const std::string& args) {
    const std::string command =
        std::string(MOK_BINARY) + " activity --dir '" + dir.Path().string() + "' " + args + " 2>&1";
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer;
    // Reads to the end of the output before pclose, since a child with more to say than the pipe
    // holds would otherwise block.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.text.append(buffer.data(), n);
    // pclose gives a wait status, not the exit code, which has to be taken out of it.
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The picture's pixels as palette indexes.
std::vector<std::uint8_t> Indexes(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set before PNG_IMAGE_SIZE, which counts the bytes by it: 3 a pixel, so
    // 921600 for 640 x 480.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A picture of another size gives an empty vector just as an unreadable one does, so the
    // caller's check of the size covers both.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || image.width != 640 ||
        image.height != 480)
        return {};
    // 255 stays where no palette colour matches; the real indexes run from 0 to 15.
    std::vector<std::uint8_t> out(640 * 480, 255);
    const auto& palette = platform::Framebuffer::Palette();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Packs the three bytes as 0xRRGGBB, the form of the palette's entries.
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
    // The rows run from the busiest channel down, not by frequency: 12 s and 120 s make 0:02:12
    // for the tower, ahead of 30 s and 2 s. A hit without name or group leaves those columns
    // blank.
    EXPECT_EQ(r.text,
              " FREQ MHZ  NAME                 GROUP            HITS      BUSY LAST HEARD\n"
              " 118.7000  Tower                AIR                 2   0:02:12 2026-12-21 11:01\n"
              " 156.8000  Ch 16, calling       MARINE              1   0:00:30 2026-12-21 20:00\n"
              " 145.0000                                           1   0:00:02 2026-12-22 03:00\n");
    const auto px = Indexes((dir.Path() / "out.png").string());
    ASSERT_EQ(px.size(), 640u * 480u);
    // No mok.ini: the span is the hits' own, 118.7 to 156.8 MHz with a margin.
    const hitlog::Span span = hitlog::ChooseSpan(118700000, 156800000, std::nullopt);
    // Samples three pixel rows below the top of the hour's row, in the column of the frequency.
    // The span must be the one the program chose, or the column would be wrong.
    auto at = [&](std::int64_t hz, int hour) {
        return px[static_cast<std::size_t>((hitlog::HeatMapY(hour) + 3) * 640 + hitlog::HeatMapX(span, hz))];
    };
    EXPECT_NE(at(118700000, 10), 0);  // 54 + 12 s
    EXPECT_NE(at(118700000, 11), 0);  // the minute after 11:00
    EXPECT_NE(at(156800000, 20), 0);
    EXPECT_NE(at(145000000, 3), 0);
    // These two cells share a column or a row with a busy one, so a hit that spilled over would
    // show here.
    EXPECT_EQ(at(118700000, 12), 0);
    EXPECT_EQ(at(156800000, 10), 0);
    EXPECT_GT(at(118700000, 10), 0);
    // The longest cell takes the top of the scale, the shortest the bottom.
    EXPECT_EQ(at(118700000, 10), 15);
    // The scale runs from 2 s here to 72 s in the tower's cell at 10, which has 12 s from the
    // first hit and the 60 s before 11:00 from the second. The shortest still gets 1, as 0 is what
    // a cell without hits shows.
    EXPECT_EQ(at(145000000, 3), 1);
}

// A log that mok collect gathered (the station last) read with a station's
// own log at once: one table across them, a row for each channel as each
// station heard it, the station named.
TEST(ActivityCommand, SeveralStationsInOneTable) {
    testing_support::TempDir dir;
    // The collected rows have thirteen fields: the eleven of kHeader, an audio field, empty here,
    // and the station.
    std::string collected = hitlog::CollectedHeader();
    collected +=
        "2026-12-21T10:00:00+01:00,2026-12-21T10:01:00+01:00,60.0,118700000,118.700000,AM-N,Tower,AIR,45,scan,"
        "sim,,roof\n"
        "2026-12-21T10:05:00+01:00,2026-12-21T10:05:20+01:00,20.0,118700000,118.700000,AM-N,Tower,AIR,40,scan,"
        "hamlib,,shack\n"
        "2026-12-21T11:00:00+01:00,2026-12-21T11:00:10+01:00,10.0,156800000,156.800000,FM-N,,,,scan,sim,,roof\n";
    dir.Write("collected.csv", collected);
    dir.Write("hits.csv", kLog);
    const auto r = Activity(dir, "--hit-log collected.csv --hit-log hits.csv --png out.png");
    ASSERT_EQ(r.status, 0) << r.text;
    // 118.7 MHz takes three rows, since hits are summed by station as well as by channel: 132 s
    // without a station, 60 s at roof, 20 s at shack. The busy order runs across the stations. The
    // name column narrows from 20 to 14 characters to make room.
    EXPECT_EQ(r.text,
              " FREQ MHZ  NAME           GROUP     STATION      HITS      BUSY LAST HEARD\n"
              " 118.7000  Tower          AIR                       2   0:02:12 2026-12-21 11:01\n"
              " 118.7000  Tower          AIR       roof            1   0:01:00 2026-12-21 10:01\n"
              " 156.8000  Ch 16, calling MARINE                    1   0:00:30 2026-12-21 20:00\n"
              " 118.7000  Tower          AIR       shack           1   0:00:20 2026-12-21 10:05\n"
              " 156.8000                           roof            1   0:00:10 2026-12-21 11:00\n"
              " 145.0000                                           1   0:00:02 2026-12-22 03:00\n");
    // A station column with an empty station is no row of such a log.
    dir.Write("bad.csv", hitlog::CollectedHeader() +
                             "2026-12-21T10:00:00+01:00,2026-12-21T10:01:00+01:00,60.0,118700000,118.700000,"
                             "AM-N,Tower,AIR,45,scan,sim,,\n");
    // The good log comes first, so the message has to name the file that failed and count the
    // lines from the start of that file.
    const auto bad = Activity(dir, "--hit-log collected.csv --hit-log bad.csv --png out.png");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.text.find("bad.csv:2: not a hit row: station"), std::string::npos) << bad.text;
}

#ifdef MOK_HAVE_SOUND
// The recordings the log names: counted and measured per busy channel on
// stdout, and played from the page, newest first; a name that leaves the
// log's folder is not taken, a file gone is counted as missing.
TEST(ActivityCommand, RecordingsOfTheBusiestChannelsAndThePage) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "rec" / "2026-12-21");
    // Writes a WAV file of silence with the given length. ASSERT in a lambda leaves just the
    // lambda, so after a failure here the test itself runs on.
    auto wav = [&](const std::string& name, double seconds) {
        const int fd =
            open((dir.Path() / "rec" / "2026-12-21" / name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        sound::SoundWriter writer;
        ASSERT_FALSE(writer.Open(fd, *sound::FindFormat("wav"), 16000, {}));
        const std::vector<float> silence(static_cast<std::size_t>(seconds * 16000), 0.0f);
        ASSERT_TRUE(writer.Write(silence.data(), silence.size()));
        ASSERT_TRUE(writer.Close());
        // The test opened the descriptor, so it closes it, once the writer has finished the file.
        close(fd);
    };
    // Both lengths differ from the seconds in the log, 12 and 120, so a length taken from the log
    // instead of the file would be noticed.
    wav("100605_118.700000_Tower.wav", 13.5);
    wav("105859_118.700000_Tower.wav", 121.25);
    // Stops just before the audio field, so the same hit can be repeated with different
    // recordings.
    const std::string row =
        "2026-12-21T10:06:05+01:00,2026-12-21T10:06:17+01:00,12.0,118700000,118.700000,AM-N,"
        "Tower,AIR,45,scan,sim,";
    dir.Write("hits.csv",
              std::string(hitlog::kHeader) + row + "rec/2026-12-21/100605_118.700000_Tower.wav\n" +
                  "2026-12-21T10:58:59+01:00,2026-12-21T11:01:00+01:00,120.0,118700000,118.700000,"
                  "AM-N,Tower,AIR,50,monitor,sim,rec/2026-12-21/105859_118.700000_Tower.wav\n" +
                  row + "rec/2026-12-21/gone.wav\n" + row + "../../etc/passwd\n" +
                  "2026-12-21T20:00:00+01:00,2026-12-21T20:00:30+01:00,30.0,156800000,156.800000,"
                  "FM-N,Marine,,,scan,sim,\n");
    std::filesystem::create_directory(dir.Path() / "www");
    // The page goes into a folder beside rec, so its links to the recordings have to begin with
    // ../.
    const auto r = Activity(dir, "--html www/index.html");
    ASSERT_EQ(r.status, 0) << r.text;
    // Of the tower's four rows three count as recordings: the two files and gone.wav, which is the
    // missing one. The name that climbs out of the folder is not counted at all. The length is
    // 13.5 s + 121.25 s = 134.75 s, shown rounded as 0:02:15.
    EXPECT_NE(r.text.find("\n FREQ MHZ  NAME                 RECORDINGS    LENGTH\n"
                          " 118.7000  Tower                         3   0:02:15  (1 missing)\n"
                          " 156.8000  Marine                        0   0:00:00\n"),
              std::string::npos)
        << r.text;
    const std::string page = dir.Read("www/index.html");
    // The picture is embedded in the page itself rather than linked as a file.
    EXPECT_NE(page.find("src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    const auto first =
        page.find("<audio controls preload=\"none\" src=\"../rec/2026-12-21/105859_118.700000_Tower.wav\">");
    const auto second = page.find("src=\"../rec/2026-12-21/100605_118.700000_Tower.wav\"");
    EXPECT_NE(first, std::string::npos) << page;
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);                            // newest first
    EXPECT_NE(page.find("0:02:01"), std::string::npos);  // its length, from the file
    EXPECT_EQ(page.find("passwd"), std::string::npos);
    // A channel without recordings is still listed.
    EXPECT_NE(page.find("<td>Marine</td>"), std::string::npos);
}
#endif

TEST(ActivityCommand, PeriodAndEmptyLogSaySo) {
    testing_support::TempDir dir;
    dir.Write("hits.csv", kLog);
    // Both ends of the period are included: the same day twice selects that day, and its hit at
    // 03:00 stays.
    auto r = Activity(dir, "--from 2026-12-22 --to 2026-12-22 --png out.png");
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text.find("118.7000"), std::string::npos);
    EXPECT_NE(r.text.find("145.0000"), std::string::npos);
    // A log with just the header is valid: the status is 0, a line takes the place of the table,
    // and the picture is still written.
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
        {"", "", "--png OUT or --html OUT is needed"},
    };
    for (const auto& c : cases) {
        // Clears away the file of the case before, so that the first case really finds no log.
        std::filesystem::remove(log);
        if (c.file) dir.Write("hits.csv", c.file);
        const auto r = Activity(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // rfind from position 0 can match only at the start, so this checks how the output begins
        // and leaves the rest of the message open.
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

TEST(ActivityCommand, ATornLastLineIsToldAndSkipped) {
    testing_support::TempDir dir;
    dir.Write("hits.csv", kLog + "2026-12-22T04:00:00+01:00,2026-12-22T04:0");
    // The same place in the file as a bad sixth row, but without a line end: the status stays 0,
    // the warning comes first and the table still follows.
    const auto r = Activity(dir, "--png out.png");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text.rfind("mok activity: " + (dir.Path() / "hits.csv").string() +
                               ":6: the last line is cut short: skipped\n",
                           0),
              0u)
        << r.text;
    EXPECT_NE(r.text.find(" 118.7000  Tower"), std::string::npos);
}

// A sparse log of 2 GB: refused at its first long line, in little memory.
TEST(ActivityCommand, AHugeLogIsReadAsAStream) {
    testing_support::TempDir dir;
    const std::string log = (dir.Path() / "hits.csv").string();
    for (const bool header : {true, false}) {
        dir.Write("hits.csv", header ? kLog : "");
        // Growing the file leaves a hole that reads as zero bytes, so it needs hardly any disk.
        // There is no line end in it, yet it is refused and not skipped as torn, being longer than
        // 4096 bytes. The shift is done in off_t, as 2 << 30 does not fit a 32-bit int.
        ASSERT_EQ(truncate(log.c_str(), off_t{2} << 30), 0);
        const auto r = Activity(dir, "--png out.png");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.text, "mok activity: " + log +
                              (header ? ":6: not a hit row: longer than 4096 bytes\n"
                                      : ":1: not a hit log: the first line is not the header\n"));
    }
    // RUSAGE_CHILDREN covers children already waited for, which pclose has done. Its ru_maxrss is
    // the peak of the largest one, not a sum, and Linux gives it in kB, so the limit is 100 MB.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kB at the most of any child so far";
}

// Names and groups come from a file anyone may have written: what reaches
// the terminal has its control bytes escaped.
TEST(ActivityCommand, NamesReachTheTerminalEscaped) {
    testing_support::TempDir dir;
    dir.Write("hits.csv", kHeader +
                              "2026-12-21T10:06:05+01:00,2026-12-21T10:06:17+01:00,12.0,118700000,118.700000,"
                              "AM-N,\"\x1B]0;owned\x07\",\"\x1B[2J\",45,scan,sim\n");
    const auto r = Activity(dir, "--png out.png");
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text.find('\x1B'), std::string::npos);
    // The column is padded after escaping: the name grows to 16 characters, so 4 spaces fill its
    // 20 and one more separates the group.
    EXPECT_NE(r.text.find(" 118.7000  \\x1B]0;owned\\x07     \\x1B[2J  "), std::string::npos) << r.text;
}

TEST(HitLogReader, EveryFieldIsChecked) {
    // The name field is quoted: it holds a comma, and each doubled quote stands for one, so it
    // reads back as a,"b".
    const std::string good =
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17+00:00,12.0,145500000,145.500000,FM-N,\"a,\"\"b\"\"\","
        "G,7,scan,"
        "sim";
    std::string name;
    // Reads a log of the header and this one row. The callback copies the name out for the check
    // below and returns nullopt to accept the row.
    auto read = [&](const std::string& row) {
        return hitlog::ReadHitLog(kHeader + row + "\n", [&](const hitlog::HitRow& r) {
            name = r.name;
            return std::nullopt;
        });
    };
    EXPECT_FALSE(read(good).error);
    EXPECT_EQ(name, "a,\"b\"");
    // Each case changes one piece of the good row, and the reason must name the column that went
    // wrong. An unclosed quote takes the commas after it into its field, so it shows up as too few
    // fields.
    const struct {
        std::string from, to, reason;
    } bad[] = {
        {"10:06:05+00:00", "10:06:05+25:00", "start"},
        {"2026-12-21T", "2026-13-21T", "start"},
        {",12.0,", ",-1,", "seconds"},
        {",12.0,", ",1e308,", "seconds"},  // would show as a negative busy time
        {",12.0,", ",nan,", "seconds"},
        {",145500000,", ",145.5,", "frequency_hz"},
        {",145500000,", ",9223372036854775807,", "frequency_hz"},  // would overflow the span
        {",145500000,", ",99999999999999999999,", "frequency_hz"},
        {",145.500000,", ",1e308,", "frequency_mhz"},
        {",7,scan", ",64,scan", "peak_level"},
        {",scan,", ",sweep,", "kind"},
        {",sim", ",sim,extra", "it needs 11 fields"},
        {"\"a,\"\"b\"\"\"", "\"a,b", "it needs 11 fields"},  // no closing quote
        {",sim", ",\"sim", "it needs 11 fields"},            // none in the last field either
        {",sim", ",s\"im", "it needs 11 fields"},            // a quote inside a bare field
    };
    for (const auto& b : bad) {
        std::string row = good;
        // Replaces the first match only, so a date that stands in both times changes the start. A
        // piece not found in the row would make replace throw.
        row.replace(row.find(b.from), b.from.size(), b.to);
        const auto outcome = read(row);
        ASSERT_TRUE(outcome.error) << row;
        EXPECT_EQ(outcome.error->line, 2u);
        EXPECT_EQ(outcome.error->reason, "not a hit row: " + b.reason) << row;
    }
}

// The audio column is the twelfth of the program's own header; a log of
// eleven (above) has none.
TEST(HitLogReader, TheRecordingComesLast) {
    const std::string header(hitlog::kHeader);
    // Ends with the comma before the audio field, so the row as it stands has twelve fields with
    // the last one empty.
    const std::string row =
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17+00:00,12.0,145500000,145.500000,FM-N,,G,7,scan,sim,";
    std::vector<std::string> audio;
    const auto outcome =
        hitlog::ReadHitLog(header + row + "rec/2026-12-21/100605_145.500000.mp3\n" + row + "\n",
                           [&](const hitlog::HitRow& r) -> std::optional<std::string> {
                               audio.emplace_back(r.audio);
                               return std::nullopt;
                           });
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(audio, (std::vector<std::string>{"rec/2026-12-21/100605_145.500000.mp3", ""}));
    // Without that last comma the row has eleven fields. The header of the log sets the count, so
    // the row is refused here although it would do under kHeader.
    const auto eleven =
        hitlog::ReadHitLog(header + row.substr(0, row.size() - 1) + "\n",
                           [](const auto&) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_TRUE(eleven.error);
    EXPECT_EQ(eleven.error->reason, "not a hit row: it needs 12 fields");
}

// A row zoned west of UTC is read back with its offset: the last hit heard
// on a channel is the latest in UTC, not the one furthest down the file.
TEST(HitLogReader, ZonesWestOfUtcKeepTheirOffset) {
    hitlog::Hit west;
    // The last member is the offset from UTC in minutes, -300 here.
    west.start.local = {2026, 12, 21, 9, 59, 0, -(5 * 60)};
    west.end.local = {2026, 12, 21, 10, 0, 0, -(5 * 60)};  // 15:00 UTC
    west.end.monotonic = 60;
    west.tuning = {1455000, "FM-N"};
    west.name = "WEST";
    // Copies the tuning too, so both hits belong to one channel and differ in their times and
    // names.
    hitlog::Hit east = west;
    east.start.local = {2026, 12, 21, 13, 59, 0, 0};
    east.end.local = {2026, 12, 21, 14, 0, 0, 0};  // 14:00 UTC, later in the file
    east.name = "EAST";
    // The rows must have eleven fields to fit kHeader, which is what the false gives.
    const std::string log =
        kHeader + hitlog::FormatRow(west, "sim", false) + hitlog::FormatRow(east, "sim", false);
    ASSERT_NE(log.find("T10:00:00-05:00,"), std::string::npos) << log;
    hitlog::Activity activity;
    std::vector<std::int64_t> ends;
    const auto outcome = hitlog::ReadHitLog(log, [&](const hitlog::HitRow& r) {
        ends.push_back(r.end.Epoch());
        return activity.Add(r);
    });
    ASSERT_FALSE(outcome.error) << outcome.error->reason;
    ASSERT_EQ(ends.size(), 2u);
    // 15:00 UTC less 14:00 UTC is one hour. With the offset lost it would be 10:00 less 14:00, or
    // -14400.
    EXPECT_EQ(ends[0] - ends[1], 3600);
    const auto busiest = activity.Busiest(1);
    ASSERT_EQ(busiest.size(), 1u);
    // The channel shows the name and time of its latest hit, so EAST, added second, must not
    // replace them.
    EXPECT_EQ(busiest[0].name, "WEST");
    EXPECT_EQ(busiest[0].last.utcOffsetMinutes, -300);
    // The sign holds for the minutes as well as the hours: -(3 * 60 + 30) = -210, not -180 + 30 =
    // -150.
    EXPECT_EQ(hitlog::ParseIsoTime("2026-12-21T10:06:05-03:30")->utcOffsetMinutes, -210);
}

// A last line cut short (a full disk, a row being written) is skipped with
// a warning; a bad line before the last is still refused.
TEST(HitLogReader, ATornLastLineIsSkipped) {
    const std::string row =
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17+00:00,12.0,145500000,145.500000,FM-N,A,G,7,scan,sim";
    // What decides is the missing line end together with an incomplete line: a last row with all
    // its fields is read even without one. Cut after 40 characters, the row stops inside its end
    // time. A cut header is told from a foreign file by being the beginning of the real one. An
    // error ends the reading, so the whole row after a bad one is not counted.
    const struct {
        const char* what;
        std::string text;
        int rows;
        std::size_t tornLine;  // 0: none
        std::size_t errorLine;
    } cases[] = {
        {"a whole log", kHeader + row + "\n" + row + "\n", 2, 0, 0},
        {"a whole last row without its line end", kHeader + row + "\n" + row, 2, 0, 0},
        {"a row cut short", kHeader + row + "\n" + row.substr(0, 40), 1, 3, 0},
        {"a row cut in a quote", kHeader + row + "\n" + row.substr(0, 90) + "\"Tow", 1, 3, 0},
        {"the header cut short", kHeader.substr(0, 20), 0, 1, 0},
        {"a cut row before the last", kHeader + row.substr(0, 40) + "\n" + row + "\n", 0, 0, 2},
        {"something else without a line end", "date,amount", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int rows = 0;
        const auto outcome = hitlog::ReadHitLog(c.text, [&](const hitlog::HitRow&) {
            ++rows;
            return std::nullopt;
        });
        EXPECT_EQ(rows, c.rows);
        // Lines count from 1, so 0 can stand for no torn line and, below, for no error.
        EXPECT_EQ(outcome.torn ? outcome.torn->line : 0u, c.tornLine);
        EXPECT_EQ(outcome.error ? outcome.error->line : 0u, c.errorLine);
    }
}

// The hour labels stand at the top of their rows of the heat map.
TEST(ActivityPicture, HourLabelsStandByTheirHours) {
    hitlog::Activity activity;
    platform::Framebuffer fb;
    // An activity without hits and without limits still gets its hour labels.
    hitlog::DrawActivity(fb, activity, std::nullopt);
    for (int hour = 0; hour < 24; ++hour) {
        // The text rows are 16 pixels high and RowText counts them from 1, so a pixel row y that
        // is a multiple of 16 starts text row y / 16 + 1.
        const int y = hitlog::HeatMapY(hour);
        if (y % 16 != 0) continue;  // a text row starts only at every second hour
        char label[8];
        std::snprintf(label, sizeof label, "%02d:00", hour);
        EXPECT_EQ(fb.RowText(y / 16 + 1).substr(0, 5), label) << hour;
    }
    // The loop skips hours that miss a text row and would pass if it skipped them all; this line
    // makes sure that one label is really there.
    EXPECT_EQ(fb.RowText(hitlog::HeatMapY(22) / 16 + 1).substr(0, 5), "22:00");
}

TEST(ActivitySpan, HitsWithAMarginWithinLimitsThatHoldThem) {
    const hitlog::Span limits{144000000, 146000000};
    // The margin is 5% of the distance between the hits on each side: 800 kHz gives 40 kHz, so
    // 145.0 to 145.8 MHz becomes 144.96 to 145.84. For 26.8 MHz it is 1.34 MHz. A single channel
    // has no distance, so without limits it gets 0.1% of its frequency, 145.5 kHz on each side.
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
