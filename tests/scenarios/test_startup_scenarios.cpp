#include <gtest/gtest.h>

#include "Scenario.h"

namespace {

using scenario::IniFields;
using scenario::IniText;

struct BadStart {
    const char* name;
    std::string ini;  // empty: no mok.ini at all
    std::vector<std::string> args;
    const char* stderrHas;
};

TEST(StartUpScenario, BadStartsSayWhyAndExit2WithoutSending) {
    IniFields comThree;
    comThree.comPort = "3";
    IniFields missingDevice;
    missingDevice.comPort = "/dev/mok-no-such-device";
    const std::string full = IniText(IniFields{});
    const BadStart cases[] = {
        {"missing", "", {}, "mok.ini: cannot be read"},
        {"short", full.substr(0, full.find("soundon") + 9), {}, "mok.ini: 9 of 15 fields"},
        {"com 3", IniText(comThree), {"--receiver", "serial"}, "comPort \"3\""},
        {"no device", IniText(missingDevice), {"--receiver", "serial"}, "/dev/mok-no-such-device"},
        {"bad option", full, {"--frobnicate"}, "--frobnicate"},
        {"bad clock", full, {"--clock-start", "yesterday"}, "--clock-start"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        if (!c.ini.empty()) dir.Write("mok.ini", c.ini);
        auto r = scenario::Run(dir, "wait 1\n", "", c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << c.name << ": " << r.stderrText;
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << c.name;
        EXPECT_TRUE(r.serialLog.empty()) << c.name;
        EXPECT_FALSE(dir.Exists("mok.mem")) << c.name;
    }
}

TEST(StartUpScenario, MalformedScriptAndStationsNameTheLine) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    auto r = scenario::Run(dir, "wait 1\nkey F13\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("line 2"), std::string::npos) << r.stderrText;

    r = scenario::Run(dir, "wait 1\n", "1450000,40\nnot a station\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("line 2"), std::string::npos) << r.stderrText;
}

}  // namespace
