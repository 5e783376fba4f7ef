// The paged chooser and its two users.
//   Layout / Source   - what differs between the memory list and the setups
//   RunChooser        - opening, pages, the wait for a key or click, choosing
//   BrowseMemories    - the memory file; a choice is tuned to, within the limits
//   LoadBandSetup     - mok.set; a choice sets limits, step and mode
#include "memories/Browser.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "display/FrontPanel.h"
#include "display/NumberText.h"
#include "display/PanelLayout.h"
#include "memories/MemoryFile.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"
#include "platform/KeyCodes.h"
#include "platform/SafeFile.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/Sounds.h"
#include "support/TextForm.h"

namespace memories {

namespace {

using display::layout::kChooserDownClickAbove;
using display::layout::kMemoryList;
using display::layout::kSetupList;
constexpr int kLastRow = display::layout::kChooserLastRow;
constexpr int kMarkerColumn = display::layout::kChooserMarkerColumn;
constexpr int kSignColumn = display::layout::kChooserSignColumn;
using Layout = display::layout::ChooserLayout;

struct Source {
    std::function<void()> heading;                         // may be empty
    std::function<std::size_t()> load;                     // reads the file; the number of entries
    std::function<void(std::size_t, int, int)> drawEntry;  // index, letter number (1 = "a"), row
    std::function<void(std::size_t)> take;                 // the chosen entry, by index
};

int FloorDiv(int a, int b) {
    int q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// Print at the cursor, but never past column 80: a long hand-made text would
// otherwise run on into the next entry's row.
void PrintInRow(platform::Framebuffer& screen, const std::string& text) {
    const int room = platform::Framebuffer::kCols + 1 - screen.CursorCol();
    if (room <= 0) return;
    screen.Print(std::string_view(text).substr(0, static_cast<std::size_t>(room)), false);
}

void PrintAt(platform::Framebuffer& screen, int row, int col, const std::string& text) {
    screen.Locate(row, std::clamp(col, 1, platform::Framebuffer::kCols));
    PrintInRow(screen, text);
}

// Returns true when an entry was chosen (and taken); false after Esc.
bool RunChooser(core::Context& ctx, const Layout& layout, const Source& source) {
    auto& st = ctx.st;
    auto& screen = ctx.io.screen;

    // Opening.
    support::WaitForRelease(ctx);
    const display::layout::Limits& limits = display::layout::kChooserPointerLimits;
    support::MouseSetLimits(ctx, limits.xMin, limits.yMin, limits.xMax, limits.yMax);
    support::MouseSetPos(ctx, display::layout::kChooserPointer.x, display::layout::kChooserPointer.y);
    support::MouseHide(ctx);
    screen.Clear();
    st.scanOn = core::kOff;

    int browserPage = 0;
    bool browserAtEnd = false;
    std::size_t rowsShown = 0;

    // The page is what reading the file from the top, page after page, would
    // show; the file ending on the page's last row leaves no next page.
    const auto showPage = [&] {
        if (source.heading) source.heading();
        if (!browserAtEnd) ++browserPage;
        browserAtEnd = false;
        if (browserPage < 1) browserPage = 1;
        const std::size_t count = source.load();
        const std::size_t first = static_cast<std::size_t>(browserPage - 1) * layout.perPage;
        rowsShown = count > first ? std::min(count - first, layout.perPage) : 0;
        browserAtEnd = count <= first + layout.perPage;
        for (std::size_t i = 0; i < rowsShown; ++i) {
            const int k = static_cast<int>(i) + 1;
            source.drawEntry(first + i, k, k + layout.rowOffset);
        }
    };

    const auto drawMarkers = [&](int q) {
        if (browserPage > 1) {
            screen.SetColour(platform::colour::kLightGreen);
            PrintAt(screen, display::layout::kChooserPreviousRow, kSignColumn, "\x18 PREVIOUS");
        }
        if (!browserAtEnd) {
            screen.SetColour(platform::colour::kLightGreen);
            PrintAt(screen, kLastRow, kSignColumn, "\x19 NEXT");
        }
        const bool below = q < 'a';
        const bool above = q > layout.lastLetter;
        const int hoverRow = q - 96 + layout.rowOffset;
        screen.SetColour(platform::colour::kWhite);
        for (int row = layout.rowOffset; row <= kLastRow; ++row) {
            if (row == hoverRow || (below && row == layout.rowOffset) || (above && row == kLastRow)) continue;
            PrintAt(screen, row, kMarkerColumn, "  ");
        }
        if (!below && !above && static_cast<std::size_t>(q - 96) <= rowsShown) {
            PrintAt(screen, hoverRow, kMarkerColumn, "\xAE\xAF");
        }
        if (above && !browserAtEnd) PrintAt(screen, kLastRow, kMarkerColumn, "\x19\x19");
        if (below && browserPage > 1) PrintAt(screen, layout.rowOffset, kMarkerColumn, "\x18\x18");
    };

    const auto changePage = [&] {
        support::EntryTone(ctx);
        support::WaitForRelease(ctx);
        support::MouseHide(ctx);
        screen.Clear();
        showPage();
    };

    // A letter beyond the last entry takes the last one, by the end-of-file path.
    const auto choose = [&](char letter) {
        const std::size_t count = source.load();
        if (count == 0) return false;
        const std::size_t n = static_cast<std::size_t>(browserPage - 1) * layout.perPage +
                              static_cast<std::size_t>(letter - 96);
        if (n >= count) {
            source.take(count - 1);
            st.endOfFileBeep = 1;
            return true;
        }
        source.take(n - 1);
        support::EntryTone(ctx);
        support::WaitForRelease(ctx);
        screen.Clear();
        return true;
    };

    showPage();
    bool chosen = false;
    bool fresh = true;  // the page was just drawn: pointer and markers are due
    int drawnHover = 0;
    struct Seen {
        int q;  // the letter under the pointer
        std::string key;
        bool leftDown;
    };
    const auto look = [&]() -> std::optional<Seen> {
        const int q = FloorDiv(support::MouseY(ctx) - layout.hoverBase, 16) + 'a';
        // Nothing else writes to the screen here, so the markers are drawn
        // again only when the pointer moved to another band.
        if (fresh || q != drawnHover) {
            if (fresh) support::MouseShow(ctx);
            drawMarkers(q);
            drawnHover = q;
            fresh = false;
        }
        std::string key = ctx.io.keyboard.Poll();
        const bool leftDown = support::MouseButtons(ctx) == 1;
        if (key.empty() && !leftDown) return std::nullopt;
        return Seen{q, std::move(key), leftDown};
    };
    for (;;) {
        const Seen seen = support::WaitForInput(ctx, look);
        const int q = seen.q;
        const bool leftDown = seen.leftDown;
        std::string browserKey = seen.key;
        if (leftDown) {
            // A click overrides a key typed in the same pass.
            browserKey = std::string(1, static_cast<char>(q));
            const int y = support::MouseY(ctx);
            if (y < layout.upClickBelow) browserKey = keys::kUp;
            if (y > kChooserDownClickAbove) browserKey = keys::kDown;
        }

        if (browserKey == keys::kEsc) break;
        if (browserKey == keys::kUp && browserPage > 1) {
            browserPage -= 2;
            if (browserAtEnd) ++browserPage;
            changePage();
            fresh = true;
            continue;
        }
        if ((browserKey == keys::kDown || browserKey == keys::kEnter) && !browserAtEnd) {
            changePage();
            fresh = true;
            continue;
        }
        if (browserKey.size() == 1 && browserKey[0] >= 'a' && browserKey[0] <= layout.lastLetter &&
            choose(browserKey[0])) {
            chosen = true;
            break;
        }
        // A held click that did nothing would otherwise spin until released.
        if (leftDown) support::IdleRound(ctx);
    }

    // Leaving.
    support::MouseHide(ctx);
    display::RedrawPanel(ctx);
    return chosen;
}

std::string LetterText(int k) { return std::string(1, static_cast<char>(96 + k)) + " "; }

// --------------------------------------------------------------- memory list

void DrawMemoryEntry(platform::Framebuffer& screen, const MemoryRecord& r, int k, int row) {
    screen.SetColour(platform::colour::kLightMagenta);
    PrintAt(screen, row, display::layout::kChooserLetterColumn, LetterText(k));
    if (r.frequency < 1000000) PrintInRow(screen, " ");
    screen.SetColour(platform::colour::kYellow);
    PrintInRow(screen, display::ScreenNumber(r.frequency) + " ");
    PrintAt(screen, row, display::layout::kMemoryGroupColumn, r.group);
    PrintAt(screen, row, display::layout::kMemoryModeColumn, r.mode + " " + r.name + std::string(19, ' '));
}

// ---------------------------------------------------------------- band setups

void DrawSetupHeading(platform::Framebuffer& screen) {
    screen.SetColour(platform::colour::kWhite);
    PrintAt(screen, display::layout::kSetupHeading.row, display::layout::kSetupHeading.column,
            " #  "
            "Lim Lo    "
            "Lim Hi     "
            "Step   "
            "Mode   "
            "Description");
    screen.SetColour(platform::colour::kLightMagenta);
    PrintInRow(screen, "    LOADING SETUP");
}

// A number with its sign place in front and a blank behind, its last digit
// in the column before `endColumn`.
void PrintRightAligned(platform::Framebuffer& screen, int row, int endColumn, float value) {
    const std::string text = display::ScreenNumber(value);
    PrintAt(screen, row, endColumn - static_cast<int>(text.size()), text + " ");
}

void DrawSetupEntry(platform::Framebuffer& screen, const BandSetup& s, int k, int row) {
    screen.SetColour(platform::colour::kLightMagenta);
    PrintAt(screen, row, display::layout::kChooserLetterColumn, LetterText(k));
    screen.SetColour(platform::colour::kYellow);
    const auto& ends = display::layout::kSetupNumberEnds;
    PrintRightAligned(screen, row, ends[0], s.setupLow);
    PrintRightAligned(screen, row, ends[1], s.setupHigh);
    PrintRightAligned(screen, row, ends[2], s.setupStep);
    PrintAt(screen, row, display::layout::kSetupModeColumn, s.setupMode + "   " + s.setupDescription);
}

// A refused value keeps the one before, silently.
void ApplySetup(core::WorkingState& st, const BandSetup& s) {
    const float oldLow = st.lowLimit;
    st.lowLimit = s.setupLow;
    if (st.lowLimit < 200000 || st.lowLimit >= 9500000) st.lowLimit = oldLow;

    const float oldHigh = st.highLimit;
    st.highLimit = s.setupHigh;
    if (st.highLimit > 9500000 || !(st.highLimit > st.lowLimit)) {
        st.highLimit = oldHigh;
    }

    const float oldStep = st.step;
    st.step = s.setupStep;
    if (st.step == 0) st.step = oldStep;

    st.mode = s.setupMode;
    st.scanMode = core::ScanMode::Frequency;
}

}  // namespace

std::vector<BandSetup> ParseBandSetups(const std::string& data) {
    std::vector<BandSetup> setups;
    support::FieldReader reader(data);
    // Every setup takes at least its four commas, so this bounds a reader
    // that would stop advancing.
    for (std::size_t guard = 0; !reader.AtEnd() && guard <= data.size(); ++guard) {
        BandSetup s;
        s.setupLow = reader.ReadNumber();
        s.setupHigh = reader.ReadNumber();
        s.setupStep = reader.ReadNumber();
        s.setupMode = reader.ReadText();
        s.setupDescription = reader.ReadText();
        if (reader.RanOut()) break;
        setups.push_back(std::move(s));
    }
    return setups;
}

core::ScanEntry BrowseMemories(core::Context& ctx) {
    auto& st = ctx.st;
    auto& screen = ctx.io.screen;
    const float savedFrequency = st.frequency;

    MemoryList records;
    Source source;
    source.load = [&] {
        records = ReadMemoryFile(ctx);
        return records.size();
    };
    source.drawEntry = [&](std::size_t i, int k, int row) { DrawMemoryEntry(screen, records[i], k, row); };
    source.take = [&](std::size_t i) {
        const MemoryRecord& r = records[i];
        st.frequency = r.frequency;
        st.currentGroup = r.group;
        st.mode = r.mode;
        st.currentName = r.name;
    };

    RunChooser(ctx, kMemoryList, source);

    if (st.frequency < st.lowLimit || st.frequency > st.highLimit) {
        support::ShowMessage(ctx, "FREQUENCY OUT OF LIMITS");
        st.frequency = savedFrequency;
    }
    return core::ScanEntry::Step;
}

core::ScanEntry LoadBandSetup(core::Context& ctx) {
    auto& screen = ctx.io.screen;

    std::vector<BandSetup> setups;
    BandSetup chosenSetup;
    Source source;
    bool notRead = false;
    source.heading = [&] { DrawSetupHeading(screen); };
    source.load = [&] {
        // A FIFO or a link to a device is not waited on nor read endlessly.
        const auto read = platform::ReadRegularFile("mok.set");
        notRead = !read.data && read.failure != platform::ReadFailure::Missing;
        setups = read.data ? ParseBandSetups(*read.data) : std::vector<BandSetup>{};
        return setups.size();
    };
    source.drawEntry = [&](std::size_t i, int k, int row) { DrawSetupEntry(screen, setups[i], k, row); };
    source.take = [&](std::size_t i) { chosenSetup = setups[i]; };

    if (RunChooser(ctx, kSetupList, source)) ApplySetup(ctx.st, chosenSetup);
    if (setups.empty()) {
        support::ShowMessage(ctx, notRead ? "BAND SETUPS NOT READ" : "NO BAND SETUPS");
    }
    return core::ScanEntry::Step;
}

}  // namespace memories
