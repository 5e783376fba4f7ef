// The shared test fixture: a headless Context working in a fresh temporary
// directory (the current directory during the test), with the working state
// of a typical start-up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/Headless.h"
#include "state/Context.h"

namespace testing_support {

// A fresh directory that is the current directory while the object lives.
class TempDir {
public:
    TempDir();
    // In `base` instead of the system's temporary directory.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Whether a name in the directory starts with `prefix` (a temporary
    // "dummy.$$$.XXXXXX" left behind).
    bool ExistsStartingWith(const std::string& prefix) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// A temporary directory the user nobody may enter (every folder on the way
// open to it): the system's, else /tmp or /var/tmp, where TMPDIR lies in a
// private folder; empty when there is none.
std::filesystem::path TempBaseForNobody();

// The working state after a start-up with the demo-like mok.ini, read by the
// program's own start-up reader: frequency 1455000, FM-N, limits
// 1440000..1460000, step 125, memory file "mok.mem", sound on, no shell
// command, PAUSE BUSY 0, PAUSE SCAN 1, priority 1455000 every 10, no signal
// input; mouse present.
void TypicalState(core::WorkingState& st);

// A case's description as a test name: letters and digits kept, '-' and '+'
// spelt out, every other run of characters one '_'; "Empty" for nothing.
std::string CaseName(std::string_view text);

// Names each case of a parameterised suite by what PrintTo writes for it,
// so a failure names the case (gtest refuses two cases of one name).
struct PrintedName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return CaseName(::testing::PrintToString(info.param));
    }
};

class HeadlessTest : public ::testing::Test {
protected:
    explicit HeadlessTest(headless::Options options = {});

    TempDir dir;
    std::unique_ptr<headless::Headless> machine;
    std::unique_ptr<core::Context> owned;
    core::Context& ctx;
    core::WorkingState& st;
    headless::Headless& hl() { return *machine; }
    platform::Framebuffer& screen() { return machine->Screen(); }
    // Text of `count` cells from row, column (1-based).
    std::string CellText(int row, int col, int count);
    int CellColour(int row, int col);
    // The last message the program showed since the test began or
    // ClearMessages (empty when none).
    std::string LastMessage() const;
    void ClearMessages() { messages_.clear(); }

private:
    std::vector<std::string> messages_;
    struct Init;
    explicit HeadlessTest(Init init);
};

}  // namespace testing_support
