// The window of the desktop program: it shows the framebuffer with the
// drawn pointer, and turns SDL events into the key buffer and the mouse
// driver's state. Every poll of the backend goes through Service(), which
// handles pending events and presents the screen when it changed (at most
// 60 times a second), so the window stays live during blocking waits.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ButtonLatch.h"
#include "platform/Framebuffer.h"
#include "platform/posix/PosixClock.h"
#include "platform/sdl/SdlView.h"

namespace sdl {

class Window {
public:
    // Needs SDL's video subsystem initialised; the window starts hidden.
    static std::unique_ptr<Window> Create(platform::Framebuffer& fb, const std::string& title,
                                          std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    double Now() { return clock_.Monotonic(); }

    // Handle pending events and present when due: a key or mouse poll looks
    // at the events once a millisecond has passed, other calls less often.
    void Service(bool poll);
    // Let `seconds` pass while handling events and presenting; with
    // `untilInput`, end early when a key or a button press arrives. With
    // `afterMotion` >= 0 (a long idle) a pointer that moves ends it that much
    // later, so the panel follows the pointer as a round would.
    void Wait(double seconds, bool untilInput, double afterMotion = -1);
    // What an idle round leaves for the next to compare: the screen's pixels,
    // the pointer's visibility and the input events handled so far.
    std::uint64_t RoundLook() const;
    // Throws platform::QuitRequest once the window has been closed.
    void ThrowIfQuit() const;
    // A poll that found nothing: a loop that does nothing but poll is slowed
    // to one poll a millisecond, so it costs no CPU to speak of.
    void NoteEmptyPoll();
    // The program slept between its polls: they are no spin loop.
    void NoteRest() { spins_ = 0; }

    void Show();
    void Hide();
    void Refresh();
    // Called once, right after the first frame that shows what the program
    // drew since the window was first shown (the panel), so that slow
    // devices start after it rather than before it.
    void AfterFirstFrame(std::function<void()> call) { afterFirstFrame_ = std::move(call); }

    // The next key of the buffer; every call is a keyboard poll for the buttons.
    std::optional<std::string> NextKey();
    // The key NextKey would give, left in the buffer; empty when none.
    std::string PeekKey() const { return keys_.empty() ? std::string() : keys_.front(); }
    // An idle wait of the program: the presses it has looked at are done with.
    void Idled() { latch_.Idled(); }

    void ResetPointer();
    void SetPointerVisible(bool visible) { pointerVisible_ = visible; }
    int Buttons();
    int PointerX() const { return px_; }
    int PointerY() const { return py_; }
    void SetPointer(int x, int y);
    void SetLimits(int xMin, int yMin, int xMax, int yMax);

private:
    Window(platform::Framebuffer& fb, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);
    void Pump();
    void Handle(const SDL_Event& e);
    void CloseRequested();
    void MovePointerTo(int wx, int wy);
    void ToggleFullScreen();
    void ApplyKeyboardGrab();
    void Wheel(const SDL_MouseWheelEvent& e);
    void Clamp();
    bool MaybeChanged() const;
    double NextLook() const;
    void MaybePresent(double now);
    void Present();

    platform::Framebuffer& fb_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    posix::PosixClock clock_;
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint8_t> shownPixels_ = std::vector<std::uint8_t>(
        static_cast<std::size_t>(platform::Framebuffer::kWidth) * platform::Framebuffer::kHeight);

    bool shown_ = false;
    bool quit_ = false;
    bool exposed_ = true;
    bool textureStale_ = true;
    bool inputArrived_ = false;
    bool pointerMoved_ = false;
    std::uint64_t inputEvents_ = 0;
    bool textFollows_ = false;    // the last key press was mapped; drop its text
    bool repeatDropped_ = false;  // the last key press was a repeat left out; so is its text
    bool grabWanted_ = true;      // the window holds the keyboard while it has the focus
    bool ownFullScreen_ = false;  // full screen made by hand: no window manager to ask
    SDL_Rect windowed_{};         // the window's place before it went full screen by hand
    float wheelCarry_ = 0;
    double lastPump_ = -1;
    double lastLook_ = -1;  // the last present, or look at the pixels
    bool idle_ = false;     // the panel keeps drawing what it shows: look less often
    double lastInput_ = -1;
    bool presentPending_ = false;
    double lastEmptyPoll_ = -1;
    int spins_ = 0;

    std::function<void()> afterFirstFrame_;
    std::optional<std::uint64_t> generationAtFirstShow_;
    std::uint64_t shownGeneration_ = ~std::uint64_t{0};
    bool shownPointerVisible_ = false;
    int shownPx_ = -1, shownPy_ = -1;

    std::deque<std::string> keys_;

    bool pointerVisible_ = false;
    int px_ = 320, py_ = 240;
    int xMin_ = 0, yMin_ = 0, xMax_ = 639, yMax_ = 479;
    int held_ = 0;
    platform::ButtonLatch latch_;
};

}  // namespace sdl
