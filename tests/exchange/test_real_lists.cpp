// The shapes of channel lists as CHIRP and gqrx write them, imported from
// files without naming the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Commands.h"
#include "memories/MemoryFile.h"
#include "support_fixture/Fixture.h"

namespace {

using memories::MemoryRecord;

// Each test gets its own empty folder, so the memory file starts out absent and holds just what
// that test imported.
class RealLists : public ::testing::Test {
protected:
    testing_support::TempDir dir;

    // Writes the text as list.csv and imports it into mok.mem. The request names no format, so it
    // has to be found from the content. The list is given by its bare name, and the notes quote it
    // that way, while the memory file gets its full path.
    exchange::Outcome Import(const std::string& text) {
        dir.Write("list.csv", text);
        exchange::ImportRequest request;
        request.file = "list.csv";
        request.memoryFile = (dir.Path() / "mok.mem").string();
        return exchange::Import(request);
    }
    std::vector<MemoryRecord> Memories() { return memories::ParseMemoryFile(dir.Read("mok.mem")); }
};

TEST_F(RealLists, ChirpWithCommentLinesAQuotedHeaderAutoModesAndUnits) {
    auto out = Import(
        "# Exported by CHIRP from a TH-D74\r\n"
        "# a comment with a \"quote, and a comma\r\n"
        "\"Location\",\"Name\",\"Frequency\",\"Duplex\",\"Offset\",\"Tone\",\"Mode\",\"TStep\",\"Skip\","
        "\"Comment\"\r\n"
        "\"0\",\"W1AW\",\"147.000000\",\"+\",\"0.600000\",\"Tone\",\"Auto\",\"5.00\",\"\",\"\"\r\n"
        "# a comment between rows\r\n"
        "\"1\",\"Simplex\",\"146.52 MHz\",\"\",\"0.000000\",\"\",\"FM\",\"5.00\",\"\",\"\"\r\n"
        "\"2\",\"PMR 1\",\"446006.25 kHz\",\"\",\"0.000000\",\"\",\"NFM\",\"6.25\",\"S\",\"PMR\"\r\n"
        "\"3\",\"Bad unit\",\"146.55 GHz\",\"\",\"0.000000\",\"\",\"FM\",\"5.00\",\"\",\"\"\r\n");
    ASSERT_EQ(out.status, 0) << out.error;
    // Comment lines count too: the bad row is the eighth line of the file. A refused row leaves
    // the status at 0 and the other rows imported.
    EXPECT_EQ(out.notes,
              std::vector<std::string>{"list.csv:8: frequency \"146.55 GHz\" is not a number of MHz"});
    EXPECT_EQ(out.summary, "imported 3, already there 0, refused 1");
    // The memories stand in order of frequency, not of the list. 446006.25 kHz is 4460062.5 units
    // of 100 Hz, and the half is kept. The S under Skip becomes the star before the name, and the
    // comment becomes the group.
    EXPECT_EQ(Memories(), (std::vector<MemoryRecord>{{1465200, "", "FM-N", " Simplex"},
                                                     {1470000, "", "FM-N", " W1AW"},
                                                     {4460062.5f, "PMR", "FM-N", "*PMR 1"}}));
}

TEST_F(RealLists, GqrxWithoutTheEmptyLineAfterItsTags) {
    auto out = Import(
        "# Tag name          ;  color\n"
        "Untagged            ; #c0c0c0\n"
        "Marine              ; #ff0000\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
        "   156800000; Ch 16                    ; narrow fm           ;      10000; Marine\n"
        "   118100000; Tower                    ; AM                  ;           ; Untagged\n"
        "Air\n");
    ASSERT_EQ(out.status, 0) << out.error;
    // A tag after the frequency header is taken for a row, so it is refused for its field count.
    EXPECT_EQ(out.notes, std::vector<std::string>{"list.csv:7: 5 fields expected, found 1"});
    EXPECT_EQ(out.summary, "imported 2, already there 0, refused 1");
    // Untagged gives an empty group, an empty bandwidth is accepted, and the mode's letter case
    // does not matter.
    EXPECT_EQ(Memories(), (std::vector<MemoryRecord>{{1181000, "", "AM-W", " Tower"},
                                                     {1568000, "Marine", "FM-N", " Ch 16"}}));
}

TEST_F(RealLists, FrequenciesTheFileCannotHoldAreRefusedOrRoundedAndCounted) {
    auto out = Import(
        "# Tag name          ;  color\n"
        "\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
        " 10489505000; QO-100                   ; USB                 ;       2800; Untagged\n"
        "   935750000; GSM                      ; Narrow FM           ;      10000; Untagged\n"
        "   935750001; GSM too                  ; Narrow FM           ;      10000; Untagged\n"
        "    75925510; Odd                      ; Narrow FM           ;      10000; Untagged\n");
    ASSERT_EQ(out.status, 0) << out.error;
    // 1677.7216 MHz is 16777216 units of 100 Hz, or 2 to the 24th, up to which a float holds every
    // whole number.
    EXPECT_EQ(out.notes,
              std::vector<std::string>{"list.csv:4: frequency \"10489505000\" is above 1677.7216 MHz, "
                                       "the highest the memory file holds to 100 Hz"});
    // 935750001 Hz is 935750000 to the unit, so already there.
    EXPECT_EQ(out.summary, "imported 2, already there 1, refused 1, rounded 2");
    // 75925510 Hz is 759255.1 units and is stored as 759255. The rounded count overlaps the
    // others: it takes in this row and the one already there, so the four rows are 2 + 1 + 1.
    EXPECT_EQ(Memories(),
              (std::vector<MemoryRecord>{{759255, "", "FM-N", " Odd"}, {9357500, "", "FM-N", " GSM"}}));
}

}  // namespace
