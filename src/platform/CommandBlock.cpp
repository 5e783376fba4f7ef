/*
 * Turns a frequency into the bytes of a command block and back. On the way out SevenDigits makes
 * the text, PackDigits packs it and FrequencyBlock or ModeBlock adds the code and end bytes. On
 * the way in BlockReader::Take collects bytes in pending_ until an end byte decides whether they
 * form a block.
 */
#include "platform/CommandBlock.h"

#include <algorithm>
#include <cmath>

namespace platform::blocks {

namespace {

constexpr std::size_t kBody = kBlockSize - 1;  // code byte + four digit bytes
constexpr double kLargestUnits = 9999999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SevenDigits(float units) {
    double whole = 0;
    // Not a number fails this test and stays 0; infinity is cut to kLargestUnits.
    if (units > 0) whole = std::min(std::nearbyint(static_cast<double>(units)), kLargestUnits);
    std::string digits = std::to_string(static_cast<long>(whole));
    digits.insert(0, 7 - digits.size(), '0');
    return digits;
}

bool IsSevenDigits(std::string_view text) {
    if (text.size() != 7) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Needs at least seven digits, which are not checked here. "1234567" gives 0x12 0x34 0x56 0x70.
DigitBytes PackDigits(std::string_view digits) {
    auto d = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] - '0'); };
    return {static_cast<std::uint8_t>(d(0) * 16 + d(1)), static_cast<std::uint8_t>(d(2) * 16 + d(3)),
            static_cast<std::uint8_t>(d(4) * 16 + d(5)), static_cast<std::uint8_t>(d(6) * 16)};
}

Block FrequencyBlock(const DigitBytes& digits) { return ModeBlock(kFrequencyCode, digits); }

Block ModeBlock(std::uint8_t code, const DigitBytes& digits) {
    return {code, digits[0], digits[1], digits[2], digits[3], kEndOfBlock};
}

std::optional<ReadBlock> BlockReader::Take(std::uint8_t byte) {
    if (byte != kEndOfBlock) {
        // More than a block's body before the end byte: malformed whatever
        // follows, so stop collecting.
        if (pending_.size() <= kBody) pending_.push_back(byte);
        return std::nullopt;
    }
    std::optional<ReadBlock> block;
    // pending_ can reach six bytes, one over the body, which is how a block that is too long is
    // told apart here.
    if (pending_.size() == kBody) {
        long tensOfHz = 0;
        bool decimal = true;
        for (std::size_t i = 1; i < kBody; ++i) {
            const int high = pending_[i] >> 4;
            const int low = pending_[i] & 0x0F;
            decimal = decimal && high <= 9 && low <= 9;
            tensOfHz = tensOfHz * 100 + high * 10 + low;
        }
        // Digits 12 34 56 70 add up to 12345670 tens of Hz, so 1234567.0 units.
        if (decimal) block = ReadBlock{pending_[0], static_cast<double>(tensOfHz) / 10.0};
    }
    pending_.clear();
    return block;
}

}  // namespace platform::blocks
