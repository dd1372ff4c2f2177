// Counting the presses of a double (or triple) click as the X presenter takes
// them: a press counts on from the last one only when it is the same button in
// the same window, within kClickCountMs of it and within kClickCountDistance
// pixels of where it was. A press the menus take (the menu strip, a pop-up
// menu) is no part of a click series: it is forgotten, so the next press
// counts 1 again.
#pragma once
#include <cstdint>

inline constexpr unsigned long kClickCountMs = 500;
inline constexpr int kClickCountDistance = 4;

class ClickCounter {
public:
    // The click count of a press of button in window (any identity; 0 is none)
    // at time (server milliseconds) and window coordinates x, y.
    uint32_t Press(uintptr_t window, unsigned button, unsigned long time, int x, int y);
    // The series ends: the next press counts 1.
    void Forget() { count = 0; }
    uint32_t Count() const { return count; }

private:
    uintptr_t lastWindow = 0;
    unsigned lastButton = 0;
    unsigned long lastTime = 0;
    int lastX = 0, lastY = 0;
    uint32_t count = 0;
};
