// The separate-window path's placeholder: a picture in the host's editor
// area (an X11 child window of the host's window on a connection of its own)
// that tells the user where the editor is; a click on it is reported to the
// editor's mouse call. Host UI thread, under the plug-ins' UI lock.
#pragma once
#include <functional>
#include <memory>

class VstPlaceholder {
public:
    VstPlaceholder();
    ~VstPlaceholder();
    VstPlaceholder(const VstPlaceholder&) = delete;
    VstPlaceholder& operator=(const VstPlaceholder&) = delete;

    // Opens $DISPLAY and shows the picture, width x height at (0, 0) of the
    // host's window, with title as its caption. False without a display.
    bool Show(unsigned long hostWindow, int width, int height, const char* title);
    void Hide();
    bool IsShown() const;
    // Reads the connection's events: redraws, and calls click(x, y) for a
    // button press.
    void Pump(const std::function<void(int, int)>& click);
    unsigned long Id() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
