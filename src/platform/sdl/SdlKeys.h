// The keyboard as a PC gives it: SDL key events to the program's key codes
// (one character, or "\0" and the PC scan code for extended keys). Printable
// characters come from SDL text input, so the keyboard layout applies; the
// keys below are those that have no text or a PC code of their own.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace sdl {

// The key code of a key press with these modifiers, or nothing when the key
// gives none of its own (its character, if any, comes as text input).
// Alt+Enter is the full-screen toggle and gives nothing.
std::optional<std::string> KeyCodeFor(SDL_Keycode key, Uint16 mod);

// Alt+Enter (either Alt key, either Enter).
bool IsFullScreenToggle(SDL_Keycode key, Uint16 mod);

// Ctrl+Alt+G: lets go of the keyboard, or takes it again. The panel has no
// use for it, and while the window holds the keyboard the desktop's own keys
// (Alt+Tab and the like) do not work.
bool IsKeyboardGrabToggle(SDL_Keycode key, Uint16 mod);

// Whole wheel steps in `notches` (SDL's wheel amount, positive away from the
// user; high-resolution wheels and touchpads give fractions), with the
// fraction left over carried to the next event; `flipped` for natural
// scrolling. Positive steps are Up, negative Down.
int WheelSteps(float notches, bool flipped, float& carry);

// The key codes of a text-input event: each character in code page 437, one
// key each; characters code page 437 lacks, and controls, are dropped.
std::string TextKeys(const char* utf8);

}  // namespace sdl
