// The floating window a plug-in opens beside its host's window when it does
// not embed its editor in a host view: the NIB window "PluginWindow", which
// hosts the application's main window object and forwards the keyboard to
// the host's window. UI thread only.
#pragma once
#include "platform/ui/hiview.h"

class KytWindow;

struct PluginWindow {
    WindowRef window = nullptr;       // null when there is none
    WindowRef owner = nullptr;        // the host's window that receives forwarded keys
    KytWindow* hosted = nullptr;      // the main window object shown in it; owned once set
    bool floating = false;
    EventHandlerRef handler = nullptr;

    PluginWindow() = default;
    // Disposes the window when there is one; the hosted window object is the
    // caller's to delete (the close event deletes it when the user closes).
    ~PluginWindow();
    PluginWindow(const PluginWindow&) = delete;
    PluginWindow& operator=(const PluginWindow&) = delete;

    // Makes the window (not shown) with its content at (x, y), width x height,
    // constrained to the screen, titled title (UTF-8; none when null), with
    // the handler for keys, text input and close. False when the "main" NIB
    // or its window cannot be made (the NIB failure is reported by the
    // resource provider).
    bool Create(WindowRef ownerWindow, int x, int y, int width, int height, const char* title, bool isFloating);
    // The window's root control, or null without a window.
    ControlRef GetRootControl() const;

    // The event handler: close deletes the hosted window object (once);
    // keys and text go to the owner window unless a control that is not one
    // of the toolkit's views has the focus (a native edit field keeps them).
    static OSStatus HandleEvent(EventHandlerCallRef call, EventRef event, void* self);
};
