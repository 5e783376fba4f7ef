/*
 * Follows a float count of units to the wire and back. It is rounded to seven decimal digits,
 * packed two digits to a byte and framed by a code byte and a closing 0x0D; a reader fed byte by
 * byte then recovers it. Fixed bytes pin the format, a round trip ties writer to reader, and
 * malformed input must yield no block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/CommandBlock.h"

namespace {

namespace blocks = platform::blocks;

// Values outside 0 to 9999999 are held at the nearer end, and NaN counts as zero.
TEST(CommandBlock, SevenDigitsOfAFrequency) {
    struct Case {
        float units;
        const char* digits;
    } cases[] = {
        {1455000, "1455000"},
        {600000, "0600000"},
        {145500.4f, "0145500"},
        {145500.6f, "0145501"},
        {1450062.5f, "1450062"},  // halves to the even unit
        {1450187.5f, "1450188"},
        {0, "0000000"},
        {-5, "0000000"},
        {2e9f, "9999999"},
        {std::numeric_limits<float>::infinity(), "9999999"},
        {std::numeric_limits<float>::quiet_NaN(), "0000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(blocks::SevenDigits(c.units), c.digits) << c.units;
    EXPECT_TRUE(blocks::IsSevenDigits("0600000"));
    // "145x000" and "1450.25" are seven characters long, so a check of length alone would accept
    // them.
    for (const char* text : {"600000", "14500000", "145x000", "1450.25", ""})
        EXPECT_FALSE(blocks::IsSevenDigits(text)) << text;
}

TEST(CommandBlock, BlocksOfTheWire) {
    const auto digits = blocks::PackDigits("1450125");
    // Seven digits leave the last nibble over, and it is zero: 1450125 goes out as 14 50 12 50.
    EXPECT_EQ(blocks::FrequencyBlock(digits), (blocks::Block{0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D}));
    EXPECT_EQ(blocks::ModeBlock(0x16, digits), (blocks::Block{0x16, 0x14, 0x50, 0x12, 0x50, 0x0D}));
    EXPECT_EQ(blocks::FrequencyBlock(blocks::PackDigits("0600000")),
              (blocks::Block{0x0A, 0x06, 0x00, 0x00, 0x00, 0x0D}));
}

std::vector<blocks::ReadBlock> ReadAll(const std::vector<std::uint8_t>& bytes) {
    blocks::BlockReader reader;
    std::vector<blocks::ReadBlock> out;
    for (std::uint8_t b : bytes)
        if (auto block = reader.Take(b)) out.push_back(*block);
    return out;
}

// What the link writes, the simulated receiver reads back unchanged.
TEST(CommandBlock, TheReaderReadsWhatTheWriterWrites) {
    // These are whole numbers below 2 to the 24th, which a float holds exactly, so equality is a
    // fair comparison.
    for (float units : {0.0f, 200000.0f, 600000.0f, 1450125.0f, 9500000.0f, 9999999.0f}) {
        const auto digits = blocks::PackDigits(blocks::SevenDigits(units));
        std::vector<std::uint8_t> wire;
        for (const auto& block : {blocks::FrequencyBlock(digits), blocks::ModeBlock(0x15, digits)})
            wire.insert(wire.end(), block.begin(), block.end());
        const auto read = ReadAll(wire);
        ASSERT_EQ(read.size(), 2u) << units;
        EXPECT_EQ(read[0].code, blocks::kFrequencyCode);
        EXPECT_EQ(read[0].units, units);
        EXPECT_EQ(read[1].code, 0x15);
        EXPECT_EQ(read[1].units, units);
    }
}

// In the noise case the early 0x0D closes the rubbish, so the reader starts afresh at 0x0A.
TEST(CommandBlock, WhatIsNoBlock) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t blocks;
    } cases[] = {
        {"too short", {0x0A, 0x14, 0x50, 0x12, 0x0D}, 0},
        {"too long", {0x0A, 0x14, 0x50, 0x12, 0x50, 0x50, 0x0D}, 0},
        {"a nibble not a digit", {0x0A, 0x14, 0x5A, 0x12, 0x50, 0x0D}, 0},
        {"unfinished", {0x0A, 0x14, 0x50, 0x12, 0x50}, 0},
        {"noise, then a block", {0xFF, 0x0D, 0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.bytes).size(), c.blocks) << c.what;
}

}  // namespace
