// mok: the command line, the choice of backends, nothing else.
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
#include <variant>

#include "app/Activity.h"
#include "app/Exchange.h"
#include "app/Options.h"
#include "app/Publishing.h"
#include "app/Receivers.h"
#include "app/Sound.h"
#include "app/WorkDir.h"
#include "core/MainLoop.h"
#include "core/StartUp.h"
#include "log/EventOutputs.h"
#include "log/HitRecorder.h"
#include "platform/Framebuffer.h"
#include "platform/LineOutput.h"
#include "platform/LoggedLink.h"
#include "platform/RecordingSerialPort.h"
#include "platform/SafeFile.h"
#include "platform/ScreenOutput.h"
#include "platform/TerminalText.h"
#include "platform/headless/Headless.h"
#include "platform/headless/Script.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixSerialPort.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/QuitSignals.h"
#include "platform/sim/SimReceiver.h"
#include "state/Context.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Pause.h"
#ifdef MOK_HAVE_SDL
#include "platform/sdl/SdlMachine.h"
#include "platform/sdl/SdlMessageBox.h"
#endif

namespace {

constexpr int kStartFailure = 2;
// What a poll of the keyboard or mouse costs a headless run whose clock is an
// SDR's sample time, about what it costs a machine.
constexpr double kSdrPollSeconds = 10e-6;

// Set while a window session starts: a program started from a desktop menu
// has no terminal, so its start-up error is also shown in a message box.
bool showStartupErrors = false;

// Lines may quote outside files and names, so their control bytes are escaped.
int Fail(const std::string& line) {
    std::cerr << "mok: " << platform::TerminalSafe(line) << "\n";
#ifdef MOK_HAVE_SDL
    if (showStartupErrors) sdl::ShowErrorBox("mok", line);
#endif
    return kStartFailure;
}

// Parses the command line; returns an exit status when the program should
// stop at once (help, version, a bad option).
std::optional<int> ParseOptions(int argc, char** argv, app::Options& o) {
    const auto outcome = app::ParseCommandLine(argc, argv, o);
    switch (outcome.action) {
        case app::ParseOutcome::Action::Help:
            std::cout << app::Usage() << app::BuildLacks();
            return 0;
        case app::ParseOutcome::Action::Version:
            std::cout << "mok " << MOK_VERSION << "\n";
            return 0;
        case app::ParseOutcome::Action::Fail:
            return Fail(outcome.error);
        case app::ParseOutcome::Action::Run:
            break;
    }
    return std::nullopt;
}

// Output files are named relative to where mok was started, not to --dir.
std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The outputs of a run are refused before it starts: a file of the
// program's under any name, or what cannot be replaced (a FIFO, a device,
// another user's link).
std::optional<std::string> CheckOutputs(const app::Options& o, const core::WorkingState& st) {
    const auto own = app::OwnFiles(".", st.memoryFileName, o.hitLog == "none" ? std::string() : o.hitLog);
    for (const auto& [option, path] :
         {std::pair<const char*, const std::string&>{"--screenshot", o.screenshot},
          {"--text-dump", o.textDump},
          {"--serial-log", o.serialLog}}) {
        if (path.empty()) continue;
        if (auto refused = app::RefuseOwnFile(option, path, own)) return refused;
        std::string target;
        if (auto refused = platform::WriteTarget(path, target))
            return std::string(option) + " " + path + ": " + *refused;
    }
    // The events are appended as the hit log is: never into a file of the program's.
    if (!o.events.empty() && o.events != "-") {
        if (auto refused = app::RefuseOwnFile("--events", o.events, own)) return refused;
    }
    return std::nullopt;
}

// The screen as the run left it.
int WriteOutputs(const app::Options& o, const platform::Framebuffer& fb) {
    int status = 0;
    if (!o.screenshot.empty()) {
        if (auto error = platform::WritePng(fb, o.screenshot)) status = Fail(*error);
    }
    if (!o.textDump.empty()) {
        if (auto error = platform::WriteTextDump(fb, o.textDump)) status = Fail(*error);
    }
    return status;
}

// A row that could not be written at the end of the run had no panel to be
// told on; every failure is named once here.
void ReportHitLog(const std::optional<hitlog::Recorder>& hitLog) {
    if (hitLog && !hitLog->LastError().empty())
        std::cerr << "mok: hit log " << platform::TerminalSafe(hitLog->Path())
                  << " not written: " << hitLog->LastError() << "\n";
}

// A recording lost at the end of the run had no panel to be told on.
void ReportRecordings(const app::SoundSession& sound) {
    const std::string failure = sound.LastFailure();
    if (!failure.empty())
        std::cerr << "mok: recording not written: " << platform::TerminalSafe(failure) << "\n";
}

// The receiver hands over its samples: its channel is demodulated, played
// and recorded (the SDR link, through its SetIqTap).
bool SamplesFromReceiver(const app::Options& o) { return o.receiver == "sdr"; }

// A serial log that could not be written in full fails the run at its end.
int SerialLogStatus(const app::Options& o, const std::optional<std::string>& error) {
    if (!error) return 0;
    return Fail(o.serialLog + ": serial log not written in full: " + *error);
}

int RunProgram(core::Context& ctx) {
    if (auto error = core::StartUp(ctx)) {
        core::Quit(ctx);
        return Fail(*error);
    }
    showStartupErrors = false;
    // A receiver without busy sensing (SDR++) scans without ever stopping: say so once.
    if (ctx.link != nullptr && !ctx.link->SensesBusy()) {
        support::ShowMessage(ctx, app::kNoBusySensing);
    }
    core::MainLoop(ctx);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "activity") == 0) return app::RunActivity(argc - 1, argv + 1);
    if (argc > 1 && app::IsExchangeCommand(argv[1])) return app::RunExchangeCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "collect") == 0) return app::RunCollect(argc - 1, argv + 1);
    app::Options o;
    if (auto status = ParseOptions(argc, argv, o)) return *status;
    if (o.listRigs) {
        if (!app::ListRigs(std::cout)) return Fail("--list-rigs: this build has no Hamlib support");
        return 0;
    }
    if (o.listSdr) {
        if (!app::ListSdr(std::cout)) return Fail("--list-sdr: this build has no SoapySDR support");
        return 0;
    }
    if (o.listAudio) {
        std::string error;
        if (!app::ListAudio(std::cout, error)) return Fail("--list-audio: " + error);
        return 0;
    }
    showStartupErrors = !o.headless;
    app::PrepareSound();
    o.serialLog = Absolute(o.serialLog);
    // A recording named on the command line is the caller's file too.
    if (o.given.count("source") != 0 && o.sdr.source.rfind("soapy:", 0) != 0 &&
        o.sdr.source.rfind("rtl_tcp:", 0) != 0)
        o.sdr.source = Absolute(o.sdr.source);
    o.screenshot = Absolute(o.screenshot);
    o.textDump = Absolute(o.textDump);
    if (o.given.count("hit-log") != 0 && o.hitLog != "none") o.hitLog = Absolute(o.hitLog);
    o.record = Absolute(o.record);
    if (o.given.count("events") != 0 && o.events != "-") o.events = Absolute(o.events);
    if (o.given.count("mqtt-ca") != 0) o.mqttCa = Absolute(o.mqttCa);

    std::vector<sim::Station> stations = sim::DefaultStations();
    // `where`: the mok.conf line that named the file, when it did.
    auto loadStations = [&stations](const std::string& file, const std::string& where) -> std::optional<int> {
        const std::string named = where.empty() ? file : where + ": stations=" + file;
        auto read = platform::ReadRegularFile(file);
        if (!read.data) return Fail(named + ": " + read.error);
        auto& text = read.data;
        std::string error;
        auto parsed = sim::ParseStations(*text, error);
        if (!parsed) return Fail(named + ": " + error);
        stations = std::move(*parsed);
        return std::nullopt;
    };
    if (!o.stationsFile.empty()) {
        if (auto status = loadStations(o.stationsFile, "")) return *status;
    }

    std::optional<headless::Script> script;
    if (!o.scriptFile.empty()) {
        auto read = platform::ReadRegularFile(o.scriptFile);
        if (!read.data) return Fail(o.scriptFile + ": " + read.error);
        auto& text = read.data;
        std::string error;
        script = headless::ParseScript(*text, error);
        if (!script) return Fail(o.scriptFile + ": " + error);
        for (auto& line : *script) line.file = Absolute(line.file);
    }

    // Every file of the program is opened by its bare name in this directory;
    // the files named on the command line or in the script are the caller's.
    auto workDir = app::ChooseWorkDir(o.dir);
    if (auto* error = std::get_if<std::string>(&workDir)) return Fail(*error);
    const auto& chosen = std::get<app::WorkDir>(workDir);
    if (!chosen.notice.empty()) std::cerr << "mok: " << chosen.notice << "\n";
    {
        std::error_code ec;
        std::filesystem::current_path(chosen.path, ec);
        if (ec) return Fail("cannot work in " + chosen.path.string() + ": " + ec.message());
    }

    // mok.conf of the working directory, under what the command line said.
    {
        const std::string stationsBefore = o.stationsFile;
        if (auto error = app::ApplyOptionsFileAt(app::kOptionsFile, o)) return Fail(*error);
        if (o.stationsFile != stationsBefore) {
            if (auto status = loadStations(o.stationsFile, o.setAt["stations"])) return *status;
        }
    }
    o.record = Absolute(o.record);
    if (auto error = app::CheckPublishSecret(o, app::kOptionsFile)) return Fail(*error);
    app::Publishing publishing;
    if (auto error = publishing.Start(o)) return Fail(*error);
    std::optional<hitlog::Recorder> hitLog;
    if (o.hitLog != "none")
        hitLog.emplace(Absolute(o.hitLog), o.receiver);
    else if (publishing.Active() || !o.record.empty())
        hitLog.emplace("", o.receiver);  // the events without a log file
    const bool samples = SamplesFromReceiver(o);
    app::SoundSession sound;
    // The recordings first: a closing then carries its file to the others.
    if (hitLog) sound.Listen(*hitLog, hitLog->Path());
    // Added after every other listener, so that a closing carries what they gave it.
    if (hitLog) publishing.Listen(*hitLog);

    // Hamlib, the rigctl servers and SDRs are reached before the window
    // opens, so its title can name them; while a call waits, the panel
    // stays live.
    core::Context* live = nullptr;
    std::unique_ptr<platform::ReceiverLink> rigLink;
    sdr::SdrLink* sdrLink = nullptr;
    const bool rig = o.receiver == "hamlib" || o.receiver == "net" || o.receiver == "sdr";
    if (rig) {
        std::string error;
        platform::WaitPump pump{[&live] {
                                    if (live) support::LookAtOperator(*live);
                                },
                                [&live](double seconds) {
                                    if (live) live->io.clock.RealTimeSpent(seconds);
                                }};
        rigLink = o.receiver == "sdr" ? app::MakeSdrLink(o, pump, sdrLink, error)
                                      : app::MakeRigLink(o, pump, error);
        if (!rigLink) return Fail(error);
        if (auto failure = rigLink->Open()) return Fail(*failure);
    }
    // These links write no command blocks: the serial log has a line per
    // tuning and per reading of theirs instead.
    std::unique_ptr<platform::LoggedLink> loggedLink;
    auto linkFor = [&](platform::Clock& clock, platform::LoggedLink::Note note) -> platform::ReceiverLink* {
        if (!rigLink) return nullptr;
        if (o.serialLog.empty()) return rigLink.get();
        loggedLink = std::make_unique<platform::LoggedLink>(*rigLink, clock, std::move(note));
        return loggedLink.get();
    };

    core::WorkingState st;
    auto iniRead = platform::ReadRegularFile(core::kConfigFile);
    if (!iniRead.data) return Fail(Absolute(core::kConfigFile) + ": " + iniRead.error);
    auto& ini = iniRead.data;
    if (auto error = core::ReadConfiguration(*ini, st)) return Fail(*error);
    if (auto error = CheckOutputs(o, st)) return Fail(*error);

    std::unique_ptr<platform::SerialPort> realPort;
    if (o.receiver == "serial") {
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
        // A real receiver changes on its own: no idle rounds are passed at once.
        if (rig) options.passRepeatingRounds = false;
        if (sdrLink) {
            // The samples' time is the clock: a pass costs what it does on a
            // machine, and a recording plays at its pace (a device at its own).
            options.pollSeconds = kSdrPollSeconds;
            options.realTimeRate = sdrLink->IsRecording() ? o.sdr.iqSpeed : 1.0;
            options.followWallClock = !sdrLink->IsRecording();
        }
        // A sound device hears and plays in real time: so does the run.
        if (app::UsesSoundDevice(o, samples)) {
            options.passRepeatingRounds = false;
            options.realTimeRate = 1.0;
            if (!(sdrLink && sdrLink->IsRecording())) options.followWallClock = true;
        }
        // A termination signal ends the run as QUIT does, also during a
        // stalled receiver call (its wait looks at the operator).
        posix::CatchQuitSignals();
        options.quitRequested = posix::QuitSignalled;
        headless::Headless machine(std::move(options));
        if (!o.serialLog.empty()) {
            if (auto error = machine.OpenSerialLog(o.serialLog))
                return Fail("cannot write " + o.serialLog + ": " + *error);
        }
        if (script) machine.SetScript(std::move(*script));
        core::Context ctx{st, machine.Io()};
        if (hitLog) ctx.hitLog = &*hitLog;
        // A recording's sample time is the clock from here on; a device's
        // samples are placed on it as they come.
        const double clockAtLink = machine.Io().clock.Monotonic();
        if (sdrLink) sdrLink->SetClock(machine.Io().clock, true);
        app::SoundClock soundClock{
            [&machine] { return machine.WallSeconds(); },
            sdrLink && sdrLink->IsRecording() ? std::optional<double>(clockAtLink) : std::nullopt};
        if (auto error = sound.Open(o, samples, soundClock)) return Fail(*error);
        if (sdrLink && sound.Tap()) sdrLink->SetIqTap(sound.Tap());
        ctx.link = linkFor(machine.Io().clock, [&machine](double at, const std::string& text) {
            machine.NoteSerialLog(at, text);
        });
        live = &ctx;
        int status = RunProgram(ctx);
        loggedLink.reset();  // its last line goes to the log before the log goes
        if (sdrLink) sdrLink->SetIqTap({});
        sound.Close();
        ReportHitLog(hitLog);
        ReportRecordings(sound);
        publishing.Finish(std::cerr);
        int outputStatus = WriteOutputs(o, machine.Screen());
        if (int logStatus = SerialLogStatus(o, machine.SerialLogError())) outputStatus = logStatus;
        return status != 0 ? status : outputStatus;
    }

#ifdef MOK_HAVE_SDL
    platform::Framebuffer fb;
    std::string error;
    const std::string portName = rig           ? rigLink->Describe()
                                 : o.simulated ? std::string("simulated receiver")
                                               : realPort->Name();
    // A silent configuration never opens the sound device.
    const sdl::SdlOptions windowOptions{"mok \xE2\x80\x94 " + portName, st.soundSwitch == "soundon"};
    auto window = sdl::SdlMachine::Create(fb, windowOptions, error);
    if (!window) return Fail(error + " (use --headless to run without a window)");

    std::unique_ptr<sim::SimReceiver> simulated;
    std::unique_ptr<sim::SimGamePort> simGamePort;
    platform::SerialPort* port = realPort.get();
    platform::GamePort* gamePort = &window->gamePort();
    // A rig link has no serial line of the program's own: the simulated one
    // stands idle in its place.
    if (o.simulated || rig) {
        simulated = std::make_unique<sim::SimReceiver>(window->clock(), stations);
        simGamePort = std::make_unique<sim::SimGamePort>(*simulated);
        port = simulated.get();
        gamePort = simGamePort.get();
    }
    platform::RecordingSerialPort recorded(*port, window->clock(), false);
    if (!o.serialLog.empty()) {
        if (auto error = recorded.OpenLog(o.serialLog))
            return Fail("cannot write " + o.serialLog + ": " + *error);
    }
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
    // The program's clock is CLOCK_MONOTONIC; the sound threads read their own.
    auto monotonic = std::make_shared<posix::PosixClock>();
    if (auto error = sound.Open(o, samples, {[monotonic] { return monotonic->Monotonic(); }, std::nullopt}))
        return Fail(*error);
    core::Context ctx{st, io};
    if (hitLog) ctx.hitLog = &*hitLog;
    if (sdrLink) sdrLink->SetClock(window->clock(), false);
    if (sdrLink && sound.Tap()) sdrLink->SetIqTap(sound.Tap());
    ctx.link = linkFor(window->clock(),
                       [&recorded](double at, const std::string& text) { recorded.NoteAt(at, text); });
    live = &ctx;
    int status = RunProgram(ctx);
    loggedLink.reset();  // its last line goes to the log before the log goes
    if (sdrLink) sdrLink->SetIqTap({});
    sound.Close();
    ReportHitLog(hitLog);
    ReportRecordings(sound);
    publishing.Finish(std::cerr);
    int outputStatus = WriteOutputs(o, fb);
    if (int logStatus = SerialLogStatus(o, recorded.LogError())) outputStatus = logStatus;
    return status != 0 ? status : outputStatus;
#else
    return Fail("this build has no window support (use --headless)");
#endif
}
