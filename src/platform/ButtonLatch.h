// Mouse presses as the program's polling loops see them. A person's click is
// short (30-100 ms) and the program may be busy for longer (a key-click tone,
// a receiver command), so the buttons' real state alone would lose it. A press
// is taken in as a key is: the first look at the buttons after a keyboard poll
// takes in every press made since the last take-in, held or not, and those
// presses show as held until the next keyboard poll or idle wait. The loops
// that act on clicks poll the keyboard once a round and look at the buttons
// after it, so a click shows to one whole round, and only one.
#pragma once

namespace platform {

class ButtonLatch {
public:
    // A button went down (bits as the driver reports them).
    void Pressed(int bits) { pending_ |= bits; }
    void KeyboardPolled() {
        taken_ = 0;
        polled_ = true;
    }
    void Idled() { taken_ = 0; }
    // The buttons as the program sees them, given their real state.
    int Look(int real) {
        if (polled_) {
            taken_ |= pending_;
            pending_ = 0;
            polled_ = false;
        }
        return real | taken_;
    }
    void Clear() { *this = ButtonLatch{}; }

private:
    int pending_ = 0;  // pressed, not yet taken in
    int taken_ = 0;    // taken in: shows as held until the pass is over
    bool polled_ = false;
};

}  // namespace platform
