/*
 * Checks the main loop pass by pass on the headless platform: a test places the pointer, the
 * buttons or a key through hl(), runs core::MainLoopPass or a whole script, then reads the working
 * state, the messages, the tones and the writes to the receiver. HitTest and FindCommand are
 * tested alone first, as the one turns a click into a key code and the other turns the code into a
 * command. Time is virtual, so tests of idling compare hl().Now() before and after. The tests at
 * the end put a recording clock under the loop to see which deadline a still pass idles to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Dispatch.h"
#include "core/MainLoop.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Script.h"
#include "platform/sim/SimReceiver.h"
#include "support_fixture/Fixture.h"

namespace {

// The station list is emptied explicitly, so the tests do not depend on whatever stations the
// options start with.
headless::Options Quiet() {
    headless::Options options;
    options.stations = {};
    return options;
}

class MainLoopTest : public testing_support::HeadlessTest {
protected:
    MainLoopTest() : HeadlessTest(Quiet()) {
        // The port must be open before a pass has something to send;
        // WrongKeyStillShownWhenTheReceiverIsLost closes it again to get the opposite.
        ctx.io.serial.Open(true);
        // As if the receiver had been tuned already: only new work sends.
        st.lastSentFrequency = st.frequency;
        st.lastSentMode = st.mode;
    }

    // Runs the whole loop until the script's time is up. The ASSERT returns from this helper
    // alone, so after a script that does not parse the calling test still goes on to its own
    // checks, without the loop having run.
    void RunScript(const std::string& text) {
        std::string error;
        auto script = headless::ParseScript(text, error);
        ASSERT_TRUE(script) << error;
        hl().SetScript(*script);
        core::MainLoop(ctx);
    }

    // A button's click is told from other tones by its pitch, and each match adds 1. Message beeps
    // sound at 2300 and are not counted.
    int Clicks() {
        int n = 0;
        for (const auto& tone : hl().Tones()) n += tone.hz == 1300;
        return n;
    }
};

// The button of F1 is hit from x 181 to 259 and from y 196 to 274, while 180, 260, 195 and 275
// miss: the coordinates of the edges themselves do not belong to a button.
TEST(HitTest, RectanglesAreStrictOnAllSides) {
    struct Case {
        int x, y;
        std::string keyCode;  // empty: no button
        // True for the double arrows alone: at y 140 the points x 260 and 190 repeat, while 230
        // and 170 give the same key codes without repeating.
        bool autoRepeat;
    } cases[] = {
        {181, 235, keys::F(1), false},
        {180, 235, "", false},
        {260, 235, "", false},
        {259, 235, keys::F(1), false},
        {220, 195, "", false},
        {220, 196, keys::F(1), false},
        {220, 274, keys::F(1), false},
        {220, 275, "", false},
        {100, 320, "*", false},
        {100, 340, keys::AltF(5), false},
        {100, 332, "", false},
        {230, 140, keys::kUp, false},
        {260, 140, keys::kUp, true},
        {170, 140, keys::kDown, false},
        {190, 140, keys::kDown, true},
        {182, 140, "", false},
        {100, 190, keys::AltF(2), false},
        {370, 240, keys::F(8), false},
        {400, 240, keys::CtrlF(8), false},
        {300, 330, keys::CtrlF(1), false},
        {330, 330, keys::CtrlF(2), false},
        {40, 330, keys::CtrlF(10), false},
        {40, 250, keys::F(10), false},
        {40, 170, keys::AltF(10), false},
        {500, 140, keys::AltF(6), false},
        {500, 287, keys::AltF(9), false},
        {600, 350, "", false},
        {300, 420, "", false},
    };
    for (const auto& c : cases) {
        const auto hit = core::HitTest(c.x, c.y);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // A miss ends the case here, because hit then holds nothing to look into.
        if (c.keyCode.empty()) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->keyCode, c.keyCode);
        EXPECT_EQ(hit->autoRepeat, c.autoRepeat);
    }
}

// A code has three possible outcomes: an entry with a handler, an entry whose handler is null,
// which means quit, and no entry at all. A caller has to test the pointer first and the handler
// second, or quitting and an unknown key could not be told apart.
TEST(Dispatch, KeyTableCodesAndQuit) {
    for (const auto& code : {keys::kEsc, keys::F(10)}) {
        const auto* command = core::FindCommand(code);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->handler, nullptr);
    }
    for (const auto& code : {keys::F(1), keys::CtrlF(8), keys::AltF(10), keys::CtrlF(10), std::string("*"),
                             std::string(" "), std::string("+"), std::string("-")}) {
        const auto* command = core::FindCommand(code);
        ASSERT_TRUE(command);
        EXPECT_NE(command->handler, nullptr);
    }
    // The space bar and the SCAN button share one handler, so a change to it acts on both.
    EXPECT_EQ(core::FindCommand(keys::AltF(2))->handler, core::FindCommand(" ")->handler);
    // The empty code and the code made of one zero byte are different strings, and neither may
    // find an entry.
    for (const auto& code : {std::string(), keys::kHome, keys::kEnd, keys::kPgUp, keys::kPgDn,
                             std::string("a"), keys::kEnter, keys::CtrlF(3), std::string(1, '\0')}) {
        EXPECT_EQ(core::FindCommand(code), nullptr);
    }
}

// The button stays down for 3 virtual seconds, many passes long, yet the frequency moves by a
// single step of 125, from 1455000 to 1455125, and one click sounds.
TEST_F(MainLoopTest, SingleClickGivesOneKeyHoweverLongHeld) {
    RunScript("press 230 140\nwait 3\nrelease\nwait 0.5\n");
    EXPECT_EQ(st.frequency, 1455125);
    EXPECT_EQ(Clicks(), 1);
}

// The button is not released between the passes: three on the up arrow reach 1455375, then one on
// the down arrow goes back a step to 1455250.
TEST_F(MainLoopTest, DoubleArrowRepeatsOnEveryPass) {
    hl().MoveMouse(260, 140);
    hl().SetButtons(1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_EQ(st.frequency, 1455000 + 3 * 125);
    hl().MoveMouse(190, 140);
    ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_EQ(st.frequency, 1455000 + 2 * 125);
    EXPECT_EQ(st.autoRepeat, 1);
}

// No mouse button is down here. Enter is replaced by the code of the button under the pointer, so
// keyCode ends as Alt-F2 and the scan switch as on, which is -1.
TEST_F(MainLoopTest, EnterActsAsClickAtThePointer) {
    hl().MoveMouse(100, 190);  // SCAN
    hl().PushKey(keys::kEnter);
    ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(st.keyCode, keys::AltF(2));
}

TEST_F(MainLoopTest, WrongKeyRule) {
    struct Case {
        const char* what;
        std::string key;
        // A sum of bits: 1 is the left button, 2 the right one, 3 both together.
        int buttons, x, y;
        bool wrong;
    } cases[] = {
        {"nothing", "", 0, 600, 350, false},
        {"Enter beside the buttons", keys::kEnter, 0, 600, 350, true},
        {"Home", keys::kHome, 0, 600, 350, true},
        {"PgDn", keys::kPgDn, 0, 600, 350, true},
        {"lower-case letter", "a", 0, 600, 350, true},
        {"left click beside the buttons", "", 1, 600, 350, true},
        {"left click on the band scope", "", 1, 600, 400, false},
        // The scope's clicks start at y 387, inside its frame.
        {"left click just above the scope's clicks", "", 1, 600, 386, true},
        {"left click on the first row of the scope's clicks", "", 1, 600, 387, false},
        {"right click on a button", "", 2, 100, 190, true},
        {"right click beside the buttons", "", 2, 600, 350, true},
        {"both buttons on a button", "", 3, 100, 190, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessages();
        // Together with ClearMessages this removes what the row before left, so a message seen
        // below comes from this pass.
        st.keyCode.clear();
        hl().MoveMouse(c.x, c.y);
        hl().SetButtons(c.buttons);
        if (!c.key.empty()) hl().PushKey(c.key);
        // Emptied right before the pass, so the 4 writes expected after a wrong key are this
        // pass's own.
        hl().ClearWrites();
        ASSERT_TRUE(core::MainLoopPass(ctx));
        hl().SetButtons(0);
        // Comparing two truth values tests both directions: the message must appear when the row
        // says wrong and must be absent when it does not.
        EXPECT_EQ(LastMessage() == "OUCH! WRONG KEY PRESSED", c.wrong);
        if (c.wrong) {
            EXPECT_EQ(hl().Writes().size(), 4u);  // the receiver is commanded again
        } else {
            // This tells most in the row with both buttons, which points at SCAN: a dispatched
            // click would have made scanOn -1.
            EXPECT_EQ(st.scanOn, 0);  // nothing was dispatched
        }
    }
}

// The tones are looked at after all three keys. With sound on it is enough that one key was heard,
// while with sound off a tone from any of them fails the test.
TEST_F(MainLoopTest, NoSoundWithoutSoundOn) {
    for (const char* sound : {"soundon", "soundoff"}) {
        SCOPED_TRACE(sound);
        st.soundSwitch = sound;
        st.shellCommand = "true";
        hl().ClearTones();
        for (const auto& key : {std::string("a"), keys::AltF(10), keys::AltF(3)}) {
            hl().PushKey(key);
            ASSERT_TRUE(core::MainLoopPass(ctx));
        }
        // The word becomes a std::string first, since comparing it with the literal directly would
        // compare addresses.
        EXPECT_EQ(hl().Tones().empty(), std::string(sound) != "soundon");
    }
}

TEST_F(MainLoopTest, QuitKeysEndTheLoop) {
    for (const auto& key : {keys::kEsc, keys::F(10)}) {
        hl().ClearWrites();
        // Shown again before each key, so a hidden pointer afterwards is the work of the quitting
        // pass.
        ctx.io.mouse.Show();
        hl().PushKey(key);
        EXPECT_FALSE(core::MainLoopPass(ctx));
        EXPECT_TRUE(hl().Writes().empty());
        EXPECT_FALSE(hl().PointerVisible());
    }
}

TEST_F(MainLoopTest, ScriptEndingQuitsAtTheNextPollAsQuitDoes) {
    ctx.io.display.SetGraphicsMode();
    ctx.io.mouse.Show();
    // Passes run until the script's time is up: the key of its first line
    // acts, then the loop ends with QUIT's ending and nothing else.
    RunScript("key Alt-F3\nwait 0.5\n");
    EXPECT_EQ(st.autoAddOn, -1);
    EXPECT_GE(hl().Now(), 0.5);
    EXPECT_LT(hl().Now(), 0.55);  // idle passes: the next poll is due within 20 ms
    EXPECT_FALSE(hl().GraphicsMode());
    EXPECT_FALSE(hl().PointerVisible());
    // An ending by script writes no settings file.
    EXPECT_FALSE(dir.Exists("mok.sav"));
}

// A command of nothing but blanks counts as none, but the pass still draws the panel again in all
// three cases.
TEST_F(MainLoopTest, ShellRunsTheCommandUnlessBlank) {
    struct Case {
        const char* command;
        std::vector<std::string> ran;
    } cases[] = {{"dir /w", {"dir /w"}}, {"", {}}, {"   ", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        st.shellCommand = c.command;
        // The list of commands grows from case to case, so only the part added after this count is
        // compared.
        const auto before = hl().ShellCommands().size();
        hl().PushKey(keys::AltF(10));
        ASSERT_TRUE(core::MainLoopPass(ctx));
        const std::vector<std::string> ran(hl().ShellCommands().begin() + before, hl().ShellCommands().end());
        EXPECT_EQ(ran, c.ran);
        EXPECT_TRUE(hl().PointerVisible());  // the panel is drawn again
    }
}

// Rows 24 and 29 are guards: they are filled like the four rows between them and must keep their
// text. The pointer starts at 500,400, so finding it at 212,318 shows that Redraw moved it.
TEST_F(MainLoopTest, RedrawBlanksMeterRowsAndPlacesThePointer) {
    hl().MoveMouse(500, 400);
    for (int row = 24; row <= 29; ++row) {
        screen().Locate(row, 1);
        screen().Print(std::string(80, 'x'), false);
    }
    core::Redraw(ctx);
    for (int row = 25; row <= 28; ++row) EXPECT_EQ(CellText(row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(CellText(24, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(CellText(29, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(ctx.io.mouse.X(), 212);
    EXPECT_EQ(ctx.io.mouse.Y(), 318);
}

// Each channel in reach carries the mark, a star at the start of its name: in file mode the two
// records within the limits, in frequency mode 1441000 and 1442000, which a step of 1000 lands on.
// A walk that only looked for an unmarked channel would never end here, so it has to notice that
// there is none.
TEST_F(MainLoopTest, RepeatedStepsOverMarkedMemoriesEndInNoStationsFound) {
    struct Case {
        const char* scanMode;
        float step;
    } cases[] = {{"file", 125}, {"frequency", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanMode);
        dir.Write("mok.mem",
                  "1441000,\"\",\"FM-N\",\"*A\"\r\n1442000,\"\",\"FM-N\",\"*B\"\r\n9000000,\"END\",\"FM-N\","
                  "\"\"\r\n");
        st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
        st.step = c.step;
        st.lowLimit = 1441000;
        st.highLimit = 1442000;
        st.frequency = 1441000;
        // With skipOff at 0 marked memories are skipped, which the walk in this test depends on.
        st.skipOff = 0;
        ClearMessages();
        hl().PushKey(keys::kUp);
        ASSERT_TRUE(core::MainLoopPass(ctx));
        EXPECT_EQ(LastMessage(), "NO STATIONS FOUND");
        // The failed step must leave no direction behind, besides showing its message.
        EXPECT_EQ(st.direction, core::Direction::Neither);
    }
}

// One key press goes from 1455000 past the marked 1456000 and 1457000 to 1458000, whose name
// starts with a blank. Reading the simulated receiver as well shows that the new frequency was
// really sent and not just stored.
TEST_F(MainLoopTest, UpStepsOverMarkedMemories) {
    dir.Write(
        "mok.mem",
        "1456000,\"\",\"FM-N\",\"*A\"\r\n1457000,\"\",\"FM-N\",\"*B\"\r\n1458000,\"\",\"FM-N\",\" C\"\r\n");
    st.scanMode = core::ScanMode::File;
    hl().PushKey(keys::kUp);
    ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_EQ(st.frequency, 1458000);
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1458000);
    EXPECT_TRUE(LastMessage().empty());
}

// However many marked memories lie in a row, the walk past them goes on
// until it lands on the unmarked one behind them, up, down and by frequency
// steps. The file holds nothing but the walk, so it is as long as the file
// allows.
TEST_F(MainLoopTest, TheWalkPastMarkedMemoriesReachesTheFirstUnmarkedOne) {
    constexpr int kMarked = 40;
    // Record i lies at 1440000 + 100 * i, so the 41 records reach from 1440000 to 1444000. Whole
    // numbers of this size fit a float exactly, which is why the results can be compared with
    // EXPECT_EQ.
    const auto at = [](int i) { return 1440000.0f + 100.0f * static_cast<float>(i); };
    struct Case {
        const char* scanMode;
        std::string key;
        // The up cases start on record 0 and pass the 39 marked ones after it. The down case
        // starts at 1444050, above the last record, so that all 40 marked ones lie in its way.
        float from;
        int unmarked;  // the one record without the mark
    } cases[] = {
        {"file", keys::kUp, at(0), kMarked},
        {"file", keys::kDown, at(kMarked) + 50, 0},
        {"frequency", keys::kUp, at(0), kMarked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scanMode) + (c.key == keys::kUp ? " up" : " down"));
        std::string file;
        for (int i = 0; i <= kMarked; ++i) {
            // Converted to long because std::to_string of a float would add decimals, as in
            // 1440000.000000.
            file += std::to_string(static_cast<long>(at(i))) + ",\"\",\"FM-N\",\"" +
                    (i == c.unmarked ? " FREE" : "*M" + std::to_string(i)) + "\"\r\n";
        }
        dir.Write("mok.mem", file);
        st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
        // Equal to the spacing of the records, so the walk by frequency lands on each of them
        // instead of between them. The limits below lie outside both ends of the file, so no walk
        // reaches them.
        st.step = 100;
        st.lowLimit = 1430000;
        st.highLimit = 1460000;
        st.frequency = c.from;
        st.skipOff = 0;
        ClearMessages();
        hl().PushKey(c.key);
        ASSERT_TRUE(core::MainLoopPass(ctx));
        EXPECT_EQ(st.frequency, at(c.unmarked));
        EXPECT_EQ(st.shownName, " FREE");
        EXPECT_TRUE(LastMessage().empty()) << LastMessage();
    }
}

TEST_F(MainLoopTest, AScanThatCommandsNothingDoesNotSpin) {
    // Each pass of these scans lands where it was (or on a marked memory),
    // so nothing is sent and the pass would cost no time at all.
    struct Case {
        const char* what;
        const char* scanMode;
        float step;
        const char* memories;
    } cases[] = {
        {"one memory in range", "file", 125, "1450000,\"\",\"FM-N\",\" A\"\r\n"},
        {"every memory marked", "file", 125,
         "1450000,\"\",\"FM-N\",\"*A\"\r\n1451000,\"\",\"FM-N\",\"*B\"\r\n"},
        {"step 0", "frequency", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("mok.mem", c.memories);
        st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
        st.step = c.step;
        st.pauseScan = 0;
        st.scanOn = -1;
        ASSERT_TRUE(core::MainLoopPass(ctx));  // settle on the channel
        // Taken after the settling pass, which may still send something and so take time of its
        // own.
        const double start = hl().Now();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(core::MainLoopPass(ctx));
        EXPECT_EQ(st.scanOn, -1);
        // Ten passes of at least 20 ms make 0.2 virtual seconds; the 1e-9 allows for rounding when
        // the times are added up.
        EXPECT_GE(hl().Now() - start, 10 * 0.02 - 1e-9);  // each pass waits for input
    }
}

TEST_F(MainLoopTest, AButtonHeldStillDoesNotSpin) {
    // Silent, not a wrong key, and (once tuned there) nothing to send.
    struct Case {
        const char* what;
        int buttons, x, y;
    } cases[] = {{"left button on the band scope", 1, 300, 420}, {"both buttons", 3, 600, 350}};
    st.soundSwitch = "soundoff";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hl().MoveMouse(c.x, c.y);
        hl().SetButtons(c.buttons);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(core::MainLoopPass(ctx));  // tune there
        const double start = hl().Now();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(core::MainLoopPass(ctx));
        // Neither way of holding the buttons is a wrong key, as in WrongKeyRule. A wrong key would
        // command the receiver again, and the passes would then take time for that reason instead
        // of by waiting.
        EXPECT_TRUE(LastMessage().empty());
        EXPECT_GE(hl().Now() - start, 10 * 0.02 - 1e-9);
        hl().SetButtons(0);
    }
}

TEST_F(MainLoopTest, WrongKeyStillShownWhenTheReceiverIsLost) {
    // With the port closed, the commands that follow a wrong key cannot be sent, which is how this
    // pass finds the receiver lost. The loop goes on all the same.
    ctx.io.serial.Close();
    hl().PushKey("a");
    ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_TRUE(ctx.receiverLost);
    int messageBeeps = 0;
    for (const auto& tone : hl().Tones()) messageBeeps += tone.hz == 2300;
    EXPECT_EQ(messageBeeps, 2);  // the lost receiver, then the wrong key
    EXPECT_EQ(LastMessage(), "OUCH! WRONG KEY PRESSED");
}

}  // namespace

namespace {

// The clock as the main loop asks it: which idles, with what deadline.
class RecordingClock : public platform::Clock {
public:
    // Keeps a reference, so the wrapped clock must outlive this one. Each call is passed on, so
    // time runs as it would without the recorder.
    explicit RecordingClock(platform::Clock& inner) : inner_(inner) {}
    double Monotonic() override { return inner_.Monotonic(); }
    platform::DateTime Now() override { return inner_.Now(); }
    void Sleep(double seconds) override { inner_.Sleep(seconds); }
    void Idle(double seconds) override {
        // A plain idle empties the field, so a value in it means that the last idle was a
        // repeating one.
        until.reset();
        inner_.Idle(seconds);
    }
    std::int64_t IdleRepeating(double seconds, double deadline, std::int64_t maxRounds) override {
        // Noted before the inner call, which may move the virtual time on: asked is the moment at
        // which the loop chose its deadline.
        until = deadline;
        asked = inner_.Monotonic();
        return inner_.IdleRepeating(seconds, deadline, maxRounds);
    }
    std::optional<double> until;  // of the last idle, when it was a repeating one
    double asked = 0;

private:
    platform::Clock& inner_;
};

// A receiver the program cannot foresee (a rig, a wideband link).
class UnforeseenLink : public platform::ReceiverLink {
public:
    std::optional<std::string> Open() override { return std::nullopt; }
    // Accepts any request, and Connected is true as well, so the loop has a working receiver whose
    // next change it cannot work out.
    bool Tune(const platform::TuneRequest&) override { return true; }
    bool ReadBusy() override { return false; }
    bool HasLevelSource() const override { return false; }
    std::optional<float> ReadLevel() override { return std::nullopt; }
    std::string Describe() const override { return "unforeseen"; }
    bool Connected() const override { return true; }
};

class IdleDeadlineTest : public MainLoopTest {
protected:
    // Builds a second context on the same headless devices with only the clock replaced. Members
    // are initialised in the order of their declaration, clock, io, watched, ws, and each uses the
    // one before it, so that order must stay.
    IdleDeadlineTest()
        : io{hl().Io().screen, hl().Io().display,  hl().Io().keyboard,
             hl().Io().mouse,  hl().Io().speaker,  clock,
             hl().Io().serial, hl().Io().gamePort, hl().Io().shell},
          watched{st, io} {
        watched.link = ctx.link;
    }
    // A few still passes; the deadline the last one idled to, from when it asked.
    std::optional<double> LastDeadline() {
        // The first passes may still tune and draw, so the idle of the last one counts. EXPECT is
        // used because ASSERT cannot stand in a function that returns a value.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(core::MainLoopPass(watched));
        return clock.until;
    }
    RecordingClock clock{hl().Io().clock};
    platform::Platform io;
    core::Context watched;  // with a state of its own
    // Tests on watched have to set this state: a change to the fixture's st does not reach it.
    core::WorkingState& ws = watched.st;
};

// Infinity equals itself, so EXPECT_EQ handles it like a finite deadline.
constexpr double kNever = std::numeric_limits<double>::infinity();

struct DeadlineCase {
    const char* what;
    std::vector<sim::Station> stations;
    const char* signalInput;
    double until;  // virtual seconds since the start; kNever
};
// GoogleTest finds this function through the type's namespace, so it has to stay beside
// DeadlineCase.
void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.what; }

class StillPanelDeadline : public IdleDeadlineTest, public ::testing::WithParamInterface<DeadlineCase> {};

// Tuned at once, the panel is still from a third of a second on.
TEST_P(StillPanelDeadline, IsWhenTheTunedStationCanChange) {
    const DeadlineCase& c = GetParam();
    hl().Receiver()->SetStations(c.stations);
    ws.signalInput = c.signalInput;
    ws.frequency = 1455000;
    // Differs from the frequency set above, unlike in MainLoopTest, so the first pass tunes the
    // receiver.
    ws.lastSentFrequency = 0;
    const auto until = LastDeadline();
    ASSERT_TRUE(until);
    EXPECT_EQ(*until, c.until);
    // The idle must be asked for before the change at second 1; later on, the next change would be
    // another one.
    EXPECT_LT(clock.asked, 0.5);
}

// The last two numbers of a station are its seconds on and off, starting with on: 1 and 30 means
// off at 1, while 0.125 and 30 is already off when the loop asks and returns at 0.125 + 30 =
// 30.125. Two zeros mean no change at all. Changes on 1456000 do not count while 1455000 is tuned,
// and the signal input does not alter the deadline.
INSTANTIATE_TEST_SUITE_P(
    Stations, StillPanelDeadline,
    ::testing::Values(DeadlineCase{"no station there", {}, "minix", kNever},
                      DeadlineCase{"a station always on", {{1455000, 40, 0, 0}}, "minix", kNever},
                      DeadlineCase{
                          "another channel comes and goes", {{1456000, 40, 0.1, 0.1}}, "minix", kNever},
                      DeadlineCase{"the tuned station goes off", {{1455000, 40, 1, 30}}, "minix", 1},
                      DeadlineCase{"the tuned station comes on", {{1455000, 40, 0.125, 30}}, "minix", 30.125},
                      DeadlineCase{"the joystick follows it", {{1455000, 40, 1, 30}}, "joy", 1},
                      DeadlineCase{"no level source", {{1455000, 40, 1, 30}}, "none", 1}),
    testing_support::PrintedName());

TEST_F(IdleDeadlineTest, AnUnforeseenReceiverIdlesRoundsAndAWatchSleepsToItsLook) {
    hl().Receiver()->SetStations({});
    UnforeseenLink unforeseen;
    watched.link = &unforeseen;
    auto until = LastDeadline();
    ASSERT_TRUE(until);
    EXPECT_LE(*until, clock.asked);  // now: any time

    // With the priority watch on, the passes that only count towards the
    // look pass like any still rounds and are counted: the look comes at
    // its thousandth pass, of which a few ran; its own pass idles one round.
    watched.link = ctx.link;
    ws.priorityOn = -1;
    ws.priorityInterval = 1000;
    // The passes above have let rounds go by already, so counting starts here.
    const std::uint64_t before = hl().RoundsPassed();
    std::uint64_t passes = 0;
    // The bound ends the loop even if the look never comes.
    while (ws.priorityCheck == 0 && passes < 1000) {
        EXPECT_TRUE(core::MainLoopPass(watched));
        ++passes;
    }
    EXPECT_EQ(ws.priorityCheck, 1);
    EXPECT_LT(passes, 10u);
    // Passes that ran and rounds spent idling must add up to the interval: after 4 passes, for
    // example, 996 rounds.
    EXPECT_EQ(passes + (hl().RoundsPassed() - before), 1000u);
    // The pass that looked ended in a plain idle, which empties the recorded deadline.
    EXPECT_FALSE(clock.until);
}

}  // namespace
