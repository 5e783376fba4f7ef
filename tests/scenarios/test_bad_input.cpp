// Bad input over the whole program, run headless: what the operator sees,
// that the program neither crashes nor hangs, and that no memory is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "Scenario.h"
#include "memories/MemoryFile.h"

namespace {

using scenario::IniFields;
using scenario::IniText;

// Four records in rising order of frequency, the END record included; the pty test below counts on
// four.
const std::string kMemories =
    "1445000,\"AIR\",\"AM-N\",\" TOWER\"\r\n"
    "1450000,\"\",\"FM-N\",\" CALLING\"\r\n"
    "1452500,\"2M\",\"FM-N\",\"*NOISY\"\r\n"
    "9999999,\"END\",\"FM-N\",\" \"\r\n";

// The fixed seed gives the same 4096 bytes on every run, as the standard lays down the sequence of
// mt19937, so a failure can be repeated.
std::string BinaryBytes() {
    std::mt19937 random(7);
    std::string s;
    for (int i = 0; i < 4096; ++i) s += static_cast<char>(random() & 0xFF);
    return s;
}

// One start of the program: the files and directories it finds, its extra arguments and script,
// and what must come of it. An empty stderrHas or shown means that this check is left out, not
// that the text must be empty.
struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // "mok.ini" absent: none written
    // Made after the files, under names where the program wants a file of its own, to make a save
    // fail.
    std::vector<std::string> directories;
    std::vector<std::string> args;
    std::string script;
    int exitCode;
    std::string stderrHas;  // for a start that fails
    std::string shown;      // text on the message line of the dump "mid.txt"
};

std::vector<Case> Cases() {
    // Four number fields hold text. lowLimit comes first of them in file order, and it is the one
    // the message is expected to name.
    IniFields numbersAsText;
    numbersAsText.lowLimit = "low";
    numbersAsText.highLimit = "high";
    numbersAsText.step = "wide";
    numbersAsText.pauseScan = "x";
    IniFields comThree;
    comThree.comPort = "3";
    const std::string ini = IniText(IniFields{});
    // Each script lets start-up and the first tuning pass before it acts.
    const std::string fileScan = "wait 1\nkey Alt-F9\nkey F2\nkey Space\nwait 0.5\ndump mid.txt\nwait 30\n";
    // Renames through the keyboard and dumps 0.3 s after Enter, while the message about the store
    // should still be on the screen. The cases that share it differ only in the files they start
    // from.
    const std::string store = "wait 1\nkey F6\ntype RENAMED\nkey Enter\nwait 0.3\ndump mid.txt\nwait 2\n";
    // 1 << 20 is 1,048,576 letters in the name field alone. The record shares 1450000 with the
    // CALLING record of kMemories, which follows it in the file.
    std::string hugeLine = "1450000,\"BIG\",\"FM-N\",\" " + std::string(1 << 20, 'x') + "\"\r\n";
    // Values stand in the order of Case: name, files, directories, arguments, script, exit code,
    // stderr text, shown text. The starts that must be refused expect exit code 2 and a message;
    // the others must run their script to the end and exit with 0. The short ini keeps 40
    // characters: six whole fields take 39 with their line ends, and the last one is the first
    // digit of highLimit, so the seventh field is cut and the other eight are absent. A case with
    // a shown text needs a script that dumps to mid.txt.
    return {
        {"mok.ini missing", {}, {}, {}, "wait 1\n", 2, "mok.ini: cannot be read", ""},
        {"mok.ini short", {{"mok.ini", ini.substr(0, 40)}}, {}, {}, "wait 1\n", 2, "of 15 fields", ""},
        {"mok.ini text in number fields",
         {{"mok.ini", IniText(numbersAsText)}, {"mok.mem", kMemories}},
         {},
         {},
         "key Space\nwait 10\nkey Up\nkey Down\nmove 300 400\nclick 300 400\nwait 2\n",
         2,
         "mok.ini: lowLimit (field 6) is not a number",
         ""},
        {"comPort 3",
         {{"mok.ini", IniText(comThree)}},
         {},
         {"--receiver", "serial"},
         "wait 1\n",
         2,
         "comPort \"3\"",
         ""},
        {"memory file missing", {{"mok.ini", ini}}, {}, {}, fileScan, 0, "", "NO STATIONS FOUND"},
        {"memory file empty",
         {{"mok.ini", ini}, {"mok.mem", ""}},
         {},
         {},
         fileScan,
         0,
         "",
         "NO STATIONS FOUND"},
        {"memory file without end marker",
         {{"mok.ini", ini}, {"mok.mem", "1445000,\"\",\"AM-N\",\" A\"\r\n1450000,\"\",\"FM-N\",\" B\"\r\n"}},
         {},
         {},
         fileScan + "key Up 5\nkey Down 5\n",
         0,
         "",
         ""},
        {"memory file unsorted",
         {{"mok.ini", ini},
          {"mok.mem",
           "1452500,\"\",\"FM-N\",\" C\"\r\n1445000,\"\",\"AM-N\",\" A\"\r\n1450000,\"\",\"FM-N\",\" "
           "B\"\r\n"}},
         {},
         {},
         fileScan + "key Space\n" + store,
         0,
         "",
         ""},
        {"memory file with a 1 MB line",
         {{"mok.ini", ini}, {"mok.mem", hugeLine + kMemories}},
         {},
         {},
         "wait 1\nkey F1\ntype 1451000\nkey Enter\n" + store,
         0,
         "",
         ""},
        {"memory file of binary bytes",
         {{"mok.ini", ini}, {"mok.mem", BinaryBytes()}},
         {},
         {},
         fileScan + "key F9\nwait 1\nkey Esc\n",
         0,
         "",
         ""},
        {"memory file with a quote inside a field",
         {{"mok.ini", ini}, {"mok.mem", "1445000,\"A\"IR\",\"AM-N\",\" TO\"WER\"\r\n" + kMemories}},
         {},
         {},
         store,
         0,
         "",
         "MEMORY FILE DAMAGED"},
        {"memory file with records behind a Ctrl-Z",
         {{"mok.ini", ini}, {"mok.mem", "1440000,\"\",\"FM-N\",\" FIRST\"\r\n\x1A" + kMemories}},
         {},
         {},
         store,
         0,
         "",
         "MEMORY FILE DAMAGED"},
        {"mok.set missing",
         {{"mok.ini", ini}, {"mok.mem", kMemories}},
         {},
         {},
         "wait 1\nkey Alt-F4\nwait 1\nkey Esc\nwait 0.3\ndump mid.txt\nwait 2\n",
         0,
         "",
         "NO BAND SETUPS"},
        {"mok.set empty",
         {{"mok.ini", ini}, {"mok.mem", kMemories}, {"mok.set", ""}},
         {},
         {},
         "key Alt-F4\nwait 1\nkey a\nkey Esc\nwait 2\n",
         0,
         "",
         ""},
        {"mok.sav short",
         {{"mok.ini", ini}, {"mok.mem", kMemories}, {"mok.sav", "1455000,\"FM-W\",9500000\r\n"}},
         {},
         {},
         "wait 1\nkey Ctrl-F8\nwait 0.3\ndump mid.txt\nwait 2\n",
         0,
         "",
         "SETTINGS FILE DAMAGED"},
        {"mok.sav malformed",
         {{"mok.ini", ini},
          {"mok.mem", kMemories},
          {"mok.sav", "1455000,\"FM-W\",9500000,200000,step,0,0,0,1,1,600,\"frequency\",0,1455000\r\n"}},
         {},
         {},
         "wait 1\nkey Ctrl-F8\nwait 0.3\ndump mid.txt\nwait 2\n",
         0,
         "",
         "SETTINGS FILE DAMAGED"},
        {"memory file cannot be replaced",
         {{"mok.ini", ini}, {"mok.mem", kMemories}},
         {"mok.mem.lock"},
         {},
         store,
         0,
         "",
         "MEMORY FILE NOT SAVED"},
        {"settings cannot be saved",
         {{"mok.ini", ini}, {"mok.mem", kMemories}},
         {"mok.sav.lock"},
         {},
         "wait 1\nkey F8\nwait 0.3\ndump mid.txt\nwait 2\n",
         0,
         "",
         "SETTINGS NOT SAVED"},
    };
}

// Runs each case in a fresh directory and compares the memory file before and after. The checks
// are EXPECTs, so one failing case does not keep the later ones from running, and the trace names
// the case.
TEST(BadInput, TheProgramSaysWhatIsWrongAndLosesNothing) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        for (const auto& [name, contents] : c.files) dir.Write(name, contents);
        // A directory cannot be opened for writing even by root, whereas permission bits would not
        // stop a test run as root.
        for (const auto& d : c.directories) std::filesystem::create_directory(dir.Path() / d);
        // Parsed from the text of the case by the program's own parser, so a damaged file is held
        // to the records that parser finds in it. Without a mok.mem the list is empty and the loop
        // below has nothing to check.
        const auto memoriesBefore =
            memories::ParseMemoryFile(c.files.count("mok.mem") ? c.files.at("mok.mem") : "");

        // The 30 are real seconds, while the waits in the scripts run in virtual time; a script
        // may therefore wait longer than this limit.
        auto r = scenario::Run(dir, c.script, "", c.args, 30);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.stderrText;
        if (!c.stderrHas.empty()) {
            EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << r.stderrText;
            // A refused start must come before anything is sent to the receiver.
            EXPECT_TRUE(r.serialLog.empty());
        }
        if (!c.shown.empty()) {
            const std::string mid = dir.Read("mid.txt");
            // The search covers the whole dump; only the first 648 bytes are printed when it
            // fails.
            EXPECT_NE(mid.find(c.shown), std::string::npos) << mid.substr(0, 81 * 8);
        }
        // Every memory that was there is still there (a store may rename the
        // memory at the current frequency, never drop one).
        const auto after = memories::ParseMemoryFile(dir.Read("mok.mem"));
        // Only the frequency is compared, since a rename changes the name and a rewrite may change
        // the order.
        for (const auto& m : memoriesBefore) {
            bool found = false;
            for (const auto& a : after) found = found || a.frequency == m.frequency;
            EXPECT_TRUE(found) << "lost the memory at " << m.frequency;
        }
        // A program that found no memory file must not leave one behind, not even an empty one.
        if (!c.files.count("mok.mem")) {
            EXPECT_FALSE(dir.Exists("mok.mem"));
        }
    }
}

// A serial device that goes away while the program runs (the other side of a
// pty closed): the program tells the operator, keeps running and ends normally.
TEST(BadInput, SerialDeviceThatDisappears) {
    // The test holds the master and plays the receiver's side; the program opens the slave by its
    // name.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The program must not hold the other side open. Our slave stays open so
    // the device name is not handed to another pty while the program keeps
    // trying to reopen it.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // A pty hangs up only when the last descriptor of its master is closed. A copy inherited by
    // the child would keep the line alive after the close in the thread.
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    dir.Write("mok.mem", kMemories);
    // Pull the plug once the program has started sending: after two tunings.
    std::thread closer([master] {
        std::size_t received = 0;
        // The deadline ends the thread even if the program never sends, since the join below would
        // otherwise wait forever. It is shorter than the 60 seconds given to Run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (received < 48 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            // Waiting at most 100 ms at a time lets the loop look at the deadline again while
            // nothing arrives.
            if (poll(&p, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                received += static_cast<std::size_t>(n);
            }
        }
        // From here on the program's writes to the device fail. The thread alone closes the
        // master; the test must not close it again, as the number may by then belong to another
        // file.
        close(master);
    });
    // The scan runs long enough in virtual time for the close to land while
    // it sends.
    auto r = scenario::Run(dir, "key Space\nwait 5000\n", "", {"--receiver", "serial", "--device", name}, 60);
    // The thread has to be joined on every way out, because destroying a joinable std::thread ends
    // the process. An ASSERT between its start and this line could return too early.
    closer.join();
    close(slave);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_GT(r.serialLog.size(), 8u);
    // All four records of kMemories, END included, must have outlived the loss of the device.
    EXPECT_EQ(memories::ParseMemoryFile(dir.Read("mok.mem")).size(), 4u);
}

}  // namespace
