/*
 * Checks how the text of mok.ini becomes the working state and which texts are refused.
 * ReadConfiguration takes 15 fields, separated by commas or line ends, fills the state it is given
 * and returns an error text, or nothing on success; ASSERT_FALSE on its result therefore means
 * that the reading worked. The remaining tests cover two helpers: the device path for a port name,
 * and the reason why a file name is reserved, which ReadConfiguration puts into its own error for
 * the memory file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/StartUp.h"
#include "support_fixture/Fixture.h"

namespace {

using core::ReadConfiguration;
using core::WorkingState;

// The shell command is in quotes because its comma would otherwise split it into two fields.
const char* kFieldPerLine =
    "1\r\n0\r\nmok.mem\r\n1455000\r\nFM-N\r\n1440000\r\n1460000\r\n125\r\nsoundon\r\n"
    "\"dir, /w\"\r\n1\r\n1\r\n1450000\r\n10\r\nminix\r\n";

TEST(ReadConfiguration, OneFieldPerLineAndOneLineReadTheSame) {
    // Two separate states, so the second reading cannot pass on values left by the first.
    WorkingState a, b;
    ASSERT_FALSE(ReadConfiguration(kFieldPerLine, a));
    ASSERT_FALSE(ReadConfiguration(
        "1,0,mok.mem,1455000,FM-N,1440000,1460000,125,soundon,\"dir, /w\",1,1,1450000,10,minix\r\n", b));
    for (const WorkingState* st : {&a, &b}) {
        EXPECT_EQ(st->comPort, "1");
        EXPECT_EQ(st->portBaseText, "&H3F8");
        // The base of 0 in the file was replaced by the default for port 1: &H3F8 is 3 * 256 + 15
        // * 16 + 8 = 1016.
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
        // From here on the values are not fields of the file but what the reading leaves beside
        // them. A last sent frequency of 0 differs from the one set, so the receiver counts as not
        // tuned yet.
        EXPECT_EQ(st->modeCode, 10);
        EXPECT_EQ(st->shift, 600);
        EXPECT_EQ(st->scanMode, core::ScanMode::Frequency);
        EXPECT_EQ(st->lastSentFrequency, 0);
        EXPECT_EQ(st->signalLow, 9000);
        EXPECT_FALSE(st->creditLine.empty());
    }
}

// Makes a complete line of 15 fields in which only the first, second and fifth vary. The arguments
// go in as they are, so a test can pass quotes along.
std::string Ini(const std::string& com, const std::string& base, const std::string& mode) {
    return com + "," + base + ",m,1455000," + mode + ",1,2,3,x,y,0,0,0,0,z\r\n";
}

// Only the exact text 0 together with port 1 or 2 is replaced by a default, such as &H2F8 = 760
// for port 2. The text 00 stays as written, a device path keeps its 0, and a base that is given
// wins over the default.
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

// Names that are not found end on FM-W with cursor 6, exactly as FM-W itself does, so the result
// does not show whether the name was known. Case counts, and so does a blank inside quotes.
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

// The line end after the ninth field does not open a tenth, and an empty text counts as 0 fields
// rather than one empty field.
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

// A quote is stray when text follows the closing one, when it stands inside an unquoted field, or
// when it is never closed, as in the last row.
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
    // The 16th field would be refused if it were among the first 15; here it is not looked at. The
    // comma in the quoted shell command does not shift the fields after it.
    EXPECT_FALSE(ReadConfiguration("1,0,\"m\"  ,1455000,FM-N,1,2,3,x,\"a, b\",0,0,0,0,z,\"x\"y", st));
    EXPECT_EQ(st.memoryFileName, "m");
}

// Every field that holds a number, as text, as a number with text after it,
// and as empty quotes; an empty field still reads as 0.
TEST(ReadConfiguration, ANumberFieldWithoutANumberIsRefusedByName) {
    // The names as the errors spell them. Fields are counted from 1, so field n stands at index n
    // - 1.
    const char* names[] = {"comPort",           "portBaseText",     "memoryFileName", "frequencyText",
                           "startMode",         "lowLimit",         "highLimit",      "step",
                           "soundSwitch",       "shellCommand",     "pauseBusy",      "pauseScan",
                           "priorityFrequency", "priorityInterval", "signalInput"};
    const std::vector<std::string> good = {"1", "0", "m", "1455000", "FM-N", "1", "2", "3",
                                           "x", "y", "0", "0",       "0",    "0", "z"};
    const std::vector<int> numbers = {2, 4, 6, 7, 8, 11, 12, 13, 14};
    for (const int field : numbers) {
        // A number at the start is not enough: 12abc, &H3FZ and 1 2 are refused as a whole, and so
        // is &H without digits.
        for (const std::string bad : {"abc", "12abc", "\"\"", "&H", "&H3FZ", "1 2"}) {
            // Starts from the good fields each time, so exactly one field is bad and the error can
            // only be about that one.
            std::vector<std::string> fields = good;
            fields[static_cast<std::size_t>(field - 1)] = bad;
            std::string ini;
            for (const auto& f : fields) ini += f + "\r\n";
            WorkingState st;
            const auto error = ReadConfiguration(ini, st);
            // Empty quotes are an empty text, which a text field may hold.
            if (bad == "\"\"" && (field == 2 || field == 4)) {
                // Fields 2 and 4 are kept as text too, so empty quotes pass there, while the other
                // seven number fields refuse them.
                EXPECT_FALSE(error) << field;
                continue;
            }
            ASSERT_TRUE(error) << field << " " << bad;
            EXPECT_EQ(*error, std::string("mok.ini: ") + names[field - 1] + " (field " +
                                  std::to_string(field) + ") is not a number");
        }
    }
    WorkingState st;
    EXPECT_FALSE(ReadConfiguration("1,,m,,FM-N,,1460000,,x,y,,,,,z", st));
    EXPECT_EQ(st.lowLimit, 0);
    EXPECT_EQ(st.step, 0);
    EXPECT_EQ(st.frequency, 0);
    // The seventh field still arrives in its place, so the empty fields before it were counted and
    // not dropped.
    EXPECT_EQ(st.highLimit, 1460000);
    // Numbers in quotes, blanks around them, &H and exponents are numbers.
    EXPECT_FALSE(ReadConfiguration("1,&H3e8,m,\" 1455000 \",FM-N,\"1\", 2 ,1.25E2,x,y,0,0,0,0,z", st));
    // Hexadecimal digits may be lower case: &H3e8 is 3 * 256 + 14 * 16 + 8 = 1000.
    EXPECT_EQ(st.portBase, 1000);
    // Written in the file as 1.25E2.
    EXPECT_EQ(st.step, 125);
}

// The first bad field is named, even before the file runs short.
TEST(ReadConfiguration, TheFirstFieldWithoutANumberIsNamed) {
    WorkingState st;
    // Fields 7 and 8 are both bad and 7 more are absent, yet the error is about field 7. With
    // numbers in those two places, as in the next check, the count is reported instead.
    EXPECT_EQ(ReadConfiguration("1,0,m,1455000,FM-N,1,high,wide", st),
              "mok.ini: highLimit (field 7) is not a number");
    EXPECT_EQ(ReadConfiguration("1,0,m,1455000,FM-N,1,2,3", st), "mok.ini: 8 of 15 fields");
}

// Ports count from 1 and the devices from 0, so port 1 is ttyS0. A device path is taken as it
// stands; any other text tried here, port 3 and the empty one included, gives no device.
TEST(SerialDeviceFor, NamesThePort) {
    EXPECT_EQ(core::SerialDeviceFor("1"), "/dev/ttyS0");
    EXPECT_EQ(core::SerialDeviceFor("2"), "/dev/ttyS1");
    EXPECT_EQ(core::SerialDeviceFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_FALSE(core::SerialDeviceFor("3"));
    EXPECT_FALSE(core::SerialDeviceFor("COM1"));
    EXPECT_FALSE(core::SerialDeviceFor(""));
}

}  // namespace

namespace {

// Each name is refused with the reason it gives; the files exist or not as
// the program would find them.
TEST(ReservedNameReason, TheProgramsOwnFilesByAnyPathAreRefused) {
    // The names below are relative and are looked up in this folder, so it has to exist until the
    // loop is done.
    testing_support::TempDir dir;
    dir.Write("mok.sav", "1455000\r\n");
    std::filesystem::create_directory(dir.Path() / "sub");
    std::filesystem::create_symlink("mok.sav", dir.Path() / "link.txt");
    // A hard link has a path of its own that leads nowhere else, so comparing paths cannot uncover
    // it; the two names have to be recognised as one file.
    std::filesystem::create_hard_link(dir.Path() / "mok.sav", dir.Path() / "hard.txt");
    // Only mok.sav exists, so the other reserved names are refused by name alone. Temporary names
    // are refused in any folder, while sub/mok.sav is free because it is a different file.
    const struct {
        const char* name;
        const char* reason;  // nullptr: the name is free
    } cases[] = {
        {"mok.ini", "the configuration file mok.ini"},
        {"mok.set", "the band setup file mok.set"},
        {"mok.sav", "the settings file mok.sav"},
        {"./mok.sav", "the settings file mok.sav"},
        {"sub/../mok.sav", "the settings file mok.sav"},
        {"nowhere/../mok.sav", "the settings file mok.sav"},
        {"link.txt", "the settings file mok.sav"},
        {"hard.txt", "the settings file mok.sav"},
        {"mok.conf", "the options file mok.conf"},
        {"mok.sav.lock", "the lock file mok.sav.lock"},
        {"dummy.$$$", "a temporary name of the program"},
        {"dummy.$$$.a1B2c3", "a temporary name of the program"},
        {"sub/dummy.$$$.a1B2c3", "a temporary name of the program"},
        {"mok.sav.$$$", "a temporary name of the program"},
        {"mok.sav.$$$.Zz9999", "a temporary name of the program"},
        {"mok.mem", nullptr},
        {"sub/mok.sav", nullptr},  // another folder's file of that name
        {"mok.sav.txt", nullptr},
        {"dummy.txt", nullptr},
        {"mok.mem.lock", nullptr},
    };
    for (const auto& c : cases) {
        const auto reason = core::ReservedNameReason(c.name);
        // A free name ends here, as there is no text to compare; should a reason come back, it is
        // printed.
        if (!c.reason) {
            EXPECT_FALSE(reason) << c.name << ": " << *reason;
            continue;
        }
        ASSERT_TRUE(reason) << c.name;
        // The reason begins with the name as it was typed, not with the path it leads to.
        EXPECT_EQ(*reason, std::string("\"") + c.name + "\" is " + c.reason);
    }
}

TEST(ReadConfiguration, AMemoryFileNameOfTheProgramsOwnIsRefused) {
    // An empty folder, so ./mok.ini is refused although no such file exists. The error is the
    // reason from ReservedNameReason with a few words in front.
    testing_support::TempDir dir;
    WorkingState st;
    EXPECT_EQ(ReadConfiguration("1,0,./mok.ini,1455000,FM-N,1,2,3,x,y,0,0,0,0,z", st),
              "mok.ini: the memory file name \"./mok.ini\" is the configuration file mok.ini");
}

}  // namespace
