// The headless machine: a virtual clock (every wait advances it at once),
// a keyboard buffer and mouse fed by a script or a test, a speaker that
// records its tones, a display that shows nothing, and a serial port (the
// simulated receiver unless another is given) whose writes are recorded with
// their virtual time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/Platform.h"
#include "platform/RecordingSerialPort.h"
#include "platform/headless/Script.h"
#include "platform/sim/SimReceiver.h"

namespace headless {

struct Tone {
    double time = 0;  // virtual seconds since start
    int hz = 0;       // 0 for silence
    double ticks = 0;
};

// One write to the serial port: its virtual time and bytes.
using SerialWrite = platform::RecordedWrite;

struct Options {
    platform::DateTime clockStart{1994, 12, 21, 10, 6, 0};
    std::vector<sim::Station> stations = sim::DefaultStations();
    // A real port to use instead of the simulated receiver (headless with
    // --receiver serial); the game port then reads 0.
    std::unique_ptr<platform::SerialPort> serial;
    // The command interpreter for SHELL; nullptr records the command lines
    // and runs nothing.
    std::unique_ptr<platform::Shell> shell;
    bool mousePresent = true;
    // Keep every tone and serial write in memory for Tones() and Writes();
    // a long scripted run turns this off and logs to a file instead.
    bool keepRecords = true;
    // Let idle rounds that repeat themselves pass at once (the same
    // outputs at the same times, at a fraction of the work); off runs every
    // round, to compare.
    bool passRepeatingRounds = true;
    // Asked at every poll: true ends the run as QUIT does (a termination
    // signal came).
    bool (*quitRequested)() = nullptr;
    // Virtual time a poll of the keyboard or the mouse takes. A run whose
    // clock is a recording's sample time (an SDR) polls thousands of times
    // a second, as a machine does: its polls take about what they cost.
    double pollSeconds = 0.001;
    // Above 0: the virtual clock runs no faster than this many times the
    // wall clock (a recording played at its own pace, a live receiver).
    double realTimeRate = 0;
    // The virtual clock also keeps up with the wall clock: every advance
    // takes it at least to the wall clock's time since the start (a live
    // receiver, whose samples come in real time).
    bool followWallClock = false;
};

class Headless {
public:
    explicit Headless(Options options = {});
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    platform::Platform& Io();
    platform::Framebuffer& Screen();

    // Input as a test or the script gives it.
    void PushKey(const std::string& keyCode);
    void TypeText(const std::string& text);
    void MoveMouse(int x, int y);     // the driver's limits apply
    void SetButtons(int buttonMask);  // 1 left, 2 right, 3 both

    // Virtual seconds since start.
    double Now() const;
    // Idle rounds the clock has let pass at once, unrun.
    std::uint64_t RoundsPassed() const;
    // Seconds since start on the wall clock, from any thread: with
    // followWallClock and a real-time rate of 1 the clock of the run, for
    // stamping a sound device's samples.
    double WallSeconds() const;
    const std::vector<Tone>& Tones() const;
    void ClearTones();
    const std::vector<SerialWrite>& Writes() const;
    void ClearWrites();
    // Lines "<seconds> <hex bytes>", one a write, as the serial log holds them.
    std::string SerialLog() const;
    // Write those lines to this file as the writes happen.
    std::optional<std::string> OpenSerialLog(const std::string& path);
    // Why that file stopped being written, once it has.
    const std::optional<std::string>& SerialLogError() const;
    // A line of that log that is not a write (platform::LoggedLink's).
    void NoteSerialLog(double monotonic, const std::string& text);

    // The simulated receiver; nullptr when a real port was given.
    sim::SimReceiver* Receiver();

    // Run this script as the timeline of the run: its lines take effect at
    // their due time from any poll or wait; after the last one, once the keys
    // it left in the buffer have been read and the program polls the keyboard
    // again (it has acted on the last one), the next poll throws
    // platform::QuitRequest.
    void SetScript(Script script);

    bool PointerVisible() const;
    // True between SetGraphicsMode and SetTextMode.
    bool GraphicsMode() const;
    // Command lines that SHELL ran (with the recording shell).
    const std::vector<std::string>& ShellCommands() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace headless
