// The view: tree, geometry, scrolling, focus and capture, backgrounds,
// menus and native controls. The native view's events are in
// toolkit/kyt_active_rect_mac.cpp.
#include "toolkit/kyt_active_rect.h"

#include "framework/kyt_report.h"
#include "toolkit/kyt_scroll_bar.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_system_version.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Implements a view node that pairs a toolkit object with a native HIView and, optionally, a
// system control shown in its place. Create links the view to its parent, takes over the parent's
// window, makes the native view and then the scroll bars; Detach undoes this and leaves the object
// empty. Geometry and appearance calls update the stored fields and the view on screen together.
// Focus, mouse capture and the open-menu flag live in the shared window object, so they need a
// view whose window is set. Scroll bars report back through HandleNotification, which moves the
// scroll origin.
KytSprite* const KytActiveRect::kToolbarBackground = reinterpret_cast<KytSprite*>(intptr_t(-1));
KytSprite* const KytActiveRect::kDocumentWindowBackground = reinterpret_cast<KytSprite*>(intptr_t(-2));

namespace {

// Markers are the integers -1 and -2 cast to pointers, not real sprites. Test with this before
// deleting a sprite or calling a method on it.
bool IsMarker(KytSprite* s)
{
    return s == KytActiveRect::kToolbarBackground || s == KytActiveRect::kDocumentWindowBackground;
}

}  // namespace

// The super handler stays null until Create sets it to the parent. Both help entries start as
// kHMNoContent, so the destructor and SetHelpTag release a string only after one has been stored.
KytActiveRect::KytActiveRect() : KytCommandHandler(nullptr)
{
    helpContent.version = kMacHelpVersion;
    helpContent.content[0].contentType = kHMNoContent;
    helpContent.content[1].contentType = kHMNoContent;
}

KytActiveRect::~KytActiveRect()
{
    // An owner that forgot Detach would leave its native view calling a freed
    // object and its parent listing one: undo Create here too.
    if (nativeView || parent || alternateView || horizontalBar || verticalBar)
        KytActiveRect::Detach();
    // Detach has already freed helpText and set it to null if it ran, and free on null does
    // nothing. The CFString is released only here and in SetHelpTag, because Detach leaves
    // helpContent alone.
    std::free(helpText);
    if (helpContent.content[0].contentType == kHMCFStringContent && helpContent.content[0].tagCFString)
        CFRelease(helpContent.content[0].tagCFString);
}

// The window object is itself the root view, so the test compares addresses. Without a window the
// answer is false.
bool KytActiveRect::IsRootView() const { return window && static_cast<const void*>(window) == this; }

// ---- life and tree

bool KytActiveRect::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz,
                           const KytScrollBarInfo* horizontal, const KytScrollBarInfo* vertical, int newId,
                           const char* newName, KytSprite* newSprite)
{
    id = newId;
    // SetSprite and SetName both end in Invalidate, which returns at once while there is no native
    // view, so they may run this early.
    SetSprite(newSprite);
    if (pos)
        position = *pos;
    if (sz) {
        // The client size starts equal to the full size; SetupScrollBars later takes the bar
        // widths off it.
        size = *sz;
        clientSize = *sz;
    }
    if (newParent) {
        parent = newParent;
        // New children go in at index 0, so HitTest, which walks from index 0, tries the newest
        // sibling first.
        parent->children.Insert(0, this);
        // This covers a native view that exists before Create runs. One made further down is
        // attached after its frame is set.
        if (nativeView && parent->nativeView && !HIViewGetSuperview(nativeView))
            HIViewAddSubview(parent->nativeView, nativeView);
        window = parent->window;
        SetSuperHandler(parent);
    }
    SetName(newName);
    // An existing native view is kept; only a view without one gets the default kind.
    if (!nativeView)
        CreateNativeView(this, &nativeView);
    if (nativeView) {
        const HIRect frame = KytRectangle(position, size).ToCGRect();
        HIViewSetFrame(nativeView, &frame);
        if (!HIViewGetSuperview(nativeView)) {
            if (parent && parent->nativeView)
                HIViewAddSubview(parent->nativeView, nativeView);
            else if (IsRootView() && window->contentView)
                HIViewAddSubview(window->contentView, nativeView);
        }
    }
    visible = true;
    enabled = true;
    if (nativeView) {
        SetControlDragTrackingEnabled(nativeView, true);
        HMInstallControlContentCallback(nativeView, HelpContentCallback);
    }
    SetVisible(true);
    // The result comes from SetupScrollBars and tells whether the theme's scroll bar width could
    // be read. The view is linked and shown even when it is false.
    return SetupScrollBars(horizontal, vertical);
}

void KytActiveRect::Detach()
{
    // The window keeps plain pointers to its focused, capturing and hovered views. They must be
    // cleared while window is still set, or they would go on pointing at this view after it is
    // destroyed. No OnCaptureLost call is made here.
    if (window && window->focusedView == this)
        window->focusedView = nullptr;
    if (window && window->capturingView == this)
        window->capturingView = nullptr;
    if (window && window->hoveredView == this)
        window->hoveredView = nullptr;
    // The handler was installed with this object as its user data, so it has to be removed before
    // the object can go away.
    if (commandHandler) {
        RemoveEventHandler(commandHandler);
        commandHandler = nullptr;
    }
    visible = false;
    enabled = false;
    if (parent) {
        parent->children.RemoveAt(parent->children.Find(this));
        if (nativeView)
            HIViewRemoveFromSuperview(nativeView);
    }
    for (int i = 0; i < children.Count(); ++i) {  // children outliving this view no longer point to it
        // With parent null, a child's own later Detach skips the removal from this view's list.
        // The children are not deleted, only unlinked.
        children.Get(i)->parent = nullptr;
        ForgetWindowOfTree(children.Get(i));
    }
    children.Clear();
    window = nullptr;
    parent = nullptr;
    std::strcpy(name, "!");
    position = KytPoint();
    scrollOrigin = KytPoint();
    size = KytSize();
    clientSize = KytSize();
    // The sprite is this view's private copy made by SetSprite, so it is deleted here; a marker is
    // only forgotten.
    if (sprite && !IsMarker(sprite))
        delete sprite;
    sprite = nullptr;
    id = -1;
    std::free(helpText);
    helpText = nullptr;
    for (HIViewRef* v : {&alternateView, &nativeView}) {
        if (!*v)
            continue;
        if (v == &alternateView)
            HIViewSuspendLayout(*v);
        HIViewSetVisible(*v, false);
        if (HIViewGetSuperview(*v))
            HIViewRemoveFromSuperview(*v);
        CFRelease(*v);
        *v = nullptr;
    }
    surface = nullptr;
    // The bars this view made are its own: they go with it.
    for (KytScrollBar** bar : {&horizontalBar, &verticalBar}) {
        if (!*bar)
            continue;
        (*bar)->Detach();
        delete *bar;
        *bar = nullptr;
    }
}

// Clears the window pointer in the whole subtree, since each descendant holds its own copy of it.
// Parent links below the given view stay as they are.
void KytActiveRect::ForgetWindowOfTree(KytActiveRect* view)
{
    view->window = nullptr;
    for (int i = 0; i < view->children.Count(); ++i)
        ForgetWindowOfTree(view->children.Get(i));
}

// Looks at all direct children before going deeper, so a direct child wins over a grandchild with
// the same id. Detach resets id to -1, so that value does not identify a particular view.
KytActiveRect* KytActiveRect::FindChildById(int wanted) const
{
    for (int i = 0; i < children.Count(); ++i)
        if (children.Get(i)->id == wanted)
            return children.Get(i);
    for (int i = 0; i < children.Count(); ++i)
        if (KytActiveRect* found = children.Get(i)->FindChildById(wanted))
            return found;
    return nullptr;
}

bool KytActiveRect::ContainsPoint(const KytPoint& p) const
{
    // The casts fold two range checks into one: a negative coordinate turns into a huge unsigned
    // number. With a width of 100, x from 0 to 99 is inside, while -1 and 100 are outside. The
    // full size counts here, including the strips taken by scroll bars.
    return unsigned(p.x) < unsigned(size.width) && unsigned(p.y) < unsigned(size.height) && IsShown();
}

bool KytActiveRect::IsShown() const
{
    // A view counts as shown only if it and every ancestor are visible; hiding a parent does not
    // change the children's own flags.
    for (const KytActiveRect* v = this; v; v = v->parent)
        if (!v->visible)
            return false;
    return true;
}

bool KytActiveRect::IsEnabledInTree() const
{
    for (const KytActiveRect* v = this; v; v = v->parent)
        if (!v->enabled)
            return false;
    return true;
}

// Finds the deepest view under p, given in this view's coordinates. A child is reached only
// through a parent that contains the point, so any part of it hanging outside the parent is not
// hit.
KytActiveRect* KytActiveRect::HitTest(const KytPoint& p, KytPoint* out, bool enabledOnly)
{
    if (!ContainsPoint(p))
        return nullptr;
    if (enabledOnly && !IsEnabledInTree())
        return nullptr;
    // Each deeper hit overwrites this, so the caller ends up with the point in the coordinates of
    // the view returned.
    if (out)
        *out = p;
    for (int i = 0; i < children.Count(); ++i) {
        KytActiveRect* child = children.Get(i);
        // A child at (20, 30) receives the point (25, 35) as (5, 5). The enabled check is made
        // only for the view where the search starts, so a disabled child can still be returned.
        if (KytActiveRect* hit = child->HitTest(KytPoint(p.x - child->position.x, p.y - child->position.y), out, false))
            return hit;
    }
    return this;
}

// Adds up the positions from this view to just below the root, whose own position is left out. The
// sum is also kept in windowPosition.
KytPoint KytActiveRect::GetWindowPosition()
{
    KytPoint sum;
    for (const KytActiveRect* v = this; v && !v->IsRootView(); v = v->parent) {
        sum.x += v->position.x;
        sum.y += v->position.y;
    }
    windowPosition = sum;
    return sum;
}

bool KytActiveRect::ConvertPointTo(const KytPoint* p, KytActiveRect* other, KytPoint* out) const
{
    // On false, out is left untouched. Both views need a native view because the system does the
    // conversion between them.
    if (!p || !other || !out || !nativeView || !other->nativeView)
        return false;
    HIPoint h = p->ToCGPoint();
    HIViewConvertPoint(&h, nativeView, other->nativeView);
    out->SetFromCGPoint(h);
    return true;
}

// ---- geometry and appearance

void KytActiveRect::MoveTo(const KytPoint& p, bool invalidate)
{
    MoveBy(KytPoint(p.x - position.x, p.y - position.y), invalidate);
}

void KytActiveRect::MoveBy(const KytPoint& offset, bool invalidate)
{
    position.x += offset.x;
    position.y += offset.y;
    // The native view moves by the same offset as the stored position, so the two stay in step.
    if (HIViewRef v = ShownView())
        HIViewMoveBy(v, offset.x, offset.y);
    if (invalidate)
        Invalidate(nullptr);
}

void KytActiveRect::SetSize(const KytSize& newSize)
{
    if (IsRootView()) {
        // A root view inside a window it does not own cannot be resized from here, and nothing
        // changes, not even the stored size.
        if (!window->ownsNativeWindow)
            return;
        Rect bounds;
        GetWindowBounds(window->windowRef, kWindowContentRgn, &bounds);
        bounds.right = SInt16(bounds.left + newSize.width);
        bounds.bottom = SInt16(bounds.top + newSize.height);
        SetWindowBounds(window->windowRef, kWindowContentRgn, &bounds);
    }
    size = newSize;
    clientSize = newSize;
    // If the theme gives no width, w stays 0 and the bars take no room from the client area.
    SInt32 w = 0;
    if (GetThemeMetric(kThemeMetricScrollBarWidth, &w) == noErr) {
        if (horizontalBar)
            clientSize.height -= w;
        if (verticalBar)
            clientSize.width -= w;
    }
    if (HIViewRef v = ShownView()) {
        HIRect frame;
        HIViewGetFrame(v, &frame);
        // The native view covers only the client area. With a size of 200 by 100, two bars and w =
        // 15, it becomes 185 by 85; the horizontal bar then sits 85 below the view's top and the
        // vertical bar 185 from its left.
        frame.size = CGSize{CGFloat(clientSize.width), CGFloat(clientSize.height)};
        HIViewSetFrame(v, &frame);
    }
    if (horizontalBar) {
        const KytPoint to(position.x, position.y + clientSize.height);
        horizontalBar->MoveBy(KytPoint(to.x - horizontalBar->position.x, to.y - horizontalBar->position.y), false);
        horizontalBar->Invalidate(nullptr);
        horizontalBar->SetSize(KytSize(clientSize.width, w));
    }
    if (verticalBar) {
        const KytPoint to(position.x + clientSize.width, position.y);
        verticalBar->MoveBy(KytPoint(to.x - verticalBar->position.x, to.y - verticalBar->position.y), false);
        verticalBar->SetSize(KytSize(w, clientSize.height));
    }
    // Called last, so an override sees the new size, client size and bar positions.
    OnResize(false);
}

// Stores a private copy, so the caller keeps its own sprite. The old copy is deleted before
// newSprite is read, so the argument must be a different object. If copying fails, the view is
// left without a sprite.
bool KytActiveRect::SetSprite(KytSprite* newSprite)
{
    int frame = -1;
    if (sprite && !IsMarker(sprite)) {
        // The frame number carries over to the new copy, so swapping sprites keeps the frame being
        // shown; without an old sprite it starts at 0.
        frame = sprite->GetCurrentFrame();
        delete sprite;
    }
    sprite = nullptr;
    if (!newSprite || IsMarker(newSprite)) {
        sprite = newSprite;
    } else {
        auto* copy = new (std::nothrow) KytSprite;
        if (!copy) {
            KytReportError(nullptr, __FILE__, __LINE__, "Memory allocation error.\n");
            return false;
        }
        if (!copy->CopyFrom(*newSprite)) {
            delete copy;
            KytReportError(nullptr, __FILE__, __LINE__, "Object initialization error.");
            return false;
        }
        copy->SetFrame(frame >= 0 ? frame : 0);
        sprite = copy;
    }
    Invalidate(nullptr);
    return true;
}

// Keeps the text twice: as a C string for GetHelpTag and as a CFString for the system's help
// content. Null removes both.
void KytActiveRect::SetHelpTag(const char* text)
{
    std::free(helpText);
    helpText = text ? strdup(text) : nullptr;
    HMHelpContent& entry = helpContent.content[0];
    if (entry.contentType == kHMCFStringContent) {
        if (entry.tagCFString)
            CFRelease(entry.tagCFString);
        entry.tagCFString = nullptr;
        entry.contentType = kHMNoContent;
    }
    if (text) {
        entry.tagCFString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        // The type changes only once the string exists. If the text cannot be converted, the entry
        // stays kHMNoContent and the null string is never offered.
        if (entry.tagCFString)
            entry.contentType = kHMCFStringContent;
    }
}

void KytActiveRect::Invalidate(const KytRectangle* rect)
{
    if (!nativeView)
        return;
    // The view on screen: a system control standing in for the native view is what needs drawing.
    HIViewRef shown = ShownView();
    if (!rect) {
        HIViewSetNeedsDisplay(shown, true);
    } else {
        static_assert(KytSystemVersion >= 0x1041, "rectangles are marked directly from 10.4.1 on");
        const HIRect r = rect->ToCGRect();
        HIViewSetNeedsDisplayInRect(shown, &r, true);
    }
    // The bars are children of the parent, not of this view, so marking this view does not reach
    // them. They are redrawn whole, even for a partial rectangle.
    if (verticalBar)
        verticalBar->Invalidate(nullptr);
    if (horizontalBar)
        horizontalBar->Invalidate(nullptr);
}

void KytActiveRect::SetVisible(bool show)
{
    if (HIViewRef v = ShownView()) {
        // A root view with its own window is shown and hidden by expanding and collapsing that
        // window, and only when its state differs from the one asked for.
        if (IsRootView() && window->ownsNativeWindow) {
            WindowRef w = window->windowRef;
            if (w && IsWindowCollapsable(w)) {
                if (show && IsWindowCollapsed(w))
                    CollapseWindow(w, false);
                else if (!show && !IsWindowCollapsed(w))
                    CollapseWindow(w, true);
            }
        } else if (IsRootView()) {
            HIViewSetVisible(v, show);
        } else {
            HIViewSetVisible(v, show);
            if (verticalBar)
                verticalBar->SetVisible(show);
            if (horizontalBar)
                horizontalBar->SetVisible(show);
        }
    }
    // A view being hidden hands command handling to its super handler and gives up the mouse. The
    // visible flag changes only afterwards, so OnCaptureLost still sees it as true.
    if (visible && !show) {
        if (IsOnDuty() && GetSuperHandler())
            GetSuperHandler()->BecomeTarget();
        if (window && window->capturingView == this)
            window->ReleaseMouse();
    }
    visible = show;
}

// ---- input state

void KytActiveRect::SetEnabled(bool enable)
{
    // Only this view's flag changes; IsEnabledInTree combines it with the ancestors' flags.
    enabled = enable;
    if (enable) {
        if (alternateView)
            ActivateControl(alternateView);
        if (nativeView)
            ActivateControl(nativeView);
        return;
    }
    if (alternateView)
        DeactivateControl(alternateView);
    if (nativeView) {
        // Keyboard focus is moved on before the control is deactivated, so that it does not stay
        // inside a disabled view.
        if (HIViewSubtreeContainsFocus(nativeView) && window && window->nativeView)
            HIViewAdvanceFocus(window->nativeView, 0);
        DeactivateControl(nativeView);
    }
}

void KytActiveRect::SetFocus()
{
    if (!enabled || !visible || !focusable || !window)
        return;
    if (window->windowRef && ShownView())
        SetKeyboardFocus(window->windowRef, ShownView(), 1);
    window->focusedView = this;
}

// Only records the focus in the window, without asking the system to move it as SetFocus does.
void KytActiveRect::BecomeFocusedView()
{
    if (window)
        window->focusedView = this;
}

void KytActiveRect::CaptureMouse()
{
    if (!window)
        return;
    // The previous holder is told while capturingView still points to it; the new holder is stored
    // afterwards.
    if (KytActiveRect* old = window->capturingView)
        old->OnCaptureLost();
    window->capturingView = this;
}

void KytActiveRect::ReleaseMouse()
{
    if (!window)
        return;
    // Ends the capture whichever view in the window holds it. The pointer is cleared first, so
    // OnCaptureLost already sees the window without a capture.
    if (KytActiveRect* old = window->capturingView) {
        window->capturingView = nullptr;
        old->OnCaptureLost();
    }
}

void KytActiveRect::StartTimer()
{
    if (window)
        window->AddClient(this);
}

void KytActiveRect::StopTimer()
{
    if (window)
        window->RemoveClient(this);
}

// ---- scrolling

bool KytActiveRect::SetupScrollBars(const KytScrollBarInfo* horizontal, const KytScrollBarInfo* vertical)
{
    SInt32 w = 0;
    const bool measured = GetThemeMetric(kThemeMetricScrollBarWidth, &w) == noErr;
    if (!measured)
        w = 0;
    // Taken from size before the bars reduce clientSize, so a direction without a bar has content
    // as large as the whole view.
    contentWidth = float(horizontal ? horizontal->extent : size.width);
    contentHeight = float(vertical ? vertical->extent : size.height);
    if (!horizontal && !vertical)
        return measured;
    if (horizontal)
        clientSize.height -= w;
    if (vertical)
        clientSize.width -= w;
    if (nativeView) {
        const HIRect frame = KytRectangle(position, clientSize).ToCGRect();
        HIViewSetFrame(nativeView, &frame);
    }
    if (horizontal) {
        horizontalBar = new KytScrollBar;
        const KytPoint at(position.x, position.y + clientSize.height);
        // The bar is created under the parent, beside this view, so it stays in place when this
        // view's bounds origin scrolls. That is why its position is given in the parent's
        // coordinates.
        horizontalBar->Create(parent, &at, clientSize.width, false, -1, "Horizontal Scrollbar", horizontal->extent,
                              horizontal->page);
        horizontalBar->SetOwner(this);
    }
    if (vertical) {
        // its own extent and page (a vertical bar used to read the horizontal info)
        verticalBar = new KytScrollBar;
        const KytPoint at(position.x + clientSize.width, position.y);
        verticalBar->Create(parent, &at, clientSize.height, true, -1, "Vertical Scrollbar", vertical->extent,
                            vertical->page);
        verticalBar->SetOwner(this);
    }
    return measured;
}

bool KytActiveRect::HandleNotification(KytNotification* r)
{
    // The accepted codes are a range, so the scroll codes must stay consecutive from LineUp to
    // Thumb.
    if (!r || r->code < kKytNotifyScrollLineUp || r->code > kKytNotifyScrollThumb)
        return false;
    if (r->sender && r->sender == horizontalBar) {
        // Field b becomes the new origin, and a minus b is the distance the pixels move. With a =
        // 10 and b = 30, the origin becomes 30 and the picture shifts by -20, to the left.
        scrollOrigin.x = int(r->b);
        if (nativeView) {
            HIViewSetBoundsOrigin(nativeView, scrollOrigin.x, scrollOrigin.y);
            HIViewScrollRect(nativeView, nullptr, CGFloat(r->a - r->b), 0);
        }
        return true;
    }
    if (r->sender && r->sender == verticalBar) {
        scrollOrigin.y = int(r->b);
        if (nativeView) {
            HIViewSetBoundsOrigin(nativeView, scrollOrigin.x, scrollOrigin.y);
            HIViewScrollRect(nativeView, nullptr, 0, CGFloat(r->a - r->b));
        }
        return true;
    }
    return false;
}

bool KytActiveRect::ScrollBy(const KytPoint& offset)
{
    // Refuses the whole call if either direction asked for has no bar, so a diagonal scroll is
    // never half done.
    if ((offset.x == 0 && offset.y == 0) || (offset.x && !horizontalBar) || (offset.y && !verticalBar))
        return false;
    // A positive offset lowers the bar's value: from 50, an offset of 20 gives 30. The clamp stops
    // it at 0 and at the maximum.
    if (offset.x)
        horizontalBar->SetValue(std::clamp(horizontalBar->GetValue() - offset.x, 0, horizontalBar->GetMaxValue()));
    if (offset.y)
        verticalBar->SetValue(std::clamp(verticalBar->GetValue() - offset.y, 0, verticalBar->GetMaxValue()));
    return true;
}

bool KytActiveRect::SetScrollPosition(const KytPoint& p)
{
    if ((p.x == 0 && p.y == 0) || (p.x && !horizontalBar) || (p.y && !verticalBar))
        return false;
    // Both existing bars are set, so a coordinate of 0 moves its bar to the start. ScrollBy
    // instead leaves the bar alone for a zero offset.
    if (horizontalBar)
        horizontalBar->SetValue(p.x);
    if (verticalBar)
        verticalBar->SetValue(p.y);
    return true;
}

// ---- notifications and drawing

bool KytActiveRect::NotifyParent(KytNotification* record)
{
    return parent && parent->HandleNotification(record);
}

bool KytActiveRect::DeleteDrawContext(KytDrawContext* context)
{
    delete context;
    return context != nullptr;
}

bool KytActiveRect::Draw(const KytRectangle& update) { return DrawBackground(update); }

bool KytActiveRect::OnLeftMouseDown(const KytPoint&, int)
{
    SetFocus();
    return false;
}

bool KytActiveRect::DrawBackground(const KytRectangle& update)
{
    // Without a surface or a sprite nothing is painted, and the result is still true.
    if (!surface || !sprite)
        return true;
    if (sprite == kToolbarBackground) {
        surface->FillBackground(kThemeBrushToolbarBackground, update);
        return true;
    }
    if (sprite == kDocumentWindowBackground) {
        surface->FillBackground(kThemeBrushDocumentWindowBackground, update);
        return true;
    }
    const int cw = sprite->GetCellSize().width, ch = sprite->GetCellSize().height;
    if (cw <= 0 || ch <= 0)
        return true;  // a cell without size tiles nothing
    // Tiles start on multiples of the cell size, not at the update's edge, so partial redraws line
    // up with earlier ones. With 32-pixel cells and left = 70, drawing starts at 64.
    const int x0 = update.left - update.left % cw, y0 = update.top - update.top % ch;
    for (int y = y0; y < update.bottom; y += ch)
        for (int x = x0; x < update.right; x += cw) {
            const KytPoint at(x, y);
            sprite->Draw(surface, update, &at);
        }
    return true;
}

void KytActiveRect::GetBackgroundColor(RGBColor* colour)
{
    if (colour)
        *colour = RGBColor{0, 0, 0};
}

bool KytActiveRect::GetHelpTag(const KytPoint&, char* buffer, int capacity, KytRectangle* rect)
{
    // A capacity below 2 has no room for a character and its terminator.
    if (!helpText || !*helpText || capacity < 2 || !buffer)
        return false;
    std::strncpy(buffer, helpText, size_t(capacity - 1));
    // strncpy writes no terminator when the text fills the space, so it is set by hand. Longer
    // text is cut off.
    buffer[capacity - 1] = '\0';
    if (rect)
        rect->Set(0, 0, size.width, size.height);
    return true;
}

void KytActiveRect::SetName(const char* text)
{
    std::strncpy(name, text ? text : "", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    Invalidate(nullptr);
}

bool KytActiveRect::HasContextMenu(const KytPoint& p)
{
    // This class has no menu of its own and asks upwards, moving the point into the parent's
    // coordinates. For a view at (20, 30), (5, 5) becomes (25, 35). Without a parent the answer is
    // false.
    return parent && parent->HasContextMenu(KytPoint(p.x + position.x, p.y + position.y));
}

bool KytActiveRect::GetContextMenuCommands(const KytPoint& p, std::vector<UInt32>& commands)
{
    return parent && parent->GetContextMenuCommands(KytPoint(p.x + position.x, p.y + position.y), commands);
}

void KytActiveRect::OnViewDisposed()
{
    // The references are dropped without CFRelease, so a later Detach finds null and does not
    // touch the disposed views.
    nativeView = nullptr;
    alternateView = nullptr;
}

// ---- menus and native controls

void KytActiveRect::PopUpMenu(const KytPoint* point, KytMenu* menu, int popUpItem)
{
    HIViewRef v = ShownView();
    if (!point || !menu || !menu->GetMenu() || !v || !window)
        return;
    window->menuOpen = true;
    // Item states and titles are refreshed just before the menu appears, so they match the current
    // command status.
    UpdateMenu(menu->GetMenu());
    HIPoint p = point->ToCGPoint();
    HIViewConvertPoint(&p, v, HIViewGetRoot(window->windowRef));
    Rect structure{0, 0, 0, 0};
    if (window->windowRef)
        GetWindowBounds(window->windowRef, kWindowStructureRgn, &structure);
    // The point is now relative to the window's root view; adding the window's top left corner
    // gives screen coordinates. The call takes top before left and returns when the menu closes.
    PopUpMenuSelect(menu->GetMenu(), short(p.y + structure.top), short(p.x + structure.left), short(popUpItem));
    // Window is tested again because it may have been cleared while the menu was tracking.
    if (window)
        window->menuOpen = false;
}

void KytActiveRect::UpdateMenu(MenuRef menu)
{
    const UInt16 count = CountMenuItems(menu);
    // Menu items are numbered from 1. An item with command id 0 has no status to ask for, but it
    // may open a submenu, which is updated the same way.
    for (MenuItemIndex i = 1; i <= count; ++i) {
        MenuCommand command = 0;
        GetMenuItemCommandID(menu, i, &command);
        if (command != 0) {
            UpdateMenuItem(menu, i, command);
        } else {
            MenuRef sub = nullptr;
            if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub)
                UpdateMenu(sub);
        }
    }
}

void KytActiveRect::UpdateMenuItem(MenuRef menu, MenuItemIndex item, UInt32 commandId)
{
    std::string text;
    bool usesMark = false, checked = false;
    if (GetCommandStatus(commandId, text, usesMark, checked))
        EnableMenuItem(menu, item);
    else
        DisableMenuItem(menu, item);
    // Without usesMark the item's present mark is left as it is, and an empty text likewise keeps
    // the present title.
    if (usesMark)
        SetItemMark(menu, item, checked ? checkMark : noMark);
    if (text.empty())
        return;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '&') {
            ++i;  // a doubled ampersand stays
            continue;
        }
        // Only the first single ampersand is removed, then the loop ends: "&Open" becomes "Open",
        // and "A && B &C" becomes "A && B C".
        text.erase(i, 1);
        break;
    }
    if (CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8)) {
        SetMenuItemTextWithCFString(menu, item, s);
        CFRelease(s);
    }
}

void KytActiveRect::AttachNativeControl()
{
    if (!alternateView || !nativeView)
        return;
    // The control joins the native view's superview as a sibling, so hiding the native view below
    // does not hide the control too.
    if (HIViewRef super = HIViewGetSuperview(nativeView); super && !HIViewGetSuperview(alternateView))
        HIViewAddSubview(super, alternateView);
    HIViewPlaceInSuperviewAt(alternateView, position.x, position.y);
    static const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess},
                                             {kEventClassCommand, kEventCommandUpdateStatus}};
    // The handler receives this object as its user data; the reference is kept in commandHandler
    // so that Detach can remove it.
    InstallEventHandler(GetControlEventTarget(alternateView), HandleNativeControlCommandEvent, 2, commands, this,
                        &commandHandler);
    HIViewSetVisible(nativeView, false);
    HIViewSetVisible(alternateView, true);
}

int KytActiveRect::NextControlId()
{
    // One counter serves all views, starting at 0, and numbers are not reused when a control goes
    // away.
    static int next = 0;
    return next++;
}
