// The receiver's six modes and every name they go by: the mode word of the
// panel and the memory file, the command block's code byte, the names the rig
// links send, the channel-list names and the bandwidth. Everything that turns
// a mode into something else reads it from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

struct Mode {
    std::string_view word;  // "FM-N": the panel, the memory file, the mode key
    std::uint8_t code;      // the mode command's first byte

    // rigctl's name, which is also Hamlib's (rig_parse_mode reads it).
    std::string_view rig;
    // A narrow mode of the rig's own, sent when the rig lists it; else `rig`
    // with the rig's narrow passband when `narrow`.
    std::string_view rigOwn;
    bool narrow;

    // The passband in Hz: asked of a receiver that has no normal one of its
    // own (gqrx), written into gqrx bookmarks, the channel an SDR measures.
    int bandwidthHz;

    // CHIRP's Mode column: written, and read; `chirpAlso` is read as well.
    std::string_view chirp;
    std::string_view chirpAlso;

    // gqrx's modulation: written, and read ignoring case with `gqrxAlso`.
    // Both AM modes share gqrx's names; the bookmark's bandwidth tells them
    // apart.
    std::string_view gqrx;
    std::array<std::string_view, 3> gqrxAlso;
};

// In the order of the mode key (F3).
inline constexpr std::array<Mode, 6> kModes = {{
    {"LSB", 0x10, "LSB", "", false, 2800, "LSB", "", "LSB", {}},
    {"USB", 0x11, "USB", "", false, 2800, "USB", "", "USB", {}},
    {"AM-N", 0x14, "AM", "AMN", true, 5000, "NAM", "", "AM", {"AM-Sync"}},
    {"AM-W", 0x15, "AM", "", false, 10000, "AM", "", "AM", {"AM-Sync"}},
    // CHIRP's FM is 25 kHz voice FM, which the narrow filter receives; its NFM too.
    {"FM-N", 0x16, "FM", "", false, 10000, "FM", "NFM", "Narrow FM", {}},
    {"FM-W", 0x17, "WFM", "", false, 160000, "WFM", "", "WFM (mono)", {"WFM (stereo)", "WFM (oirt)"}},
}};

// The mode of a word, compared exactly (case and blanks count); nothing for
// any other word, such as one from a hand-edited file.
const Mode* FindMode(std::string_view word);
// The mode of a command block's code byte.
const Mode* ModeOfCode(std::uint8_t code);

}  // namespace platform
