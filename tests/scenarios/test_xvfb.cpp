// The window program end to end: mok runs on a private Xvfb server with the
// demo directory and the simulated receiver, alone or under a window manager
// (openbox, xfwm4); keys, clicks and the wheel come through xdotool (XTEST),
// the serial log shows what reached the receiver, xprop what the window
// tells the desktop, and the server's frame buffer what is on the screen.
// Skipped, with a message, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <dlfcn.h>
#define MOK_HAVE_XLIB_HEADERS 1
#endif
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Fixture.h"
#include "support_fixture/Processes.h"
#include "support_fixture/Rigctld.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::Spawn;
using testing_support::SpawnOptions;

// Waits until `done` holds, checking every 50 ms, for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Output of a shell command, "" when it fails.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// The screen as the server holds it (Xvfb -fbdir writes it as an XWD file).
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t BigEndian32(const std::string& d, std::size_t at) {
    return (std::uint32_t(std::uint8_t(d[at])) << 24) | (std::uint32_t(std::uint8_t(d[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(d[at + 2])) << 8) | std::uint32_t(std::uint8_t(d[at + 3]));
}

Frame ReadXwd(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Frame f;
    if (d.size() < 100) return f;
    const std::uint32_t headerSize = BigEndian32(d, 0), width = BigEndian32(d, 16),
                        height = BigEndian32(d, 20);
    const std::uint32_t bitsPerPixel = BigEndian32(d, 44), bytesPerLine = BigEndian32(d, 48);
    const std::uint32_t colours = BigEndian32(d, 76);
    const std::size_t start = headerSize + std::size_t{colours} * 12;
    if (bitsPerPixel != 32 || d.size() < start + std::size_t{bytesPerLine} * height) return f;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.pixels.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
            f.pixels[std::size_t{y} * width + x] = (std::uint32_t(std::uint8_t(d[at + 2])) << 16) |
                                                   (std::uint32_t(std::uint8_t(d[at + 1])) << 8) |
                                                   std::uint32_t(std::uint8_t(d[at]));
        }
    }
    return f;
}

#ifdef MOK_HAVE_XLIB_HEADERS
// Asks window `id` to close as a window manager does (WM_DELETE_WINDOW).
// Xlib is loaded at run time so the tests need no X library to link.
bool SendCloseRequest(const std::string& display, unsigned long id) {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(lib, "XOpenDisplay"));
    auto atom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
    auto send = reinterpret_cast<decltype(&XSendEvent)>(dlsym(lib, "XSendEvent"));
    auto close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(lib, "XCloseDisplay"));
    bool sent = false;
    if (open && atom && send && close) {
        if (::Display* d = open(display.c_str())) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = id;
            e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            sent = send(d, id, False, NoEventMask, &e) != 0;
            close(d);  // flushes
        }
    }
    dlclose(lib);
    return sent;
}
#endif

// A private X server; the display number comes back through -displayfd, so
// parallel runs never collide.
class Xvfb {
public:
    // The screen is kept in `frameDir` for ReadScreen().
    explicit Xvfb(const fs::path& frameDir) : frameDir_(frameDir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-fbdir", frameDir.string(),
                      "-nolisten", "tcp"},
                     SpawnOptions().OutTo(fds[1], 3).Out("/dev/null").Err("/dev/null"));
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }
    Frame ReadScreen() const { return ReadXwd(frameDir_ / "Xvfb_screen0"); }

private:
    fs::path frameDir_;
    pid_t pid_ = -1;
    std::string display_;
};

// A window manager on the server, in a process group of its own (xfwm4 comes
// with the session bus its settings need), ended with the test.
class WindowManager {
public:
    WindowManager(const std::string& name, const std::string& display, const fs::path& home) {
        const std::vector<std::string> args =
            name == "xfwm4" ? std::vector<std::string>{"dbus-run-session", "--", "xfwm4", "--compositor=off"}
                            : std::vector<std::string>{name};
        pid_ = Spawn(args, SpawnOptions()
                               .Env({"DISPLAY=" + display, "HOME=" + home.string(), "NO_AT_BRIDGE=1"})
                               .Out("/dev/null")
                               .Err("/dev/null")
                               .OwnGroup());
        // Running once it has put up its EWMH check window.
        running_ = pid_ > 0 && WaitFor(
                                   [&] {
                                       return Output("DISPLAY=" + display +
                                                     " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                                                  .find("window id") != std::string::npos;
                                   },
                                   15);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

class XvfbRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::Have("Xvfb") || !testing_support::Have("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        for (const char* name : {"mok.ini", "memories.txt", "mok.set", "stations.txt"})
            fs::copy_file(fs::path(MOK_SOURCE_DIR) / "demo" / name, dir.Path() / name);
        fs::create_directory(dir.Path() / "frame");
        server = std::make_unique<Xvfb>(dir.Path() / "frame");
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        if (mok > 0) {
            kill(mok, SIGKILL);
            waitpid(mok, nullptr, 0);
        }
        wm.reset();
    }

    // Fails the test when the window manager is not there to be had.
    void StartWindowManager(const std::string& name) {
        wm = std::make_unique<WindowManager>(name, server->Display(), dir.Path());
        ASSERT_TRUE(wm->Running()) << name << " did not start (is it installed? scripts/install-deps)";
    }

    // mok on the server; `env` as Spawn takes it; `args` after the usual ones.
    void StartMok(const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {}) {
        const std::string err = (dir.Path() / "stderr.txt").string();
        // In a sanitizer build the desktop's own libraries (D-Bus, Xlib, Mesa)
        // leave allocations behind at exit; leaks are the unit tests' business.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string("ASAN_OPTIONS=") +
                                        (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
        std::vector<std::string> fullEnv = {"DISPLAY=" + server->Display(), asanOptions};
        fullEnv.insert(fullEnv.end(), env.begin(), env.end());
        std::vector<std::string> command = {MOK_BINARY,
                                            "--dir",
                                            dir.Path().string(),
                                            "--receiver",
                                            "sim",
                                            "--stations",
                                            "stations.txt",
                                            "--serial-log",
                                            (dir.Path() / "serial.log").string(),
                                            "--text-dump",
                                            (dir.Path() / "dump.txt").string()};
        command.insert(command.end(), args.begin(), args.end());
        mok = Spawn(command, SpawnOptions().Env(fullEnv).Err(err).Truncate());
    }

    std::string Log() const {
        std::ifstream in(dir.Path() / "serial.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool LogHas(const std::string& bytes) const { return Count(bytes) > 0; }
    int Count(const std::string& bytes) const {
        const std::string log = Log();
        int n = 0;
        for (auto at = log.find(bytes); at != std::string::npos; at = log.find(bytes, at + 1)) ++n;
        return n;
    }

    // xdotool with a time limit, so a missing window fails the test instead of hanging it.
    int Xdotool(const std::string& args, const std::string& output = "/dev/null") const {
        return std::system(("DISPLAY=" + server->Display() + " timeout 20 xdotool " + args + " >'" + output +
                            "' 2>/dev/null")
                               .c_str());
    }

    // The id of the mok window, 0 when there is none. Found by its class,
    // which no title changes.
    unsigned long WindowId() const {
        const std::string out = (dir.Path() / "window.txt").string();
        if (Xdotool("search --sync --classname mok", out) != 0) return 0;
        std::ifstream in(out);
        unsigned long id = 0;
        in >> id;
        return id;
    }

    bool Exited(int& status) const { return waitpid(mok, &status, WNOHANG) == mok; }

    // Until the first pass has tuned the start frequency (145.500 MHz). A
    // build without window support skips the test.
    bool WaitForStart() {
        int status = 0;
        bool ended = false;
        WaitFor([&] { return LogHas("0A 14 55 00 00 0D") || (ended = Exited(status)); }, 20);
        if (!ended) return LogHas("0A 14 55 00 00 0D");
        mok = -1;
        std::ifstream in(dir.Path() / "stderr.txt");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (err.find("no window support") != std::string::npos) {
            skipReason = "mok was built without SDL";
        } else {
            ADD_FAILURE() << "mok ended at start-up: " << err;
        }
        return false;
    }

    // Starts mok and waits for its first tuning and its window; false (with
    // the reason set, or a failure added) when it did not come up.
    bool StartAndFindWindow(const std::vector<std::string>& env = {}) {
        StartMok(env);
        if (mok <= 0 || !WaitForStart()) return false;
        window = WindowId();
        return window != 0;
    }
    std::string Window() const { return std::to_string(window); }
    void Focus() const { Xdotool("windowactivate --sync " + Window() + " windowfocus --sync " + Window()); }

    // Esc, then the end of the program.
    void Quit() {
        int status = 0;
        Xdotool("key Escape");
        ASSERT_TRUE(WaitFor([&] { return Exited(status); }, 20)) << "Esc did not end the program";
        mok = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::string Dump() const { return dir.Read("dump.txt"); }

    testing_support::TempDir dir;
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<WindowManager> wm;
    pid_t mok = -1;
    unsigned long window = 0;
    std::string skipReason;
};

#define START_MOK(...)                                                                                      \
    do {                                                                                                    \
        const bool up = StartAndFindWindow(__VA_ARGS__);                                                    \
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;                                                \
        ASSERT_TRUE(up) << "mok did not come up; log:\n" << Log() << "stderr:\n" << dir.Read("stderr.txt"); \
    } while (false)

TEST_F(XvfbRun, KeysAndAClickReachTheReceiverAndEscQuits) {
    StartMok();
    ASSERT_GT(mok, 0);
    int status = 0;
    const bool started = WaitForStart();
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(started) << "no start-up tuning; log:\n" << Log();
    ASSERT_EQ(Xdotool("search --sync --classname mok windowfocus --sync"), 0) << "no mok window";

    // F1, a typed frequency and Enter tune 145.200 MHz.
    Xdotool("key --delay 60 F1 1 4 5 2 0 0 0 Return");
    EXPECT_TRUE(WaitFor([&] { return Count("16 14 52 00 00 0D") == 2; }, 20)) << Log();
    // Let the pass after the key go by: its wait for the release of the
    // button would swallow a click made before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // A click on the single up arrow (panel pixel 232, 142; the window shows
    // the screen 1:1 on this display) steps up by 12.5 kHz.
    Xdotool("search --classname mok mousemove --window %1 232 142 click 1");
    EXPECT_TRUE(WaitFor([&] { return LogHas("0A 14 52 12 50 0D"); }, 20)) << Log();

    Xdotool("key Escape");
    ASSERT_TRUE(WaitFor([&] { return Exited(status); }, 20)) << "Esc did not end the program";
    mok = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(XvfbRun, ClosingTheWindowEndsTheProgramAsQuitDoes) {
#ifndef MOK_HAVE_XLIB_HEADERS
    GTEST_SKIP() << "no Xlib headers to send the close request with";
#endif
    StartMok();
    ASSERT_GT(mok, 0);
    int status = 0;
    const bool started = WaitForStart();
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(started) << "no start-up tuning; log:\n" << Log();
    const unsigned long id = WindowId();
    ASSERT_NE(id, 0u) << "no mok window";
#ifdef MOK_HAVE_XLIB_HEADERS
    ASSERT_TRUE(SendCloseRequest(server->Display(), id));
#endif
    ASSERT_TRUE(WaitFor([&] { return Exited(status); }, 20)) << "closing the window did not end the program";
    mok = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A termination signal while a call waits on a receiver that has stopped
// answering ends the program as QUIT does (the text dump written, exit 0),
// long before the call's own limit (30 s) would have ended it.
TEST_F(XvfbRun, ATerminationSignalDuringAStalledCallEndsTheProgramAsQuitDoes) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::atomic<bool> silent{false};
        testing_support::FakeRigctlServer rig([&](const std::string& line) -> std::string {
            if (line.find("F ") != std::string::npos) silent = true;
            return silent ? "" : testing_support::RigctldAnswer(line, 0, -40);
        });
        std::filesystem::remove(dir.Path() / "dump.txt");
        StartMok({}, {"--receiver", "net", "--rig-file", rig.Address(), "--timeout", "30"});
        ASSERT_GT(mok, 0);
        int status = 0;
        WaitFor([&] { return rig.Count("+F ") > 0 || Exited(status); }, 20);
        if (rig.Count("+F ") == 0) {
            mok = -1;
            if (dir.Read("stderr.txt").find("no window support") != std::string::npos)
                GTEST_SKIP() << "mok was built without SDL";
            FAIL() << "no tuning: " << dir.Read("stderr.txt");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside the call
        kill(mok, sig);
        ASSERT_TRUE(WaitFor([&] { return Exited(status); }, 10)) << "the signal did not end the program";
        mok = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(dir.Exists("dump.txt"));
    }
}

// --- the title ---

struct LocaleCase {
    const char* name;
    std::vector<std::string> env;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class XvfbTitle : public XvfbRun, public ::testing::WithParamInterface<LocaleCase> {};

// Xlib writes the title through the locale: without one that has the dash,
// the window manager's title property stays unset and the old one is mangled.
TEST_P(XvfbTitle, NetWmNameHoldsTheUtf8Title) {
    StartWindowManager("openbox");
    START_MOK(GetParam().env);
    std::string hex;
    ASSERT_TRUE(WaitFor(
        [&] {
            hex = Output("DISPLAY=" + server->Display() + " xprop -id " + Window() +
                         " -notype -f _NET_WM_NAME 8x _NET_WM_NAME 2>/dev/null");
            return hex.find("0x") != std::string::npos;
        },
        5))
        << "no _NET_WM_NAME: " << hex;
    std::string title;
    for (auto at = hex.find("0x"); at != std::string::npos; at = hex.find("0x", at + 2))
        title += static_cast<char>(std::stoi(hex.substr(at + 2, 2), nullptr, 16));
    EXPECT_EQ(title, "mok \xE2\x80\x94 simulated receiver");
}

// The old title property has a type its readers know (a search by name
// reads it through the locale, as xdotool does).
TEST_P(XvfbTitle, OldStyleReadersFindTheWindowByName) {
    StartWindowManager("openbox");
    START_MOK(GetParam().env);
    const std::string type =
        Output("DISPLAY=" + server->Display() + " xprop -id " + Window() + " WM_NAME 2>/dev/null");
    EXPECT_EQ(type.rfind("WM_NAME(UTF8_STRING) = ", 0), 0u) << type;
    for (const char* locale : {"C", "C.UTF-8"}) {
        EXPECT_EQ(Output("LC_ALL=" + std::string(locale) + " DISPLAY=" + server->Display() +
                         " timeout 10 xdotool search --name '^mok ' 2>/dev/null"),
                  Window() + "\n")
            << "xdotool in the locale " << locale;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, XvfbTitle,
                         ::testing::Values(LocaleCase{"NoLocale", {"LANG", "LC_ALL", "LC_CTYPE"}},
                                           LocaleCase{"Utf8Locale", {"LC_ALL=C.UTF-8"}},
                                           LocaleCase{"MissingLocale",
                                                      {"LANG=xx_XX.UTF-8", "LC_ALL", "LC_CTYPE"}},
                                           LocaleCase{"Latin1Locale", {"LC_ALL=C", "LANG=C"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- short presses ---

// Presses of 30 ms, as a quick click is, with the key-click tone on (the demo
// has it; with no sound device its time still passes): each is seen once.
TEST_F(XvfbRun, ShortPressesOnTheScopeBesideTheButtonsAndOnAButtonAreSeenOnce) {
    START_MOK();
    Focus();
    auto press = [&](int x, int y) {
        Xdotool("mousemove --window " + Window() + " " + std::to_string(x) + " " + std::to_string(y) +
                " mousedown 1 sleep 0.03 mouseup 1");
    };
    // The scope point (400, 392): 23 steps of 12.5 kHz above the lower limit.
    press(400, 392);
    ASSERT_TRUE(WaitFor([&] { return LogHas("0A 14 42 87 50 0D"); }, 10)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Beside the buttons: the wrong-key message sends the frequency again.
    const int sent = Count("0A 14 42 87 50 0D");
    press(160, 300);
    EXPECT_TRUE(WaitFor([&] { return Count("0A 14 42 87 50 0D") > sent; }, 10)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // the message's second
    // The single up arrow: one step, however the press falls.
    press(232, 142);
    EXPECT_TRUE(WaitFor([&] { return LogHas("0A 14 43 00 00 0D"); }, 10)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(LogHas("0A 14 43 12 50 0D")) << Log();
    Quit();
}

// --- the wheel ---

TEST_F(XvfbRun, TheWheelStepsOneStepANotch) {
    START_MOK();
    Focus();
    // The last frequency block sent.
    auto last = [&] {
        const std::string log = Log();
        const auto at = log.rfind(" 0A 14 ");
        return at == std::string::npos ? std::string() : log.substr(at + 1, 17);
    };
    // Towards the user: Down, 12.5 kHz a notch.
    Xdotool("mousemove --window " + Window() + " 300 250 click 5 click 5");
    ASSERT_TRUE(WaitFor([&] { return last() == "0A 14 54 75 00 0D"; }, 10)) << Log();
    EXPECT_TRUE(LogHas("0A 14 54 87 50 0D")) << Log();
    Xdotool("click 4");
    EXPECT_TRUE(WaitFor([&] { return last() == "0A 14 54 87 50 0D"; }, 10)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(last(), "0A 14 54 87 50 0D") << Log();
    Quit();
}

// --- full screen ---

class XvfbFullScreen : public XvfbRun, public ::testing::WithParamInterface<std::string> {};

// More than the drawn pointer covers, twice, at twice the size.
constexpr int kPointerPixels = 2 * 4 * 16 * 16;

// Pixels of the panel's button area (screen rows 122 to 383, which nothing
// redraws while the panel is idle) at `scale` from (x0, y0) that differ from
// the panel shown 1:1 at (wx, wy).
int Differences(const Frame& f, int wx, int wy, const Frame& g, int x0, int y0, int scale) {
    int differ = 0;
    for (int y = 122; y < 384; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t want = f.At(wx + x, wy + y);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (g.At(x0 + x * scale + dx, y0 + y * scale + dy) != want) ++differ;
        }
    }
    return differ;
}

// Alt+Enter fills the 1280 x 1024 screen: the panel at twice its size,
// centred (32 black rows above and below), every pixel of it shown; and
// Alt+Enter again gives the window back.
TEST_P(XvfbFullScreen, AltEnterShowsTheWholePanelCentredAtAWholeScale) {
    if (GetParam() != "none") StartWindowManager(GetParam());
    START_MOK();
    Focus();
    const std::string geometry = Output("DISPLAY=" + server->Display() + " xwininfo -id " + Window());
    auto field = [&](const std::string& name) {
        const auto at = geometry.find(name);
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size());
    };
    const int wx = field("Absolute upper-left X:"), wy = field("Absolute upper-left Y:");
    ASSERT_EQ(field("Width:"), 640) << geometry;
    ASSERT_EQ(field("Height:"), 480) << geometry;
    // The first pass tunes twice, then fills in the panel's values, which
    // the window shows frames later: the panel to compare with is the one
    // that holds still after the second tuning.
    ASSERT_TRUE(WaitFor([&] { return Count("16 14 55 00 00 0D") == 2; }, 20)) << Log();
    Frame windowed = server->ReadScreen();
    ASSERT_EQ(windowed.width, 1280);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const Frame now = server->ReadScreen();
            const bool still = Differences(windowed, wx, wy, now, wx, wy, 1) == 0;
            windowed = now;
            return still;
        },
        20))
        << "the windowed panel never held still";

    Xdotool("key alt+Return");
    int differ = -1;
    bool bordersBlack = false;
    WaitFor(
        [&] {
            const Frame full = server->ReadScreen();
            bordersBlack = true;
            for (int y : {0, 31, 992, 1023})
                for (int x = 0; x < 1280; ++x) bordersBlack = bordersBlack && full.At(x, y) == 0;
            differ = Differences(windowed, wx, wy, full, 0, 32, 2);
            return differ >= 0 && differ < kPointerPixels && bordersBlack;
        },
        5);
    // Only the drawn pointer may have moved (SDL tells the window where the
    // system pointer is in it now).
    EXPECT_LT(differ, kPointerPixels);
    EXPECT_TRUE(bordersBlack);

    Xdotool("key alt+Return");
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string g = Output("DISPLAY=" + server->Display() + " xwininfo -id " + Window());
            return g.find("Width: 640") != std::string::npos && g.find("Height: 480") != std::string::npos;
        },
        5));
    Quit();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, XvfbFullScreen, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return info.param; });

// --- keys the window managers take ---

class XvfbKeys : public XvfbRun, public ::testing::WithParamInterface<std::string> {};

// xfwm4 binds Alt+F7 (move the window) and Ctrl+F2 (workspace 2) for itself;
// while mok has the focus they are the panel's PAUSE BUSY and priority keys.
TEST_P(XvfbKeys, AltF7AndCtrlF2ReachThePanel) {
    StartWindowManager(GetParam());
    START_MOK();
    Focus();
    // PAUSE BUSY 3, then the priority watch on: the priority channel is looked at.
    Xdotool("key --delay 80 alt+F7 3 Return ctrl+F2");
    EXPECT_TRUE(WaitFor([&] { return LogHas("0A 14 50 00 00 0D"); }, 10)) << Log();
    if (GetParam() == "xfwm4") {
        // Ctrl+Alt+G lets the keyboard go: Ctrl+F2 is the window manager's again.
        Xdotool("key --delay 80 ctrl+alt+g ctrl+F2");
        EXPECT_TRUE(WaitFor(
            [&] { return Output("DISPLAY=" + server->Display() + " xdotool get_desktop") == "1\n"; }, 5));
        Xdotool("key ctrl+F1");  // back to the first workspace, and the focus to mok
        WaitFor([&] { return Output("DISPLAY=" + server->Display() + " xdotool get_desktop") == "0\n"; }, 5);
        Focus();
    }
    Quit();
    EXPECT_NE(Dump().find("PAUSE BUSY: 3"), std::string::npos) << Dump();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, XvfbKeys, ::testing::Values("openbox", "xfwm4"),
                         [](const auto& info) { return info.param; });

// A window session that cannot start shows why in a message box before it
// exits, so a program started from a desktop menu never vanishes without a
// word.
bool ExitedWithin(pid_t pid, int& status, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(StartUpWindow, AStartUpErrorWaitsInAMessageBoxThenExits2) {
    if (!testing_support::Have("Xvfb") || !testing_support::Have("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    testing_support::TempDir dir;
    fs::create_directory(dir.Path() / "empty");
    Xvfb server(dir.Path());
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    const std::string err = (dir.Path() / "stderr.txt").string();
    // The desktop's own libraries leave allocations behind at exit in a
    // sanitizer build; leaks are the unit tests' business.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
    const pid_t mok =
        Spawn({MOK_BINARY, "--dir", (dir.Path() / "empty").string(), "--receiver", "sim"},
              SpawnOptions().Env({"DISPLAY=" + server.Display(), asanOptions}).Err(err).Truncate());
    ASSERT_GT(mok, 0);

    // The box is a top-level window named after the program (its name is
    // UTF-8 only, which xdotool's search by name does not read, so the names
    // are read one by one); Enter is its OK.
    const std::string xdotool = "DISPLAY=" + server.Display() + " timeout 10 xdotool ";
    int status = 0;
    bool endedAlone = false;
    std::string box;
    for (int i = 0; i < 200 && box.empty() && !(endedAlone = ExitedWithin(mok, status, 0.05)); ++i) {
        std::istringstream ids(Output(xdotool + "search --maxdepth 1 --class '' 2>/dev/null"));
        for (std::string id; box.empty() && ids >> id;) {
            if (Output(xdotool + "getwindowname " + id + " 2>/dev/null") == "mok\n") box = id;
        }
    }
    const bool found = !box.empty();
    if (found) std::system((xdotool + "windowfocus --sync " + box + " key Return >/dev/null 2>&1").c_str());
    const bool ended = endedAlone || ExitedWithin(mok, status, 20);
    if (!ended) {
        kill(mok, SIGKILL);
        waitpid(mok, &status, 0);
    }
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("no window support") != std::string::npos)
        GTEST_SKIP() << "mok was built without SDL";

    EXPECT_TRUE(found) << "no message box appeared; stderr: " << text.str();
    EXPECT_FALSE(endedAlone) << "the program did not wait for the box to be dismissed";
    ASSERT_TRUE(ended) << "Enter did not dismiss the box";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_NE(text.str().find((dir.Path() / "empty" / "mok.ini").string()), std::string::npos) << text.str();
}

}  // namespace
