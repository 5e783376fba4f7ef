// The text-field reader as each of the four files uses it: mok.ini, the
// memory file, mok.set and mok.sav. Nothing may crash, and what the program
// writes must read back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/StartUp.h"
#include "memories/Browser.h"
#include "memories/MemoryFile.h"
#include "memories/Settings.h"
#include "support/EntryValue.h"
#include "support/TextForm.h"

namespace {

bool SameBits(float a, float b) { return a == b || (a != a && b != b); }

bool SameRecords(const std::vector<memories::MemoryRecord>& a, const std::vector<memories::MemoryRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i].frequency, b[i].frequency) || a[i].group != b[i].group || a[i].mode != b[i].mode ||
            a[i].name != b[i].name)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    core::WorkingState ini;
    (void)core::ReadConfiguration(text, ini);

    // A memory file as written by the program reads back to the same records
    // (the writer drops quotes, so compare after one round).
    auto records = memories::ParseMemoryFile(text);
    auto once = memories::ParseMemoryFile(memories::FormatMemoryFile(records));
    auto twice = memories::ParseMemoryFile(memories::FormatMemoryFile(once));
    if (!SameRecords(once, twice)) std::abort();

    (void)memories::ParseBandSetups(text);

    // Settings likewise: after one save and load, a second changes nothing.
    core::WorkingState st;
    if (memories::ParseSettings(text, st)) {
        const std::string saved = memories::FormatSettings(st);
        core::WorkingState back;
        if (!memories::ParseSettings(saved, back)) std::abort();
        if (memories::FormatSettings(back) != saved) std::abort();
    }

    float v = 0;
    (void)support::ParseLeadingNumber(text, v);
    // A typed frequency or step without a unit reads as any entry does.
    const auto reading = support::ReadEntryNumber(text);
    if (!reading.unitWritten && !SameBits(reading.value, v)) std::abort();
    return 0;
}
