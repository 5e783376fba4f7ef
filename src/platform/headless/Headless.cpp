// The headless machine.
//   - Machine: all state, the virtual clock and the script timeline
//   - the services (clock, keyboard, mouse, speaker, display, shell, game port)
//   - Headless: the public face
//
// Time is kept in whole nanoseconds so that waits add up exactly. Script
// lines become events at absolute due times; every advance of the clock
// carries out the events it passes, each at its own time.
#include "platform/headless/Headless.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <thread>

#include "platform/ButtonLatch.h"
#include "platform/RecordingSerialPort.h"
#include "platform/ScreenOutput.h"
#include "platform/TerminalText.h"

namespace headless {

namespace {

using Nanos = std::int64_t;
constexpr Nanos kSecond = 1'000'000'000;
constexpr Nanos kPollCost = kSecond / 1000;
constexpr Nanos kClickHold = kSecond / 10;
// After the script's end, keys still in the buffer are delivered before the
// quit; this bounds that in case nothing reads them.
constexpr Nanos kDrainLimit = 60 * kSecond;
constexpr double kTickSeconds = 1.0 / 18.2;

constexpr int kDefaultXMax = 639, kDefaultYMax = 479;
constexpr int kDefaultX = 320, kDefaultY = 240;

Nanos ToNanos(double seconds) {
    if (!(seconds > 0)) return 0;
    const double ns = std::min(seconds * 1e9, 1e18);
    return std::max<Nanos>(1, std::llround(ns));
}

// A time plus a span, held at the end of the clock's range: a script of
// many long waits must not wrap round to the past.
Nanos Later(Nanos t, Nanos span) {
    constexpr Nanos kLast = std::numeric_limits<Nanos>::max();
    return span > kLast - t ? kLast : t + span;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

struct Event {
    enum class Action { Keys, Move, Press, ReleaseButton, ReleaseAll, Shot, Dump };
    Nanos due = 0;
    Action action = Action::Keys;
    std::string keys;  // packed as in ScriptLine
    std::size_t count = 1;
    int x = 0, y = 0;
    int button = 0;
    std::string file;
    int lineNumber = 0;
    bool IsInput() const { return action != Action::Shot && action != Action::Dump; }
};

// Keys waiting in the buffer, a run at a time, so that a script's long
// `type` and `key NAME COUNT` lines cost about a byte a key or nothing.
struct KeyRun {
    enum class Form { Packed, Bytes, Whole };  // script keys, TypeText, PushKey
    Form form = Form::Packed;
    std::string codes;
    std::size_t count = 1;  // rounds of `codes` left, this one included
    std::size_t pos = 0;
};

struct Machine;

class VirtualClock : public platform::Clock {
public:
    explicit VirtualClock(Machine& m) : m_(m) {}
    double Monotonic() override;
    platform::DateTime Now() override;
    void Sleep(double seconds) override;
    void Idle(double seconds) override;
    std::int64_t IdleRepeating(double seconds, double until, std::int64_t maxRounds) override;
    void RealTimeSpent(double seconds) override { Sleep(seconds); }

private:
    Machine& m_;
};

class BufferKeyboard : public platform::Keyboard {
public:
    explicit BufferKeyboard(Machine& m) : m_(m) {}
    std::string Poll() override;
    std::string Peek() override;

private:
    Machine& m_;
};

class StateMouse : public platform::MouseDriver {
public:
    explicit StateMouse(Machine& m) : m_(m) {}
    bool Reset() override;
    void Show() override;
    void Hide() override;
    int Buttons() override;
    int X() override;
    int Y() override;
    void SetPos(int x, int y) override;
    void SetLimits(int xMin, int yMin, int xMax, int yMax) override;

private:
    Machine& m_;
};

class RecordingSpeaker : public platform::Speaker {
public:
    explicit RecordingSpeaker(Machine& m) : m_(m) {}
    void Tone(int hz, double ticks) override;
    void Silence(double ticks) override { Tone(0, ticks); }

private:
    Machine& m_;
};

class NullDisplay : public platform::Display {
public:
    explicit NullDisplay(Machine& m) : m_(m) {}
    void SetGraphicsMode() override;
    void SetTextMode() override;
    void Refresh() override {}

private:
    Machine& m_;
};

class RecordingShell : public platform::Shell {
public:
    int Run(const std::string& commandLine) override {
        commands.push_back(commandLine);
        return 0;
    }
    std::vector<std::string> commands;
};

// A real port beside the virtual clock: the real time a read or write
// blocks on the device passes on the clock too (a silent "minix" source
// costs a scripted run the 0.2 s it costs an operator).
class RealTimePort : public platform::SerialPort {
public:
    RealTimePort(platform::SerialPort& inner, platform::Clock& clock) : inner_(inner), clock_(clock) {}
    bool Open(bool readWrite) override { return inner_.Open(readWrite); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    bool Write(const std::uint8_t* bytes, std::size_t count) override {
        const auto start = std::chrono::steady_clock::now();
        const bool written = inner_.Write(bytes, count);
        Spent(start);
        return written;
    }
    bool Writable() override { return inner_.Writable(); }
    void DiscardInput() override { inner_.DiscardInput(); }
    std::optional<std::uint8_t> ReadByte(double timeoutSeconds) override {
        const auto start = std::chrono::steady_clock::now();
        const auto byte = inner_.ReadByte(timeoutSeconds);
        Spent(start);
        return byte;
    }
    std::uint8_t ModemStatus() override { return inner_.ModemStatus(); }
    std::string Name() const override { return inner_.Name(); }
    std::string LastError() const override { return inner_.LastError(); }

private:
    // A call that did not block (a block taken at once) leaves the virtual
    // times as exact as the simulated receiver's.
    void Spent(std::chrono::steady_clock::time_point start) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds >= kBlockedSeconds) clock_.RealTimeSpent(seconds);
    }
    static constexpr double kBlockedSeconds = 0.001;
    platform::SerialPort& inner_;
    platform::Clock& clock_;
};

class NoGamePort : public platform::GamePort {
public:
    int JoystickX() override { return 0; }
    double NextChange(double) const override { return std::numeric_limits<double>::infinity(); }
};

struct Machine {
    explicit Machine(Options o);

    // --- clock and timeline ---
    // Move the clock to `target`, carrying out every event due by then at its
    // own time. With stopAtInput, stop right after the first input event (and
    // those due together with it); true when it stopped there.
    bool AdvanceTo(Nanos target, bool stopAtInput = false);
    // With a real-time rate: wait on the wall clock until it has caught up.
    void KeepToWallClock();
    void Perform(const Event& e);
    // Called at the start of every keyboard or mouse poll.
    void Poll(bool keyboardPoll);

    // --- repeating rounds ---
    // The idle of a round that repeats its last one: passes whole rounds at
    // once when the last two were alike and nothing can change before the
    // next one would end.
    // Returns the rounds passed beyond this one (at most `maxRounds`).
    std::int64_t IdleRound(Nanos wait, Nanos until, std::int64_t maxRounds);
    // Before this time nothing that a round reads can change: the next
    // script line, the script's end, the simulated station tuned to going on
    // or off. The end of the clock's range when nothing is known to come.
    Nanos Horizon() const;
    // What a round must leave as it found it (outputs, input, the pointer).
    struct RoundState {
        std::uint64_t outputs = 0;
        std::size_t keysWaiting = 0;
        int mouseX = 0, mouseY = 0, buttons = 0;
        bool pointerVisible = false, graphicsMode = false;
        float tuned = 0;
        bool operator==(const RoundState&) const = default;
    };
    RoundState CurrentRoundState() const;
    std::uint64_t ScreenHash() const;

    // --- mouse ---
    void Clamp() {
        mouseX = std::clamp(mouseX, xMin, xMax);
        mouseY = std::clamp(mouseY, yMin, yMax);
    }

    Options options;
    platform::Framebuffer screen;
    Nanos now = 0;
    Nanos pollCost = kPollCost;
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();

    bool scripted = false;
    std::vector<Event> events;
    std::size_t next = 0;
    Nanos end = 0;

    std::deque<KeyRun> keyBuffer;
    // The last keyboard poll took a key: the program is still acting on it,
    // so after the script's end the quit waits for the next keyboard poll.
    bool keyInHand = false;

    int mouseX = kDefaultX, mouseY = kDefaultY;
    int xMin = 0, yMin = 0, xMax = kDefaultXMax, yMax = kDefaultYMax;
    int buttons = 0;
    // Script presses, so that a click shows to the pass that acts on it.
    platform::ButtonLatch latch;
    bool pointerVisible = false;

    std::vector<Tone> tones;
    bool graphicsMode = false;

    // Counts of what rounds must not do, and the last repeating round.
    std::uint64_t tonesMade = 0;
    std::uint64_t keysRead = 0;
    std::uint64_t plainIdles = 0;
    struct Round {
        Nanos at = 0;  // when its idle was asked for
        Nanos period = -1;
        Nanos wait = 0;
        RoundState state;
        std::optional<std::uint64_t> screen;
    };
    std::optional<Round> lastRound;
    std::uint64_t roundsPassed = 0;

    VirtualClock clock{*this};
    BufferKeyboard keyboard{*this};
    StateMouse mouse{*this};
    RecordingSpeaker speaker{*this};
    NullDisplay display{*this};
    RecordingShell recordingShell;
    NoGamePort noGamePort;
    std::unique_ptr<sim::SimReceiver> receiver;
    std::unique_ptr<sim::SimGamePort> simGamePort;
    std::unique_ptr<RealTimePort> realPort;
    std::unique_ptr<platform::RecordingSerialPort> serial;
    std::unique_ptr<platform::Platform> io;
};

Machine::Machine(Options o) : options(std::move(o)) {
    pollCost = ToNanos(options.pollSeconds);
    platform::SerialPort* inner = options.serial.get();
    platform::GamePort* game = &noGamePort;
    if (inner) {
        realPort = std::make_unique<RealTimePort>(*inner, clock);
        inner = realPort.get();
    } else {
        receiver = std::make_unique<sim::SimReceiver>(clock, options.stations);
        simGamePort = std::make_unique<sim::SimGamePort>(*receiver);
        inner = receiver.get();
        game = simGamePort.get();
    }
    serial = std::make_unique<platform::RecordingSerialPort>(*inner, clock, options.keepRecords);
    platform::Shell& shell = options.shell ? *options.shell : static_cast<platform::Shell&>(recordingShell);
    io = std::make_unique<platform::Platform>(
        platform::Platform{screen, display, keyboard, mouse, speaker, clock, *serial, *game, shell});
}

bool Machine::AdvanceTo(Nanos target, bool stopAtInput) {
    if (options.followWallClock) {
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - wallStart);
        target = std::max<Nanos>(target, wall.count());
    }
    while (next < events.size() && events[next].due <= target) {
        const Nanos due = std::max(now, events[next].due);
        now = due;
        const bool input = events[next].IsInput();
        Perform(events[next++]);
        if (stopAtInput && input) {
            while (next < events.size() && events[next].due <= due) Perform(events[next++]);
            KeepToWallClock();
            return true;
        }
    }
    now = std::max(now, target);
    KeepToWallClock();
    return false;
}

void Machine::KeepToWallClock() {
    if (!(options.realTimeRate > 0)) return;
    const auto due =
        wallStart +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(now) / kSecond / options.realTimeRate));
    std::this_thread::sleep_until(due);
}

void Machine::Perform(const Event& e) {
    using A = Event::Action;
    switch (e.action) {
        case A::Keys:
            if (!e.keys.empty() && e.count > 0) keyBuffer.push_back({KeyRun::Form::Packed, e.keys, e.count});
            break;
        case A::Move:
            mouseX = e.x;
            mouseY = e.y;
            Clamp();
            break;
        case A::Press:
            mouseX = e.x;
            mouseY = e.y;
            Clamp();
            buttons |= e.button;
            latch.Pressed(e.button);
            break;
        case A::ReleaseButton:
            buttons &= ~e.button;
            break;
        case A::ReleaseAll:
            buttons = 0;
            break;
        case A::Shot:
        case A::Dump: {
            const auto error = e.action == A::Shot
                                   ? platform::WritePng(screen, e.file, {pointerVisible, mouseX, mouseY})
                                   : platform::WriteTextDump(screen, e.file);
            if (error)
                std::cerr << "mok: script line " << e.lineNumber << ": " << platform::TerminalSafe(*error)
                          << '\n';
            break;
        }
    }
}

void Machine::Poll(bool keyboardPoll) {
    if (options.quitRequested && options.quitRequested()) throw platform::QuitRequest{};
    if (scripted && next == events.size() && now >= end) {
        const bool drained = keyBuffer.empty() && (!keyInHand || keyboardPoll);
        if (drained || now >= Later(end, kDrainLimit)) throw platform::QuitRequest{};
    }
    AdvanceTo(Later(now, pollCost));
}

Nanos Machine::Horizon() const {
    constexpr Nanos kLast = std::numeric_limits<Nanos>::max();
    Nanos horizon = kLast;
    if (next < events.size()) {
        horizon = events[next].due;
    } else if (scripted) {
        horizon = end;
    }
    // A real port's lines can change at any time.
    if (!receiver) return now;
    const double change = receiver->NextChange(static_cast<double>(now) / kSecond);
    if (change < static_cast<double>(kLast) / kSecond) {
        // A millisecond early, against the rounding of the station's cycle.
        horizon = std::min(horizon, static_cast<Nanos>(std::floor(change * 1e9)) - kPollCost);
    }
    return horizon;
}

Machine::RoundState Machine::CurrentRoundState() const {
    RoundState r;
    r.outputs =
        serial->WriteCount() + tonesMade + keysRead + plainIdles + next + recordingShell.commands.size();
    r.keysWaiting = keyBuffer.size();
    r.mouseX = mouseX;
    r.mouseY = mouseY;
    r.buttons = buttons;
    r.pointerVisible = pointerVisible;
    r.graphicsMode = graphicsMode;
    r.tuned = receiver ? receiver->TunedFrequency() : 0;
    return r;
}

// The pixels' hash, then the text cells: a few microseconds, where a
// byte-wise hash of the screen costs a round's work many times over.
std::uint64_t Machine::ScreenHash() const {
    constexpr std::uint64_t kPrime = platform::Framebuffer::kHashPrime;
    std::uint64_t h = screen.PixelHash();
    for (int row = 1; row <= platform::Framebuffer::kRows; ++row) {
        for (int col = 1; col <= platform::Framebuffer::kCols; ++col) {
            const auto& c = screen.CellAt(row, col);
            h = (h ^ (c.ch | c.colour << 8 | static_cast<unsigned>(c.written) << 16)) * kPrime;
        }
    }
    return h;
}

std::int64_t Machine::IdleRound(Nanos wait, Nanos until, std::int64_t maxRounds) {
    Round round;
    round.at = now;
    round.wait = wait;
    round.state = CurrentRoundState();
    if (lastRound) round.period = now - lastRound->at;
    Nanos target = Later(now, wait);
    // This round did what the last one did, in the same time.
    const bool alike = lastRound && lastRound->state == round.state && lastRound->wait == wait &&
                       round.period == lastRound->period && round.period > wait;
    // Whole rounds, each as long as the last, that end by the horizon. The
    // last whole one before it and the one that meets it run as ever: a
    // passed round leaves the screen of the round before it, which differs
    // in what a round draws from the clock (the panel's TIME and DATE after a
    // minute has turned). A round run in full redraws that, before anything
    // due at the horizon (a dump, a shot, a key, the script's end) sees it.
    Nanos rounds = 0;
    if (alike && options.passRepeatingRounds && keyBuffer.empty()) {
        const Nanos horizon = std::min(Horizon(), until);
        if (horizon != std::numeric_limits<Nanos>::max()) {
            if (horizon > target) rounds = std::min<Nanos>((horizon - target) / round.period - 1, maxRounds);
        } else if (maxRounds != platform::Clock::kAnyRounds) {
            rounds = maxRounds;  // nothing comes: the caller's own count bounds the wait
        }
    }
    // The screens the two rounds left must match too; compared only when
    // there is something to pass, as it costs more than a round.
    if (rounds >= 1) round.screen = ScreenHash();
    std::int64_t passed = 0;
    if (rounds >= 1 && lastRound->screen && *lastRound->screen == *round.screen) {
        target += rounds * round.period;
        round.at += rounds * round.period;
        roundsPassed += static_cast<std::uint64_t>(rounds);
        passed = rounds;
    }
    lastRound = round;
    AdvanceTo(target, true);
    return passed;
}

// --- services ---

double VirtualClock::Monotonic() { return static_cast<double>(m_.now) / kSecond; }

platform::DateTime VirtualClock::Now() {
    const platform::DateTime& s = m_.options.clockStart;
    const std::int64_t start =
        DaysFromCivil(s.year, s.month, s.day) * 86400 + s.hour * 3600 + s.minute * 60 + s.second;
    const std::int64_t t = start + m_.now / kSecond;
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    platform::DateTime d;
    CivilFromDays(days, d.year, d.month, d.day);
    d.hour = static_cast<int>(secs / 3600);
    d.minute = static_cast<int>(secs / 60 % 60);
    d.second = static_cast<int>(secs % 60);
    return d;
}

void VirtualClock::Sleep(double seconds) { m_.AdvanceTo(Later(m_.now, ToNanos(seconds))); }

void VirtualClock::Idle(double seconds) {
    m_.latch.Idled();
    ++m_.plainIdles;
    m_.AdvanceTo(Later(m_.now, ToNanos(seconds)), true);
}

std::int64_t VirtualClock::IdleRepeating(double seconds, double until, std::int64_t maxRounds) {
    m_.latch.Idled();
    const Nanos last = std::numeric_limits<Nanos>::max();
    const Nanos untilNs = until >= static_cast<double>(last) / kSecond ? last : ToNanos(until);
    return m_.IdleRound(ToNanos(seconds), untilNs, maxRounds);
}

std::string BufferKeyboard::Poll() {
    m_.keyInHand = false;
    m_.Poll(true);
    m_.latch.KeyboardPolled();
    m_.keyInHand = !m_.keyBuffer.empty();
    if (m_.keyBuffer.empty()) return {};
    KeyRun& run = m_.keyBuffer.front();
    std::size_t length = run.codes.size();
    if (run.form == KeyRun::Form::Packed) length = PackedKeyLength(run.codes, run.pos);
    if (run.form == KeyRun::Form::Bytes) length = 1;
    std::string key = run.codes.substr(run.pos, length);
    run.pos += length;
    if (run.pos >= run.codes.size()) {
        run.pos = 0;
        if (--run.count == 0) m_.keyBuffer.pop_front();
    }
    ++m_.keysRead;
    return key;
}

std::string BufferKeyboard::Peek() {
    if (m_.options.quitRequested && m_.options.quitRequested()) throw platform::QuitRequest{};
    if (m_.keyBuffer.empty()) return {};
    const KeyRun& run = m_.keyBuffer.front();
    std::size_t length = run.codes.size() - run.pos;
    if (run.form == KeyRun::Form::Packed) length = PackedKeyLength(run.codes, run.pos);
    if (run.form == KeyRun::Form::Bytes) length = 1;
    return run.codes.substr(run.pos, length);
}

bool StateMouse::Reset() {
    if (!m_.options.mousePresent) return false;
    m_.pointerVisible = false;
    m_.latch.Clear();
    m_.xMin = 0;
    m_.yMin = 0;
    m_.xMax = kDefaultXMax;
    m_.yMax = kDefaultYMax;
    m_.mouseX = kDefaultX;
    m_.mouseY = kDefaultY;
    return true;
}

void StateMouse::Show() { m_.pointerVisible = m_.options.mousePresent; }
void StateMouse::Hide() { m_.pointerVisible = false; }

int StateMouse::Buttons() {
    m_.Poll(false);
    return m_.options.mousePresent ? m_.latch.Look(m_.buttons) : 0;
}

int StateMouse::X() {
    m_.Poll(false);
    return m_.mouseX;
}

int StateMouse::Y() {
    m_.Poll(false);
    return m_.mouseY;
}

void StateMouse::SetPos(int x, int y) {
    m_.mouseX = x;
    m_.mouseY = y;
    m_.Clamp();
}

void StateMouse::SetLimits(int xMin, int yMin, int xMax, int yMax) {
    // Limits given the wrong way round are taken in order, as the driver does.
    m_.xMin = std::min(xMin, xMax);
    m_.xMax = std::max(xMin, xMax);
    m_.yMin = std::min(yMin, yMax);
    m_.yMax = std::max(yMin, yMax);
    m_.Clamp();
}

void RecordingSpeaker::Tone(int hz, double ticks) {
    ++m_.tonesMade;
    if (m_.options.keepRecords) m_.tones.push_back({static_cast<double>(m_.now) / kSecond, hz, ticks});
    m_.clock.Sleep(ticks * kTickSeconds);
}

void NullDisplay::SetGraphicsMode() { m_.graphicsMode = true; }
void NullDisplay::SetTextMode() { m_.graphicsMode = false; }

}  // namespace

struct Headless::Impl : Machine {
    using Machine::Machine;
};

Headless::Headless(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Headless::~Headless() = default;

platform::Platform& Headless::Io() { return *impl_->io; }
platform::Framebuffer& Headless::Screen() { return impl_->screen; }
double Headless::WallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - impl_->wallStart).count();
}

void Headless::PushKey(const std::string& keyCode) {
    impl_->keyBuffer.push_back({KeyRun::Form::Whole, keyCode, 1});
}

void Headless::TypeText(const std::string& text) {
    if (!text.empty()) impl_->keyBuffer.push_back({KeyRun::Form::Bytes, text, 1});
}

void Headless::MoveMouse(int x, int y) {
    impl_->mouseX = x;
    impl_->mouseY = y;
    impl_->Clamp();
}

void Headless::SetButtons(int buttonMask) { impl_->buttons = buttonMask; }

double Headless::Now() const { return static_cast<double>(impl_->now) / kSecond; }
std::uint64_t Headless::RoundsPassed() const { return impl_->roundsPassed; }
const std::vector<Tone>& Headless::Tones() const { return impl_->tones; }
void Headless::ClearTones() { impl_->tones.clear(); }
const std::vector<SerialWrite>& Headless::Writes() const { return impl_->serial->Writes(); }
void Headless::ClearWrites() { impl_->serial->ClearWrites(); }

std::optional<std::string> Headless::OpenSerialLog(const std::string& path) {
    return impl_->serial->OpenLog(path);
}
const std::optional<std::string>& Headless::SerialLogError() const { return impl_->serial->LogError(); }
void Headless::NoteSerialLog(double monotonic, const std::string& text) {
    impl_->serial->NoteAt(monotonic, text);
}

std::string Headless::SerialLog() const {
    std::string log;
    for (const auto& w : impl_->serial->Writes()) log += platform::SerialLogLine(w) + '\n';
    return log;
}

sim::SimReceiver* Headless::Receiver() { return impl_->receiver.get(); }

void Headless::SetScript(Script script) {
    Machine& m = *impl_;
    m.events.clear();
    m.next = 0;
    Nanos t = m.now;
    for (ScriptLine& line : script) {
        Event e;
        e.due = t;
        e.lineNumber = line.lineNumber;
        e.x = line.x;
        e.y = line.y;
        e.button = line.right ? 2 : 1;
        using K = ScriptLine::Kind;
        using A = Event::Action;
        switch (line.kind) {
            case K::Key:
                e.action = A::Keys;
                e.keys = std::move(line.keys);
                e.count = line.count;
                break;
            case K::Move:
                e.action = A::Move;
                break;
            case K::Press:
                e.action = A::Press;
                break;
            case K::Click: {
                e.action = A::Press;
                m.events.push_back(e);
                t = Later(t, kClickHold);
                e.due = t;
                e.action = A::ReleaseButton;
                break;
            }
            case K::Release:
                e.action = A::ReleaseAll;
                break;
            case K::Wait:
                t = Later(t, ToNanos(line.seconds));
                continue;
            case K::Shot:
                e.action = A::Shot;
                e.file = line.file;
                break;
            case K::Dump:
                e.action = A::Dump;
                e.file = line.file;
                break;
        }
        m.events.push_back(std::move(e));
    }
    m.end = t;
    m.scripted = true;
}

bool Headless::PointerVisible() const { return impl_->pointerVisible; }
const std::vector<std::string>& Headless::ShellCommands() const { return impl_->recordingShell.commands; }
bool Headless::GraphicsMode() const { return impl_->graphicsMode; }

}  // namespace headless
