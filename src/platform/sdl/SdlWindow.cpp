// Sections: creation, event handling, waiting and the spin guard, the
// pointer and buttons, presenting.
#include "platform/sdl/SdlWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/sdl/SdlKeys.h"

namespace sdl {

namespace {

constexpr double kFrame = 1.0 / 60.0;
// How often an idle panel, one that keeps drawing what it already shows, is
// looked at; soon after input the looks keep to the frame rate, so what the
// operator does shows at once.
constexpr double kIdleLook = 0.1;
constexpr double kBusyAfterInput = 0.5;
// Polls closer together than this, this many times in a row, are a spin loop.
constexpr double kSpinGap = 0.002;
constexpr int kSpinLimit = 50;
// Longest time between two looks at the events while the program works
// without reading keys (a clock read, a sleep); a key or mouse poll looks
// once a millisecond has passed.
constexpr double kSliceSeconds = 0.010;
constexpr double kPollPump = 0.001;
// A sleep this short is one plain sleep; a longer one waits on the window's
// events and ends with a plain sleep of at most this much, to be exact.
constexpr double kShortSleep = 0.004;

}  // namespace

// --- creation ---

std::unique_ptr<Window> Window::Create(platform::Framebuffer& fb, const std::string& title,
                                       std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Closing the window is our own decision (Alt+F4 may be the SETUP key).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Window managers keep keys for themselves (Alt+F7, Ctrl+F2...) that are
    // the panel's: while the window has the focus it holds the keyboard.
    SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
    // A 640 x 480 picture needs no GPU: SDL's own renderer draws it into the
    // window directly, where starting OpenGL costs about 0.1 s before the
    // first frame (more where it is drawn in software, as over ssh or on
    // Xvfb). SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still choose another.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = StartScale(usable.w, usable.h);
    SDL_Window* window = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, platform::Framebuffer::kWidth * scale,
        platform::Framebuffer::kHeight * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, platform::Framebuffer::kWidth / 2, platform::Framebuffer::kHeight / 2);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             platform::Framebuffer::kWidth, platform::Framebuffer::kHeight);
    if (texture == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // The program draws its own pointer, as a DOS mouse driver does.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // After the renderer: it may have made the X window anew for its visual.
    SetOldStyleTitle(window, title);
    return std::unique_ptr<Window>(new Window(fb, window, renderer, texture));
}

Window::Window(platform::Framebuffer& fb, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
    : fb_(fb), window_(window), renderer_(renderer), texture_(texture) {}

Window::~Window() {
    SDL_StopTextInput();
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

// --- event handling ---

void Window::Pump() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    lastPump_ = Now();
}

void Window::CloseRequested() {
    // Many window managers close a window on Alt+F4, which is this program's
    // SETUP key: a close that comes while Alt is held is taken as that key.
    if ((SDL_GetModState() & KMOD_ALT) != 0) {
        keys_.push_back(keys::AltF(4));
        inputArrived_ = true;
        return;
    }
    quit_ = true;
}

void Window::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            lastInput_ = Now();
            idle_ = false;
            ++inputEvents_;
            break;
        default:
            break;
    }
    switch (e.type) {
        case SDL_QUIT:  // Ctrl-C or a termination signal
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    CloseRequested();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // SDL lets go of the keyboard when the focus goes and takes
                    // it again when it comes back; a let-go by hand ends here.
                    grabWanted_ = true;
                    ApplyKeyboardGrab();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    exposed_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            textureStale_ = true;
            exposed_ = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            if (IsFullScreenToggle(k.sym, k.mod)) {
                textFollows_ = false;
                repeatDropped_ = false;
                if (e.key.repeat == 0) ToggleFullScreen();
                break;
            }
            if (IsKeyboardGrabToggle(k.sym, k.mod)) {
                textFollows_ = true;
                repeatDropped_ = false;
                if (e.key.repeat == 0) {
                    grabWanted_ = !grabWanted_;
                    ApplyKeyboardGrab();
                }
                break;
            }
            const std::optional<std::string> code = KeyCodeFor(k.sym, k.mod);
            // A mapped key that also types a character (space, Alt+letter)
            // must not come twice.
            textFollows_ = code.has_value() && k.sym >= 0x20 && k.sym < 0x7F;
            // The buffer keeps every key typed, but a held key's repeats only
            // while the program keeps up: otherwise it would go on stepping
            // long after the key was let go.
            repeatDropped_ = e.key.repeat != 0 && !keys_.empty();
            if (code && !repeatDropped_) {
                keys_.push_back(*code);
                inputArrived_ = true;
            }
            break;
        }
        case SDL_TEXTINPUT: {
            if (textFollows_ || repeatDropped_) {
                textFollows_ = false;
                repeatDropped_ = false;
                break;
            }
            for (char c : TextKeys(e.text.text)) {
                keys_.emplace_back(1, c);
                inputArrived_ = true;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            MovePointerTo(e.motion.x, e.motion.y);
            pointerMoved_ = true;
            break;
        case SDL_MOUSEWHEEL:
            Wheel(e.wheel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int index = -1;
            if (e.button.button == SDL_BUTTON_LEFT) index = 0;
            if (e.button.button == SDL_BUTTON_RIGHT) index = 1;
            if (e.button.button == SDL_BUTTON_MIDDLE) index = 2;
            if (index < 0) break;
            MovePointerTo(e.button.x, e.button.y);
            const int bit = 1 << index;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                held_ |= bit;
                latch_.Pressed(bit);
                inputArrived_ = true;
            } else {
                held_ &= ~bit;
            }
            break;
        }
        default:
            break;
    }
}

void Window::Wheel(const SDL_MouseWheelEvent& e) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
    const float notches = e.preciseY;
#else
    const float notches = static_cast<float>(e.y);
#endif
    const int steps = WheelSteps(notches, e.direction == SDL_MOUSEWHEEL_FLIPPED, wheelCarry_);
    // One step a notch, as the arrow keys give it.
    for (int i = 0; i < std::abs(steps); ++i) keys_.push_back(steps > 0 ? keys::kUp : keys::kDown);
    if (steps != 0) inputArrived_ = true;
}

void Window::ToggleFullScreen() {
    exposed_ = true;
    if (ownFullScreen_) {
        ownFullScreen_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        return;
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    if (WindowManagerRunning(window_)) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // Full screen is the window manager's business: without one SDL takes
    // the window for full screen while it keeps its size, and the panel is
    // drawn for a screen it does not fill. Cover the display by hand.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    ownFullScreen_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
}

void Window::ApplyKeyboardGrab() {
    SDL_SetWindowKeyboardGrab(window_, grabWanted_ && shown_ ? SDL_TRUE : SDL_FALSE);
}

void Window::ThrowIfQuit() const {
    if (quit_) throw platform::QuitRequest{};
}

std::optional<std::string> Window::NextKey() {
    latch_.KeyboardPolled();
    if (keys_.empty()) return std::nullopt;
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

// --- waiting and the spin guard ---

void Window::Service(bool poll) {
    const double now = Now();
    if (now - lastPump_ >= (poll ? kPollPump : kSliceSeconds)) Pump();
    MaybePresent(now);
}

void Window::Wait(double seconds, bool untilInput, double afterMotion) {
    double end = Now() + (seconds > 0 ? seconds : 0);
    const bool longIdle = afterMotion >= 0;
    inputArrived_ = false;
    pointerMoved_ = false;
    // A short sleep leaves the events for the next poll; the window hears
    // from us at least every slice.
    if (Now() - lastPump_ >= (untilInput ? kPollPump : kSliceSeconds)) Pump();
    for (;;) {
        MaybePresent(Now());
        if (quit_) return;
        if (untilInput && (inputArrived_ || !keys_.empty())) return;
        const double now = Now();
        if (longIdle && pointerMoved_) {
            pointerMoved_ = false;
            end = std::min(end, now + afterMotion);
        }
        double left = end - now;
        if (left <= (untilInput && !longIdle ? 0.0005 : 0.0)) return;
        // A frame due soon ends the wait early; an idle panel's look can wait
        // for the next poll, so an idle wait wakes once. A long idle has no
        // next poll soon: it takes the look itself.
        if (presentPending_ && (!idle_ || longIdle)) left = std::min(left, std::max(0.0, NextLook() - now));
        if (!untilInput && left <= kShortSleep) {
            clock_.Sleep(left);
            if (Now() - lastPump_ >= kSliceSeconds) Pump();
            continue;
        }
        // Wait on the window's events: they are handled as they come, and
        // nothing wakes us otherwise. A sleep keeps its last bit for a plain,
        // exact sleep; an idle wait need not be exact to the millisecond.
        // A long idle ends at or after its time, where what the round reads
        // has changed.
        const double eventWait = untilInput ? left : left - kShortSleep / 2;
        const double eventMs = eventWait * 1000.0;
        const int ms = std::max(1, static_cast<int>(longIdle     ? std::ceil(eventMs)
                                                    : untilInput ? std::lround(eventMs)
                                                                 : std::floor(eventMs)));
        SDL_Event e;
        // The wait handles pending events itself; take the rest without another pump.
        if (SDL_WaitEventTimeout(&e, ms) == 1) {
            Handle(e);
            while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
        }
        lastPump_ = Now();
    }
}

std::uint64_t Window::RoundLook() const {
    return (fb_.PixelHash() ^ (inputEvents_ << 1) ^ (pointerVisible_ ? 1 : 0)) *
           platform::Framebuffer::kHashPrime;
}

void Window::NoteEmptyPoll() {
    const double now = Now();
    if (lastEmptyPoll_ >= 0 && now - lastEmptyPoll_ < kSpinGap) {
        if (spins_ < kSpinLimit) ++spins_;
    } else {
        spins_ = 0;
    }
    lastEmptyPoll_ = now;
    if (spins_ >= kSpinLimit) Wait(0.001, true);
}

// --- the pointer and buttons ---

void Window::ResetPointer() {
    pointerVisible_ = false;
    latch_.Clear();
    xMin_ = 0;
    yMin_ = 0;
    xMax_ = platform::Framebuffer::kWidth - 1;
    yMax_ = platform::Framebuffer::kHeight - 1;
    px_ = platform::Framebuffer::kWidth / 2;
    py_ = platform::Framebuffer::kHeight / 2;
}

void Window::Clamp() {
    px_ = std::clamp(std::clamp(px_, xMin_, xMax_), 0, platform::Framebuffer::kWidth - 1);
    py_ = std::clamp(std::clamp(py_, yMin_, yMax_), 0, platform::Framebuffer::kHeight - 1);
}

void Window::MovePointerTo(int wx, int wy) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    WindowToScreen(FitRect(ww, wh), wx, wy, px_, py_);
    Clamp();
}

void Window::SetPointer(int x, int y) {
    Pump();  // motion from before the move must not undo it
    px_ = x;
    py_ = y;
    Clamp();
    // Keep the system pointer with ours, but never pull it out of another window.
    if (shown_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0) {
        int ww = 0, wh = 0, wx = 0, wy = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        ScreenToWindow(FitRect(ww, wh), px_, py_, wx, wy);
        SDL_WarpMouseInWindow(window_, wx, wy);
    }
}

void Window::SetLimits(int xMin, int yMin, int xMax, int yMax) {
    xMin_ = std::min(xMin, xMax);
    xMax_ = std::max(xMin, xMax);
    yMin_ = std::min(yMin, yMax);
    yMax_ = std::max(yMin, yMax);
    Clamp();
}

int Window::Buttons() { return latch_.Look(held_); }

// --- presenting ---

void Window::Show() {
    if (!generationAtFirstShow_) generationAtFirstShow_ = fb_.Generation();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    shown_ = true;
    ApplyKeyboardGrab();
    exposed_ = true;
    Pump();
    MaybePresent(Now());
}

void Window::Hide() {
    // The terminal of SHELL, and the desktop after QUIT, get the keys back.
    shown_ = false;
    ApplyKeyboardGrab();
    SDL_HideWindow(window_);
    Pump();
}

void Window::Refresh() {
    Pump();
    MaybePresent(Now());
}

bool Window::MaybeChanged() const {
    if (exposed_ || fb_.Generation() != shownGeneration_) return true;
    if (pointerVisible_ != shownPointerVisible_) return true;
    return pointerVisible_ && (px_ != shownPx_ || py_ != shownPy_);
}

double Window::NextLook() const { return lastLook_ + (idle_ ? kIdleLook : kFrame); }

void Window::MaybePresent(double now) {
    presentPending_ = false;
    if (!shown_ || !MaybeChanged()) return;
    // Looking at the pixels costs too, so it keeps to the frame rate as well.
    if (now < NextLook()) {
        presentPending_ = true;
        return;
    }
    lastLook_ = now;
    // Drawing often puts back what was there (the status written again as
    // it was): a new generation with the shown pixels is no change.
    if (fb_.Generation() != shownGeneration_ &&
        std::memcmp(fb_.Pixels(), shownPixels_.data(), shownPixels_.size()) == 0) {
        shownGeneration_ = fb_.Generation();
        idle_ = now - lastInput_ > kBusyAfterInput;
        if (!MaybeChanged()) return;
    }
    idle_ = false;
    Present();
}

void Window::Present() {
    const bool pointerMoved =
        pointerVisible_ != shownPointerVisible_ || (pointerVisible_ && (px_ != shownPx_ || py_ != shownPy_));
    if (textureStale_ || fb_.Generation() != shownGeneration_ || pointerMoved) {
        textureStale_ = false;
        std::memcpy(shownPixels_.data(), fb_.Pixels(), shownPixels_.size());
        ComposeFrame(fb_.Pixels(), platform::Framebuffer::Palette().data(), pointerVisible_, px_, py_,
                     frame_);
        SDL_UpdateTexture(texture_, nullptr, frame_.data(),
                          platform::Framebuffer::kWidth * static_cast<int>(sizeof(std::uint32_t)));
        shownGeneration_ = fb_.Generation();
        shownPointerVisible_ = pointerVisible_;
        shownPx_ = px_;
        shownPy_ = py_;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect r = FitRect(ow, oh);
    // Whole multiples stay sharp; a shrunken screen reads better smoothed.
    SDL_SetTextureScaleMode(
        texture_, r.w % platform::Framebuffer::kWidth == 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    exposed_ = false;
    if (afterFirstFrame_ && generationAtFirstShow_ && shownGeneration_ != *generationAtFirstShow_) {
        const auto call = std::move(afterFirstFrame_);
        afterFirstFrame_ = nullptr;
        call();
    }
}

}  // namespace sdl
