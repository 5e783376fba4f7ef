// mok.conf through the option table, under the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// Calls the parser the way main would, with "mok" in front as argv[0]. argv holds pointers into
// the strings of args, so args must not grow or change once the loop has filled argv, or the
// pointers would dangle.
app::Options FromCommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "mok");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    app::Options o;
    const auto outcome = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
    // EXPECT rather than ASSERT: a fatal Google Test check returns without a value, which does not
    // compile in a function returning Options.
    EXPECT_EQ(outcome.action, app::ParseOutcome::Action::Run) << outcome.error;
    return o;
}

TEST(OptionsFile, SetsWhatTheCommandLineLeft) {
    app::Options o = FromCommandLine({"--device", "/dev/ttyUSB1"});
    // One text covers the layout rules: a comment line ending in CR LF, an empty line, blanks
    // around the name and the value, a blank inside a value, a # that is part of a value, and a
    // last line with no line end.
    const auto error = app::ApplyOptionsFile(
        "# receiver of this directory\r\n"
        "\n"
        "  receiver = sim  \n"
        "device=/dev/ttyUSB0\n"
        "stations=my plan.txt\n"
        "hit-log=logs/#1.csv",
        o);
    // The message is streamed just when the check fails, that is when error holds a text, so
    // dereferencing it here never meets an empty optional.
    EXPECT_FALSE(error) << *error;
    EXPECT_TRUE(o.simulated);
    EXPECT_EQ(o.device, "/dev/ttyUSB1");  // the command line wins
    EXPECT_EQ(o.stationsFile, "my plan.txt");
    EXPECT_EQ(o.hitLog, "logs/#1.csv");
}

// Line numbers in the messages start at 1 and count empty lines too: "\nreceiver=radio\n" is
// refused at mok.conf:2. A repeated name is reported at its second line.
TEST(OptionsFile, RefusalsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"colour=red\n", "mok.conf:1: unknown option 'colour'"},
        {"\nreceiver=radio\n", "mok.conf:2: receiver must be serial, sim, hamlib, net or sdr, not 'radio'"},
        {"model=abc\n", "mok.conf:1: model wants a Hamlib model number (see mok --list-rigs), not 'abc'"},
        {"busy=sometimes\n", "mok.conf:1: busy must be dcd, level or none, not 'sometimes'"},
        {"squelch=loud\n", "mok.conf:1: squelch wants a level in dB, not 'loud'"},
        {"settle=-1\n", "mok.conf:1: settle wants seconds from 0 to 60, not '-1'"},
        {"set-conf=timeout\n", "mok.conf:1: set-conf wants KEY=VALUE[,KEY=VALUE], not 'timeout'"},
        {"list-rigs=1\n", "mok.conf:1: list-rigs can only be given on the command line"},
        {"hit-log=\n", "mok.conf:1: hit-log wants a file name or none"},
        {"receiver sim\n", "mok.conf:1: expected name=value"},
        {"dir=/tmp\n", "mok.conf:1: dir can only be given on the command line"},
        {"script=x.txt\n", "mok.conf:1: script can only be given on the command line"},
        {"device=a\ndevice=b\n", "mok.conf:2: device is set twice"},
        {"--device=a\n", "mok.conf:1: unknown option '--device'"},
        {"volume=101\n", "mok.conf:1: volume wants 0 to 100, not '101'"},
        {"record-format=aiff\n", "mok.conf:1: record-format must be flac, wav, ogg or mp3, not 'aiff'"},
        {"record-preroll=11\n", "mok.conf:1: record-preroll wants seconds from 0 to 10, not '11'"},
        {"record-hang=-1\n", "mok.conf:1: record-hang wants seconds from 0 to 30, not '-1'"},
        {"record=\n", "mok.conf:1: record wants a folder"},
        {"audio-in=\n", "mok.conf:1: audio-in wants a device (see mok --list-audio), default or none"},
        {"list-audio=1\n", "mok.conf:1: list-audio can only be given on the command line"},
    };
    for (const auto& c : cases) {
        // Fresh options for each text, so a value taken from one case cannot affect the next.
        app::Options o;
        const auto error = app::ApplyOptionsFile(c.text, o);
        // Fatal, because the next line dereferences error; going on with an empty optional would
        // be undefined behaviour.
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error);
    }
    // The sound and the recordings, from mok.conf alone.
    {
        app::Options o;
        EXPECT_FALSE(app::ApplyOptionsFile(
            "audio-in=default\naudio-out=none\nvolume=35\nrecord=rec\nrecord-preroll=1.5\n"
            "record-hang=2\nrecord-min=0.2\nrecord-format=flac\n",
            o));
        EXPECT_EQ(o.audioIn, "default");
        EXPECT_EQ(o.audioOut, "none");
        EXPECT_EQ(o.volume, 35);
        EXPECT_EQ(o.record, "rec");
        EXPECT_EQ(o.recordPreroll, 1.5);
        EXPECT_EQ(o.recordHang, 2);
        // 0.2 has no exact binary form, so this exact comparison needs the text to be read to the
        // same double as the literal.
        EXPECT_EQ(o.recordMin, 0.2);
        EXPECT_EQ(o.recordFormat, "flac");
    }
    // The receiver settings a desktop start needs, from mok.conf alone.
    {
        app::Options o;
        EXPECT_FALSE(
            app::ApplyOptionsFile("receiver=hamlib\nmodel=3081\nrig-file=/dev/ttyUSB0\nserial-speed=19200\n"
                                  "set-conf=timeout=500,retry=1\nbusy=level\nsquelch=-30.5\nsettle=0.1\n",
                                  o));
        EXPECT_EQ(o.receiver, "hamlib");
        EXPECT_EQ(o.rig.model, 3081);
        EXPECT_EQ(o.rig.rigFile, "/dev/ttyUSB0");
        EXPECT_EQ(o.rig.serialSpeed, 19200);
        // The value "timeout=500,retry=1" holds = signs of its own, so the line is split at its
        // first = and the value then at the comma. The size is checked fatally before conf[1] is
        // read, which also shows that the pairs keep their order.
        ASSERT_EQ(o.rig.conf.size(), 2u);
        EXPECT_EQ(o.rig.conf[1].first, "retry");
        EXPECT_EQ(o.rig.busy, platform::BusySource::Level);
        EXPECT_EQ(o.rig.squelch, -30.5);
        EXPECT_EQ(o.rig.settle, 0.1);
    }
    // A bad value is refused even where the command line gives its own.
    app::Options o = FromCommandLine({"--receiver", "sim"});
    EXPECT_TRUE(app::ApplyOptionsFile("receiver=radio\n", o));
}

// Mixes the accepted spellings: a short option with its value, --name=value, --name value, and a
// flag without a value.
TEST(CommandLine, EveryOptionOfTheTableIsALongOption) {
    app::Options o = FromCommandLine({"-C", "d", "--receiver=sim", "--hit-log", "none", "--headless",
                                      "--clock-start", "2026-12-21 10:06:05"});
    EXPECT_EQ(o.dir, "d");
    EXPECT_TRUE(o.simulated);
    EXPECT_EQ(o.hitLog, "none");
    EXPECT_EQ(o.clockStart->second, 5);
    // The set records long names however the option was spelled, so -C appears as "dir".
    EXPECT_EQ(o.given, (std::set<std::string>{"dir", "receiver", "hit-log", "headless", "clock-start"}));
}

}  // namespace

namespace {

// In a window a script or a virtual clock start would be silently ignored.
TEST(CommandLine, ScriptAndClockStartNeedHeadless) {
    // The rule holds whatever receiver is chosen, and the place of --headless does not matter: one
    // accepted case gives it last, the other first.
    const struct {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {{"--script", "s.txt"}, "--script needs --headless"},
        {{"--receiver", "sim", "--script", "s.txt"}, "--script needs --headless"},
        {{"--clock-start", "2026-12-21 10:06:05"}, "--clock-start needs --headless"},
        {{"--script", "s.txt", "--headless"}, nullptr},
        {{"--headless", "--clock-start", "2026-12-21 10:06:05"}, nullptr},
    };
    // Copied, not referenced: the table is const, while the loop inserts the program name and
    // needs writable characters for argv.
    for (auto c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // Names the failing case in the output. The line is joined before "mok" goes in, so it
        // shows just the options under test.
        SCOPED_TRACE(line);
        c.args.insert(c.args.begin(), "mok");
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        app::Options o;
        // Parsed here rather than through FromCommandLine, which expects the Run action and would
        // report the refused cases as failures.
        const auto outcome = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
        if (c.error) {
            EXPECT_EQ(outcome.action, app::ParseOutcome::Action::Fail);
            EXPECT_EQ(outcome.error, c.error);
        } else {
            EXPECT_EQ(outcome.action, app::ParseOutcome::Action::Run) << outcome.error;
        }
    }
}

}  // namespace
