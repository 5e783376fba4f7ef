// The key-code table as a whole: every handled key, pressed at the main
// loop, has its handler's own visible effect, and no other code is handled.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "core/Dispatch.h"
#include "core/MainLoop.h"
#include "display/PanelLayout.h"
#include "platform/KeyCodes.h"
#include "support_fixture/Fixture.h"

namespace {

// An empty station list keeps simulated stations out of the key cases.
headless::Options Quiet() {
    headless::Options options;
    options.stations = {};
    return options;
}

// Widens the access to the fixture's members, since the functions in the case table are not
// members of the class and could not reach them otherwise.
class DispatchTest : public testing_support::HeadlessTest {
public:
    // For the cases' own checks.
    using HeadlessTest::ctx;
    using HeadlessTest::dir;
    using HeadlessTest::hl;
    using HeadlessTest::st;

protected:
    DispatchTest() : HeadlessTest(Quiet()) {
        // Sets the last-sent values equal to the current ones, so a case starts with no difference
        // between what is set and what was sent.
        st.lastSentFrequency = st.frequency;
        st.lastSentMode = st.mode;
        st.shift = 100;  // + and - move by 1000
        // The Alt-F10 case expects to find exactly this word among the shell commands.
        st.shellCommand = "true";
    }
};

// One row of the key table: what to prepare, what to press, what to type after it and what must
// have changed. An empty function means there is nothing to prepare or nothing further to check.
struct KeyCase {
    const char* name;  // the test's name
    // A std::string, not a C string, because the extended codes begin with a zero byte that would
    // end a C string at once.
    std::string key;
    std::string typed;  // keys that follow: a typed entry ends with "\r"
    std::function<void(DispatchTest&)> before;
    std::function<void(DispatchTest&)> expect;
    // Set for the keys after which the main loop pass must return false.
    bool quits = false;
};

// Shows a failing case by its name; without this the test framework would dump the bytes of the
// structure.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Builds the exact line that the handlers are expected to write, so the comparisons cover quotes
// and line ending too. The name carries its mark column: a blank, or an asterisk for a skipped
// memory.
std::string Rec(const std::string& freq, const std::string& group, const std::string& name) {
    return freq + ",\"" + group + "\",\"FM-N\",\"" + name + "\"\r\n";
}

// Starting from frequency 1455000, step 125, limits 1440000 to 1460000,
// mode FM-N, every switch off.
const KeyCase kKeyCases[] = {
    {"F1_TypesTheFrequency",
     keys::F(1),
     "1450000\r",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1450000); }},
    {"F2_TypesTheStep", keys::F(2), "250\r", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.step, 250); }},
    {"F3_TakesTheNextMode",
     keys::F(3),
     "",
     {},
     [](DispatchTest& t) {
         // Choosing a mode by hand also raises manualMode, the flag that a step through the
         // memories clears again.
         EXPECT_EQ(t.st.mode, "FM-W");
         EXPECT_EQ(t.st.manualMode, 1);
     }},
    {"F4_TypesTheUpperLimit",
     keys::F(4),
     "1459000\r",
     {},
     [](DispatchTest& t) {
         // The other limit is checked as well, so the case fails if F4 were wired to the lower
         // limit. The F5 case does the same the other way round.
         EXPECT_EQ(t.st.highLimit, 1459000);
         EXPECT_EQ(t.st.lowLimit, 1440000);
     }},
    {"F5_TypesTheLowerLimit",
     keys::F(5),
     "1441000\r",
     {},
     [](DispatchTest& t) {
         EXPECT_EQ(t.st.lowLimit, 1441000);
         EXPECT_EQ(t.st.highLimit, 1460000);
     }},
    {"F6_NamesTheMemory",
     keys::F(6),
     "Tower\r",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.dir.Read("mok.mem"), Rec("1455000", "", " Tower")); }},
    {"Star_MarksTheMemoryToBeSkipped", "*", "",
     [](DispatchTest& t) { t.dir.Write("mok.mem", Rec("1455000", "", " Tower")); },
     [](DispatchTest& t) { EXPECT_EQ(t.dir.Read("mok.mem"), Rec("1455000", "", "*Tower")); }},
    {"F7_PutsTheMemoryInAGroup",
     keys::F(7),
     "marine\r",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.dir.Read("mok.mem"), Rec("1455000", "MARINE", "")); }},
    {"F8_SavesTheSettings",
     keys::F(8),
     "",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.dir.Read("mok.sav").substr(0, 8), "1455000,"); }},
    {"CtrlF8_LoadsTheSettings", keys::CtrlF(8), "",
     [](DispatchTest& t) {
         // The first field is the frequency to be restored. It differs from the starting 1455000,
         // so a load that did nothing would be noticed.
         t.dir.Write("mok.sav",
                     "1450000,\"FM-N\",1460000,1440000,125,0,0,0,1,0,100,\"frequency\",0,1455000\r\n");
     },
     [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1450000); }},
    {"F9_ChoosesFromTheMemoryList", keys::F(9), "a",
     [](DispatchTest& t) { t.dir.Write("mok.mem", Rec("1451000", "", " A")); },
     [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1451000); }},
    {"Esc_Quits", keys::kEsc, "", {}, {}, true},
    {"F10_Quits", keys::F(10), "", {}, {}, true},
    {"Up_StepsUp", keys::kUp, "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1455125); }},
    {"Down_StepsDown", keys::kDown, "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1454875); }},
    {"AltF1_DeletesTheMemory", keys::AltF(1), "y\r",
     [](DispatchTest& t) {
         // Two records, of which only the one at the current frequency with the shown name may go.
         // The typed "y" answers the question before the deletion.
         t.dir.Write("mok.mem", Rec("1455000", "", " A") + Rec("1456000", "", " B"));
         t.st.shownName = " A";
     },
     [](DispatchTest& t) { EXPECT_EQ(t.dir.Read("mok.mem"), Rec("1456000", "", " B")); }},
    {"AltF2_SwitchesScanning", keys::AltF(2), "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.scanOn, -1); }},
    {"Space_SwitchesScanning", keys::kSpace, "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.scanOn, -1); }},
    {"AltF3_SwitchesAutomaticAdding",
     keys::AltF(3),
     "",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.st.autoAddOn, -1); }},
    {"AltF4_ChoosesABandSetup", keys::AltF(4), "a",
     [](DispatchTest& t) { t.dir.Write("mok.set", "4300000,4400000,250,\"FM-N\",\"70 cm\"\r\n"); },
     [](DispatchTest& t) {
         // The expected values are the first three fields of the record: lower limit, upper limit
         // and step. The typed "a" picks the first entry of the list.
         EXPECT_EQ(t.st.lowLimit, 4300000);
         EXPECT_EQ(t.st.highLimit, 4400000);
         EXPECT_EQ(t.st.step, 250);
     }},
    {"AltF5_SwitchesSkipping", keys::AltF(5), "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.skipOff, -1); }},
    {"AltF6_TypesPauseScan", keys::AltF(6), "3\r", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.pauseScan, 3); }},
    {"AltF7_TypesPauseBusy", keys::AltF(7), "2\r", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.pauseBusy, 2); }},
    {"AltF8_TypesTheShift", keys::AltF(8), "5\r", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.shift, 5); }},
    {"AltF9_ChoosesTheScanMode",
     keys::AltF(9),
     keys::F(2),
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.st.scanMode, core::ScanMode::File); }},
    {"AltF10_RunsTheShell",
     keys::AltF(10),
     "",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.hl().ShellCommands(), std::vector<std::string>{"true"}); }},
    {"Plus_ShiftsUp", "+", "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1456000); }},
    {"Minus_ShiftsDown", "-", "", {}, [](DispatchTest& t) { EXPECT_EQ(t.st.frequency, 1454000); }},
    {"CtrlF1_TypesThePriorityFrequency",
     keys::CtrlF(1),
     "1452000\r",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.st.priorityFrequency, 1452000); }},
    {"CtrlF2_SwitchesThePriorityWatch",
     keys::CtrlF(2),
     "",
     {},
     [](DispatchTest& t) { EXPECT_EQ(t.st.priorityOn, -1); }},
    {"CtrlF10_RedrawsAndParksThePointer", keys::CtrlF(10), "",
     [](DispatchTest& t) { t.hl().MoveMouse(500, 400); },
     [](DispatchTest& t) {
         // The pointer was moved to 500, 400 before the key was pressed and must now stand at the
         // parking point.
         EXPECT_EQ(t.ctx.io.mouse.X(), display::layout::kParkedPointer.x);
         EXPECT_EQ(t.ctx.io.mouse.Y(), display::layout::kParkedPointer.y);
     }},
};

class EveryKey : public DispatchTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EveryKey, HasItsHandlersEffect) {
    const KeyCase& c = GetParam();
    // Calling an empty std::function throws, so the optional parts are tested first.
    if (c.before) c.before(*this);
    hl().PushKey(c.key);
    // An extended key typed at a prompt, such as F2 in the scan mode menu, is one key of two bytes
    // and must be pushed whole. The length alone does not tell, as "y\r" and "3\r" have two
    // characters as well; the leading zero byte does.
    if (c.typed.size() == 2 && c.typed[0] == '\0') {
        hl().PushKey(c.typed);
    } else {
        // The answers are queued before the loop runs, because the handler reads them within the
        // same pass as the key itself.
        for (char ch : c.typed) hl().PushKey(std::string(1, ch));
    }
    EXPECT_EQ(core::MainLoopPass(ctx), !c.quits);
    // Esc and F10 have no check of their own, so for them this line and the return value above are
    // the whole test.
    EXPECT_NE(LastMessage(), "OUCH! WRONG KEY PRESSED");
    if (c.expect) c.expect(*this);
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(KeyTable, EveryKey, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Every one- and two-character code that the table handles is one of the
// cases above; everything else is a wrong key.
TEST(KeyTable, HandlesExactlyTheCodesAbove) {
    // A set, so the order of the table does not matter and a code listed twice counts once.
    std::set<std::string> expected;
    for (const auto& c : kKeyCases) expected.insert(c.key);
    std::set<std::string> handled;
    // Looks up 512 codes: the 256 single bytes, and the same 256 bytes behind a zero byte.
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        if (core::FindCommand(one)) handled.insert(one);
        // The zero byte is built by count, since the literal "\0" would convert to an empty
        // string.
        const std::string two = std::string(1, '\0') + static_cast<char>(a);
        if (core::FindCommand(two)) handled.insert(two);
    }
    // Equality works both ways: a listed key without a handler fails, and so does a handled key
    // that has no case above. A new key therefore needs a new row in the table.
    EXPECT_EQ(handled, expected);
    // The empty string, for no key at all, is outside the loop and must find no command either.
    EXPECT_EQ(core::FindCommand(""), nullptr);
}

}  // namespace
