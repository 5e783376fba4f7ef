/*
 * Checks how the operator's working settings are written to mok.sav as one comma-separated record
 * and read back into the shared state `st`. The tests set fields of `st`, run the save or load
 * handler on `ctx`, then compare the file text, the fields, the last message and the tones. Both
 * handlers are expected to return Step even when they refuse, so a failure shows only through the
 * message and through what stayed unchanged. File names are relative, so the tests depend on the
 * temporary folder being the current one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "memories/Settings.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

namespace fs = std::filesystem;

// The high limit comes before the low one, and the three zeros after the step begin with `scanOn`.
// The mode and the scan mode word are written in quotes, the numbers bare.
constexpr const char* kExampleLine =
    "1455000,\"FM-W\",9500000,200000,125,0,0,0,1,1,600,\"frequency\",0,1455000\r\n";

class SettingsTest : public testing_support::HeadlessTest {
protected:
    // Sets the fourteen saved fields to the values in `kExampleLine`, so the two must be changed
    // together.
    void ExampleState() {
        st.frequency = 1455000;
        st.mode = "FM-W";
        st.lowLimit = 200000;
        st.highLimit = 9500000;
        st.step = 125;
        st.scanOn = 0;
        st.autoAddOn = 0;
        st.skipOff = 0;
        st.pauseScan = 1;
        st.pauseBusy = 1;
        st.shift = 600;
        st.scanMode = core::ScanMode::Frequency;
        st.priorityOn = 0;
        st.priorityFrequency = 1455000;
    }
    // Looks through all tones recorded so far, so a test with several cases has to clear them
    // before each one.
    bool MessageBeeped() {
        for (const auto& t : hl().Tones()) {
            if (t.hz == 2300) return true;
        }
        return false;
    }
};

TEST_F(SettingsTest, ExampleLineByteForByte) {
    ExampleState();
    EXPECT_EQ(FormatSettings(st), kExampleLine);
    EXPECT_EQ(SaveSettings(ctx), core::ScanEntry::Step);
    EXPECT_EQ(dir.Read("mok.sav"), kExampleLine);
    // A name starting with mok.sav.$$$ would be a temporary file left over from the save.
    EXPECT_FALSE(dir.ExistsStartingWith("mok.sav.$$$"));
}

TEST_F(SettingsTest, SaveThenLoadRestoresAllFourteen) {
    // The comparison after loading is exact, so the text must carry enough digits to give back the
    // same float; near 1234567 neighbouring floats are 0.125 apart.
    st.frequency = 1234567.8f;
    st.mode = "AM-N";
    st.highLimit = 1500000;
    st.lowLimit = 1400000;
    // A negative fraction is valid for the step, while LoadRefusals expects -0.5 to be refused for
    // a switch.
    st.step = -.5f;
    st.scanOn = -1;
    st.autoAddOn = -1;
    st.skipOff = -1;
    st.pauseScan = 7;
    st.pauseBusy = 3;
    st.shift = 25;
    st.scanMode = core::ScanMode::Group;
    st.priorityOn = -1;
    st.priorityFrequency = 1460000;
    const core::WorkingState saved = st;
    SaveSettings(ctx);

    // The saved fields go back to their defaults first; otherwise a load that restored nothing
    // would still pass.
    core::WorkingState blank;
    st.frequency = blank.frequency, st.mode = blank.mode, st.highLimit = blank.highLimit;
    st.lowLimit = blank.lowLimit, st.step = blank.step, st.scanOn = blank.scanOn;
    st.autoAddOn = blank.autoAddOn, st.skipOff = blank.skipOff, st.pauseScan = blank.pauseScan;
    st.pauseBusy = blank.pauseBusy, st.shift = blank.shift, st.scanMode = blank.scanMode;
    st.priorityOn = blank.priorityOn, st.priorityFrequency = blank.priorityFrequency;

    EXPECT_EQ(LoadSettings(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, saved.frequency);
    EXPECT_EQ(st.mode, saved.mode);
    EXPECT_EQ(st.highLimit, saved.highLimit);
    EXPECT_EQ(st.lowLimit, saved.lowLimit);
    EXPECT_EQ(st.step, saved.step);
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(st.autoAddOn, -1);
    EXPECT_EQ(st.skipOff, -1);
    EXPECT_EQ(st.pauseScan, saved.pauseScan);
    EXPECT_EQ(st.pauseBusy, saved.pauseBusy);
    EXPECT_EQ(st.shift, saved.shift);
    EXPECT_EQ(st.scanMode, core::ScanMode::Group);
    EXPECT_EQ(st.priorityOn, -1);
    EXPECT_EQ(st.priorityFrequency, saved.priorityFrequency);
    EXPECT_EQ(LastMessage(), "");
}

TEST_F(SettingsTest, SecondSaveReplacesTheFirst) {
    ExampleState();
    SaveSettings(ctx);
    st.frequency = 1456000;
    SaveSettings(ctx);
    // Eight characters cover the seven digits and the comma, so a second record appended behind
    // the first would fail here.
    EXPECT_EQ(dir.Read("mok.sav").substr(0, 8), "1456000,");
}

TEST_F(SettingsTest, LoadRefusals) {
    struct Case {
        const char* what;
        const char* contents;  // nullptr: no file
        const char* message;
    } cases[] = {
        {"missing file", nullptr, "NO SETTINGS SAVED"},
        {"short file", "1455000,\"FM-W\",9500000,200000,125,0,0,0,1,1,600,\"frequency\",0\r\n",
         "SETTINGS FILE DAMAGED"},
        {"empty file", "", "SETTINGS FILE DAMAGED"},
        {"text for a number", "1455000,\"FM-W\",high,200000,125,0,0,0,1,1,600,\"frequency\",0,1455000\r\n",
         "SETTINGS FILE DAMAGED"},
        {"switch beyond an int", "1455000,FM-W,9500000,200000,125,1e30,0,0,1,1,600,frequency,0,1455000",
         "SETTINGS FILE DAMAGED"},
        {"fractional switch", "1455000,FM-W,9500000,200000,125,-0.5,0,0,1,1,600,frequency,0,1455000",
         "SETTINGS FILE DAMAGED"},
        {"fractional priority switch", "1455000,FM-W,9500000,200000,125,0,0,0,1,1,600,frequency,0.25,1455000",
         "SETTINGS FILE DAMAGED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("mok.sav");
        // A null pointer leaves the file missing, while an empty string creates an empty one; the
        // two give different messages.
        if (c.contents) dir.Write("mok.sav", c.contents);
        hl().ClearTones();
        ClearMessages();
        ExampleState();
        // Differs from the 1455000 that starts each complete or cut-off record, so a load that
        // stored its first field before finding a later one bad would be caught.
        st.frequency = 1440000;
        const core::WorkingState before = st;
        EXPECT_EQ(LoadSettings(ctx), core::ScanEntry::Step);
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_TRUE(MessageBeeped());
        EXPECT_EQ(st.frequency, before.frequency);
        EXPECT_EQ(st.highLimit, before.highLimit);
        EXPECT_EQ(st.scanOn, before.scanOn);
        EXPECT_EQ(st.mode, before.mode);
    }
}

// Line breaks separate fields as commas do, blanks around numbers are ignored, and words may stand
// without quotes.
TEST_F(SettingsTest, HandWrittenFileReadsByTheFieldRules) {
    dir.Write("mok.sav", "  1456000\r\nFM-N\r\n9500000, 200000 ,125,-1,0,0,1,1,600,file,0,1455000");
    EXPECT_TRUE(ParseSettings(dir.Read("mok.sav"), st));
    EXPECT_EQ(st.frequency, 1456000);
    EXPECT_EQ(st.mode, "FM-N");
    EXPECT_EQ(st.lowLimit, 200000);
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
}

// The enum value Other cannot tell one unknown word from another, so the word itself has to
// survive the load for the formatted line to match, capital letter included.
TEST_F(SettingsTest, AScanModeWordOfNoModeIsKeptAsItCame) {
    dir.Write("mok.sav", "1456000,\"FM-N\",9500000,200000,125,-1,0,0,1,1,600,\"Sweep\",0,1455000\r\n");
    ASSERT_TRUE(ParseSettings(dir.Read("mok.sav"), st));
    EXPECT_EQ(st.scanMode, core::ScanMode::Other);
    EXPECT_EQ(FormatSettings(st), dir.Read("mok.sav"));
}

// mok.sav as a link or read-only: F8 writes through a link only to a
// regular file of the user's own, and never creates a link's end.
TEST_F(SettingsTest, SaveKeepsOffLinksToOthersAndReadOnlyFiles) {
    // Only root can give a file to another user, so the case that needs this is skipped for
    // ordinary users.
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const testing_support::TempDir&)> make;
        bool saved;
        bool needsRoot;
    } cases[] = {
        {"a link to my file",
         [](auto& d) {
             d.Write("real.sav", kExampleLine);
             fs::create_symlink("real.sav", "mok.sav");
         },
         true, false},
        {"a dangling link", [](auto&) { fs::create_symlink("real.sav", "mok.sav"); }, false, false},
        {"a read-only file",
         [](auto& d) {
             d.Write("mok.sav", kExampleLine);
             // Root can normally write a file whatever its permission bits, so when run as root
             // this case needs a refusal based on the bits, not on a failed open.
             fs::permissions("mok.sav", fs::perms::owner_read);
         },
         false, false},
        {"a link to a file of another user, damaged as settings",
         [](auto& d) {
             d.Write("real.sav", "root:x:0:0:root:/root:/bin/bash\n");
             ASSERT_EQ(chown("real.sav", 65534, 65534), 0);
             fs::create_symlink("real.sav", "mok.sav");
         },
         false, true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps links and files of one case out of the next; it hides
        // the fixture's `dir` for the relative names used below.
        testing_support::TempDir d;
        c.make(d);
        const bool hadReal = d.Exists("real.sav");
        const std::string before = hadReal ? d.Read("real.sav") : d.Read("mok.sav");
        ClearMessages();
        // Differs from the frequency in `kExampleLine`, so both a successful write and a wrongful
        // one show in the file.
        st.frequency = 1234567;
        SaveSettings(ctx);
        EXPECT_EQ(LastMessage(), c.saved ? "" : "SETTINGS NOT SAVED");
        if (c.saved) {
            // Replacing mok.sav by renaming a new file over it would destroy the link; the link
            // must remain and its target receive the text.
            EXPECT_TRUE(fs::is_symlink("mok.sav"));
            EXPECT_TRUE(d.Read("real.sav").starts_with("1234567,"));
        } else if (hadReal) {
            EXPECT_EQ(d.Read("real.sav"), before);
        } else if (fs::is_symlink("mok.sav")) {
            EXPECT_FALSE(d.Exists("real.sav"));  // the link's end is never created
        } else {
            // Reached only by the plain read-only file, which has neither a real.sav nor a link.
            EXPECT_EQ(d.Read("mok.sav"), before);
        }
        EXPECT_FALSE(d.ExistsStartingWith("mok.sav.$$$"));
    }
}

TEST_F(SettingsTest, SaveThatCannotWriteSaysSo) {
    fs::create_directory("mok.sav.lock");  // the lock cannot be taken
    // Content in the folder keeps it from being removed as an empty directory, so it goes on
    // blocking the lock.
    dir.Write("mok.sav.lock/x", "");
    dir.Write("mok.sav", kExampleLine);
    st.frequency = 1;
    EXPECT_EQ(SaveSettings(ctx), core::ScanEntry::Step);
    EXPECT_EQ(LastMessage(), "SETTINGS NOT SAVED");
    EXPECT_EQ(dir.Read("mok.sav"), kExampleLine);
}

}  // namespace
}  // namespace memories
