#include "platform/sdl/SdlMessageBox.h"

#include <SDL.h>

namespace sdl {

void ShowErrorBox(const std::string& title, const std::string& text) {
    // Works before SDL_Init and after SDL_Quit; without a display it fails
    // at once, and the line on stderr is all there is.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace sdl
