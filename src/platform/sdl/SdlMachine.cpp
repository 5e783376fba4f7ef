// The services of the desktop machine over one Window: every poll and wait
// goes through the window, so events are handled and the screen presented
// wherever the program is.
#include "platform/sdl/SdlMachine.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "platform/posix/PosixClock.h"
#include "platform/sdl/QuietStderr.h"
#include "platform/sdl/SdlSpeaker.h"
#include "platform/sdl/SdlWindow.h"

namespace sdl {

int JoystickReading(int axis) { return (std::clamp(axis, -32768, 32767) + 32768) >> 8; }

std::string NoDisplayReason(const char* x11, const char* wayland) {
    const bool haveX11 = x11 != nullptr && *x11 != '\0';
    const bool haveWayland = wayland != nullptr && *wayland != '\0';
    if (!haveX11 && !haveWayland)
        return "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    std::string reason = "cannot open a window on ";
    if (haveX11) reason += std::string("display ") + x11;
    if (haveX11 && haveWayland) reason += " or ";
    if (haveWayland) reason += std::string("Wayland display ") + wayland;
    return reason;
}

namespace {

class SdlDisplay : public platform::Display {
public:
    explicit SdlDisplay(Window& w) : w_(w) {}
    // Called once, as the window is first shown.
    void OnFirstShow(std::function<void()> call) { firstShow_ = std::move(call); }
    void SetGraphicsMode() override {
        if (firstShow_) std::exchange(firstShow_, nullptr)();
        w_.Show();
    }
    void SetTextMode() override { w_.Hide(); }
    void Refresh() override { w_.Refresh(); }

private:
    Window& w_;
    std::function<void()> firstShow_;
};

class SdlKeyboard : public platform::Keyboard {
public:
    explicit SdlKeyboard(Window& w) : w_(w) {}
    std::string Poll() override {
        w_.Service(true);
        w_.ThrowIfQuit();
        if (std::optional<std::string> key = w_.NextKey()) return *key;
        w_.NoteEmptyPoll();
        return {};
    }
    std::string Peek() override {
        // Looks for fresh events as a poll does, but is no poll for the buttons.
        w_.Service(true);
        w_.ThrowIfQuit();
        return w_.PeekKey();
    }

private:
    Window& w_;
};

class SdlMouse : public platform::MouseDriver {
public:
    explicit SdlMouse(Window& w) : w_(w) {}
    bool Reset() override {
        w_.ResetPointer();
        return true;
    }
    void Show() override { w_.SetPointerVisible(true); }
    void Hide() override { w_.SetPointerVisible(false); }
    int Buttons() override {
        Poll();
        return w_.Buttons();
    }
    int X() override {
        Poll();
        return w_.PointerX();
    }
    int Y() override {
        Poll();
        return w_.PointerY();
    }
    void SetPos(int x, int y) override { w_.SetPointer(x, y); }
    void SetLimits(int xMin, int yMin, int xMax, int yMax) override { w_.SetLimits(xMin, yMin, xMax, yMax); }

private:
    void Poll() {
        w_.Service(true);
        w_.ThrowIfQuit();
        w_.NoteEmptyPoll();
    }
    Window& w_;
};

// Every wait wakes the process once more, so very short sleeps (the byte
// time of a level reading, in every pass) are not slept at once: the program's
// clock runs ahead by them, and the next longer sleep or idle wait sleeps them
// too. The program sees every sleep take its time; the process wakes once.
// A command's pauses are far longer, so the receiver never gets its bytes
// closer together than the program asked.
constexpr double kMaxOwed = 0.005;

// The longest sleep of an idle panel: a wall clock set meanwhile shows on the
// panel within it. The time of day turns its second a little after the real
// clock (time() reads a coarse clock), so the minute is awaited past its turn.
constexpr double kLongestIdle = 5.0;
constexpr double kPastMinute = 0.02;
constexpr double kPastChange = 0.001;

class SdlClock : public platform::Clock {
public:
    explicit SdlClock(Window& w) : w_(w) {}
    void SetSpeaker(SdlSpeaker* speaker) { speaker_ = speaker; }
    // Let the program's clock run ahead by `seconds`; the next longer sleep
    // or idle wait sleeps them.
    void Owe(double seconds) { owed_ += seconds > 0 ? seconds : 0; }
    double Monotonic() override {
        w_.Service(false);
        return real_.Monotonic() + owed_;
    }
    platform::DateTime Now() override { return real_.Now(); }
    void Sleep(double seconds) override {
        w_.ThrowIfQuit();
        // A loop that sleeps in every round (the pacing delay of a scan the
        // receiver paces) is no spin, however short its rounds.
        if (seconds > 0) w_.NoteRest();
        const double s = seconds > 0 ? seconds : 0;
        if (owed_ + s <= kMaxOwed) {
            owed_ += s;
            w_.Service(false);
        } else {
            const double due = owed_ + s;
            owed_ = 0;
            w_.Wait(due, false);
        }
        w_.ThrowIfQuit();
    }
    void Idle(double seconds) override {
        lastRound_.reset();
        IdleFor(seconds, -1);
    }
    // Once a round has left the screen as the last one did, with no input
    // between, the rounds after it sleep until the receiver's readings or the
    // panel's minute can change, or input comes.
    std::int64_t IdleRepeating(double seconds, double until, std::int64_t maxRounds) override {
        const std::uint64_t look = w_.RoundLook();
        const bool repeats = lastRound_ == look;
        lastRound_ = look;
        const double now = Monotonic();
        double end = now + std::min(kLongestIdle, real_.SecondsToNextMinute() + kPastMinute);
        if (!(until >= end)) end = std::max(now, until + kPastChange);
        // The caller's rounds beyond this one, each as long as this one.
        if (static_cast<double>(maxRounds) < (end - now) / seconds)
            end = now + seconds * static_cast<double>(maxRounds + 1);
        if (!repeats || !(end - now > seconds)) {
            IdleFor(seconds, -1);
            return 0;
        }
        IdleFor(end - now, seconds);
        const double rounds = std::floor((Monotonic() - now) / seconds + 1e-6) - 1;
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(rounds, 0.0)), 0, maxRounds);
    }

private:
    void IdleFor(double seconds, double afterMotion) {
        w_.ThrowIfQuit();
        const double start = real_.Monotonic();
        if (speaker_ != nullptr) speaker_->CloseIfQuiet(start);
        w_.Idled();
        w_.Wait(owed_ + (seconds > 0 ? seconds : 0), true, afterMotion);
        // Input may end the wait before what was owed has passed.
        owed_ = std::max(0.0, owed_ - (real_.Monotonic() - start));
        w_.ThrowIfQuit();
    }

    Window& w_;
    SdlSpeaker* speaker_ = nullptr;
    posix::PosixClock real_;
    double owed_ = 0;                         // seconds the program's clock is ahead of the real one
    std::optional<std::uint64_t> lastRound_;  // what the last repeating round left
};

// SDL's joystick support starts with Start() (after the window's first
// frame: it looks through the system's input devices) or the first reading.
class SdlGamePort : public platform::GamePort {
public:
    ~SdlGamePort() override {
        if (stick_ != nullptr) SDL_JoystickClose(stick_);
        if (available_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void Start() {
        if (started_) return;
        started_ = true;
        available_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        if (available_) SDL_JoystickEventState(SDL_IGNORE);
    }
    int JoystickX() override {
        // Joystick events are off (they would make every event wait poll);
        // the state is read here instead.
        Start();
        if (!available_) return 0;
        SDL_JoystickUpdate();
        if (stick_ != nullptr && !SDL_JoystickGetAttached(stick_)) {
            SDL_JoystickClose(stick_);
            stick_ = nullptr;
        }
        if (stick_ == nullptr && SDL_NumJoysticks() > 0) stick_ = SDL_JoystickOpen(0);
        if (stick_ == nullptr) return 0;
        return JoystickReading(SDL_JoystickGetAxis(stick_, 0));
    }

private:
    bool started_ = false;
    bool available_ = false;
    SDL_Joystick* stick_ = nullptr;
};

// Xlib stores the window title, and reads typed text, in the locale's
// characters: the C locale has none beyond ASCII, and the title's dash would
// be lost. Take the user's locale, and a UTF-8 one where it is missing or
// not UTF-8; numbers stay in the C form the program's files are written in.
void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (std::setlocale(LC_CTYPE, name) != nullptr) break;
        }
    }
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

struct SdlMachine::Impl {
    ~Impl() {
        // The window and the devices go before SDL itself.
        gamePort.reset();
        if (clock) clock->SetSpeaker(nullptr);
        speaker.reset();
        window.reset();
        SDL_Quit();
    }
    std::unique_ptr<Window> window;
    std::unique_ptr<SdlDisplay> display;
    std::unique_ptr<SdlKeyboard> keyboard;
    std::unique_ptr<SdlMouse> mouse;
    std::unique_ptr<SdlClock> clock;
    std::unique_ptr<SdlSpeaker> speaker;
    std::unique_ptr<SdlGamePort> gamePort;
};

std::unique_ptr<SdlMachine> SdlMachine::Create(platform::Framebuffer& fb, const SdlOptions& options,
                                               std::string& error) {
    // A scanner reads its joystick level while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    UseUtf8Locale();
    bool started = false;
    {
        QuietStderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    // Without a display SDL may fall back to drawing nowhere; unless that was
    // asked for by name, it is no display.
    const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!started || (driver != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr &&
                     (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))) {
        error = NoDisplayReason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        SDL_Quit();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->window = Window::Create(fb, options.title, error);
    if (!impl->window) return nullptr;  // Impl's destructor ends SDL
    impl->display = std::make_unique<SdlDisplay>(*impl->window);
    impl->keyboard = std::make_unique<SdlKeyboard>(*impl->window);
    impl->mouse = std::make_unique<SdlMouse>(*impl->window);
    impl->clock = std::make_unique<SdlClock>(*impl->window);
    impl->speaker = std::make_unique<SdlSpeaker>(*impl->clock, options.sound);
    impl->clock->SetSpeaker(impl->speaker.get());
    impl->gamePort = std::make_unique<SdlGamePort>();
    // The panel first: sound and joystick take their time to start, and the
    // tone the panel is drawn after must not hold it back either.
    impl->display->OnFirstShow([speaker = impl->speaker.get(), clock = impl->clock.get()] {
        speaker->HoldUntilStart([clock](double seconds) { clock->Owe(seconds); });
    });
    impl->window->AfterFirstFrame([speaker = impl->speaker.get(), gamePort = impl->gamePort.get()] {
        speaker->Start();
        gamePort->Start();
    });
    return std::unique_ptr<SdlMachine>(new SdlMachine(std::move(impl)));
}

SdlMachine::SdlMachine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlMachine::~SdlMachine() = default;

platform::Display& SdlMachine::display() { return *impl_->display; }
platform::Keyboard& SdlMachine::keyboard() { return *impl_->keyboard; }
platform::MouseDriver& SdlMachine::mouse() { return *impl_->mouse; }
platform::Speaker& SdlMachine::speaker() { return *impl_->speaker; }
platform::Clock& SdlMachine::clock() { return *impl_->clock; }
platform::GamePort& SdlMachine::gamePort() { return *impl_->gamePort; }

}  // namespace sdl
