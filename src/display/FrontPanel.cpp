// The front panel: body, display window, buttons, knobs, labels, meter
// scale, credit line and captions, then the mouse set-up.
#include "display/FrontPanel.h"

#include <array>
#include <string>

#include "display/DrawCommands.h"
#include "display/PanelLayout.h"
#include "support/Mouse.h"
#include "support/Sounds.h"

namespace display {

namespace {

struct Label {
    int row, col;
    const char* text;
};

const std::array<Label, 50>& Labels() {
    static const std::array<Label, 50> labels = {{
        {11, 4, "SHELL"},         {12, 4, "AF10"},     {16, 4, "QUIT"},          {17, 4, "F10"},
        {15, 24, "FREQUENCY"},    {16, 27, "F1"},      {9, 12, "M CLEAR"},       {10, 12, "AF1"},
        {12, 12, "SCAN"},         {13, 12, "AF2"},     {15, 37, "LIMIT"},        {16, 37, "F4   HI"},
        {18, 37, "LIMIT"},        {19, 37, "F5   LO"}, {9, 21, "\x19"},          {9, 25, "\x19\x19"},
        {9, 29, "\x18"},          {9, 33, "\x18\x18"}, {9, 37, "STEP"},          {10, 37, "F2"},
        {12, 37, "MODE"},         {13, 37, "F3"},      {9, 46, "NAME"},          {10, 46, "F6"},
        {12, 46, "GROUP"},        {13, 46, "F7"},      {18, 46, "LIST"},         {19, 46, "F9"},
        {15, 12, "ADD AUT"},      {16, 12, "AF3"},     {18, 12, "SETUP"},        {19, 12, "AF4"},
        {9, 55, "PAUSE SCAN: "},  {10, 55, "Alt F6"},  {12, 55, "PAUSE BUSY: "}, {13, 55, "Alt F7"},
        {15, 55, "SHIFT \xF1: "}, {16, 55, "Alt F8"},  {21, 55, "TIME "},        {22, 55, "DATE  "},
        {21, 12, "*  SKIP"},      {22, 12, "AF5"},     {18, 55, "MODE SCAN:"},   {19, 55, "Alt F9"},
        {15, 46, "SAV/LOD"},      {16, 46, "F8  CF8"}, {21, 37, "PRI"},          {22, 37, "CF1 CF2"},
        {21, 3, "REDRAW"},        {22, 3, "CF10"},
    }};
    return labels;
}

struct Caption {
    int row, col;
    const char* text;
};

constexpr std::array<Caption, 7> kCaptions = {{
    {2, 4, "Frequency:"},
    {2, 72, "Step"},
    {2, 31, "Mode:"},
    {2, 50, "Limits"},
    {4, 4, "Name: "},
    {5, 4, "Group: "},
    {7, 4, "Priority:"},
}};

void Text(platform::Framebuffer& fb, int row, int col, std::uint8_t colour, std::string_view text,
          bool endLine = true) {
    fb.SetColour(colour);
    fb.Locate(row, col);
    fb.Print(text, endLine);
}

}  // namespace

std::string CreditLine() { return "mok " MOK_VERSION "  communications receiver control and scanner"; }

void DrawPanel(core::Context& ctx) {
    support::EntryTone(ctx);
    RedrawPanel(ctx);
}

void RedrawPanel(core::Context& ctx) {
    platform::Framebuffer& fb = ctx.io.screen;
    support::MouseHide(ctx);
    fb.Clear();

    if (ctx.st.endOfFileBeep == 1) support::EntryTone(ctx);
    ctx.st.endOfFileBeep = 0;

    Pen pen;
    DrawCommands(fb, pen, "bm0,0 c8 r639 d365 l639 u350 bf2 p8,8");  // panel body
    DrawCommands(fb, pen, "bm15,15 c0 r609 d97 l609 u97 bf2 p0,0");  // display window

    for (const layout::ButtonBox& b : layout::kButtons) {
        const std::string w = std::to_string(b.w);
        const std::string h = std::to_string(layout::kButtonHeight);
        DrawCommands(fb, pen, "bm" + std::to_string(b.x) + "," + std::to_string(b.y));
        DrawCommands(fb, pen, "c0");
        DrawCommands(fb, pen, "r" + w + " d" + h + " l" + w + " u" + h);
        DrawCommands(fb, pen, "bf2");
        DrawCommands(fb, pen, "p0,0");
    }

    for (const layout::Knob& k : layout::kKnobs) {
        fb.Circle(k.centre.x, k.centre.y, k.radius, 0);
        DrawCommands(fb, pen, "bm" + std::to_string(k.fill.x) + "," + std::to_string(k.fill.y));
        DrawCommands(fb, pen, "p0,0");
    }

    for (const Label& l : Labels()) Text(fb, l.row, l.col, 15, l.text);

    // Meter scale: green marks, the last three red.
    Text(fb, 6, 64, 10, "1 3 5");
    Text(fb, 5, 70, 10, "7 9 ", false);
    fb.SetColour(12);
    fb.Print("1 3 5", true);

    // Held to the top row, so an over-long credit cannot spill into the window.
    const std::size_t room = platform::Framebuffer::kCols - 12;
    Text(fb, 1, 13, 7, std::string_view(ctx.st.creditLine).substr(0, room));

    for (const Caption& c : kCaptions) Text(fb, c.row, c.col, 14, c.text);

    ctx.st.mousePresent = static_cast<std::int16_t>(support::MouseReset(ctx));
    if (ctx.st.mousePresent == -1) support::MouseShow(ctx);
    support::MouseSetPos(ctx, layout::kParkedPointer.x, layout::kParkedPointer.y);
    const layout::Limits& limits = layout::kPanelPointerLimits;
    support::MouseSetLimits(ctx, limits.xMin, limits.yMin, limits.xMax, limits.yMax);

    ctx.io.display.Refresh();
}

}  // namespace display
