// The keyboard mapping of the window, as a table: SDL key and modifiers to
// the key code the program sees.
#ifdef MOK_HAVE_SDL

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/sdl/SdlKeys.h"

namespace {

// One row of the table. An empty code means that the key press itself gives the program nothing,
// which differs from a code that is an empty string.
struct KeyCase {
    SDL_Keycode key;
    Uint16 mod;
    std::optional<std::string> code;
};

// Writes a code as decimal byte values, so that a failure message stays readable when the code
// holds control bytes: "\x01" becomes "1 ". The loop takes unsigned char because a plain char may
// be signed and would show bytes above 127 as negative numbers.
std::string Show(const std::optional<std::string>& code) {
    if (!code) return "none";
    std::string out;
    for (unsigned char c : *code) out += std::to_string(c) + " ";
    return out;
}

TEST(SdlKeys, TableOfKeys) {
    const std::optional<std::string> none;
    // Characters that also arrive as text events are expected to give none here; a code from both
    // events would enter the character twice. Ctrl or left Alt with a letter is different and has
    // its code given here.
    const KeyCase cases[] = {
        {SDLK_F1, KMOD_NONE, keys::F(1)},
        {SDLK_F10, KMOD_NONE, keys::F(10)},
        {SDLK_F8, KMOD_LCTRL, keys::CtrlF(8)},
        {SDLK_F1, KMOD_RCTRL, keys::CtrlF(1)},
        {SDLK_F10, KMOD_LCTRL, keys::CtrlF(10)},
        {SDLK_F1, KMOD_LALT, keys::AltF(1)},
        {SDLK_F10, KMOD_RALT, keys::AltF(10)},
        {SDLK_F4, KMOD_LALT | KMOD_LCTRL, keys::AltF(4)},  // Alt before Ctrl, as the BIOS does
        {SDLK_F2, KMOD_LSHIFT, keys::Extended(85)},
        {SDLK_F11, KMOD_NONE, keys::Extended(133)},
        {SDLK_F5, KMOD_NUM, keys::F(5)},  // Num Lock changes nothing
        {SDLK_UP, KMOD_NONE, keys::kUp},
        {SDLK_DOWN, KMOD_NONE, keys::kDown},
        {SDLK_LEFT, KMOD_NONE, keys::kLeft},
        {SDLK_RIGHT, KMOD_NONE, keys::kRight},
        {SDLK_HOME, KMOD_NONE, keys::kHome},
        {SDLK_END, KMOD_NONE, keys::kEnd},
        {SDLK_PAGEUP, KMOD_NONE, keys::kPgUp},
        {SDLK_PAGEDOWN, KMOD_NONE, keys::kPgDn},
        {SDLK_UP, KMOD_LSHIFT, keys::kUp},
        {SDLK_UP, KMOD_LCTRL, keys::Extended(141)},
        {SDLK_DOWN, KMOD_LALT, keys::Extended(160)},
        {SDLK_KP_8, KMOD_NONE, keys::kUp},  // keypad without Num Lock
        {SDLK_KP_2, KMOD_NONE, keys::kDown},
        {SDLK_KP_8, KMOD_NUM, none},  // with Num Lock the digit comes as text
        {SDLK_RETURN, KMOD_NONE, keys::kEnter},
        {SDLK_KP_ENTER, KMOD_NUM, keys::kEnter},
        {SDLK_RETURN, KMOD_LALT, none},  // full-screen toggle
        {SDLK_ESCAPE, KMOD_NONE, keys::kEsc},
        {SDLK_BACKSPACE, KMOD_NONE, keys::kBackspace},
        {SDLK_SPACE, KMOD_NONE, keys::kSpace},
        {SDLK_SPACE, KMOD_LSHIFT, keys::kSpace},
        {SDLK_a, KMOD_NONE, none},  // letters and digits come as text
        {SDLK_a, KMOD_LSHIFT, none},
        {SDLK_5, KMOD_NONE, none},
        {SDLK_ASTERISK, KMOD_NONE, none},
        {SDLK_PLUS, KMOD_NONE, none},
        {SDLK_MINUS, KMOD_NONE, none},
        {SDLK_KP_MULTIPLY, KMOD_NUM, none},
        {SDLK_a, KMOD_LCTRL, std::string(1, '\x01')},
        {SDLK_a, KMOD_LALT, keys::Extended(30)},
        {SDLK_q, KMOD_RALT, none},  // AltGr types characters
        {SDLK_1, KMOD_LALT, keys::Extended(120)},
        {SDLK_LSHIFT, KMOD_LSHIFT, none},
        {SDLK_LALT, KMOD_LALT, none},
    };
    // Both sides go through Show, so a missing code and a present one compare as plain strings.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(Show(sdl::KeyCodeFor(c.key, c.mod)), Show(c.code))
            << "key " << SDL_GetKeyName(c.key) << " mod " << c.mod;
    }
}

TEST(SdlKeys, FullScreenToggleIsAltEnterOnly) {
    EXPECT_TRUE(sdl::IsFullScreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(sdl::IsFullScreenToggle(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(sdl::IsFullScreenToggle(SDLK_RETURN, KMOD_NONE));
    // Alt alone is not enough: Alt+F4 has a key code of its own in the table above and must still
    // reach the program.
    EXPECT_FALSE(sdl::IsFullScreenToggle(SDLK_F4, KMOD_LALT));
}

TEST(SdlKeys, KeyboardGrabToggleIsCtrlAltGAndGivesNoKey) {
    // Left or right Ctrl goes with left or right Alt, and Shift held as well does not matter.
    // KeyCodeFor must give nothing for the same press, or the toggle would also act as a key in
    // the program.
    for (Uint16 mod : {KMOD_LCTRL | KMOD_LALT, KMOD_RCTRL | KMOD_RALT, KMOD_LCTRL | KMOD_RALT | KMOD_SHIFT}) {
        EXPECT_TRUE(sdl::IsKeyboardGrabToggle(SDLK_g, mod));
        EXPECT_EQ(sdl::KeyCodeFor(SDLK_g, mod), std::nullopt);
    }
    // One modifier alone, or both with another letter, is not the toggle.
    EXPECT_FALSE(sdl::IsKeyboardGrabToggle(SDLK_g, KMOD_LCTRL));
    EXPECT_FALSE(sdl::IsKeyboardGrabToggle(SDLK_g, KMOD_LALT));
    EXPECT_FALSE(sdl::IsKeyboardGrabToggle(SDLK_h, KMOD_LCTRL | KMOD_LALT));
}

// WheelSteps adds the notch amount to carry, returns the whole steps and leaves the fraction in
// carry for the next call. Four turns of 0.25 thus give 0, 0, 0, 1, and a following 0.5 gives 0
// again.
TEST(SdlKeys, WheelGivesOneStepANotch) {
    struct WheelCase {
        const char* name;
        std::vector<float> notches;
        bool flipped;
        std::vector<int> steps;
    };
    // In the turn-back case the 0.75 gathered so far is dropped when the sign changes, so -0.5 and
    // -0.5 make a full step down. Had it been kept, the sum would be only -0.25 and no step would
    // come.
    const WheelCase cases[] = {
        {"notches", {1, 1, -1, 3}, false, {1, 1, -1, 3}},
        {"natural scrolling", {1, -2}, true, {-1, 2}},
        {"fine wheel adds up", {0.25f, 0.25f, 0.25f, 0.25f, 0.5f}, false, {0, 0, 0, 1, 0}},
        {"a turn back starts afresh", {0.75f, -0.5f, -0.5f}, false, {0, 0, -1}},
        {"no amount", {0, 0}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        // The caller owns the carry between calls; starting each case at 0 keeps the fractions of
        // one case out of the next.
        float carry = 0;
        std::vector<int> steps;
        for (float n : c.notches) steps.push_back(sdl::WheelSteps(n, c.flipped, carry));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

// TextKeys leaves out what it cannot turn into a key and goes on with the rest: in "\x80x" the
// stray byte goes and the x stays. A text with nothing usable gives an empty string, not an error.
TEST(SdlKeys, TextBecomesCodePage437Keys) {
    const struct {
        const char* utf8;
        std::string keys;
    } cases[] = {
        {"*", "*"},           {"+-", "+-"}, {"aZ9", "aZ9"}, {"\xC3\xA4", "\x84"},  // a umlaut
        {"\xC2\xB1", "\xF1"},                                                      // plus-minus
        {"\xE2\x82\xAC", ""},  // the euro sign has no place in code page 437
        {"\x01\x7F", ""},      // controls
        {"\xC3", ""},          // a cut-off sequence
        {"\x80x", "x"},        // a stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(sdl::TextKeys(c.utf8), c.keys) << c.utf8;
}

}  // namespace

#endif  // MOK_HAVE_SDL
