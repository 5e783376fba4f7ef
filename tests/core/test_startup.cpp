#include <gtest/gtest.h>

#include "core/StartUp.h"

namespace {

using core::ReadConfiguration;
using core::WorkingState;

const char* kFieldPerLine =
    "1\r\n0\r\nmok.mem\r\n1455000\r\nFM-N\r\n1440000\r\n1460000\r\n125\r\nsoundon\r\n"
    "\"dir, /w\"\r\n1\r\n1\r\n1450000\r\n10\r\nminix\r\n";

TEST(ReadConfiguration, OneFieldPerLineAndOneLineReadTheSame) {
    WorkingState a, b;
    ASSERT_FALSE(ReadConfiguration(kFieldPerLine, a));
    ASSERT_FALSE(ReadConfiguration(
        "1,0,mok.mem,1455000,FM-N,1440000,1460000,125,soundon,\"dir, /w\",1,1,1450000,10,minix\r\n", b));
    for (const WorkingState* st : {&a, &b}) {
        EXPECT_EQ(st->comPort, "1");
        EXPECT_EQ(st->portBaseText, "&H3F8");
        EXPECT_EQ(st->portBase, 1016);
        EXPECT_EQ(st->memoryFileName, "mok.mem");
        EXPECT_EQ(st->frequency, 1455000);
        EXPECT_EQ(st->mode, "FM-N");
        EXPECT_EQ(st->lowLimit, 1440000);
        EXPECT_EQ(st->highLimit, 1460000);
        EXPECT_EQ(st->step, 125);
        EXPECT_EQ(st->shellCommand, "dir, /w");  // the quoted comma stays
        EXPECT_EQ(st->pauseBusy, 1);
        EXPECT_EQ(st->priorityFrequency, 1450000);
        EXPECT_EQ(st->priorityInterval, 10);
        EXPECT_EQ(st->signalInput, "minix");
        EXPECT_EQ(st->modeCode, 10);
        EXPECT_EQ(st->shift, 600);
        EXPECT_EQ(st->scanMode, "frequency");
        EXPECT_EQ(st->lastSentFrequency, 0);
        EXPECT_EQ(st->signalLow, 9000);
        EXPECT_FALSE(st->creditLine.empty());
    }
}

std::string Ini(const std::string& com, const std::string& base, const std::string& mode) {
    return com + "," + base + ",m,1455000," + mode + ",1,2,3,x,y,0,0,0,0,z\r\n";
}

TEST(ReadConfiguration, PortBaseDefaults) {
    struct Case {
        const char* com;
        const char* base;
        const char* text;
        float value;
    } cases[] = {
        {"1", "0", "&H3F8", 1016},     {"2", "0", "&H2F8", 760},    {"/dev/ttyUSB0", "0", "0", 0},
        {"1", "&H3E8", "&H3E8", 1000}, {"1", "1016", "1016", 1016}, {"2", "00", "00", 0},
    };
    for (const auto& c : cases) {
        WorkingState st;
        ASSERT_FALSE(ReadConfiguration(Ini(c.com, c.base, "FM-N"), st));
        EXPECT_EQ(st.portBaseText, c.text) << c.com << " " << c.base;
        EXPECT_EQ(st.portBase, c.value) << c.com << " " << c.base;
    }
}

TEST(ReadConfiguration, StartModeWalk) {
    struct Case {
        const char* startMode;
        const char* mode;
        int cursor;
    } cases[] = {
        {"LSB", "LSB", 1},  {"AM-N", "AM-N", 3},     {"FM-W", "FM-W", 6},
        {"usb", "FM-W", 6}, {"\" USB\"", "FM-W", 6}, {"CW", "FM-W", 6},
    };
    for (const auto& c : cases) {
        WorkingState st;
        ASSERT_FALSE(ReadConfiguration(Ini("1", "0", c.startMode), st));
        EXPECT_EQ(st.mode, c.mode) << c.startMode;
        EXPECT_EQ(st.modeCursor, c.cursor) << c.startMode;
    }
}

TEST(ReadConfiguration, ShortFileNamesTheCount) {
    WorkingState st;
    auto error = ReadConfiguration(
        "1\r\n0\r\nmok.mem\r\n1455000\r\nFM-N\r\n1440000\r\n1460000\r\n125\r\nsoundon\r\n", st);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "mok.ini: 9 of 15 fields");
    error = ReadConfiguration("", st);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "mok.ini: 0 of 15 fields");
}

TEST(ReadConfiguration, AFieldWithAQuoteInsideIsNamed) {
    const struct {
        const char* ini;
        const char* error;
    } cases[] = {
        {"1,0,\"mem\"ories.txt\",1455000,FM-N,1,2,3,x,y,0,0,0,0,z",
         "mok.ini: field 3 (memory file name) holds a stray double quote"},
        {"1,0,mem\"ories.txt,1455000,FM-N,1,2,3,x,y,0,0,0,0,z",
         "mok.ini: field 3 (memory file name) holds a stray double quote"},
        {"1,0,m,1455000,FM-N,1,2,3,x,\"ls \"-l\"\",0,0,0,0,z",
         "mok.ini: field 10 (shell command) holds a stray double quote"},
        {"1,0,m,1455000,FM-N,1,2,3,x,y,0,0,0,0,\"minix",
         "mok.ini: field 15 (signal input) holds a stray double quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        WorkingState st;
        auto error = ReadConfiguration(c.ini, st);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
    }
    // Quotes around a field, blanks after the closing one and quotes after
    // the 15th field are fine.
    WorkingState st;
    EXPECT_FALSE(ReadConfiguration("1,0,\"m\"  ,1455000,FM-N,1,2,3,x,\"a, b\",0,0,0,0,z,\"x\"y", st));
    EXPECT_EQ(st.memoryFileName, "m");
}

TEST(ReadConfiguration, TextInANumberFieldReadsAsZero) {
    WorkingState st;
    ASSERT_FALSE(ReadConfiguration("1,0,m,1455000,FM-N,low,1460000,abc,x,y,0,0,0,0,z", st));
    EXPECT_EQ(st.lowLimit, 0);
    EXPECT_EQ(st.step, 0);
    EXPECT_EQ(st.highLimit, 1460000);
}

TEST(SerialDeviceFor, NamesThePort) {
    EXPECT_EQ(core::SerialDeviceFor("1"), "/dev/ttyS0");
    EXPECT_EQ(core::SerialDeviceFor("2"), "/dev/ttyS1");
    EXPECT_EQ(core::SerialDeviceFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_FALSE(core::SerialDeviceFor("3"));
    EXPECT_FALSE(core::SerialDeviceFor("COM1"));
    EXPECT_FALSE(core::SerialDeviceFor(""));
}

}  // namespace
