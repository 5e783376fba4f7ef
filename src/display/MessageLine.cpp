#include "display/MessageLine.h"

#include <string>

#include "display/PanelLayout.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"

namespace display {

void DrawMessageLine(core::Context& ctx) {
    auto& screen = ctx.io.screen;
    const std::string& message = ctx.panel.message;
    screen.SetColour(platform::colour::kLightRed);
    screen.Locate(layout::kMessageLine.row, layout::kMessageLine.column);
    // Cut to the wiped width, so no part of a long message stays behind.
    const auto width = static_cast<std::size_t>(layout::kMessageWidth);
    screen.Print(message.empty() ? std::string(width, ' ') : message.substr(0, width), true);
}

}  // namespace display
