/*
 * Gives tests a scratch directory, a known start-up state and a headless machine to run on. A
 * HeadlessTest builds the machine, moves into a fresh TempDir, joins a Context to the machine's
 * Io, fills its state from a fixed mok.ini text and then wraps the render hook so that messages
 * are recorded before each drawing. TempDir changes the current directory of the whole process, so
 * nested objects have to be destroyed in the reverse order of their making.
 */
#include "Fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/StartUp.h"
#include "display/Render.h"
#include "platform/Framebuffer.h"
#include "support/Mouse.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
    std::random_device rd;
    for (;;) {
        path_ = base / ("mok-test-" + std::to_string(rd()));
        // create_directory returns false when the directory exists already, which leads to another
        // random name; other failures throw, so they do not keep the loop going.
        if (fs::create_directory(path_)) break;
    }
    // Has to be read before the change of directory, since the destructor goes back to it.
    previous_ = fs::current_path();
    fs::current_path(path_);
}

namespace {

// Whether nobody may pass through every folder from the root to `dir`.
bool NobodyMayEnter(const fs::path& dir) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return false;
    std::error_code ec;
    const fs::path full = fs::canonical(dir, ec);
    if (ec) return false;
    const fs::path below = full.relative_path();
    fs::path at = full.root_path();
    // Checks the root first and adds one part after each passed check, so /var/tmp is tested as /,
    // /var and /var/tmp. The end test comes after the permission test, so that the last folder is
    // checked too.
    for (auto part = below.begin();; ++part) {
        struct stat st {};
        if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        // One permission class applies, as in the kernel: an owner without the x bit is refused
        // even where the bit for others is set.
        const mode_t search = st.st_uid == nobody->pw_uid   ? S_IXUSR
                              : st.st_gid == nobody->pw_gid ? S_IXGRP
                                                            : S_IXOTH;
        if ((st.st_mode & search) == 0) return false;
        if (part == below.end()) return true;
        at /= *part;
    }
}

}  // namespace

fs::path TempBaseForNobody() {
    std::error_code ec;
    const fs::path system = fs::temp_directory_path(ec);
    for (const fs::path& base : {ec ? fs::path("/tmp") : system, fs::path("/tmp"), fs::path("/var/tmp")}) {
        if (NobodyMayEnter(base)) return base;
    }
    return {};
}

TempDir::~TempDir() {
    std::error_code ec;
    // Leaves the directory before removing it. Both calls take an error_code, so a failure does
    // not throw out of the destructor.
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const { return fs::exists(path_ / name); }

bool TempDir::ExistsStartingWith(const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(path_))
        if (e.path().filename().string().starts_with(prefix)) return true;
    return false;
}

// The demo-like mok.ini, as the start-up reader takes it.
const char* const kTypicalIni =
    "\"1\"\r\n"
    "\"0\"\r\n"
    "\"mok.mem\"\r\n"
    "\"1455000\"\r\n"
    "\"FM-N\"\r\n"
    "1440000\r\n"
    "1460000\r\n"
    "125\r\n"
    "\"soundon\"\r\n"
    "\"\"\r\n"
    "0\r\n"
    "1\r\n"
    "1455000\r\n"
    "10\r\n"
    "\"none\"\r\n";

// Throws when the text is refused, so a test does not go on with a half-filled state.
void TypicalState(core::WorkingState& st) {
    const auto error = core::ReadConfiguration(kTypicalIni, st);
    if (error) throw std::runtime_error("the typical mok.ini does not read: " + *error);
    // What the panel drawing of start-up finds on a machine with a mouse.
    st.mousePresent = -1;
}

std::string CaseName(std::string_view text) {
    std::string name;
    bool gap = false;
    // Writes the pending separator only when more text follows and the name has begun, so leading
    // and trailing runs leave no '_'. "-5.5 kHz" becomes "Minus5_5_kHz".
    const auto put = [&](std::string_view part) {
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += part;
    };
    for (const char c : text) {
        // The cast matters because isalnum is undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            put(std::string_view(&c, 1));
        } else if (c == '-') {
            put("Minus");
        } else if (c == '+') {
            put("Plus");
        } else {
            gap = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

struct HeadlessTest::Init {
    std::unique_ptr<headless::Headless> machine;
};

HeadlessTest::HeadlessTest(headless::Options options)
    : HeadlessTest(Init{std::make_unique<headless::Headless>(std::move(options))}) {}

// Members are built in the order of their declaration: dir, machine, owned, then the references
// into owned. The Context needs machine->Io(), so the machine must come before it, and on
// destruction the Context goes first and the directory last.
HeadlessTest::HeadlessTest(Init init)
    : machine(std::move(init.machine)),
      owned(std::make_unique<core::Context>(core::Context{{}, machine->Io()})),
      ctx(*owned),
      st(owned->st) {
    TypicalState(st);
    // The program's render, noting every message it puts on the line.
    ctx.render = [this](core::Context& c) {
        if (c.panel.messageDue && !c.panel.message.empty()) messages_.push_back(c.panel.message);
        display::Render(c);
    };
    // Replaces the -1 from TypicalState with what the reset of this machine's mouse reports.
    st.mousePresent = static_cast<std::int16_t>(support::MouseReset(ctx));
    // Start-up leaves the receiver channel open.
    machine->Io().serial.Open(true);
}

std::string HeadlessTest::CellText(int row, int col, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>(screen().CellAt(row, col + i).ch);
    return out;
}

int HeadlessTest::CellColour(int row, int col) { return screen().CellAt(row, col).colour; }

std::string HeadlessTest::LastMessage() const { return messages_.empty() ? "" : messages_.back(); }

}  // namespace testing_support
