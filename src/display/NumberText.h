// Numbers as the program writes them on the screen: a leading blank for zero
// and positive values or a minus sign, whole values as plain digits, others
// in at most 7 significant digits, ".5" rather than "0.5".
#pragma once

#include <string>

namespace display {

std::string ScreenNumber(float value);

}  // namespace display
