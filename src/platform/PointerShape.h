// The mouse pointer as the program draws it over the screen, in the window
// and in screenshots alike: a white arrow with a black rim, tip at (px, py).
#pragma once

#include <array>

namespace platform {

// clang-format off
inline constexpr std::array<const char*, 19> kPointerShape = {
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.........X",
    "X......XXXX",
    "X...X..X",
    "X..XX..X",
    "X.X  X..X",
    "XX   X..X",
    "X     X..X",
    "      X..X",
    "       XX",
};
// clang-format on

// Calls draw(x, y, white) for every pixel of the pointer that lies on a
// width x height screen.
template <typename Draw>
void ForEachPointerPixel(int px, int py, int width, int height, Draw draw) {
    for (int row = 0; row < static_cast<int>(kPointerShape.size()); ++row) {
        const int y = py + row;
        if (y < 0 || y >= height) continue;
        const char* line = kPointerShape[static_cast<std::size_t>(row)];
        for (int col = 0; line[col] != '\0'; ++col) {
            const int x = px + col;
            if (line[col] == ' ' || x < 0 || x >= width) continue;
            draw(x, y, line[col] != 'X');
        }
    }
}

}  // namespace platform
