// Import and export on real files in a fresh directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "exchange/Commands.h"
#include "memories/MemoryFile.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;
using exchange::Format;
using memories::MemoryRecord;

// What the program's own stores and skip toggles make, and hand edits the
// formats can carry: marks, "*SKIP", empty names and groups, fractions of a
// unit, every mode, commas, code page 437 letters, unsorted records.
const std::vector<MemoryRecord> kMemories = {
    {1455000, "2M", "FM-N", " Calling S20"},
    {1181000, "AIR", "AM-W", " Tower"},
    {1180083.375f, "AIR", "AM-N", " 8.33 channel"},
    {4460062.5f, "PMR", "FM-N", " PMR channel 1"},
    {889000, "BROADCAST", "FM-W", " Radio One"},
    {1442000, "", "USB", " SSB calling"},
    {71000, "", "LSB", " 40m"},
    {1455125, "", "FM-N", "*SKIP"},
    {1455250, "SCANNED", "FM-N", " 21-12-1994 10:06:00"},
    {1455375, "", "FM-N", ""},
    {1455500, "CLUB", "FM-N", "*Noisy, often"},
    {1455625, "Z\x81RICH", "FM-N", " M\x81nster"},
    {1455750, "A GROUP OF 21 LETTERS", "FM-N", " twenty letters, yes"},
};

// A list of one AM row with all its columns. It carries no group, so the imported record has an
// empty one.
std::string ChirpTower() {
    return "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
           "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
           "0,Tower,118.100000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,25.00,,50W,,,,,\r\n";
}

// The requests name the memory file directly, so no settings file is needed here. Names are
// relative and resolve from the working directory, while the helpers reach the same files through
// dir.
class ExchangeCommands : public ::testing::Test {
protected:
    testing_support::TempDir dir;

    // Goes through the program's own formatter. Tests that need exact bytes or damage write the
    // file with dir.Write instead.
    void WriteMemories(const std::vector<MemoryRecord>& records, const std::string& name = "mok.mem") {
        dir.Write(name, memories::FormatMemoryFile(records));
    }
    // The records come back in file order, so comparing the vectors checks the placing too.
    std::vector<MemoryRecord> ReadMemories(const std::string& name = "mok.mem") {
        return memories::ParseMemoryFile(dir.Read(name));
    }
    // The group option is left unset; a record's group then comes from the list, or is empty.
    exchange::Outcome Import(const std::string& file, const std::string& memoryFile = "mok.mem",
                             bool replace = false) {
        exchange::ImportRequest request;
        request.file = file;
        request.memoryFile = memoryFile;
        request.replace = replace;
        return exchange::Import(request);
    }
    // No group is set in the request, and all memories but the end marker are exported.
    exchange::Outcome Export(const std::string& file, Format format,
                             const std::string& memoryFile = "mok.mem") {
        exchange::ExportRequest request;
        request.file = file;
        request.memoryFile = memoryFile;
        request.format = format;
        return exchange::Export(request);
    }
};

// Each format is written, read into a new memory file and compared, so what one direction loses or
// alters shows up in the other.
TEST_F(ExchangeCommands, RoundTripsGiveTheSameRecords) {
    // The marker makes 14 records, but 13 are exported: an END record is no memory and must not
    // reach the list.
    auto withEnd = kMemories;
    withEnd.push_back({9500000, "END", "FM-N", ""});
    WriteMemories(withEnd);
    for (auto [format, file] :
         {std::pair{Format::Chirp, "list.csv"}, std::pair{Format::Gqrx, "bookmarks.csv"}}) {
        auto out = Export(file, format);
        ASSERT_EQ(out.status, 0) << out.error;
        EXPECT_EQ(out.summary, "exported 13");
        // Into a memory file that does not exist yet: it is made.
        const std::string back = std::string(file) + ".mem";
        // Each format gets its own target. With a shared one the second import would find
        // everything already there.
        auto in = Import(file, back);
        ASSERT_EQ(in.status, 0) << in.error;
        EXPECT_TRUE(in.notes.empty());
        // The hand-edited 1180083.375 is no frequency of a list the file holds
        // exactly: it comes back to the unit, counted.
        EXPECT_EQ(in.summary, "imported 13, already there 0, refused 0, rounded 1");
        // Each import goes in front of the first higher record, so an empty file fills up in
        // ascending order. Index 2 is the 1180083.375 entry only until the sort, so its frequency
        // is changed first.
        auto sorted = kMemories;
        sorted[2].frequency = 1180083;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.frequency < b.frequency; });
        EXPECT_EQ(ReadMemories(back), sorted) << file;
    }
}

// The new records are placed among unsorted ones without moving these: 145.0 goes before 1500000
// and 155.0 before 1600000. 960.0 is above the marker's 9000000 yet goes in front of it, so END
// stays last. 140.0 is already held, and the hand-edited record keeps its name, mode and mark.
TEST_F(ExchangeCommands, MergeKeepsEveryExistingRecordByteForByte) {
    // Unsorted hand edits and a closing end marker.
    const std::string before =
        "1500000,\"\",\"FM-N\",\" b\"\r\n"
        "1400000,\"HAND\",\"AM-N\",\"*a, marked\"\r\n"
        "1600000,\"\",\"FM-W\",\"\"\r\n"
        "9000000,\"END\",\"FM-N\",\"\"\r\n";
    dir.Write("mok.mem", before);
    dir.Write("in.csv",
              "Location,Name,Frequency,Mode\r\n"
              "0,x,145.0,NFM\r\n"
              "1,dup,140.0,AM\r\n"
              "2,high,960.0,WFM\r\n"
              "3,y,155.0,NFM\r\n");
    auto out = Import("in.csv");
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(out.summary, "imported 3, already there 1, refused 0");
    // Raw bytes are compared, as parsing both sides could hide a change in quoting or line ends.
    EXPECT_EQ(dir.Read("mok.mem"),
              "1450000,\"\",\"FM-N\",\" x\"\r\n"
              "1500000,\"\",\"FM-N\",\" b\"\r\n"
              "1400000,\"HAND\",\"AM-N\",\"*a, marked\"\r\n"
              "1550000,\"\",\"FM-N\",\" y\"\r\n"
              "1600000,\"\",\"FM-W\",\"\"\r\n"
              "9600000,\"\",\"FM-W\",\" high\"\r\n"
              "9000000,\"END\",\"FM-N\",\"\"\r\n");
}

// The second record has lost its frequency. Import and export must both give up on the whole file,
// since writing back only what could be read would lose the rest.
TEST_F(ExchangeCommands, ADamagedMemoryFileIsNeverTouched) {
    const std::string damaged =
        "1455000,\"\",\"FM-N\",\" ok\"\r\n"
        "\"2M\",\"FM-N\",\" shifted\"\r\n";
    dir.Write("mok.mem", damaged);
    dir.Write("in.csv", "Location,Frequency\n0,145.6\n");
    // The time stamp also catches a rewrite with the same bytes, which comparing the content would
    // miss.
    const auto stamp = fs::last_write_time(dir.Path() / "mok.mem");
    auto out = Import("in.csv");
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.error, "MEMORY FILE DAMAGED: mok.mem");
    EXPECT_EQ(dir.Read("mok.mem"), damaged);
    EXPECT_EQ(fs::last_write_time(dir.Path() / "mok.mem"), stamp);
    // No temporary left behind; the lock file stays, as every lock file does.
    std::vector<std::string> names;
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.csv", "mok.mem", "mok.mem.lock"}));
    // Export reads the same damaged file and must fail before it creates its target. It runs after
    // the listing, which therefore shows what the import alone left.
    EXPECT_EQ(Export("out.csv", Format::Chirp).status, 2);
    EXPECT_FALSE(dir.Exists("out.csv"));
}

// The same list is imported twice. The first run keeps the held record and counts it; the second,
// with replace, overwrites it in place. The group OLD becomes empty because the list gives none,
// and the neighbouring record stays as it was.
TEST_F(ExchangeCommands, ReplaceWritesOverNameModeAndGroup) {
    WriteMemories({{1181000, "OLD", "FM-N", " Old name"}, {1455000, "", "FM-N", " keep"}});
    dir.Write("in.csv", ChirpTower());
    auto kept = Import("in.csv");
    EXPECT_EQ(kept.summary, "imported 0, already there 1, refused 0");
    // The second import depends on this: only an unchanged record shows that replace did the
    // overwriting.
    EXPECT_EQ(ReadMemories()[0], (MemoryRecord{1181000, "OLD", "FM-N", " Old name"}));
    auto replaced = Import("in.csv", "mok.mem", true);
    EXPECT_EQ(replaced.summary, "imported 1, already there 0, refused 0");
    EXPECT_EQ(ReadMemories(),
              (std::vector<MemoryRecord>{{1181000, "", "AM-W", " Tower"}, {1455000, "", "FM-N", " keep"}}));
}

// Faults are handled row by row: CW and 1x cost only their own rows, and the status stays 0. The
// 29-letter name is no refusal; the record is imported with a shorter name and counted as
// shortened.
TEST_F(ExchangeCommands, RefusedLinesAreNamedAndTheRestImported) {
    WriteMemories({{1455000, "", "FM-N", " keep"}});
    dir.Write("in.csv",
              "Location,Name,Frequency,Mode\n"
              "0,Morse,7.030,CW\n"
              "1,Fine,145.6,NFM\n"
              "2,Bad,1x,NFM\n"
              "3,A name far longer than twenty,145.7,NFM\n");
    auto out = Import("in.csv");
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.notes, (std::vector<std::string>{"in.csv:2: mode \"CW\" cannot be received",
                                                   "in.csv:4: frequency \"1x\" is not a number of MHz"}));
    EXPECT_EQ(out.summary, "imported 2, already there 0, refused 2, shortened 1");
    // The one record held before plus the two imported.
    EXPECT_EQ(ReadMemories().size(), 3u);
}

// Four ways a list can fail as a whole: it is missing, it is a directory, its format is not
// recognised, or it is recognised but has no frequency column. In contrast to a bad row, each ends
// the import before the memory file is written.
TEST_F(ExchangeCommands, UnreadableOrUnknownListsAreRefused) {
    WriteMemories({{1455000, "", "FM-N", " keep"}});
    const std::string memoryBefore = dir.Read("mok.mem");
    dir.Write("notes.txt", "145.5 calling\n");
    dir.Write("nofreq.csv", "Location,Name\n0,x\n");
    EXPECT_EQ(Import("missing.csv").error, "missing.csv: cannot be read: No such file or directory");
    EXPECT_EQ(Import(".").error, ".: is not a regular file");
    EXPECT_EQ(Import("notes.txt").status, 2);
    EXPECT_EQ(Import("nofreq.csv").error, "nofreq.csv:1: no Frequency column");
    EXPECT_EQ(dir.Read("mok.mem"), memoryBefore);
}

// The target has to be compared as a file and not as text, because four different spellings lead
// to mok.mem here. A plain comparison of names would let three of them through and overwrite the
// memories with a list.
TEST_F(ExchangeCommands, ExportNeverWritesOverTheMemoryFile) {
    WriteMemories(kMemories);
    const std::string before = dir.Read("mok.mem");
    // The link's target is relative to the link's own directory, so link.csv leads to the mok.mem
    // beside it.
    fs::create_symlink("mok.mem", dir.Path() / "link.csv");
    // The directory must exist, or sub/../mok.mem would not resolve.
    fs::create_directory(dir.Path() / "sub");
    for (const char* target : {"mok.mem", "./mok.mem", "link.csv", "sub/../mok.mem"}) {
        auto out = Export(target, Format::Chirp);
        EXPECT_EQ(out.status, 2) << target;
    }
    EXPECT_EQ(dir.Read("mok.mem"), before);
}

// The spaces around AIR in the request must not matter. Two records match, 1181000 and
// 1180083.375, and the second is the one counted as rounded on the way back.
TEST_F(ExchangeCommands, ExportOfOneGroup) {
    WriteMemories(kMemories);
    exchange::ExportRequest request{"air.csv", "mok.mem", Format::Gqrx, std::string(" AIR ")};
    auto out = exchange::Export(request);
    EXPECT_EQ(out.summary, "exported 2");
    EXPECT_EQ(Import("air.csv", "air.mem").summary, "imported 2, already there 0, refused 0, rounded 1");
    // The group travels as the bookmark's tag, so the import restores it without a group option.
    for (const auto& r : ReadMemories("air.mem")) EXPECT_EQ(r.group, "AIR");
}

}  // namespace
