// Key codes as the PC keyboard gives them: one character for ordinary keys,
// or character 0 followed by the scan code for extended keys.
#pragma once

#include <cstdint>
#include <string>

namespace keys {

inline std::string Extended(std::uint8_t scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

inline std::string F(int n) { return Extended(static_cast<std::uint8_t>(58 + n)); }      // F1..F10
inline std::string CtrlF(int n) { return Extended(static_cast<std::uint8_t>(93 + n)); }  // Ctrl-F1..F10
inline std::string AltF(int n) { return Extended(static_cast<std::uint8_t>(103 + n)); }  // Alt-F1..F10

inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kSpace = " ";
inline const std::string kBackspace = "\b";
inline const std::string kUp = Extended(72);
inline const std::string kDown = Extended(80);
inline const std::string kLeft = Extended(75);
inline const std::string kRight = Extended(77);
inline const std::string kHome = Extended(71);
inline const std::string kEnd = Extended(79);
inline const std::string kPgUp = Extended(73);
inline const std::string kPgDn = Extended(81);

}  // namespace keys
