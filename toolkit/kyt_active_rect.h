// KytActiveRect: the toolkit's view. A rectangle in its parent with a size, a
// background (sprite copy or theme marker), optional scroll bars made beside
// it, a name, an id and child views (newest first). It is a command handler
// whose super-handler is its parent, and a timer client of its window. Each
// live view is shown through one native view of the toolkit's HIView
// subclass (toolkit/kyt_active_rect_mac.cpp), whose events become the
// virtual operations here. A view owns neither its parent nor its children.
// UI thread only.
#pragma once
#include "framework/kyt_array.h"
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_draw_context.h"
#include "toolkit/kyt_notification.h"
#include "toolkit/kyt_rectangle.h"
#include "framework/kyt_timer_callback.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"

#include <string>
#include <vector>

class KytSurface;
class KytSprite;
class KytScrollBar;
class KytWindow;
class KytMenu;
class KytDataObject;

// The scroll extent of one axis: the content length (the bar's maximum) and the page.
struct KytScrollBarInfo {
    int extent = 0;
    int page = 0;
};

// Toolkit modifier bits and key codes.
enum : int {
    kKytModControl = 0x01,
    kKytModShift = 0x02,
    kKytModCapsLock = 0x04,
    kKytModCommand = 0x08,
    kKytModOption = 0x10,
};
// Turns Carbon modifiers into toolkit bits.
UInt16 KytConvertModifiers(UInt32 carbonModifiers);
// The toolkit key code of a Mac character and virtual key code: letters and
// digits as themselves, special keys as key number × 65536, anything else -1.
int KytTranslateKey(unsigned char macChar, UInt32 keyCode);

class KytActiveRect : public KytCommandHandler, public KytTimerClient {
public:
    // Background markers.
    static KytSprite* const kToolbarBackground;         // -1: theme brush 52
    static KytSprite* const kDocumentWindowBackground;  // -2: theme brush 15

    KytActiveRect();
    // Frees the child list's storage only; owners call Detach first.
    ~KytActiveRect() override;

    // ---- virtual operations
    // Undoes Create: see the class comment of Detach in the .cpp.
    virtual void Detach();
    virtual bool Draw(const KytRectangle& update);
    virtual bool TrueHookA() { return true; }
    virtual bool TrueHookB() { return true; }
    virtual bool OnLeftMouseDown(const KytPoint& point, int modifiers);
    virtual bool OnMouseDrag(const KytPoint&, int) { return false; }
    virtual bool OnLeftMouseUp(const KytPoint&, int) { return false; }
    virtual bool OnLeftDoubleClick(const KytPoint&, int) { return false; }
    virtual bool OnRightMouseUp(const KytPoint&, int) { return false; }
    virtual bool OnRightMouseDown(const KytPoint&, int) { return false; }
    virtual bool OnMiddleDoubleClick(const KytPoint&, int) { return false; }
    virtual bool OnMiddleMouseUp(const KytPoint&, int) { return false; }
    virtual bool OnMiddleMouseDown(const KytPoint&, int) { return false; }
    virtual bool OnRightDoubleClick(const KytPoint&, int) { return false; }
    virtual bool OnResize(bool) { return false; }
    virtual bool OnCaptureLost() { return false; }
    // Scrolls the content for the view's own bars (codes 0x100..0x106); false for anything else.
    virtual bool HandleNotification(KytNotification* record);
    virtual bool UpdateCursor(const KytPoint&, const KytRectangle&) { return false; }
    virtual bool FalseHook() { return false; }
    virtual void GetBackgroundColor(RGBColor* colour);
    virtual bool ForwardFalseHook() { return FalseHook(); }
    virtual bool GetHelpTag(const KytPoint& point, char* buffer, int capacity, KytRectangle* rect);
    virtual const char* GetName() const { return name; }
    virtual void SetName(const char* text);
    virtual intptr_t GetUserData() const { return userData; }
    virtual void SetUserData(intptr_t value) { userData = value; }
    virtual void OnFocusLost() {}
    virtual bool HasContextMenu(const KytPoint& point);
    virtual bool GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands);
    // Drag acceptance: 0 refuses; 2 or 4 would accept a drop; other values keep the drag without showing acceptance.
    virtual int OnDragEnter(const KytPoint&, KytDataObject*) { return 0; }
    virtual bool OnDragWithin(const KytPoint&, KytDataObject*) { return false; }
    virtual void OnDragLeave() {}
    virtual bool OnDragReceive(const KytPoint&, KytDataObject*) { return false; }
    virtual void OnViewDisposed();

    // ---- life and tree
    // Every pointer may be null. The answer is SetupScrollBars'.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, const KytScrollBarInfo* horizontal,
                const KytScrollBarInfo* vertical, int id, const char* name, KytSprite* sprite);
    KytActiveRect* GetChild(int index) const { return children.Get(index); }
    KytActiveRect* GetChildAt(int index) const { return children.Get(index); }
    int GetChildCount() const { return children.Count(); }
    KytActiveRect* FindChildById(int id) const;
    KytActiveRect* HitTest(const KytPoint& point, KytPoint* out, bool enabledOnly);
    bool ContainsPoint(const KytPoint& point) const;
    bool IsShown() const;
    bool IsEnabledInTree() const;
    KytPoint GetWindowPosition();
    bool ConvertPointTo(const KytPoint* point, KytActiveRect* other, KytPoint* out) const;

    // ---- geometry and appearance
    void MoveTo(const KytPoint& point, bool invalidate);
    void MoveBy(const KytPoint& offset, bool invalidate);
    void SetSize(const KytSize& size);
    bool SetSprite(KytSprite* sprite);
    void SetHelpTag(const char* text);
    void Invalidate(const KytRectangle* rect);
    void SetVisible(bool show);

    // ---- input state
    void SetEnabled(bool enable);
    void SetNoFocus(bool noFocus) { focusable = !noFocus; }
    void SetFocus();
    void CaptureMouse();
    void ReleaseMouse();
    void StartTimer();
    void StopTimer();

    // ---- scrolling
    bool SetupScrollBars(const KytScrollBarInfo* horizontal, const KytScrollBarInfo* vertical);
    bool ScrollBy(const KytPoint& offset);
    bool SetScrollPosition(const KytPoint& point);

    // ---- notifications, drawing, menus, native controls
    bool NotifyParent(KytNotification* record);
    KytSurface* GetSurface() const { return surface; }
    void SetSurface(KytSurface* current) { surface = current; }
    KytDrawContext* CreateDrawContext(const KytRectangle* update) { return new KytDrawContext(this, update); }
    bool DeleteDrawContext(KytDrawContext* context);
    bool DrawBackground(const KytRectangle& update);
    void PopUpMenu(const KytPoint* point, KytMenu* menu, int popUpItem);
    void UpdateMenu(MenuRef menu);
    void UpdateMenuItem(MenuRef menu, MenuItemIndex item, UInt32 commandId);
    void AttachNativeControl();
    static int NextControlId();

    // ---- the native view (toolkit/kyt_active_rect_mac.cpp)
    static CFStringRef RegisterViewClass();
    static OSStatus CreateNativeView(KytActiveRect* owner, HIViewRef* out);
    static OSStatus HandleViewEvent(EventHandlerCallRef call, EventRef event, void* instance);
    static OSStatus HandleClickEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleTrackEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleFocusPartEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleContextualMenuEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleDragEnterEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleDragWithinEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleDragLeaveEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleDragReceiveEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleWheelEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleScrollEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleKeyDownEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HandleKeyUpEvent(KytActiveRect* view, EventHandlerCallRef call, EventRef event);
    static OSStatus HelpContentCallback(ControlRef control, Point globalMouse, SInt16 request, SInt16* provided,
                                        HMHelpContentRec* content);
    static OSStatus HandleNativeControlCommandEvent(EventHandlerCallRef call, EventRef event, void* userData);

    // ---- accessors
    KytActiveRect* GetParent() const { return parent; }
    KytWindow* GetWindow() const { return window; }
    const KytPoint& GetPosition() const { return position; }
    const KytSize& GetSize() const { return size; }
    const KytSize& GetClientSize() const { return clientSize; }
    const KytPoint& GetScrollOrigin() const { return scrollOrigin; }
    int GetId() const { return id; }
    bool IsVisible() const { return visible; }
    bool IsEnabled() const { return enabled; }
    bool IsFocusable() const { return focusable; }
    KytSprite* GetSprite() const { return sprite; }
    KytScrollBar* GetHorizontalBar() const { return horizontalBar; }
    KytScrollBar* GetVerticalBar() const { return verticalBar; }
    HIViewRef GetNativeView() const { return nativeView; }
    HIViewRef GetAlternateView() const { return alternateView; }
    void SetAlternateView(HIViewRef view) { alternateView = view; }
    int GetModifiers() const { return modifiers; }
    UInt16 GetMouseButton() const { return mouseButton; }
    const char* GetHelpText() const { return helpText; }
    float GetContentWidth() const { return contentWidth; }
    float GetContentHeight() const { return contentHeight; }

protected:
    // The view becomes its window's focused view (a system control that took the focus itself).
    void BecomeFocusedView();
    // The alternate view, or else the native view.
    HIViewRef ShownView() const { return alternateView ? alternateView : nativeView; }
    bool IsRootView() const;
    // Clears the window pointer of a whole subtree (its window may go away before it).
    static void ForgetWindowOfTree(KytActiveRect* view);

    KytSprite* sprite = nullptr;  // null, a marker, or an owned copy
    bool focusable = false;
    char* helpText = nullptr;  // owned
    KytScrollBar* verticalBar = nullptr;
    KytScrollBar* horizontalBar = nullptr;
    KytActiveRect* parent = nullptr;
    KytPoint position;
    KytSize size;
    KytPoint scrollOrigin;
    bool enabled = false;
    bool visible = false;
    int id = -1;
    char name[256] = {};
    KytPoint windowPosition;
    KytArray<KytActiveRect*> children{10, 10};  // newest first; not owned
    KytWindow* window = nullptr;
    KytSize clientSize;
    intptr_t userData = 0;
    int modifiers = 0;
    HIViewRef nativeView = nullptr;     // one reference
    HIViewRef alternateView = nullptr;  // one reference
    KytSurface* surface = nullptr;
    float contentWidth = 0, contentHeight = 0;
    HMHelpContentRec helpContent{};
    UInt16 mouseButton = 1;
    EventHandlerRef commandHandler = nullptr;

    friend class KytWindow;
    friend class KytScrollBar;
};
