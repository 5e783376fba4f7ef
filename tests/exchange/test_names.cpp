/*
 * Checks the text rules between UTF-8 channel lists and the code page 437 memory file: conversion
 * both ways, cutting to a length, the mark in front of a name, and commas that survive a write and
 * a read. The tests share no state: each feeds literals to the functions and compares whole
 * results.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange/Text.h"
#include "memories/MemoryFile.h"

namespace {

using namespace exchange;

TEST(ListText, Utf8AndCodePage437) {
    EXPECT_EQ(Cp437FromUtf8("Z\xC3\xBCrich"), "Z\x81rich");
    EXPECT_EQ(Utf8FromCp437("Z\x81rich"), "Z\xC3\xBCrich");
    EXPECT_EQ(Cp437FromUtf8("\xC2\xB1 5"), "\xF1 5");   // the plus-minus sign
    EXPECT_EQ(Cp437FromUtf8("1 \xE2\x82\xAC"), "1 ?");  // no euro sign in the code page
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(Cp437FromUtf8("a\xFF"
                            "b\xC3"),
              "a?b?");  // not UTF-8
    EXPECT_EQ(Cp437FromUtf8("a\tb\x01"), "a b?");
    // Characters that would be line ends or Ctrl-Z in the memory file.
    EXPECT_EQ(Cp437FromUtf8("\xE2\x99\xAA\xE2\x86\x92"), "??");
    // Starts at 0x20 because control codes do not survive: a tab becomes a space, the others tried
    // above a question mark.
    for (int c = 0x20; c < 0x100; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(one)), one) << c;
    }
}

TEST(ListText, FittedDropsWhatTheFileCannotHoldAndCutsToThePanel) {
    // Starts out true so that the first call has to clear it: dropped quotes do not count as a
    // cut.
    bool cut = true;
    EXPECT_EQ(Fitted("say \"hi\"", 20, cut), "say hi");
    EXPECT_FALSE(cut);
    EXPECT_EQ(Fitted("a\r\nb\x1A"
                     "c",
                     20, cut),
              "abc");
    EXPECT_EQ(Fitted("123456789012345678901234", kNameTextLength, cut), "12345678901234567890");
    EXPECT_TRUE(cut);
    EXPECT_EQ(Fitted("12345678901234567890", kNameTextLength, cut), "12345678901234567890");
    EXPECT_FALSE(cut);
}

TEST(ListText, NamesWithTheSkipMark) {
    struct Case {
        std::string text;
        bool marked;
        std::string name;
    } cases[] = {
        {"Tower", false, " Tower"}, {"Tower", true, "*Tower"}, {"", false, ""},
        {"", true, "*SKIP"},        {"SKIP", true, "*SKIP"},   {"*x", false, " *x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryName(c.text, c.marked), c.name);
        const NameParts back = SplitName(c.name);
        // The stored name must survive, not the text: an empty marked name is stored as *SKIP.
        EXPECT_EQ(MemoryName(back.text, back.marked), c.name);
    }
    EXPECT_EQ(SplitName("Tower").text, "Tower");  // no mark: a hand edit keeps its letters
}

TEST(ListText, CommasInNamesAndGroupsReadBackIntact) {
    const std::vector<memories::MemoryRecord> records = {
        {1181000, "AIR,GROUND", "AM-W", " Tower, north"},
        {1455000, ",", "FM-N", "*,"},
    };
    EXPECT_EQ(memories::ParseMemoryFile(memories::FormatMemoryFile(records)), records);
}

}  // namespace
