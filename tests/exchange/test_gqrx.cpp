/*
 * Checks the reading and writing of gqrx bookmark files. ReadGqrx turns each bookmark into a
 * memory record with its line number, or into a refusal with a reason, and goes on with the next
 * line. WriteGqrx first lists the tags and then the bookmarks in padded columns, and reports
 * records it cannot express. Both directions are tested against the same example line, so the
 * layout read and the layout written cannot drift apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange/Gqrx.h"

namespace {

using exchange::ReadGqrx;
using memories::MemoryRecord;

const std::string kTop =
    "# Tag name          ;  color\n"
    "Airband             ; #c0c0c0\n"
    "\n"
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";
const std::string kExampleLine =
    "   118100000; Tower                    ; AM                  ;      10000; Airband\n";

// 118100000 Hz become 1181000 units, and a bandwidth of 10000 selects the wide AM filter. The
// padding is dropped, and the name gets a leading space, the place where a marked memory has its
// star.
TEST(GqrxRead, TheExampleLineIsAWideAmMemoryOfItsTag) {
    auto r = ReadGqrx(kTop + kExampleLine, {});
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_TRUE(r.refusals.empty());
    EXPECT_EQ(r.records[0].line, 5);
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1181000, "Airband", "AM-W", " Tower"}));
}

// The AM filters are 5000 and 10000 Hz wide, so 7500 is the tie. The names match in any letter
// case. For USB even the bandwidth x is accepted, because only the AM modes look at that field.
TEST(GqrxRead, ModulationsMapAndAmTakesItsWidthFromTheBandwidth) {
    struct Case {
        const char* modulation;
        const char* bandwidth;
        const char* mode;
    } cases[] = {
        {"Narrow FM", "10000", "FM-N"},
        {"WFM (mono)", "160000", "FM-W"},
        {"WFM (stereo)", "160000", "FM-W"},
        {"WFM (oirt)", "160000", "FM-W"},
        {"AM", "7500", "AM-W"},  // the nearer filter, the wider on a tie
        {"AM", "7499", "AM-N"},
        {"AM", "", "AM-W"},  // gqrx reads 0, its normal filter
        {"am", "5000", "AM-N"},
        {"narrow fm", "10000", "FM-N"},
        {"wfm (STEREO)", "160000", "FM-W"},
        {"AM-Sync", "10000", "AM-W"},
        {"AM-Sync", "5000", "AM-N"},
        {"LSB", "2800", "LSB"},
        {"USB", "x", "USB"},
    };
    for (const auto& c : cases) {
        auto r = ReadGqrx(kTop + "145500000; n; " + c.modulation + "; " + c.bandwidth + "; \n", {});
        ASSERT_EQ(r.records.size(), 1u) << c.modulation;
        EXPECT_EQ(r.records[0].record.mode, c.mode) << c.modulation << " " << c.bandwidth;
    }
}

TEST(GqrxRead, RefusedLinesAreNamedAndTheRestIsRead) {
    const std::string text = kTop +
                             "145500000; Four; Narrow FM; 10000\n"
                             "145500000; CW; CW-L; 500; Untagged\n"
                             "1.455e8; Sci; Narrow FM; 10000; Untagged\n"
                             "\n"
                             "145600000; Wide AM; AM; wide; Untagged\n"
                             "145700000; *Marked; Narrow FM; 10000; Untagged,Other\n"
                             "145800000;  Padded \"  ; Narrow FM; 10000;  Club , 2m\n";
    auto r = ReadGqrx(text, {});
    ASSERT_EQ(r.refusals.size(), 4u);
    EXPECT_EQ(r.refusals[0].line, 5);
    EXPECT_EQ(r.refusals[0].reason, "5 fields expected, found 4");
    EXPECT_EQ(r.refusals[1].line, 6);
    EXPECT_EQ(r.refusals[1].reason, "modulation \"CW-L\" cannot be received");
    EXPECT_EQ(r.refusals[2].reason, "frequency \"1.455e8\" is not a number of Hz");
    EXPECT_EQ(r.refusals[3].line, 9);
    EXPECT_EQ(r.refusals[3].reason, "bandwidth \"wide\" is not a number of Hz");
    ASSERT_EQ(r.records.size(), 2u);
    // Only the first tag gives the group, and Untagged stands for none. A name that starts with a
    // star keeps it as the mark and gets no space in front.
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1457000, "", "FM-N", "*Marked"}));
    // The double quote is dropped from the name, as the memory file puts names in quotes.
    EXPECT_EQ(r.records[1].record, (MemoryRecord{1458000, "Club", "FM-N", " Padded"}));
}

// The option replaces the Airband tag of the bookmark.
TEST(GqrxRead, TheGroupOptionWins) {
    auto r = ReadGqrx(kTop + kExampleLine, exchange::ReadOptions{"TOWERS"});
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].record.group, "TOWERS");
}

// Separators inside names must not split a field: the semicolon in a name becomes a comma, while
// in a tag both become spaces, because commas separate tags. AM-N and AM-W are both written as AM
// and differ only by bandwidth, 5000 or 10000. Tags are listed in order of first use, an empty
// group as Untagged.
TEST(GqrxWrite, TagsThenPaddedBookmarks) {
    auto w = exchange::WriteGqrx({{1181000, "Airband", "AM-W", " Tower"},
                                  {1455000, "", "FM-N", "*SKIP"},
                                  {1455125, "A;B,C", "AM-N", " x;y"},
                                  {1000, "", "FM-X", ""}});
    EXPECT_EQ(w.text,
              "# Tag name          ;  color\n"
              "Airband             ; #0000aa\n"
              "Untagged            ; #00aa00\n"
              "A B C               ; #00aaaa\n"
              "\n"
              "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n" +
                  kExampleLine +
                  "   145500000; *SKIP                    ; Narrow FM           ;      10000; Untagged\n"
                  "   145512500; x,y                      ; AM                  ;       5000; A B C\n");
    EXPECT_EQ(w.written, 3u);
    // FM-X has no gqrx modulation, so the record is left out and reported by its index in the
    // input, counted from 0.
    ASSERT_EQ(w.leftOut.size(), 1u);
    EXPECT_EQ(w.leftOut[0].index, 3u);
}

}  // namespace
