/*
 * Runs the memory browser and the band setup browser on a headless machine, with a script of keys
 * and pointer moves as the operator. A test writes mok.mem or mok.set, lets Run play the script,
 * and then checks the screen kept when the last key was taken, the tones, and the state the
 * browser left behind. That state lives in the probe's context and carries over from one Run to
 * the next within a test, so loops set back what a former case may have changed. Screens and tones
 * are cleared at the start of a Run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ScreenProbe.h"
#include "memories/Browser.h"
#include "platform/headless/Script.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

using testing_support::ScreenProbe;

// The widths add up to the columns of the entries below: 4 + 10 puts "Lim Hi" at column 15 and
// "Description" starts at 40. "LOADING SETUP" begins at 55, where its own colour is checked, and
// the text ends at 67, clear of "PREVIOUS" at 70.
const std::string kHeading = std::string(" #  ") + "Lim Lo    " + "Lim Hi     " + "Step   " + "Mode   " +
                             "Description" + "    LOADING SETUP";

// A row of text cells: blanks with the given texts placed at their columns.
std::string Cells(std::initializer_list<std::pair<int, std::string>> parts, int width) {
    // Columns count from 1, hence the col - 1. Each text replaces as many blanks as it is long, so
    // the row keeps its width as long as the text fits; a longer one would make the row grow and
    // the comparison fail.
    std::string row(static_cast<std::size_t>(width), ' ');
    for (const auto& [col, text] : parts) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return row;
}

// Memory m (from 1) is at 1440000 + 100 (m - 1), group "G<m>", name " M<m>".
std::string Memories(int count) {
    std::string out;
    for (int m = 1; m <= count; ++m) {
        // The blank before M stands where a skip mark would, and it belongs to the name: choosing
        // memory 3 must give " M3".
        out += std::to_string(1440000 + 100 * (m - 1)) + ",\"G" + std::to_string(m) + "\",\"AM-N\",\" M" +
               std::to_string(m) + "\"\r\n";
    }
    return out;
}

// Setup m (from 1) has the description "S<m>".
std::string Setups(int count) {
    std::string out;
    // The setups differ in their description alone, so that is what tells one page from another.
    // Their low limit of 1450000 differs from the 1440000 in force, which would show a setup
    // applied by mistake.
    for (int m = 1; m <= count; ++m) out += "1450000,1470000,250,AM-N,S" + std::to_string(m) + "\r\n";
    return out;
}

struct Layout {
    int rowOffset;  // entry k on row k + rowOffset
    int perPage;
    int tagColumn;  // where "G<m>" or "S<m>" stands
    char tag;
};
// Entry 1 is on row 2 and entry 26, "z", on row 27, which leaves row 28 for the next page's arrow.
constexpr Layout kList{1, 26, 14, 'G'};
// The heading takes a row more, so the entries run from row 3 to row 27 and the last letter is
// "y".
constexpr Layout kSetups{2, 25, 40, 'S'};

class BrowserTest : public testing_support::HeadlessTest {
protected:
    // The scan switch starts at -1, so the 0 expected after leaving is the browser's doing.
    BrowserTest() : probe(hl().Io(), st, ctx.render), b(probe.ctx.st) { b.scanOn = -1; }

    // Runs a browser with the script as operator input; the script stays
    // alive a while after its last line, so only a browser that never
    // leaves meets its end.
    void Run(core::ScanEntry (*browser)(core::Context&), const std::string& script) {
        std::string error;
        auto parsed = headless::ParseScript(script + "\nwait 100\n", error);
        ASSERT_TRUE(parsed) << error;
        // What an earlier Run recorded must not count in this one. Shot() takes the last element,
        // so a test that uses it needs at least one key in its script; clicks alone add no screen.
        probe.shots.clear();
        probe.tones.clear();
        hl().ClearTones();
        hl().SetScript(*parsed);
        try {
            // Leaving returns Step from both browsers, whether by a choice or by Esc.
            EXPECT_EQ(browser(probe.ctx), core::ScanEntry::Step);
        } catch (const platform::QuitRequest&) {
            ADD_FAILURE() << "the browser did not leave";
        }
    }

    // The screen when the last key (Esc) was taken.
    const platform::Framebuffer& Shot() { return probe.shots.back(); }

    std::string Tag(const platform::Framebuffer& s, int row, int col) {
        std::string out;
        // Reads up to the first blank, so "G1" cannot pass for "G10".
        for (; col <= 80 && s.CellAt(row, col).ch != ' '; ++col)
            out += static_cast<char>(s.CellAt(row, col).ch);
        return out;
    }

    // Here first is the number in the file of the page's top entry, and rows is how many entries
    // the page shows. With first 27 and k 1, the row must have the letter "a" and the tag "G27".
    void ExpectPage(const Layout& l, int first, int rows, bool prev, bool next) {
        const auto& s = Shot();
        for (int k = 1; k <= l.perPage; ++k) {
            SCOPED_TRACE(k);
            const int row = k + l.rowOffset;
            if (k <= rows) {
                EXPECT_EQ(ScreenProbe::Text(s, row, 2, 2), std::string(1, static_cast<char>(96 + k)) + " ");
                EXPECT_EQ(Tag(s, row, l.tagColumn), l.tag + std::to_string(first + k - 1));
            } else {
                // Rows past the last entry must be blank, so nothing of a fuller page before it
                // may remain.
                EXPECT_EQ(ScreenProbe::Text(s, row, 2, 40), std::string(40, ' '));
            }
        }
        // The arrow texts are checked when absent too: the same cells must then be blanks.
        EXPECT_EQ(ScreenProbe::Text(s, 1, 70, 10), prev ? "\x18 PREVIOUS" : std::string(10, ' '));
        EXPECT_EQ(ScreenProbe::Text(s, 28, 70, 6), next ? "\x19 NEXT" : std::string(6, ' '));
        if (prev) {
            EXPECT_EQ(s.CellAt(1, 70).colour, 10);
        }
        if (next) {
            EXPECT_EQ(s.CellAt(28, 70).colour, 10);
        }
    }

    int TonesOf(int hz) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& t : probe.tones) n += t.hz == hz;
        return n;
    }
    // The last entry tone came with the page still shown (a choice), or
    // after the screen was cleared (the end-of-file beep of the redraw).
    bool LastEntryToneAtRedraw() {
        // Searches from the newest tone back, so the 1300 Hz tones of earlier page changes do not
        // decide the answer.
        for (auto t = probe.tones.rbegin(); t != probe.tones.rend(); ++t) {
            if (t->hz == 1300) return !t->textShown;
        }
        // Without an entry tone there is nothing to judge, so the test fails here whatever the
        // caller expects.
        ADD_FAILURE() << "no entry tone";
        return false;
    }

    // Must be declared before b: members are initialised in this order, and b refers into the
    // probe's context.
    ScreenProbe probe;
    core::WorkingState& b;
};

// The first two fields are the entries in the file and the operator's input; the rest is what
// ExpectPage must find afterwards.
struct PageCase {
    int count;
    std::string script;
    int first, rows;
    bool prev, next;
};

// Clear of the opening and of the tone of a page change before it.
const std::string kClick = "wait 0.5\nclick ";

TEST_F(BrowserTest, MemoryPages) {
    // The counts sit on the page limits: 26 memories fill one page and 27 need a second, while 52
    // fill two and 53 need a third. With 53, two steps down and one up end on the middle page, 27
    // to 52, which has both arrows.
    const PageCase cases[] = {
        {26, "", 1, 26, false, false},
        {27, "", 1, 26, false, true},
        {27, "key Down", 27, 1, true, false},
        {27, "key Enter", 27, 1, true, false},
        {27, "key Down\nkey Up", 1, 26, false, true},
        {27, "key Up", 1, 26, false, true},              // first page: Up does nothing
        {27, "key Down\nkey Down", 27, 1, true, false},  // last page: Down does nothing
        {52, "key Down", 27, 26, true, false},           // ends on the last row: no next page
        {53, "key Down\nkey Down\nkey Up", 27, 26, true, true},
        {27, kClick + "600 431", 27, 1, true, false},              // above 430: Down
        {27, "key Down\n" + kClick + "5 10", 1, 26, false, true},  // below 16: Up
        {27, kClick + "600 14", 1, 26, false, true},               // Up on the first page
        {0, "", 1, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + ": " + c.script);
        dir.Write("mok.mem", Memories(c.count));
        // Esc is the key whose screen is compared, so it comes after a wait, behind the script's
        // page changes.
        Run(BrowseMemories, c.script + "\nwait 0.2\nkey Esc");
        ExpectPage(kList, c.first, c.rows, c.prev, c.next);
        // Turning pages and leaving by Esc take no memory.
        EXPECT_EQ(b.frequency, 1455000);
    }
}

TEST_F(BrowserTest, MemoryEntryLayout) {
    dir.Write("mok.mem", "999000,\"G1\",\"AM-N\",\" Six\"\r\n1455000,\"MARINE\",\"FM-W\",\"*Seven\"\r\n");
    Run(BrowseMemories, "key Esc");
    const auto& s = Shot();
    // Frequencies are set flush right, both ending in column 11, so six digits start at 6 and
    // seven at 5. The first character of the name, a blank or the skip mark, is shown in column
    // 36.
    EXPECT_EQ(ScreenProbe::Text(s, 2, 1, 60),
              Cells({{2, "a"}, {6, "999000"}, {14, "G1"}, {31, "AM-N  Six"}}, 60));
    EXPECT_EQ(ScreenProbe::Text(s, 3, 1, 60),
              Cells({{2, "b"}, {5, "1455000"}, {14, "MARINE"}, {31, "FM-W *Seven"}}, 60));
    EXPECT_EQ(s.CellAt(2, 2).colour, 13);
    for (int col : {6, 14, 31}) EXPECT_EQ(s.CellAt(2, col).colour, 14);
}

TEST_F(BrowserTest, ChoosingTakesTheMemory) {
    // Here chosen is the memory's number in the file, not on the page: "c" on the second page is
    // 26 + 3 = 29. The clicks fit rows 16 pixels high: 46 / 16 is 2, the entry "b", and 50 / 16 is
    // 3, the entry "c". A letter or row beyond the last entry takes the last one, with the
    // end-of-file beep.
    struct Case {
        int count;
        std::string script;
        int chosen;
        bool endOfFile;
    } cases[] = {
        {5, "key c", 3, false},
        {5, "key e", 5, true},  // the file's last row
        {3, "key z", 3, true},  // beyond the last entry
        {27, "key Down\nkey a", 27, true},
        {27, "key Down\nkey b", 27, true},
        {30, "key Down\nkey c", 29, false},
        {27, "key C\nkey F1\nkey Down\nkey a", 27, true},  // capitals and function keys do nothing
        {5, kClick + "600 50", 3, false},                  // anywhere across the band of "c"
        {5, kClick + "0 46", 2, false},
        {5, kClick + "100 16", 1, false},  // 15 would be Up
        {27, kClick + "100 430", 26, false},
        {3, kClick + "100 200", 3, true},  // a row below the last entry
        {27, "key Down\n" + kClick + "5 16", 27, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + ": " + c.script);
        dir.Write("mok.mem", Memories(c.count));
        // Put back for each case, as neighbouring cases may choose the same memory and a choice
        // that did nothing would otherwise pass.
        b.frequency = 1455000;
        b.mode = "FM-N";
        Run(BrowseMemories, c.script);
        EXPECT_EQ(b.frequency, 1440000 + 100 * (c.chosen - 1));
        EXPECT_EQ(b.mode, "AM-N");
        EXPECT_EQ(b.currentGroup, "G" + std::to_string(c.chosen));
        EXPECT_EQ(b.currentName, " M" + std::to_string(c.chosen));
        EXPECT_EQ(LastEntryToneAtRedraw(), c.endOfFile);
        // The flag must be down again after leaving, also in the cases that beeped.
        EXPECT_EQ(b.endOfFileBeep, 0);
        EXPECT_EQ(b.scanOn, 0);
        // The 2300 Hz tone goes with the message about limits, and these memories all lie within
        // them.
        EXPECT_EQ(TonesOf(2300), 0);
    }
}

TEST_F(BrowserTest, PointerMarkers) {
    struct Case {
        int count;
        std::string script;
        // Rows count from 1 at the top of the screen. A pointer at height 50 is on row 4, the
        // entry "c", and one at 80 on row 6.
        int row;  // of the marker, 0 for none
        std::string marker;
    } cases[] = {
        {27, "", 28, "\x19\x19"},  // the pointer starts low: next page
        {26, "", 0, ""},
        {5, "move 100 50", 4, "\xAE\xAF"},
        {5, "move 100 50\nwait 0.1\nmove 100 80", 6, "\xAE\xAF"},
        {5, "move 100 130", 0, ""},  // "h": no such entry on this page
        {27, "move 100 5", 0, ""},
        {27, "key Down\nmove 100 5", 1, "\x18\x18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + ": " + c.script);
        dir.Write("mok.mem", Memories(c.count));
        // After the opening, which places the pointer.
        Run(BrowseMemories, "wait 0.1\n" + c.script + "\nwait 0.1\nkey Esc");
        // All 28 rows are looked at, so a marker left behind on its former row fails the case.
        // Columns 12 and 13 are free on this page, between the frequency and the group.
        for (int row = 1; row <= 28; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(ScreenProbe::Text(Shot(), row, 12, 2), row == c.row ? c.marker : "  ");
        }
        if (c.row) {
            EXPECT_EQ(Shot().CellAt(c.row, 12).colour, 15);
        }
    }
}

TEST_F(BrowserTest, LeavingChecksTheLimits) {
    dir.Write("mok.mem", "1450000,\"NEAR\",\"AM-N\",\" Near\"\r\n1470000,\"FAR\",\"USB\",\" Far\"\r\n");
    // The second memory, at 1470000, is above the high limit, so the frequency from before the
    // choice stays.
    Run(BrowseMemories, "key b");
    EXPECT_EQ(LastMessage(), "FREQUENCY OUT OF LIMITS");
    EXPECT_EQ(TonesOf(2300), 1);
    EXPECT_EQ(b.frequency, 1455000);
    // The rest of the choice stays.
    EXPECT_EQ(b.mode, "USB");
    EXPECT_EQ(b.currentGroup, "FAR");
    EXPECT_EQ(b.currentName, " Far");

    // Esc changes nothing but the scan switch; a frequency already outside
    // is reported and kept.
    ClearMessages();
    // The mode and name of the refused choice are still in the state, which is why "USB" and "
    // Far" are expected after Esc.
    b.scanOn = -1;
    Run(BrowseMemories, "key Esc");
    EXPECT_EQ(LastMessage(), "");
    EXPECT_EQ(b.scanOn, 0);
    EXPECT_EQ(b.mode, "USB");
    EXPECT_EQ(b.currentName, " Far");
    // The limits are checked on leaving by Esc too. As with the refused choice, the frequency
    // afterwards is the one the browser was entered with, here one that is itself outside.
    b.frequency = 1500000;
    Run(BrowseMemories, "key Esc");
    EXPECT_EQ(LastMessage(), "FREQUENCY OUT OF LIMITS");
    EXPECT_EQ(b.frequency, 1500000);
}

TEST_F(BrowserTest, EmptyOrMissingMemoryFile) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        if (!missing) dir.Write("mok.mem", "");
        if (missing) std::filesystem::remove(dir.Path() / "mok.mem");
        // With no entries "a" chooses nothing and the browser stays open, so Esc is needed to
        // leave. An empty list is not reported by a message, unlike an empty setup file.
        Run(BrowseMemories, "key a\nkey Esc");
        ExpectPage(kList, 1, 0, false, false);
        EXPECT_EQ(b.frequency, 1455000);
        EXPECT_EQ(TonesOf(1300), 0);
        EXPECT_EQ(LastMessage(), "");
    }
}

TEST_F(BrowserTest, SetupPages) {
    const PageCase cases[] = {
        {25, "", 1, 25, false, false},
        {26, "", 1, 25, false, true},
        {26, "key Down", 26, 1, true, false},
        {26, "key Down\nkey Up", 1, 25, false, true},
        {26, kClick + "600 431", 26, 1, true, false},
        {26, "key Down\n" + kClick + "5 30", 1, 25, false, true},  // below 31: Up
        {0, "", 1, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + ": " + c.script);
        dir.Write("mok.set", Setups(c.count));
        // A full page has 25 setups, so "z" must be ignored; were it taken as a letter beyond the
        // last entry, it would choose the last setup and change the low limit.
        Run(LoadBandSetup, c.script + "\nwait 0.2\nkey z\nkey Esc");  // "z" is no setup letter
        ExpectPage(kSetups, c.first, c.rows, c.prev, c.next);
        // The heading is there on the later pages too, beside the arrow for the previous one.
        EXPECT_EQ(ScreenProbe::Text(Shot(), 1, 1, static_cast<int>(kHeading.size())), kHeading);
        EXPECT_EQ(Shot().CellAt(1, 1).colour, 15);
        EXPECT_EQ(Shot().CellAt(1, 55).colour, 13);
        EXPECT_EQ(b.lowLimit, 1440000);
        EXPECT_EQ(b.scanMode, core::ScanMode::Frequency);
    }
}

TEST_F(BrowserTest, SetupEntryLayoutAndMarker) {
    dir.Write("mok.set", "999000,1460000,-12.5,AM-W,\"Air, band\"\r\n");
    // The first wait lets the opening place the pointer before the script moves it. The marker
    // fits in columns 12 and 13, between the two limits.
    Run(LoadBandSetup, "wait 0.1\nmove 100 35\nwait 0.1\nkey Esc");  // the pointer on "a"
    EXPECT_EQ(ScreenProbe::Text(Shot(), 3, 1, 60), Cells({{2, "a"},
                                                          {6, "999000"},
                                                          {12, "\xAE\xAF"},
                                                          {15, "1460000"},
                                                          {25, "-12.5"},
                                                          {33, "AM-W"},
                                                          {40, "Air, band"}},
                                                         60));
    EXPECT_EQ(Shot().CellAt(3, 2).colour, 13);
    for (int col : {6, 15, 25, 33, 40}) EXPECT_EQ(Shot().CellAt(3, col).colour, 14);
}

// Low limit, high limit and step are accepted or refused one by one, and a refused value leaves
// the old one. The high limit has to be above the low limit then in force, not the one in the
// file: 9500000,9500000 has its low refused, so its high is compared with 1440000 and taken. With
// 200000,200000 the low is taken first, the equal high is refused and 1460000 stays. A step of 0
// is refused, but a negative one is taken.
TEST_F(BrowserTest, ChosenSetupIsApplied) {
    struct Case {
        std::string line;
        float low, high, step;
        std::string mode;
    } cases[] = {
        {"1000000,2000000,250,AM-N,x", 1000000, 2000000, 250, "AM-N"},
        {"9500000,9500000,125,FM-N,x", 1440000, 9500000, 125, "FM-N"},  // low kept, high taken
        {"199999,1500000,125,FM-N,x", 1440000, 1500000, 125, "FM-N"},
        {"200000,200000,125,FM-N,x", 200000, 1460000, 125, "FM-N"},
        {"1500000,1500000,125,FM-N,x", 1500000, 1460000, 125, "FM-N"},  // old high below the new low
        {"1440000,9500001,0,FM-N,x", 1440000, 1460000, 125, "FM-N"},
        {"1440000,1460000,-5,XYZ,x", 1440000, 1460000, -5, "XYZ"},  // unknown mode taken as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        dir.Write("mok.set", c.line + "\r\n");
        b.lowLimit = 1440000;
        b.highLimit = 1460000;
        b.step = 125;
        b.mode = "FM-N";
        // Set to File so that the change to Frequency by the choice can be seen.
        b.scanMode = core::ScanMode::File;
        Run(LoadBandSetup, "key a");
        EXPECT_EQ(b.lowLimit, c.low);
        EXPECT_EQ(b.highLimit, c.high);
        EXPECT_EQ(b.step, c.step);
        EXPECT_EQ(b.mode, c.mode);
        EXPECT_EQ(b.scanMode, core::ScanMode::Frequency);
        // Limits that leave the frequency outside do not move it: with a low limit of 1500000 it
        // is still 1455000, and no error tone sounds.
        EXPECT_EQ(b.frequency, 1455000);
        EXPECT_EQ(b.scanOn, 0);
        EXPECT_EQ(TonesOf(2300), 0);  // refusals are silent
    }
}

TEST_F(BrowserTest, SetupChoiceAndEsc) {
    dir.Write(
        "mok.set",
        "1000000,2000000,10,USB,one\r\n1100000,2100000,20,LSB,two\r\n1200000,2200000,30,AM-W,three\r\n");
    b.scanMode = core::ScanMode::File;
    Run(LoadBandSetup, "key Esc");
    EXPECT_EQ(b.lowLimit, 1440000);
    // Esc applies no setup and keeps the scan mode, but still turns the scan switch off.
    EXPECT_EQ(b.scanMode, core::ScanMode::File);
    EXPECT_EQ(b.scanOn, 0);

    Run(LoadBandSetup, "key b");
    EXPECT_EQ(b.lowLimit, 1100000);
    // The second of three setups is not the file's last, so its tone comes while the page is still
    // shown.
    EXPECT_FALSE(LastEntryToneAtRedraw());

    Run(LoadBandSetup, "key k");  // beyond the last: the last setup
    EXPECT_EQ(b.lowLimit, 1200000);
    EXPECT_EQ(b.mode, "AM-W");
    EXPECT_TRUE(LastEntryToneAtRedraw());
}

TEST_F(BrowserTest, MissingOrEmptySetupFile) {
    // The missing file has to come first: the folder starts without mok.set, and the second round
    // writes one holding just a line end, which counts as empty.
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        if (!missing) dir.Write("mok.set", "\r\n");
        // Otherwise the second round could pass on the message of the first.
        ClearMessages();
        // The browser opens its page even when there is nothing to choose. "a" does not leave it,
        // Esc does.
        Run(LoadBandSetup, "key a\nkey Esc");
        ExpectPage(kSetups, 1, 0, false, false);
        EXPECT_EQ(ScreenProbe::Text(Shot(), 1, 1, static_cast<int>(kHeading.size())), kHeading);
        EXPECT_EQ(LastMessage(), "NO BAND SETUPS");
        EXPECT_EQ(TonesOf(2300), 1);
        EXPECT_EQ(b.lowLimit, 1440000);
        EXPECT_EQ(b.mode, "FM-N");
    }
}

TEST(BandSetups, Parse) {
    // Quotes keep a comma inside a description, and blanks around unquoted fields are dropped. The
    // third line has four fields instead of five, so two setups remain.
    const auto setups = ParseBandSetups(
        "1,2,3,FM-N,\"a, b\"\r\n"
        "  4 , 5 ,6, USB , plain \r\n"
        "7,8,9,AM-N\r\n");  // cut off: left out
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].setupDescription, "a, b");
    EXPECT_EQ(setups[1].setupLow, 4);
    EXPECT_EQ(setups[1].setupStep, 6);
    EXPECT_EQ(setups[1].setupMode, "USB");
    EXPECT_EQ(setups[1].setupDescription, "plain");
    EXPECT_TRUE(ParseBandSetups("").empty());
    // Lines with nothing but blanks make no setup and end in an empty list, as an empty text does.
    EXPECT_TRUE(ParseBandSetups(" \r\n\r\n").empty());
}

}  // namespace
}  // namespace memories
