// The services the program asks of the machine. Backends (headless, sim,
// posix, sdl) implement them; only src/app chooses which. Keep them small:
// every call here is a poll or a short action, never a hidden loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace platform {

class Framebuffer;

// Thrown by a poll (keyboard, mouse, clock) when the operator has asked the
// program to end from outside its own keys: the window was closed, or the
// headless script has run out. The app catches it and ends as QUIT does.
struct QuitRequest {};

class Display {
public:
    virtual ~Display() = default;
    // Enter the 640 x 480 panel mode (after start-up and after SHELL).
    virtual void SetGraphicsMode() = 0;
    // Leave it for the 80-column text mode (QUIT, SHELL): the window goes away.
    virtual void SetTextMode() = 0;
    // Show the framebuffer now if it changed; backends also do this from polls.
    virtual void Refresh() = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Next key code from the buffer without waiting; empty when none waits.
    // Codes: one character, or "\0" followed by the PC scan code (KeyCodes.h).
    virtual std::string Poll() = 0;
    // The key code Poll would give next, left in the buffer; empty when none
    // waits. Lets a long wait see an Esc without eating the keys before the
    // main loop's turn. No time passes for it; the window is serviced.
    virtual std::string Peek() { return {}; }
};

class MouseDriver {
public:
    virtual ~MouseDriver() = default;
    // Reset to defaults (pointer hidden); true when a mouse is present.
    virtual bool Reset() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Bit mask: 1 left, 2 right, 4 middle. Each of the three reads is a poll.
    virtual int Buttons() = 0;
    virtual int X() = 0;
    virtual int Y() = 0;
    virtual void SetPos(int x, int y) = 0;
    // The pointer is kept inside these limits from now on.
    virtual void SetLimits(int xMin, int yMin, int xMax, int yMax) = 0;
};

class Speaker {
public:
    virtual ~Speaker() = default;
    // A square tone, or silence, for a number of clock ticks (1/18.2 s).
    // Both return after their time has passed on the program's clock.
    virtual void Tone(int hz, double ticks) = 0;
    virtual void Silence(double ticks) = 0;
};

struct DateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    // Local time minus UTC, for logs that name their time zone; the virtual
    // clock runs on UTC.
    int utcOffsetMinutes = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a clock that never jumps or wraps (no midnight).
    virtual double Monotonic() = 0;
    // Local date and time of day.
    virtual DateTime Now() = 0;
    // Let `seconds` pass.
    virtual void Sleep(double seconds) = 0;
    // Let up to `seconds` pass, returning early when a key or click arrives:
    // an idle main-loop pass waits here so an idle panel costs no CPU.
    virtual void Idle(double seconds) = 0;
    // Idle for a caller that waits in rounds which, until input comes, do and
    // show exactly what the last round did, with no effect, as long as the
    // monotonic clock is below `until` and the time of day keeps its minute.
    // A virtual clock may then let whole rounds pass at once, up to the next
    // thing that can change what a round sees; a real clock with an input
    // source may sleep until then, once a round has shown what the last did.
    // At most `maxRounds` rounds pass beyond this one; returns how many did.
    static constexpr std::int64_t kAnyRounds = std::numeric_limits<std::int64_t>::max();
    virtual std::int64_t IdleRepeating(double seconds, double until, std::int64_t maxRounds = kAnyRounds) {
        (void)until;
        (void)maxRounds;
        Idle(seconds);
        return 0;
    }
    // Real time the program spent blocked on a real device beside this
    // clock (a receiver call): a virtual clock lets as much pass, carrying
    // out what falls due meanwhile; a real clock has seen it pass already.
    virtual void RealTimeSpent(double seconds) { (void)seconds; }
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Open the receiver channel, for reading and writing or for reading only.
    virtual bool Open(bool readWrite) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Write one command block; false when it could not be written.
    virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
    // True when the device takes a block now without waiting. A receiver
    // that has stopped taking data says false; a port that is closed or has
    // failed says true, so that Write tries and reports.
    virtual bool Writable() { return true; }
    // Drop received bytes not read yet: the next ReadByte gives a byte that
    // arrives from now on (a fresh level reading).
    virtual void DiscardInput() {}
    // One received byte, or nothing when none came within `timeoutSeconds`.
    virtual std::optional<std::uint8_t> ReadByte(double timeoutSeconds) = 0;
    // Modem-status byte of the port: 0x40 ring indicator (the busy line),
    // 0x80 DCD, 0x20 DSR, 0x10 CTS. A port without modem lines reads 0.
    virtual std::uint8_t ModemStatus() = 0;
    // The device as the operator knows it ("/dev/ttyS0", "simulated receiver").
    virtual std::string Name() const = 0;
    // Why the last Open or Write failed, for messages.
    virtual std::string LastError() const { return {}; }
    // The first time after `seconds` (monotonic) at which the modem status
    // or the received bytes can change while nothing is written; `seconds`
    // for a port whose lines may change at any time, infinity when never.
    virtual double NextChange(double seconds) const { return seconds; }
};

class GamePort {
public:
    virtual ~GamePort() = default;
    // Joystick A x reading; 0 when there is no joystick.
    virtual int JoystickX() = 0;
    // The first time after `seconds` at which the reading can change; see
    // SerialPort::NextChange.
    virtual double NextChange(double seconds) const { return seconds; }
};

class Shell {
public:
    virtual ~Shell() = default;
    // Run a command line through the system's command interpreter and wait.
    virtual int Run(const std::string& commandLine) = 0;
};

// Everything the program uses of the machine, handed to it by the app.
struct Platform {
    Framebuffer& screen;
    Display& display;
    Keyboard& keyboard;
    MouseDriver& mouse;
    Speaker& speaker;
    Clock& clock;
    SerialPort& serial;
    GamePort& gamePort;
    Shell& shell;
};

}  // namespace platform
