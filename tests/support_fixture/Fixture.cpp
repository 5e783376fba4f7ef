#include "Fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/Framebuffer.h"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("mok-test-" + std::to_string(rd()));
        if (fs::create_directory(path_)) break;
    }
    previous_ = fs::current_path();
    fs::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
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

void TypicalState(core::WorkingState& st) {
    st.comPort = std::string("1");  // as a literal, GCC 12 at -O3 sees a false overlap (-Wrestrict)
    st.portBaseText = "&H3F8";
    st.portBase = 1016;
    st.memoryFileName = "mok.mem";
    st.frequencyText = "1455000";
    st.startMode = "FM-N";
    st.lowLimit = 1440000;
    st.highLimit = 1460000;
    st.step = 125;
    st.soundSwitch = "soundon";
    st.shellCommand = "";
    st.pauseBusy = 0;
    st.pauseScan = 1;
    st.priorityFrequency = 1455000;
    st.priorityInterval = 10;
    st.signalInput = "none";
    st.frequency = 1455000;
    st.mode = "FM-N";
    st.modeCursor = 5;
    st.mousePresent = -1;
}

struct HeadlessTest::Init {
    std::unique_ptr<headless::Headless> machine;
};

HeadlessTest::HeadlessTest(headless::Options options)
    : HeadlessTest(Init{std::make_unique<headless::Headless>(std::move(options))}) {}

HeadlessTest::HeadlessTest(Init init)
    : machine(std::move(init.machine)),
      owned(std::make_unique<core::Context>(core::Context{{}, machine->Io()})),
      ctx(*owned),
      st(owned->st) {
    TypicalState(st);
    // Start-up leaves the receiver channel open.
    machine->Io().serial.Open(true);
}

std::string HeadlessTest::CellText(int row, int col, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>(screen().CellAt(row, col + i).ch);
    return out;
}

int HeadlessTest::CellColour(int row, int col) { return screen().CellAt(row, col).colour; }

}  // namespace testing_support
