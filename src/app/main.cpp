// mok: the command line, the choice of backends, nothing else.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/Exchange.h"
#include "core/Context.h"
#include "core/MainLoop.h"
#include "core/StartUp.h"
#include "platform/Framebuffer.h"
#include "platform/RecordingSerialPort.h"
#include "platform/SafeFile.h"
#include "platform/ScreenOutput.h"
#include "platform/headless/Headless.h"
#include "platform/headless/Script.h"
#include "platform/posix/PosixSerialPort.h"
#include "platform/posix/PosixShell.h"
#include "platform/sim/SimReceiver.h"
#ifdef MOK_HAVE_SDL
#include "platform/sdl/SdlMachine.h"
#endif

namespace {

constexpr int kStartFailure = 2;

struct Options {
    std::string dir;
    bool simulated = false;
    std::string device;
    std::string stationsFile;
    bool headless = false;
    std::string scriptFile;
    std::optional<platform::DateTime> clockStart;
    std::string serialLog;
    std::string screenshot;
    std::string textDump;
};

const char* const kUsage =
    "Usage: mok [options]\n"
    "Control and scan a communications receiver on a serial port.\n"
    "\n"
    "  -C, --dir DIR         work in DIR (mok.ini, the memory file, mok.set, mok.sav)\n"
    "      --receiver KIND   serial (default): the port of mok.ini; sim: the simulated receiver\n"
    "      --device PATH     serial device to open instead of the one comPort names\n"
    "      --stations FILE   activity plan of the simulated receiver (default: built in)\n"
    "      --headless        no window and no sound device; virtual clock\n"
    "      --script FILE     operator input from FILE; the program quits when it ends\n"
    "      --clock-start \"YYYY-MM-DD hh:mm:ss\"  start of the virtual clock (headless)\n"
    "      --serial-log FILE one line per write to the receiver: \"<seconds> <hex bytes>\"\n"
    "      --screenshot FILE PNG of the screen when the program ends\n"
    "      --text-dump FILE  the text cells of the screen when the program ends\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n";

int Fail(const std::string& line) {
    std::cerr << "mok: " << line << "\n";
    return kStartFailure;
}

std::optional<platform::DateTime> ParseClockStart(const std::string& text) {
    platform::DateTime t;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second, &tail) != 6)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    std::tm check = tm;
    if (timegm(&check) == -1 || check.tm_mday != t.day || check.tm_mon != t.month - 1 || t.hour > 23 ||
        t.minute > 59 || t.second > 59 || t.year < 1900)
        return std::nullopt;
    return t;
}

// Parses the command line; returns an exit status when the program should
// stop at once (help, version, a bad option).
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    enum { kReceiver = 1000, kDevice, kStations, kHeadless, kScript, kClockStart, kSerialLog, kShot, kDump };
    static const option longOptions[] = {
        {"dir", required_argument, nullptr, 'C'},
        {"receiver", required_argument, nullptr, kReceiver},
        {"device", required_argument, nullptr, kDevice},
        {"stations", required_argument, nullptr, kStations},
        {"headless", no_argument, nullptr, kHeadless},
        {"script", required_argument, nullptr, kScript},
        {"clock-start", required_argument, nullptr, kClockStart},
        {"serial-log", required_argument, nullptr, kSerialLog},
        {"screenshot", required_argument, nullptr, kShot},
        {"text-dump", required_argument, nullptr, kDump},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":C:hV", longOptions, nullptr)) != -1) {
        switch (c) {
            case 'C':
                o.dir = optarg;
                break;
            case kReceiver:
                if (std::strcmp(optarg, "sim") == 0) {
                    o.simulated = true;
                } else if (std::strcmp(optarg, "serial") == 0) {
                    o.simulated = false;
                } else {
                    return Fail(std::string("--receiver must be serial or sim, not '") + optarg + "'");
                }
                break;
            case kDevice:
                o.device = optarg;
                break;
            case kStations:
                o.stationsFile = optarg;
                break;
            case kHeadless:
                o.headless = true;
                break;
            case kScript:
                o.scriptFile = optarg;
                break;
            case kClockStart:
                o.clockStart = ParseClockStart(optarg);
                if (!o.clockStart)
                    return Fail(std::string("--clock-start wants \"YYYY-MM-DD hh:mm:ss\", not '") + optarg +
                                "'");
                break;
            case kSerialLog:
                o.serialLog = optarg;
                break;
            case kShot:
                o.screenshot = optarg;
                break;
            case kDump:
                o.textDump = optarg;
                break;
            case 'h':
                std::cout << kUsage;
                return 0;
            case 'V':
                std::cout << "mok " << MOK_VERSION << "\n";
                return 0;
            case ':':
                return Fail(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return Fail(std::string("unknown option ") + argv[optind - 1] + " (see mok --help)");
        }
    }
    if (optind < argc)
        return Fail(std::string("unexpected argument '") + argv[optind] + "' (see mok --help)");
    if (!o.scriptFile.empty() && !o.headless) return Fail("--script needs --headless");
    if (o.clockStart && !o.headless) return Fail("--clock-start needs --headless");
    return std::nullopt;
}

// Output files are named relative to where mok was started, not to --dir.
std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The screen as the run left it.
int WriteOutputs(const Options& o, const platform::Framebuffer& fb) {
    int status = 0;
    if (!o.screenshot.empty()) {
        if (auto error = platform::WritePng(fb, o.screenshot)) status = Fail(*error);
    }
    if (!o.textDump.empty()) {
        if (auto error = platform::WriteTextDump(fb, o.textDump)) status = Fail(*error);
    }
    return status;
}

int RunProgram(core::Context& ctx) {
    if (auto error = core::StartUp(ctx)) {
        core::Quit(ctx);
        return Fail(*error);
    }
    core::MainLoop(ctx);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && app::IsExchangeCommand(argv[1])) return app::RunExchangeCommand(argc, argv);
    Options o;
    if (auto status = ParseOptions(argc, argv, o)) return *status;
    o.serialLog = Absolute(o.serialLog);
    o.screenshot = Absolute(o.screenshot);
    o.textDump = Absolute(o.textDump);

    std::vector<sim::Station> stations = sim::DefaultStations();
    if (!o.stationsFile.empty()) {
        auto text = platform::ReadWholeFile(o.stationsFile);
        if (!text) return Fail(o.stationsFile + ": cannot be read: " + std::strerror(errno));
        std::string error;
        auto parsed = sim::ParseStations(*text, error);
        if (!parsed) return Fail(o.stationsFile + ": " + error);
        stations = std::move(*parsed);
    }

    std::optional<headless::Script> script;
    if (!o.scriptFile.empty()) {
        auto text = platform::ReadWholeFile(o.scriptFile);
        if (!text) return Fail(o.scriptFile + ": cannot be read: " + std::strerror(errno));
        std::string error;
        script = headless::ParseScript(*text, error);
        if (!script) return Fail(o.scriptFile + ": " + error);
        for (auto& line : *script) line.file = Absolute(line.file);
    }

    // Every file of the program is opened by its bare name in this directory;
    // the files named on the command line or in the script are the caller's.
    if (!o.dir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(o.dir, ec);
        if (ec) return Fail("cannot work in " + o.dir + ": " + ec.message());
    }

    core::WorkingState st;
    auto ini = platform::ReadWholeFile(core::kConfigFile);
    if (!ini) return Fail(std::string(core::kConfigFile) + ": cannot be read: " + std::strerror(errno));
    if (auto error = core::ReadConfiguration(*ini, st)) return Fail(*error);

    std::unique_ptr<platform::SerialPort> realPort;
    if (!o.simulated) {
        std::string device = o.device;
        if (device.empty()) {
            auto named = core::SerialDeviceFor(st.comPort);
            if (!named)
                return Fail(std::string(core::kConfigFile) + ": comPort \"" + st.comPort +
                            "\" names no serial port (use 1, 2 or a device path such as /dev/ttyUSB0)");
            device = *named;
        }
        realPort = std::make_unique<posix::PosixSerialPort>(device);
    }

    if (o.headless) {
        headless::Options options;
        if (o.clockStart) options.clockStart = *o.clockStart;
        options.stations = stations;
        options.serial = std::move(realPort);
        options.keepRecords = false;  // the log goes to its file as it happens
        headless::Headless machine(std::move(options));
        if (!o.serialLog.empty() && !machine.OpenSerialLog(o.serialLog))
            return Fail("cannot write " + o.serialLog + ": " + std::strerror(errno));
        if (script) machine.SetScript(std::move(*script));
        core::Context ctx{st, machine.Io()};
        int status = RunProgram(ctx);
        int outputStatus = WriteOutputs(o, machine.Screen());
        return status != 0 ? status : outputStatus;
    }

#ifdef MOK_HAVE_SDL
    platform::Framebuffer fb;
    std::string error;
    const std::string portName = o.simulated ? std::string("simulated receiver") : realPort->Name();
    // A silent configuration never opens the sound device.
    const sdl::SdlOptions windowOptions{"mok \xE2\x80\x94 " + portName, st.soundSwitch == "soundon"};
    auto window = sdl::SdlMachine::Create(fb, windowOptions, error);
    if (!window) return Fail(error + " (use --headless to run without a window)");

    std::unique_ptr<sim::SimReceiver> simulated;
    std::unique_ptr<sim::SimGamePort> simGamePort;
    platform::SerialPort* port = realPort.get();
    platform::GamePort* gamePort = &window->gamePort();
    if (o.simulated) {
        simulated = std::make_unique<sim::SimReceiver>(window->clock(), stations);
        simGamePort = std::make_unique<sim::SimGamePort>(*simulated);
        port = simulated.get();
        gamePort = simGamePort.get();
    }
    platform::RecordingSerialPort recorded(*port, window->clock(), false);
    if (!o.serialLog.empty() && !recorded.OpenLog(o.serialLog))
        return Fail("cannot write " + o.serialLog + ": " + std::strerror(errno));
    posix::PosixShell shell;
    platform::Platform io{fb,
                          window->display(),
                          window->keyboard(),
                          window->mouse(),
                          window->speaker(),
                          window->clock(),
                          recorded,
                          *gamePort,
                          shell};
    core::Context ctx{st, io};
    int status = RunProgram(ctx);
    int outputStatus = WriteOutputs(o, fb);
    return status != 0 ? status : outputStatus;
#else
    return Fail("this build has no window support (use --headless)");
#endif
}
