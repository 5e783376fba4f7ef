/*
 * Turns SDL key presses, typed text and wheel turns into the program's input. KeyCodeFor answers
 * for keys with a code of their own and returns nothing for a plain letter or digit; those arrive
 * as UTF-8 text, which TextKeys turns into code page 437 bytes. No state is kept here between
 * calls: the wheel's leftover fraction lives with the caller.
 */
#include "platform/sdl/SdlKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/Cp437Table.h"
#include "platform/KeyCodes.h"

namespace sdl {

namespace {

// PC scan codes of the letters (Alt+letter gives "\0" and the scan code).
constexpr std::array<std::uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The scan codes for one navigation key. Shift has no column, so Shift+Up gives the plain code 72.
struct NavKey {
    SDL_Keycode key;
    SDL_Keycode keypad;  // the same key on the keypad without Num Lock
    std::uint8_t plain, ctrl, alt;
};

constexpr std::array<NavKey, 10> kNavKeys = {{
    {SDLK_UP, SDLK_KP_8, 72, 141, 152},
    {SDLK_DOWN, SDLK_KP_2, 80, 145, 160},
    {SDLK_LEFT, SDLK_KP_4, 75, 115, 155},
    {SDLK_RIGHT, SDLK_KP_6, 77, 116, 157},
    {SDLK_HOME, SDLK_KP_7, 71, 119, 151},
    {SDLK_END, SDLK_KP_1, 79, 117, 159},
    {SDLK_PAGEUP, SDLK_KP_9, 73, 132, 153},
    {SDLK_PAGEDOWN, SDLK_KP_3, 81, 118, 161},
    {SDLK_INSERT, SDLK_KP_0, 82, 146, 162},
    {SDLK_DELETE, SDLK_KP_PERIOD, 83, 147, 163},
}};

bool IsEnter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2; }

// The table index is itself the output byte: é (U+00E9) is found at 0x82, so that byte is added.
// Starting at 0x80 keeps a match from ever giving a control code.
void AppendUtf8Char(std::string& out, std::uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(cp);
        return;
    }
    for (std::size_t i = 0x80; i < platform::kCp437ToUnicode.size(); ++i) {
        if (platform::kCp437ToUnicode[i] == cp) {
            out += static_cast<char>(i);
            return;
        }
    }
}

}  // namespace

bool IsFullScreenToggle(SDL_Keycode key, Uint16 mod) { return IsEnter(key) && (mod & KMOD_ALT) != 0; }

bool IsKeyboardGrabToggle(SDL_Keycode key, Uint16 mod) {
    return key == SDLK_g && (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) != 0;
}

int WheelSteps(float notches, bool flipped, float& carry) {
    // An infinity or NaN added to the carry would stay there and spoil the events after it.
    if (!std::isfinite(notches)) return 0;
    const float amount = flipped ? -notches : notches;
    // A turn back the other way starts afresh: the leftover was the other way.
    if ((amount < 0) != (carry < 0)) carry = 0;
    // Three turns of 0.4 add up to 1.2: the third gives one step and leaves 0.2. Truncation goes
    // toward zero, so -1.2 gives -1 and leaves -0.2.
    carry += amount;
    const float whole = std::trunc(carry);
    carry -= whole;
    // Clamped before the cast, since a float beyond the range of int has no defined result. Steps
    // over 100 are dropped, not carried on.
    return static_cast<int>(std::clamp(whole, -100.0f, 100.0f));
}

std::optional<std::string> KeyCodeFor(SDL_Keycode key, Uint16 mod) {
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool numLock = (mod & KMOD_NUM) != 0;

    // Function keys: the BIOS looks at Alt first, then Ctrl, then Shift.
    if (key >= SDLK_F1 && key <= SDLK_F10) {
        const int n = static_cast<int>(key - SDLK_F1) + 1;
        if (alt) return keys::AltF(n);
        if (ctrl) return keys::CtrlF(n);
        // Shift+F1 is 84 and Shift+F10 is 93.
        if (shift) return keys::Extended(static_cast<std::uint8_t>(83 + n));
        return keys::F(n);
    }
    if (key == SDLK_F11 || key == SDLK_F12) {
        const int k = key == SDLK_F11 ? 0 : 1;
        // F11 and F12 lie outside the run of codes used for F1 to F10, with a pair for each
        // modifier: Ctrl+F11 is 137, Ctrl+F12 is 138.
        return keys::Extended(static_cast<std::uint8_t>((alt ? 139 : ctrl ? 137 : shift ? 135 : 133) + k));
    }

    for (const NavKey& nav : kNavKeys) {
        // With Num Lock on, keypad 8 matches no row and falls through to the end with nothing; its
        // digit comes as text.
        if (key == nav.key || (key == nav.keypad && !numLock)) {
            return keys::Extended(alt ? nav.alt : ctrl ? nav.ctrl : nav.plain);
        }
    }

    if (IsEnter(key)) {
        if (alt) return std::nullopt;
        return ctrl ? std::string("\n") : keys::kEnter;
    }
    switch (key) {
        case SDLK_ESCAPE:
            return keys::kEsc;
        case SDLK_BACKSPACE:
            return keys::kBackspace;
        case SDLK_TAB:
            return shift ? keys::Extended(15) : std::string("\t");
        case SDLK_SPACE:
            return keys::kSpace;
        default:
            break;
    }

    if (key >= SDLK_a && key <= SDLK_z) {
        const int i = static_cast<int>(key - SDLK_a);
        // Only the left Alt: the right one is AltGr on many layouts and types characters.
        if ((mod & KMOD_LALT) != 0 && !ctrl) return keys::Extended(kLetterScan[i]);
        // Ctrl+A is 1 and Ctrl+Z is 26. Ctrl with Alt gives nothing, so the Ctrl+Alt+G toggle
        // yields no key code.
        if (ctrl && !alt) return std::string(1, static_cast<char>(i + 1));
        return std::nullopt;
    }
    if (key >= SDLK_0 && key <= SDLK_9 && (mod & KMOD_LALT) != 0 && !ctrl) {
        const int d = static_cast<int>(key - SDLK_0);
        // Zero follows nine, as on the keyboard's top row: Alt+1 is 120, Alt+9 is 128, Alt+0 is
        // 129.
        return keys::Extended(static_cast<std::uint8_t>(d == 0 ? 129 : 119 + d));
    }
    return std::nullopt;
}

std::string TextKeys(const char* utf8) {
    std::string out;
    if (utf8 == nullptr) return out;
    // Read as unsigned, because a signed char of 0x80 or above would be negative and pass for
    // ASCII below.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        std::uint32_t cp = 0;
        int more = 0;
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            more = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < more; ++i) {
            // The closing null is no continuation byte either, so a character cut short at the end
            // stops here without reading past it. The byte that broke the sequence is not skipped;
            // the outer loop takes it as a new start.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each further byte adds six bits: for C3 A9 the lead leaves 3, and 3 * 64 + 0x29 is
            // 0xE9, é.
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        if (ok) AppendUtf8Char(out, cp);
    }
    return out;
}

}  // namespace sdl
