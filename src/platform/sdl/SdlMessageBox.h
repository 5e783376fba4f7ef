// A start-up error in a message box, for a program started from a desktop
// menu that has no terminal to show its stderr.
#pragma once

#include <string>

namespace sdl {

// Shows `text` and waits until the user dismisses it; does nothing when
// there is no display to show it on.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace sdl
