// A plain top-level X11 window that hosts a plug-in's editor: the plug-in
// opens its view inside it, given the window's id. It has a connection of its
// own to the display named by $DISPLAY, and without one nothing is made.
#pragma once
#include <cstdint>
#include <string>

class X11EditorWindow {
public:
    X11EditorWindow() = default;
    ~X11EditorWindow();
    X11EditorWindow(const X11EditorWindow&) = delete;
    X11EditorWindow& operator=(const X11EditorWindow&) = delete;

    // UI thread. Connects to the display $DISPLAY names; false without one.
    bool Connect();
    // UI thread. Connects if need be and makes the window, hidden, with the
    // content size given (clamped to 1..16384 pixels) and a close box. False
    // when there is no display or the window cannot be made.
    bool Create(int width, int height, const std::string& title);
    bool Exists() const { return m_window != 0; }
    // The X11 Window id (what effEditOpen hands the plug-in); 0 without a window.
    uint64_t Id() const { return m_window; }
    // The display connection's descriptor, for poll(); -1 without a window.
    int ConnectionFd() const;

    // UI thread. Resizes the content (same clamping as Create).
    void SetContentSize(int width, int height);
    // UI thread. Centres the window on its screen, maps it, raises it and
    // asks the window manager to activate it.
    void ShowCentred();
    // UI thread. Unmaps the window.
    void Hide();
    bool IsShown() const { return m_shown; }
    // UI thread. Handles the pending events: the close box only hides the window.
    void Pump();

private:
    void* m_display = nullptr;   // Display*, owned
    uint64_t m_window = 0;
    uint64_t m_deleteAtom = 0;   // WM_DELETE_WINDOW
    int m_width = 0, m_height = 0;
    bool m_shown = false;
};
