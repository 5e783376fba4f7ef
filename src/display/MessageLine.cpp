#include "display/MessageLine.h"

#include <string>

#include "display/PanelLayout.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"
#include "support/Pause.h"
#include "support/Sounds.h"

namespace display {

namespace {
constexpr int kRow = layout::kMessageLine.row;
constexpr int kCol = layout::kMessageLine.column;
constexpr auto kWidth = static_cast<std::size_t>(layout::kMessageWidth);
}  // namespace

void ShowMessage(core::Context& ctx) {
    auto& screen = ctx.io.screen;
    screen.SetColour(platform::colour::kLightRed);
    screen.Locate(kRow, kCol);
    // Cut to the wiped width, so no part of a long message stays behind.
    screen.Print(std::string_view(ctx.st.message).substr(0, kWidth), true);
    support::MessageBeep(ctx);
    PAUSE(ctx, 1);
    screen.Locate(kRow, kCol);
    screen.Print(std::string(kWidth, ' '), true);
}

}  // namespace display
