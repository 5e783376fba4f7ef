/*
 * Checks the exchange of memories with CHIRP's CSV files, in both directions. ReadChirp finds its
 * columns by the names in the header and turns a row into a record, or into a refusal with its
 * line and reason; without a Frequency column the whole text is unreadable. WriteChirp produces
 * the full header and a row for each memory whose mode has a CHIRP name, and lists the others as
 * left out. A record holds frequency, group, mode and name, with the frequency in units of 100 Hz.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange/Chirp.h"

namespace {

using exchange::ReadChirp;
using exchange::ReadOptions;
using memories::MemoryRecord;

// WriteChirp must reproduce this header byte for byte, line ends included; reading manages with
// far fewer columns.
const std::string kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,"
    "Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";
const std::string kExampleRow =
    "0,Tower,118.100000,off,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,25.00,,50W,,,,,\r\n";

TEST(ChirpRead, TheExampleRowIsAWideAmMemory) {
    auto r = ReadChirp(kHeader + kExampleRow, {});
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_TRUE(r.refusals.empty());
    EXPECT_EQ(r.records[0].line, 2);
    // 118.1 MHz is 1181000 units of 100 Hz. The first character of a name is a mark, * for a
    // memory to skip and a blank otherwise, so Tower becomes " Tower".
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1181000, "", "AM-W", " Tower"}));
}

TEST(ChirpRead, ColumnsAreFoundByName) {
    auto r = ReadChirp("Location,Frequency\n0,146.520000\n1,446.00625\n", {});
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1465200, "", "FM-N", ""}));
    // 446.00625 MHz falls between two units, and the half must survive.
    EXPECT_EQ(r.records[1].record.frequency, 4460062.5f);

    r = ReadChirp("Location,Comment,Skip,Mode,Name,Frequency\n0,Club,S,NFM,Net,145.375\n", {});
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1453750, "Club", "FM-N", "*Net"}));

    r = ReadChirp("Location,Name\n0,x\n", {});
    ASSERT_TRUE(r.unreadable);
    EXPECT_EQ(r.unreadable->line, 1);
    EXPECT_EQ(r.unreadable->reason, "no Frequency column");
}

TEST(ChirpRead, ModesMapAndOthersAreRefusedByName) {
    struct Case {
        const char* chirp;
        const char* mode;
    } cases[] = {{"FM", "FM-N"}, {"NFM", "FM-N"}, {"WFM", "FM-W"}, {"AM", "AM-W"},  {"NAM", "AM-N"},
                 {"USB", "USB"}, {"LSB", "LSB"},  {"", "FM-N"},    {"Auto", "FM-N"}};  // no mode given
    for (const auto& c : cases) {
        auto r = ReadChirp(std::string("Location,Frequency,Mode\n0,145.5,") + c.chirp + "\n", {});
        ASSERT_EQ(r.records.size(), 1u) << c.chirp;
        EXPECT_EQ(r.records[0].record.mode, c.mode);
    }
    // Case matters: am and auto are refused although AM and Auto are read. The reason quotes the
    // word as it came.
    for (const char* other : {"CW", "DV", "DIG", "auto", "am"}) {
        auto r = ReadChirp(std::string("Location,Frequency,Mode\n0,145.5,") + other + "\n", {});
        EXPECT_TRUE(r.records.empty());
        ASSERT_EQ(r.refusals.size(), 1u);
        EXPECT_EQ(r.refusals[0].reason, std::string("mode \"") + other + "\" cannot be received");
    }
}

TEST(ChirpRead, RefusedRowsAreNamedByTheirLineAndTheRestIsRead) {
    const std::string csv =
        "Location,Name,Frequency,Mode,Comment\r\n"
        "0,Ok,118.1,AM,\r\n"
        "1,\"Two\r\nlines\",abc,AM,\r\n"  // a quoted field holds a line end
        "2,Empty,,AM,\r\n"
        "\r\n"
        "3,Zero,0.000,AM,\r\n"
        "4,Morse,7.030,CW,\r\n"
        "5,End,950.0,AM,END\r\n"
        "6,\"Quote \"\"q\"\", comma\",121.5,AM,\"A,B\"\r\n";
    auto r = ReadChirp(csv, {});
    ASSERT_EQ(r.refusals.size(), 5u);
    EXPECT_EQ(r.refusals[0].line, 3);
    EXPECT_EQ(r.refusals[0].reason, "frequency \"abc\" is not a number of MHz");
    EXPECT_EQ(r.refusals[1].line, 5);
    EXPECT_EQ(r.refusals[1].reason, "no frequency");
    EXPECT_EQ(r.refusals[2].line, 7);
    EXPECT_EQ(r.refusals[2].reason, "frequency \"0.000\" is not above 0");
    EXPECT_EQ(r.refusals[3].line, 8);
    EXPECT_EQ(r.refusals[4].line, 9);
    EXPECT_EQ(r.refusals[4].reason, "group \"END\" would end the list");
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].record, (MemoryRecord{1181000, "", "AM-W", " Ok"}));
    // Quotes dropped as the panel drops them; commas kept.
    EXPECT_EQ(r.records[1].line, 10);
    EXPECT_EQ(r.records[1].record, (MemoryRecord{1215000, "A,B", "AM-W", " Quote q, comma"}));
}

TEST(ChirpRead, TheGroupOptionWinsAndLongTextIsCutToThePanel) {
    const std::string csv =
        "Location,Name,Frequency,Skip,Comment\n"
        "0,A name of twenty-five ch,145.5,S,A comment longer than the panel\n"
        "1,,145.6,S,\n"
        "2,Long name that goes on,145.7,,\n";
    auto r = ReadChirp(csv, {});
    ASSERT_EQ(r.records.size(), 3u);
    // The mark and 20 characters make 21, the width of the panel's name field; the group is cut at
    // 21 as well.
    EXPECT_EQ(r.records[0].record.name, "*A name of twenty-fiv");
    EXPECT_EQ(r.records[0].record.group, "A comment longer than");
    EXPECT_TRUE(r.records[0].shortened);
    // An empty name with the S flag is filled in as SKIP after the mark. Nothing was cut, so
    // shortened stays false.
    EXPECT_EQ(r.records[1].record.name, "*SKIP");
    EXPECT_FALSE(r.records[1].shortened);
    EXPECT_EQ(r.records[2].record.name, " Long name that goes");  // no blank left at the cut

    r = ReadChirp(csv, ReadOptions{"AIR"});
    EXPECT_EQ(r.records[0].record.group, "AIR");
    EXPECT_EQ(r.records[1].record.group, "AIR");
}

TEST(ChirpWrite, TheHeaderAndOneRowAMemory) {
    auto w = exchange::WriteChirp({{1181000, "", "AM-W", " Tower"},
                                   {1455125, "Club, 2m", "FM-N", "*SKIP"},
                                   {1455000, "", "CW", " Morse"},
                                   {1180083.375f, "AIR", "AM-N", ""}});
    // Location numbers the rows written, so with the CW memory left out the fourth record becomes
    // row 2, while leftOut gives the index in the input. 1180083.375 units are 118.0083375 MHz,
    // rounded to six decimals. *SKIP splits into the name SKIP and the flag S, and the comma in
    // the group calls for quotes.
    EXPECT_EQ(w.text,
              kHeader + kExampleRow +
                  "1,SKIP,145.512500,off,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,25.00,S,50W,"
                  "\"Club, 2m\",,,,\r\n"
                  "2,,118.008338,off,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,NAM,25.00,,50W,AIR,,,,\r\n");
    EXPECT_EQ(w.written, 3u);
    ASSERT_EQ(w.leftOut.size(), 1u);
    EXPECT_EQ(w.leftOut[0].index, 2u);
    EXPECT_EQ(w.leftOut[0].reason, "mode \"CW\" has no CHIRP mode");
}

}  // namespace
