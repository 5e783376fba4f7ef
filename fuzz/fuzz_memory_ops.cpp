// Store, skip toggle and delete on a fuzzed memory file. Afterwards the file
// must parse, and every record the operation does not concern must still be
// there, in its order. A file holding text the reader does not take into its
// records (behind a Ctrl-Z, or a field with a quote inside) must be left
// byte for byte as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "memories/DeleteMemory.h"
#include "memories/MemoryFile.h"
#include "memories/Naming.h"
#include "platform/headless/Headless.h"
#include "state/Context.h"

namespace {

namespace fs = std::filesystem;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("mok-fuzz-" + std::to_string(getpid()));
        fs::create_directories(d);
        fs::current_path(d);
        return d;
    }();
    return dir;
}

std::string ReadFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of `before` other than those at `frequency`, in order.
std::vector<memories::MemoryRecord> Others(const std::vector<memories::MemoryRecord>& records,
                                           float frequency) {
    std::vector<memories::MemoryRecord> out;
    for (const auto& r : records)
        if (!(r.frequency == frequency)) out.push_back(r);
    return out;
}

// A record as the file can hold it: what the writer makes of it. A rewrite
// drops what a hand-made file smuggled into a field (quotes, line ends); a
// refused rewrite keeps it.
memories::MemoryRecord AsWritten(const memories::MemoryRecord& r) {
    auto back = memories::ParseMemoryFile(memories::FormatMemoryFile({r}));
    return back.empty() ? r : back.front();
}

// Whether `text` holds bytes no record can carry, judged on the bytes alone:
// anything but line ends (and Ctrl-Z) behind the first Ctrl-Z, or a double
// quote other than the pair around a field. A rewrite would drop them.
bool HoldsUnreadText(const std::string& text) {
    const std::size_t z = text.find('\x1A');
    if (z != std::string::npos) {
        for (std::size_t i = z + 1; i < text.size(); ++i)
            if (text[i] != '\r' && text[i] != '\n' && text[i] != '\x1A') return true;
    }
    const std::string head = text.substr(0, z);
    auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t i = 0;
    const std::size_t n = head.size();
    while (i < n) {
        // One field: from here to a comma or a line end.
        while (i < n && (head[i] == ' ' || head[i] == '\t')) ++i;
        if (i < n && head[i] == '"') {
            std::size_t close = i + 1;
            while (close < n && head[close] != '"' && !lineEnd(head[close])) ++close;
            if (close >= n || head[close] != '"') return true;  // never closed
            i = close + 1;
            while (i < n && (head[i] == ' ' || head[i] == '\t')) ++i;
            if (i < n && head[i] != ',' && !lineEnd(head[i])) return true;  // text after the closing quote
        } else {
            while (i < n && head[i] != ',' && !lineEnd(head[i])) {
                if (head[i] == '"') return true;
                ++i;
            }
        }
        if (i < n) ++i;  // the comma or line end
    }
    return false;
}

bool Same(const memories::MemoryRecord& a, const memories::MemoryRecord& b) {
    const auto x = AsWritten(a), y = AsWritten(b);
    return (x.frequency == y.frequency || (x.frequency != x.frequency && y.frequency != y.frequency)) &&
           x.group == y.group && x.mode == y.mode && x.name == y.name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    WorkDir();
    const int op = data[0] % 4;
    const float frequency = 1440000 + 125.0f * data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    {
        std::ofstream out("mok.mem", std::ios::binary | std::ios::trunc);
        out << text;
    }
    const auto before = memories::ParseMemoryFile(text);

    headless::Headless machine;
    core::Context ctx{{}, machine.Io()};
    ctx.st.memoryFileName = "mok.mem";
    ctx.st.frequency = frequency;
    ctx.st.mode = "FM-N";
    ctx.st.soundSwitch = "off";
    ctx.st.shownName = " X";
    ctx.st.shownGroup = "G";
    switch (op) {
        case 0:
        case 1:
            ctx.st.currentName = " FOUND";
            ctx.st.currentGroup = "SCANNED";
            memories::StoreMemory(ctx, static_cast<core::StoreKind>(op + 2));  // Group, Find
            break;
        case 2:
            memories::ToggleSkipMark(ctx);
            break;
        case 3:
            machine.TypeText("y\r");
            memories::DeleteMemory(ctx);
            break;
    }
    const std::string afterText = ReadFile("mok.mem");
    // Refuse, or keep every byte: what the reader never took cannot be
    // written back.
    if (HoldsUnreadText(text) && afterText != text) std::abort();
    const auto after = memories::ParseMemoryFile(afterText);
    const auto kept = Others(after, frequency);
    const auto expected = Others(before, frequency);
    // Every untouched record survives in order (a store may fix NaN-free
    // ordering only by inserting, never by dropping).
    std::size_t j = 0;
    for (const auto& r : expected) {
        while (j < kept.size() && !Same(r, kept[j])) ++j;
        if (j == kept.size()) std::abort();
        ++j;
    }
    return 0;
}
