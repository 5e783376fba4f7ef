// M CLEAR: after a warning and a typed "y", every record of the current
// frequency leaves the memory file.
#include "memories/DeleteMemory.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/PanelLayout.h"
#include "memories/MemoryFile.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"
#include "support/Message.h"
#include "support/ReadEntry.h"
#include "support/Sounds.h"

namespace memories {

namespace {

constexpr int kPromptRow = display::layout::kDeletePrompt.row;
constexpr int kPromptColumn = display::layout::kDeletePrompt.column;
constexpr std::uint8_t kPromptColour = platform::colour::kLightRed;  // the answer is echoed in it too
const std::string kPrompt = "Delete (y/n)? ";

}  // namespace

core::ScanEntry DeleteMemory(core::Context& ctx) {
    auto& st = ctx.st;
    auto& screen = ctx.io.screen;

    // Deleting is refused only when neither a group nor a name is shown; one of the two is enough
    // to go on to the warning.
    if (st.shownGroup == core::kNoMemoryShown && st.shownName == core::kNoMemoryShown) {
        support::ShowMessage(ctx, "NOTHING SAVED");
    } else {
        support::DeleteWarning(ctx);
        screen.SetColour(kPromptColour);
        screen.Locate(kPromptRow, kPromptColumn);
        screen.Print(kPrompt, false);
        // The answer starts right behind the prompt: its 14 characters, trailing blank included,
        // put it at kPromptColumn + 14.
        const int answerColumn = kPromptColumn + static_cast<int>(kPrompt.size());
        const std::string deleteAnswer =
            support::ReadEntry(ctx, kPromptRow, answerColumn, 0, answerColumn, kPromptColour);

        // Only a lone lower-case "y" deletes; "Y", "yes" or an empty answer leaves the file
        // untouched.
        if (deleteAnswer == "y") {
            const float f = st.frequency;
            // Runs once per record in file order. Duplicates of the frequency all go, while a
            // record whose frequency is not a number compares unequal and is kept.
            const RecordRule leaveOut = [&](MemoryRecord&& r, std::vector<MemoryRecord>& out) {
                st.currentName = r.name;
                if (r.frequency != f) out.push_back(std::move(r));
            };
            // Nothing is appended at the end, hence the empty end rule. On false the old file
            // stays and RewriteMemoryFile has already shown why, so scan mode and tone are
            // skipped.
            if (RewriteMemoryFile(ctx, leaveOut, [](std::vector<MemoryRecord>&) {})) {
                if (st.scanMode == core::ScanMode::Group) st.scanMode = core::ScanMode::File;
                support::EntryTone(ctx);
            }
        }
    }

    // Every path ends here, so the prompt is blanked after a refusal or failure too.
    screen.Locate(kPromptRow, kPromptColumn);
    screen.Print(std::string(display::layout::kDeletePromptWidth, ' '), true);
    return core::ScanEntry::Step;
}

}  // namespace memories
