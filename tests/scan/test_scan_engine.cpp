#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "log/HitRecorder.h"
#include "memories/MemoryFile.h"
#include "receiver/CommandBlocks.h"
#include "scan/ScanEngine.h"
#include "support_fixture/Fixture.h"

namespace {

headless::Options Quiet() {
    headless::Options options;
    options.stations = {};
    return options;
}

class ScanEngine : public testing_support::HeadlessTest {
protected:
    ScanEngine() : HeadlessTest(Quiet()) { ctx.io.serial.Open(true); }

    // One pass as the main loop runs it when no key came.
    core::StepResult Pass() {
        st.retunePending = 0;
        return scan::ScanStep(ctx);
    }

    void Memories(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        dir.Write("mok.mem", text);
    }

    void Busy(float frequency) { hl().Receiver()->SetStations({{frequency}}); }

    // The frequency of each tuning sent to the receiver (every tuning sends
    // its frequency block twice), in order.
    std::vector<std::string> Commanded() {
        std::vector<std::string> out;
        int blocks = 0;
        for (const auto& write : hl().Writes()) {
            if (write.bytes.size() != 6 || write.bytes[0] != 0x0A || blocks++ % 2 != 0) continue;
            std::string digits;
            for (int i = 1; i <= 4; ++i) {
                digits += static_cast<char>('0' + (write.bytes[i] >> 4));
                if (i < 4) digits += static_cast<char>('0' + (write.bytes[i] & 15));
            }
            out.push_back(digits);
        }
        return out;
    }

    std::vector<float> TunedSequence(int passes) {
        std::vector<float> out;
        for (int i = 0; i < passes; ++i) {
            Pass();
            out.push_back(hl().Receiver()->TunedFrequency());
        }
        return out;
    }
};

TEST(ScanRules, FoldIntoLimits) {
    struct Case {
        float frequency, expected;
    } cases[] = {
        {1450000, 1450000}, {1440000, 1440000}, {1460000, 1460000},
        {1460001, 1440000}, {1439999, 1460000}, {1500000, 1440000},
    };
    for (const auto& c : cases) EXPECT_EQ(scan::FoldIntoLimits(c.frequency, 1440000, 1460000), c.expected);
}

TEST(ScanRules, AutoStoreNameHasTwentyCharacters) {
    EXPECT_EQ(scan::AutoStoreName({1994, 12, 21, 10, 6, 0}), " 21-12-1994 10:06:00");
    EXPECT_EQ(scan::AutoStoreName({1997, 3, 5, 0, 0, 9}), " 05-03-1997 00:00:09");
}

TEST_F(ScanEngine, FrequencyScanWrapsAtTheLimits) {
    struct Case {
        float start, step;
        std::vector<float> tuned;
    } cases[] = {
        {1450875, 125, {1451000, 1440000, 1440125}},
        {1440125, -125, {1440000, 1451000, 1450875}},
    };
    for (const auto& c : cases) {
        st.highLimit = 1451000;
        st.frequency = c.start;
        st.step = c.step;
        st.scanOn = -1;
        EXPECT_EQ(TunedSequence(3), c.tuned) << c.step;
    }
}

TEST_F(ScanEngine, UnchangedFrequencyIsNotFoldedIntoNewLimits) {
    Pass();
    st.highLimit = 1450000;
    Pass();
    EXPECT_EQ(st.frequency, 1455000);
    hl().ClearWrites();
    st.frequency = 1455125;  // a change folds
    Pass();
    EXPECT_EQ(st.frequency, 1440000);
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1440000);
}

TEST_F(ScanEngine, PriorityLookEveryTenthPassThenBackOrStop) {
    // The priority channel's memory has a mode of its own, which the look
    // takes; going back takes the mode from before the look again.
    Memories({"1452000,\"PRI\",\"AM-N\",\" TOWER\""});
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        st.frequency = 1441000;
        st.mode = "FM-N";
        st.scanOn = -1;
        st.priorityOn = -1;
        st.priorityCounter = 0;
        st.priorityFrequency = 1452000;
        hl().Receiver()->ForceModemStatus(0);
        for (int i = 0; i < 9; ++i) Pass();
        EXPECT_EQ(st.frequency, 1441000 + 9 * 125);
        Pass();
        EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1452000);
        EXPECT_EQ(st.mode, "AM-N");
        const int lookCode = hl().Receiver()->TunedModeCode();
        EXPECT_EQ(st.priorityCheck, 1);
        EXPECT_EQ(CellColour(7, 15), 4);  // shown in red during the look

        hl().Receiver()->ForceModemStatus(busy ? 0x40 : 0);
        hl().ClearTones();
        Pass();
        if (busy) {
            EXPECT_EQ(st.frequency, 1452000);
            EXPECT_EQ(st.scanOn, 0);
            EXPECT_EQ(st.priorityOn, 0);
            std::vector<int> scale;
            for (const auto& tone : hl().Tones()) scale.push_back(tone.hz);
            EXPECT_EQ(scale, (std::vector<int>{1000, 900, 800, 700, 600, 500, 400, 300}));
        } else {
            EXPECT_EQ(st.frequency, 1441000 + 10 * 125);  // back, then on by one step
            EXPECT_EQ(st.mode, "FM-N");
            EXPECT_NE(hl().Receiver()->TunedModeCode(), lookCode);  // the receiver is sent FM-N again
            EXPECT_EQ(st.scanOn, -1);
            EXPECT_EQ(st.priorityCounter, 1);
        }
    }
}

TEST_F(ScanEngine, PriorityFrequencyOutsideTheLimitsIsNotWrapped) {
    st.priorityOn = -1;
    st.priorityInterval = 1;
    st.priorityFrequency = 1500000;
    Pass();
    EXPECT_EQ(st.frequency, 1500000);
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1500000);
}

TEST_F(ScanEngine, FileSearchGivesUpWhenNoRecordIsInRange) {
    for (const char* scanMode : {"file", "group"}) {
        SCOPED_TRACE(scanMode);
        Memories({"1300000,\"\",\"USB\",\" LOW\"", "1500000,\"\",\"AM-N\",\" HIGH\"",
                  "9000000,\"END\",\"LSB\",\"\""});
        st.scanMode = core::ScanModeWord::FromWord(scanMode);
        st.scanOn = -1;
        st.frequency = 1455000;
        Pass();
        EXPECT_EQ(LastMessage(), "NO STATIONS FOUND");
        EXPECT_EQ(st.scanOn, 0);
        EXPECT_EQ(st.scanMode, core::ScanMode::File);
        EXPECT_EQ(st.frequency, st.lowLimit);
        EXPECT_EQ(st.mode, "AM-N");  // the last record read, above the range
        EXPECT_EQ(st.wrapCount, 0);
        EXPECT_EQ(hl().Receiver()->TunedFrequency(), st.lowLimit);
    }
}

TEST_F(ScanEngine, MissingMemoryFileIsEmpty) {
    Pass();
    EXPECT_EQ(st.shownName, std::string(20, ' '));
    EXPECT_EQ(st.shownGroup, std::string(20, ' '));
    st.scanMode = core::ScanMode::File;
    st.scanOn = -1;
    Pass();
    EXPECT_EQ(LastMessage(), "NO STATIONS FOUND");
    EXPECT_EQ(st.frequency, st.lowLimit);
    EXPECT_FALSE(dir.Exists("mok.mem"));
}

TEST_F(ScanEngine, FileScanFindsRecordAtLowLimitOnlyFromBelow) {
    Memories(
        {"1440000,\"\",\"FM-N\",\" A\"", "1445000,\"\",\"FM-N\",\" B\"", "9000000,\"END\",\"FM-N\",\"\""});
    st.scanMode = core::ScanMode::File;
    st.scanOn = -1;
    st.frequency = 1430000;
    EXPECT_EQ(TunedSequence(3), (std::vector<float>{1440000, 1445000, 1445000}));
}

TEST_F(ScanEngine, FileScanTakesModeNameAndGroupOfTheRecord) {
    Memories({"1441000,\"AIR\",\"AM-N\",\" TOWER\"", "1442000,\"\",\"USB\",\" NET\""});
    st.scanMode = core::ScanMode::File;
    st.scanOn = -1;
    st.frequency = 1440000;
    Pass();
    EXPECT_EQ(st.frequency, 1441000);
    EXPECT_EQ(st.shownName, " TOWER");
    EXPECT_EQ(st.shownGroup, "AIR");
    EXPECT_EQ(hl().Receiver()->TunedModeCode(), 0x14);
    Pass();
    EXPECT_EQ(st.frequency, 1442000);
    Pass();  // the end of the records wraps like an end marker
    EXPECT_EQ(st.frequency, 1441000);
}

TEST_F(ScanEngine, GroupScanIgnoresBlanksAroundGroupNames) {
    Memories({"1441000,\"  POLICE \",\"FM-N\",\" A\"", "1442000,\"OTHER\",\"FM-N\",\" B\"",
              "1443000,\"POLICE\",\"FM-N\",\" C\"", "9000000,\"END\",\"FM-N\",\"\""});
    st.frequency = 1441000;
    Pass();  // the lookup shows the group of the start memory
    st.scanMode = core::ScanMode::Group;
    st.scanOn = -1;
    EXPECT_EQ(TunedSequence(2), (std::vector<float>{1443000, 1441000}));
}

TEST_F(ScanEngine, MarkedMemoryIsNeverCommandedWhileSkipping) {
    for (int skipOff : {0, -1}) {
        SCOPED_TRACE(skipOff);
        Memories(
            {"1441000,\"\",\"FM-N\",\" A\"", "1442000,\"\",\"FM-N\",\"*B\"", "1443000,\"\",\"FM-N\",\" C\""});
        hl().ClearWrites();
        st.scanMode = core::ScanMode::File;
        st.scanOn = -1;
        st.skipOff = skipOff;
        st.frequency = 1440000;
        for (int i = 0; i < 3; ++i) Pass();
        const auto commanded = Commanded();
        if (skipOff == 0) {
            EXPECT_EQ(commanded, (std::vector<std::string>{"1441000", "1443000"}));
        } else {
            EXPECT_EQ(commanded, (std::vector<std::string>{"1441000", "1442000", "1443000"}));
        }
    }
}

TEST_F(ScanEngine, GroupScanSwitchesSkippingOffAtFirstMarkedMemory) {
    Memories(
        {"1441000,\"G\",\"FM-N\",\" A\"", "1442000,\"G\",\"FM-N\",\"*B\"", "1443000,\"G\",\"FM-N\",\"*C\""});
    st.frequency = 1441000;
    Pass();
    st.scanMode = core::ScanMode::Group;
    st.scanOn = -1;
    Pass();  // passes over B and switches skipping off
    EXPECT_EQ(st.skipOff, -1);
    EXPECT_NE(hl().Receiver()->TunedFrequency(), 1442000);
    Pass();
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1443000);
}

TEST_F(ScanEngine, MarkedMemoryMetWhileSteppingAsksForTheStepAgain) {
    Memories({"1455000,\"\",\"FM-N\",\"*X\""});
    for (const auto direction : {core::Direction::Up, core::Direction::Down}) {
        st.direction = direction;
        const auto result = Pass();
        EXPECT_EQ(result, direction == core::Direction::Up ? core::StepResult::RepeatUp
                                                           : core::StepResult::RepeatDown);
        EXPECT_TRUE(hl().Writes().empty());
    }
    st.direction = core::Direction::Neither;  // reached by typing: shown and commanded
    EXPECT_EQ(Pass(), core::StepResult::Done);
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1455000);
}

TEST_F(ScanEngine, LookupLastRecordWinsAndModeUnlessChosenByHand) {
    Memories(
        {"1455000,\"A\",\"AM-N\",\" ONE\"", "1455000,\"B\",\"USB\",\" TWO\"", "1456000,\"\",\"LSB\",\"\""});
    for (int manualMode : {0, 1}) {
        SCOPED_TRACE(manualMode);
        st.mode = "FM-N";
        st.manualMode = manualMode;
        st.lastSentFrequency = 0;
        Pass();
        EXPECT_EQ(st.shownName, " TWO");
        EXPECT_EQ(st.shownGroup, "B");
        // The stored mode is sent in the same pass.
        EXPECT_EQ(hl().Receiver()->TunedModeCode(), manualMode ? 0x16 : 0x11);
    }
}

TEST_F(ScanEngine, LookupStopsAtFirstRecordAboveTheFrequency) {
    // A hand-made, unsorted file: the record behind a higher one is not seen.
    Memories({"1456000,\"\",\"FM-N\",\" UP\"", "1455000,\"\",\"FM-N\",\" HIDDEN\""});
    Pass();
    EXPECT_EQ(st.shownName, std::string(20, ' '));
}

TEST_F(ScanEngine, BusyChannelStopsScanAndIsStoredOnlyWithoutOwnGroup) {
    struct Case {
        const char* existing;  // record at the busy frequency, or none
        bool stored;
    } cases[] = {
        {nullptr, true},
        {"1451000,\"SCANNED\",\"AM-N\",\" 01-01-1990 00:00:00\"", true},
        {"1451000,\"\",\"AM-N\",\" NOGROUP\"", true},
        {"1451000,\"POLICE\",\"AM-N\",\" CAR\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing ? c.existing : "none");
        Memories(
            {"1430000,\"\",\"FM-N\",\" LOW\"", c.existing ? c.existing : "1470000,\"\",\"FM-N\",\" HIGH\""});
        const std::string before = dir.Read("mok.mem");
        Busy(1451000);
        st.frequency = 1450875;
        st.scanOn = -1;
        st.autoAddOn = -1;
        st.pauseBusy = 0;
        st.manualMode = 1;  // keep FM-N, so the stored mode shows it was the current one
        Pass();
        EXPECT_EQ(st.frequency, 1451000);
        EXPECT_EQ(st.scanOn, 0);
        if (!c.stored) {
            EXPECT_EQ(dir.Read("mok.mem"), before);
            continue;
        }
        const auto records = memories::ReadMemoryFile(ctx);
        int found = 0;
        for (const auto& r : records) {
            if (r.frequency != 1451000) continue;
            ++found;
            EXPECT_EQ(r.group, "SCANNED");
            EXPECT_EQ(r.mode, "FM-N");
            EXPECT_EQ(r.name.size(), 20u);
            EXPECT_EQ(r.name.substr(0, 18), " 21-12-1994 10:06:");
        }
        EXPECT_EQ(found, 1);
    }
}

// A left click on the band scope while the scan stops on a busy channel
// tunes there, but the find stored is the channel that was busy.
TEST_F(ScanEngine, AClickOnTheScopeDoesNotMoveTheFindThatIsStored) {
    Memories({"1430000,\"\",\"FM-N\",\" LOW\""});
    Busy(1450125);
    st.frequency = 1450000;
    st.step = 125;
    st.scanOn = -1;
    st.autoAddOn = -1;
    st.pauseBusy = 0;
    hl().MoveMouse(70, 401);  // x 70 of scope row 2: 1445000
    hl().SetButtons(1);
    Pass();
    EXPECT_EQ(st.scanOn, 0);
    const auto records = memories::ReadMemoryFile(ctx);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].frequency, 1450125);
    EXPECT_EQ(records[1].group, "SCANNED");
    EXPECT_EQ(st.frequency, 1445000);  // the next pass tunes where the click pointed
    hl().SetButtons(0);
    Pass();
    EXPECT_EQ(hl().Receiver()->TunedFrequency(), 1445000);
}

// The status display only writes; the show stage paces a running scan and
// then takes the pass's one reading, which draws the scope.
TEST_F(ScanEngine, ShowStagePacesARunningScanThenTakesOneReading) {
    st.scanMode = core::ScanModeWord::FromWord("none");  // no advance: the pass only shows
    st.pauseScan = 1;
    st.lastSentFrequency = st.frequency;
    st.lastSentMode = st.mode;
    auto passTime = [&](int scanOn) {
        st.scanOn = scanOn;
        const double start = hl().Now();
        Pass();
        return hl().Now() - start;
    };
    EXPECT_NEAR(passTime(-1) - passTime(0), 81 * 125e-6, 1e-6);
    EXPECT_NE(st.scopeMarker, 0);
    EXPECT_EQ(st.signalLevel, -1);  // no level source, quiet channel
}

// The hit of a find and the find's memory carry the same name and group,
// however the hold ends: the station drops (the row waits for the store at
// the hold's end), a key ends the hold (nothing stored, the row as found),
// the scan stops on the channel (the open hit takes the name), a dwell. A
// timely listener (a recording's cut) hears the closing at the hit's end,
// before the store, and what it adds reaches the others.
TEST_F(ScanEngine, AFindAndItsHitCarryOneName) {
    struct Listener : hitlog::HitListener {
        std::vector<hitlog::Hit> closed;
        std::size_t memoriesWhenClosed = 0;
        double closedAt = 0;
        core::Context* ctx = nullptr;
        bool timely = false;
        void OnHit(hitlog::HitEvent& event) override {
            if (event.phase != hitlog::HitPhase::Close) return;
            if (timely) event.hit.audio = "take.mp3";
            closed.push_back(event.hit);
            memoriesWhenClosed = memories::ReadMemoryFile(*ctx).size();
            closedAt = ctx->io.clock.Monotonic();
        }
    };
    const struct {
        const char* what;
        int pauseBusy;
        bool key, stored, openAfter;
    } cases[] = {
        {"the station drops in the hold", 1, false, true, false},
        {"a key ends the hold", 1, true, false, true},
        {"the scan stops on the channel", 0, false, true, true},
        {"a dwell", 2, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hitlog::Recorder recorder{"", "sim"};
        Listener timely, listener;
        timely.ctx = listener.ctx = &ctx;
        timely.timely = true;
        recorder.Listen(timely, true);
        recorder.Listen(listener);
        ctx.hitLog = &recorder;
        Memories({"1430000,\"\",\"FM-N\",\" LOW\""});
        // On for 3 s from the start of the pass, then off for long.
        hl().Receiver()->SetStations({{1451000, 40, 3, 1000 - 3}});
        ctx.io.clock.Sleep(1000 - std::fmod(hl().Now(), 1000));
        if (c.key) hl().PushKey("a");
        st.frequency = 1450875;
        st.scanOn = -1;
        st.autoAddOn = -1;
        st.pauseBusy = c.pauseBusy;
        Pass();
        const auto records = memories::ReadMemoryFile(ctx);
        ASSERT_EQ(records.size(), c.stored ? 2u : 1u);
        const std::string name = c.stored ? records[1].name.substr(1) : "";
        const std::string group = c.stored ? "SCANNED" : "";
        if (c.stored) {
            EXPECT_EQ(name.substr(0, 11), "21-12-1994 ");
            EXPECT_EQ(name.size(), 19u);
        }
        const hitlog::Hit* open = recorder.Tracker().Open();
        ASSERT_EQ(open != nullptr, c.openAfter);
        if (!c.openAfter) {
            ASSERT_EQ(listener.closed.size(), 1u);
            EXPECT_EQ(listener.memoriesWhenClosed, records.size());  // told after the store
            ASSERT_EQ(timely.closed.size(), 1u);
            EXPECT_EQ(timely.memoriesWhenClosed, 1u);  // told before it, as the hit ended
            EXPECT_EQ(timely.closedAt, timely.closed[0].end.monotonic);
            EXPECT_GT(listener.closedAt, timely.closedAt + 1.9);  // the hold's two quiet seconds
        } else {
            EXPECT_EQ(open->name, name);
            hitlog::CloseOpenHit(ctx, false);
            ASSERT_EQ(listener.closed.size(), 1u);
        }
        EXPECT_EQ(listener.closed[0].tuning.frequency, 1451000);
        EXPECT_EQ(listener.closed[0].name, name);
        EXPECT_EQ(listener.closed[0].group, group);
        EXPECT_EQ(listener.closed[0].audio, "take.mp3");
        ctx.hitLog = nullptr;
    }
}

TEST_F(ScanEngine, BusyChannelWithoutAutoAddIsNotStored) {
    Busy(1451000);
    st.frequency = 1450875;
    st.scanOn = -1;
    Pass();
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_FALSE(dir.Exists("mok.mem"));
    EXPECT_EQ(st.busySeen, 0);
}

TEST_F(ScanEngine, EntriesStartAtTheirStage) {
    st.scanOn = -1;
    st.frequency = 1450000;
    st.lastSentFrequency = 1450000;
    st.lastSentMode = st.mode;
    st.priorityOn = -1;
    scan::RunScan(ctx, core::ScanEntry::Retune);  // neither counts nor advances
    EXPECT_EQ(st.frequency, 1450000);
    EXPECT_EQ(st.priorityCounter, 0);
    scan::RunScan(ctx, core::ScanEntry::Advance);  // advances, does not count
    EXPECT_EQ(st.frequency, 1450125);
    EXPECT_EQ(st.priorityCounter, 0);
    scan::RunScan(ctx, core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, 1450250);
    EXPECT_EQ(st.priorityCounter, 1);
}

}  // namespace
