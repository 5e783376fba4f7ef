#include "support/Mouse.h"

namespace support {

namespace {
bool Present(const core::Context& ctx) { return ctx.st.mousePresent != 0; }
}  // namespace

int MouseReset(core::Context& ctx) { return ctx.io.mouse.Reset() ? -1 : 0; }

void MouseShow(core::Context& ctx) {
    if (Present(ctx)) ctx.io.mouse.Show();
}

void MouseHide(core::Context& ctx) {
    if (Present(ctx)) ctx.io.mouse.Hide();
}

// A read of the driver is a poll, which takes its time: the panel is shown
// before it.
int MouseButtons(core::Context& ctx) {
    core::ShowPanel(ctx);
    return Present(ctx) ? ctx.io.mouse.Buttons() : 0;
}
int MouseX(core::Context& ctx) {
    core::ShowPanel(ctx);
    return Present(ctx) ? ctx.io.mouse.X() : kNoMouseX;
}
int MouseY(core::Context& ctx) {
    core::ShowPanel(ctx);
    return Present(ctx) ? ctx.io.mouse.Y() : kNoMouseY;
}

void MouseSetPos(core::Context& ctx, int x, int y) {
    if (Present(ctx)) ctx.io.mouse.SetPos(x, y);
}

void MouseSetLimits(core::Context& ctx, int xMin, int yMin, int xMax, int yMax) {
    if (Present(ctx)) ctx.io.mouse.SetLimits(xMin, yMin, xMax, yMax);
}

}  // namespace support
