// KytWindow: the root of a view tree. It owns a Carbon window (the standalone
// main window, made from the "main" NIB) or lives in a host's view, and holds
// what is per window: the timer that ticks its views, the focused, capturing
// and hovered views, the window cursor and the help-tag switch. It routes keys
// and commands to the focused view and quits the application when its main
// window is closed. Also the program's own menus (plug-in builds answer only
// those). UI thread only.
#pragma once
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_surface.h"
#include "framework/kyt_timer_callback.h"

#include <map>
#include <memory>
#include <string>

class KytApplication;

// Plug-in mode, a build constant: false in the standalone program; a plug-in
// build links the object library corv_plugin_mode, which makes it true.
extern const bool kKytPluginMode;

// True outside plug-in mode; in plug-in mode only for registered menus.
bool is_own_menu(MenuRef menu);
// Plug-in mode: adds the menu and, recursively, its submenus to the own menus.
void register_own_menu(MenuRef menu);
// Plug-in mode: removes the menu (not its submenus).
void unregister_own_menu(MenuRef menu);

class KytWindow : public KytActiveRect, public KytTimerCallback {
public:
    explicit KytWindow(KytApplication* application);
    ~KytWindow() override;

    // Clears the keyboard focus, stops the timer, removes the handlers, forgets
    // the content, capturing and hovered views, detaches the root view, and
    // disposes the Carbon window when the toolkit made it.
    void Detach() override;
    // A window that owns its Carbon window also takes the text as its title.
    void SetName(const char* text) override;

    virtual bool QueryQuit() { return false; }  // true refuses a quit
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnShow() {}
    virtual bool CanClose() { return false; }

    // The standalone main window from the "main" NIB. styleFlags: 0x1 no zoom
    // and collapse (features 0x2, 0x4), 0x4 none of feature 0x10, 0x8 none of feature 0x8.
    // The position is the structure's top-left (title bar included), as
    // GetPosition reads it; a window that opens centred ignores it.
    bool CreateFromNib(const char* name, const KytPoint& position, const KytSize& size, int styleFlags, int id,
                       KytSprite* sprite);
    // Whether the next CreateFromNib centres the window on the main screen
    // (with its frame, inside the screen's free area) instead of placing it.
    void SetOpensCentred(bool centred) { opensCentred = centred; }
    bool OpensCentred() const { return opensCentred; }
    // Places the root view in content and installs the window's handlers.
    void AttachToView(HIViewRef content);
    // A plug-in editor inside a host's view: takes the view's window, attaches
    // to the view, makes the root view as large as the host view with the
    // background sprite (or kToolbarBackground, kDocumentWindowBackground) and
    // gives it the host window's keyboard focus. False when the host view has
    // no window or the root view cannot be made.
    bool CreateInHostView(HIViewRef hostView, KytSprite* background);
    // The size in pixels of percent {width, height} of the main display, in
    // single precision. False when a pointer is null or there is no display
    // (callers then fall back on a fixed size).
    static bool ScreenPercentToPixels(const KytSize* percent, KytSize* pixels);
    // Stacks the window just behind the native window given (a plug-in host's
    // window, an X window id); false when the window is not shown.
    bool SendBehind(unsigned long hostWindow);
    // The view takes a new content size and lays itself out again: what a
    // window of its own does when it is resized, for a view in a host's view.
    void TakeContentSize(const KytSize& now);
    // The structure's top-left corner (global; the title bar's top), where
    // CreateFromNib places a window.
    KytPoint GetPosition();
    bool IsZoomed();
    bool IsCollapsed();
    // Outside plug-in mode, asks the application to quit when this is its main window.
    void QuitIfMainWindow();
    // Lifts the focus from a toolkit view, passes the event on, gives the focus back.
    OSStatus PassToNextHandler(EventHandlerCallRef call, EventRef event);

    WindowRef GetWindowRef() const { return windowRef; }
    KytApplication* GetApplication() const { return application; }
    KytActiveRect* GetFocusedView() const { return focusedView; }
    KytActiveRect* GetCapturingView() const { return capturingView; }
    KytActiveRect* GetHoveredView() const { return hoveredView; }
    HIViewRef GetContentView() const { return contentView; }
    KytCursor& GetCursor() { return cursor; }
    bool OwnsNativeWindow() const { return ownsNativeWindow; }
    bool HelpTagsEnabled() const { return helpTagsEnabled; }
    bool IsMenuOpen() const { return menuOpen; }
    void CancelTracking() { cancelTracking = true; }
    bool IsTrackingCancelled() const { return cancelTracking; }
    void ClearCancelTracking() { cancelTracking = false; }
    // Bitmaps loaded by name for the views of this window (the builder's
    // module boxes share them); they live as long as the window.
    std::map<std::string, std::unique_ptr<KytSurface>>& GetSurfaceCache() { return surfaceCache; }

private:
    static OSStatus MouseMovedHandler(EventHandlerCallRef call, EventRef event, void* userData);
    static OSStatus WindowHandler(EventHandlerCallRef call, EventRef event, void* userData);
    OSStatus HandleCommand(EventHandlerCallRef call, EventRef event);
    // Makes the menu bar answer the program's Preferences item as the system's one, drops 'swin'.
    static void AdjustMenus();

    KytSurface windowSurface;
    KytApplication* application = nullptr;  // not owned
    KytActiveRect* capturingView = nullptr;
    WindowRef windowRef = nullptr;
    KytActiveRect* hoveredView = nullptr;
    HIViewRef contentView = nullptr;
    EventHandlerRef mouseHandler = nullptr;
    EventHandlerRef windowHandler = nullptr;
    KytCursor cursor;
    bool ownsNativeWindow = false;
    KytPoint windowPosition;
    bool opensCentred = false;
    bool helpTagsEnabled = true;
    KytActiveRect* focusedView = nullptr;
    bool cancelTracking = false;
    bool menuOpen = false;
    std::map<std::string, std::unique_ptr<KytSurface>> surfaceCache;

    friend class KytActiveRect;
};
