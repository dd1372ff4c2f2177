#include "platform/ui/click_count.h"

#include <cstdlib>

uint32_t ClickCounter::Press(uintptr_t window, unsigned button, unsigned long time, int x, int y)
{
    // A time before the last press (a replayed or synthetic event) starts a new series.
    const bool again = count > 0 && window != 0 && window == lastWindow && button == lastButton &&
                       time >= lastTime && time - lastTime <= kClickCountMs &&
                       std::abs(x - lastX) <= kClickCountDistance && std::abs(y - lastY) <= kClickCountDistance;
    count = again ? count + 1 : 1;
    lastWindow = window;
    lastButton = button;
    lastTime = time;
    lastX = x;
    lastY = y;
    return count;
}
