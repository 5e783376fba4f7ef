/*
 * Shows a message by filling the panel's message fields and having the panel rendered, then holds
 * the program for the second and renders the line again, blank.
 */
#include "support/Message.h"

#include <string>

#include "platform/Framebuffer.h"
#include "support/Pause.h"
#include "support/Sounds.h"

namespace support {

void ShowMessage(core::Context& ctx, std::string_view text) {
    auto& panel = ctx.panel;
    // What came before (the last message's wipe) is on the screen first.
    core::ShowPanel(ctx);
    panel.message = std::string(text);
    panel.messageDue = true;
    core::ShowPanel(ctx);
    MessageBeep(ctx);
    PAUSE(ctx, 1);
    panel.message.clear();
    // Set due again with the text now empty, so that the next render wipes the line.
    panel.messageDue = true;
    core::ShowPanel(ctx);
}

void ShowMessageAside(core::Context& ctx, std::string_view text) {
    auto& screen = ctx.io.screen;
    core::ShowPanel(ctx);
    // Read after the panel is shown, since pending drawing could change them.
    const auto colour = screen.Colour();
    const int row = screen.CursorRow();
    const int col = screen.CursorCol();
    ShowMessage(ctx, text);
    screen.SetColour(colour);
    screen.Locate(row, col);
}

}  // namespace support
