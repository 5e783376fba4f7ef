// The desktop machine: an SDL2 window showing the framebuffer, the keyboard
// and mouse of that window, tones on the sound device, the first joystick as
// the game port, and a clock whose waits keep the window live.
#pragma once

#include <memory>
#include <string>

#include "platform/Framebuffer.h"
#include "platform/Platform.h"

namespace sdl {

struct SdlOptions {
    std::string title;
    bool sound = true;
};

class SdlMachine {
public:
    // Nothing when there is no display to open a window on; `error` says why.
    static std::unique_ptr<SdlMachine> Create(platform::Framebuffer& fb, const SdlOptions& options,
                                              std::string& error);
    ~SdlMachine();
    SdlMachine(const SdlMachine&) = delete;
    SdlMachine& operator=(const SdlMachine&) = delete;

    platform::Display& display();
    platform::Keyboard& keyboard();
    platform::MouseDriver& mouse();
    platform::Speaker& speaker();
    platform::Clock& clock();
    // Joystick A x: the first joystick's x axis, -32768..32767 mapped to
    // 0..255 (centre 128), as a PC game port count; 0 without a joystick.
    platform::GamePort& gamePort();

private:
    struct Impl;
    explicit SdlMachine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The game-port reading for an SDL axis value.
int JoystickReading(int axis);

// Why no window could be opened, from DISPLAY and WAYLAND_DISPLAY (either
// may be null): the displays that were there to try, or that there were none.
std::string NoDisplayReason(const char* x11, const char* wayland);

}  // namespace sdl
