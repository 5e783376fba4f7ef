// The receiver's command blocks, as the serial link writes them and the
// simulated receiver reads them: six bytes, a code byte (0x0A for a
// frequency, a mode's code byte otherwise), four bytes of packed decimal
// digits (two a byte, high nibble first: hundreds of MHz down to tens of Hz,
// the last always 0) and a carriage return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::blocks {

inline constexpr std::uint8_t kFrequencyCode = 0x0A;
inline constexpr std::uint8_t kEndOfBlock = 0x0D;
inline constexpr std::size_t kBlockSize = 6;

using Block = std::array<std::uint8_t, kBlockSize>;
using DigitBytes = std::array<std::uint8_t, 4>;

// The seven digits of a frequency in 100 Hz units: its nearest whole unit,
// "0600000" for 600000. Values the layout cannot carry (a fraction, below 0,
// above 999.9999 MHz, not a number) go out as the nearest it can: 0 to
// 9999999.
std::string SevenDigits(float units);

// Whether `text` is seven decimal digits, the form the blocks are built from.
bool IsSevenDigits(std::string_view text);

// The four bytes of seven digits.
DigitBytes PackDigits(std::string_view sevenDigits);

Block FrequencyBlock(const DigitBytes& digits);
Block ModeBlock(std::uint8_t code, const DigitBytes& digits);

// One block as read: its code byte and its frequency in 100 Hz units.
struct ReadBlock {
    std::uint8_t code = 0;
    double units = 0;
};

// Reads blocks from a byte stream as it comes, split over writes or not: a
// block is the five bytes before a carriage return. Anything else before a
// carriage return (too short, too long, a nibble that is not a digit) is no
// block and is dropped.
class BlockReader {
public:
    std::optional<ReadBlock> Take(std::uint8_t byte);
    void Reset() { pending_.clear(); }

private:
    std::vector<std::uint8_t> pending_;
};

}  // namespace platform::blocks
