// The window program end to end: mok runs on a private Xvfb server with the
// demo directory and the simulated receiver; keys and a click come through
// xdotool (XTEST), and the serial log shows what reached the receiver.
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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits until `done` holds, checking every 50 ms, for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Runs args[0] from the PATH with the environment, where `extraEnv`
// ("NAME=value") replaces variables of the same name.
pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions,
            const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const auto& x : extraEnv) replaced = replaced || var.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
        if (!replaced) envStrings.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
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
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_ =
            Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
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

private:
    pid_t pid_ = -1;
    std::string display_;
};

class XvfbRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("Xvfb") || !HaveProgram("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        for (const char* name : {"mok.ini", "memories.txt", "mok.set", "stations.txt"})
            fs::copy_file(fs::path(MOK_SOURCE_DIR) / "demo" / name, dir.Path() / name);
        server = std::make_unique<Xvfb>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        if (mok > 0) {
            kill(mok, SIGKILL);
            waitpid(mok, nullptr, 0);
        }
    }

    void StartMok() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = (dir.Path() / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In a sanitizer build the desktop's own libraries (D-Bus, Xlib, Mesa)
        // leave allocations behind at exit; leaks are the unit tests' business.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string("ASAN_OPTIONS=") +
                                        (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
        mok = Spawn({MOK_BINARY, "--dir", dir.Path().string(), "--receiver", "sim", "--stations",
                     "stations.txt", "--serial-log", (dir.Path() / "serial.log").string()},
                    &actions, {"DISPLAY=" + server->Display(), asanOptions});
        posix_spawn_file_actions_destroy(&actions);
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

    // The id of the mok window, 0 when there is none.
    unsigned long WindowId() const {
        const std::string out = (dir.Path() / "window.txt").string();
        if (Xdotool("search --sync --name mok", out) != 0) return 0;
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

    testing_support::TempDir dir;
    std::unique_ptr<Xvfb> server;
    pid_t mok = -1;
    std::string skipReason;
};

TEST_F(XvfbRun, KeysAndAClickReachTheReceiverAndEscQuits) {
    StartMok();
    ASSERT_GT(mok, 0);
    int status = 0;
    const bool started = WaitForStart();
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(started) << "no start-up tuning; log:\n" << Log();
    ASSERT_EQ(Xdotool("search --sync --name mok windowfocus --sync"), 0) << "no mok window";

    // F1, a typed frequency and Enter tune 145.200 MHz.
    Xdotool("key --delay 60 F1 1 4 5 2 0 0 0 Return");
    EXPECT_TRUE(WaitFor([&] { return Count("16 14 52 00 00 0D") == 2; }, 20)) << Log();
    // Let the pass after the key go by: its wait for the release of the
    // button would swallow a click made before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // A click on the single up arrow (panel pixel 232, 142; the window shows
    // the screen 1:1 on this display) steps up by 12.5 kHz.
    Xdotool("search --name mok mousemove --window %1 232 142 click 1");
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

}  // namespace
