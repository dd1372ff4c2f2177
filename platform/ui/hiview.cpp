// The HIToolbox model: views, windows, focus, system controls, tracking,
// help tags, cursors and the damage-driven redraw.
#include "platform/ui/hiview.h"

#include "platform/ui/hiview_class.h"

#include "platform/ui/carbon_events_internal.h"
#include "platform/ui/core_graphics_internal.h"
#include "platform/ui/menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

// Models windows as trees of reference-counted views and routes input and repaint requests through
// them. Queued input enters at Dispatch, becomes a Carbon event and goes to a window, the view
// under the mouse or the focused view; a view's event target names its superview, then its window,
// then the application as parent. ViewStandard and WindowStandard supply the built-in reactions,
// and a mouse press is followed in a nested loop that takes the release from the same queue.
// Changes to views record damage in the window, and HIToolboxRedraw, set as the queue's idle hook,
// paints it into the window's cairo bitmap. The window list, modal loop stack and last mouse
// position are shared by the whole file, and Install must run before queued input can arrive here,
// so the creation calls run it themselves.
struct OpaqueHIObjectClassRef {
    std::string id;
    // Called directly for the construct and destruct events, and installed on the view's target
    // for the kinds listed in events.
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> events;
    // Passed to proc with the construct event alone; the later calls for a view receive the
    // instance pointer that the construct call answered with.
    void* data = nullptr;
};

namespace {

// The kind picks the built-in behaviour: scroll bars and push buttons draw and track themselves, a
// plain view draws through its class if it has one, and the structure and content views draw
// nothing of their own.
enum ViewKind { kPlain, kStructure, kContent, kScrollBar, kPushButton };

// Registry of view classes by identifier. Entries are not erased, not even by HIToolboxReset,
// because views keep raw pointers to their class and call its proc from their destructor.
std::map<std::string, std::unique_ptr<OpaqueHIObjectClassRef>>& Classes()
{
    static std::map<std::string, std::unique_ptr<OpaqueHIObjectClassRef>> classes;
    return classes;
}

}  // namespace

const CFStringRef kHIViewClassID = CFSTR("com.apple.hiview");

// A view is a CF object that starts with its creator's reference, and a superview adds one more
// when it takes the view in. The links to window and parent are plain back pointers, so whoever
// detaches or destroys the other end has to clear them.
struct OpaqueControlRef : __CFType {
    OpaqueControlRef() : __CFType(kCFTypeIDHIObject) {}
    ~OpaqueControlRef() override;
    // The control's dispose event, to its handlers and its class.
    void WillDeallocate() const override;

    ViewKind kind = kPlain;
    OpaqueHIObjectClassRef* cls = nullptr;
    void* instance = nullptr;  // the class's instance data
    // Owned by the view: made in NewView and disposed at the very end of the destructor, after the
    // dispose and destruct events have been sent.
    EventTargetRef target = nullptr;
    // Same value throughout a tree, kept so by SetWindowOfTree; null while the tree stands in no
    // window, which also turns damage requests into no-ops.
    WindowRef window = nullptr;
    // Not retained. The parent's destructor and HIViewRemoveFromSuperview reset it to null.
    ControlRef parent = nullptr;
    std::vector<ControlRef> children;  // back to front; each holds one reference
    // In the superview's coordinates, that is, measured against the superview's bounds origin.
    HIRect frame{{0, 0}, {0, 0}};
    // The view's own coordinate that falls on the frame's top left corner. With frame x 10 and
    // origin x 30, the view's x 30 shows at the superview's x 10, which is how contents scroll
    // without moving the frame.
    CGPoint origin{0, 0};  // bounds origin
    // This view's own flag; a view shows only if its ancestors are visible too, which TreeVisible
    // checks.
    bool visible = true;
    bool active = true;
    // Marks the view as a drag target. It has effect only in a window whose autoDragTracking is
    // set, see HIToolboxDragTargetAt.
    bool dragTracking = false;
    bool layoutSuspended = false;
    // Of these bits, kControlSupportsFocus is the one read here: it admits the view to the Tab
    // order.
    HIViewFeatures features = 0;
    ControlID id{0, 0};
    UInt32 command = 0;
    // Scroll-bar state in the client's units; viewSize is the visible amount and sets the thumb's
    // share of the track. A push button uses value as its pressed flag while it is tracked.
    SInt32 value = 0, minimum = 0, maximum = 0, viewSize = 0;
    // Whether action is called during a thumb drag; the value itself follows the thumb either way.
    bool liveTracking = false;
    SRefCon reference = 0;
    ControlActionUPP action = nullptr;
    HMControlContentUPP help = nullptr;
    // UTF-8, converted from and to CFString at the interface.
    std::string title;
    // Client data keyed by creator and tag. The string serves as a byte buffer with a length, so
    // the contents may hold zero bytes.
    std::map<std::pair<OSType, OSType>, std::string> properties;
};

// A window is a plain heap object without a reference count: CreateNewWindow makes it and
// DisposeWindow deletes it. Functions that may hold a stale pointer look it up in the window list
// before they read through it.
struct OpaqueWindowPtr {
    // Covers the content alone; the title bar lies kWindowTitleBarHeight above top and is added
    // wherever structure coordinates are needed.
    Rect content{0, 0, 0, 0};  // global
    bool visible = false;
    bool collapsed = false;
    UInt64 features = 0;
    WindowAttributes attributes = 0;
    std::string title;
    // Root of the view tree, and the one view reference the window itself owns. Releasing it in
    // DisposeWindow lets the tree go.
    ControlRef structure = nullptr;
    // Child of structure, which holds its reference; lies below the title bar and has the size of
    // content.
    ControlRef contentView = nullptr;
    // Not retained. Removing the view or an ancestor of it from the tree resets this to null.
    ControlRef focus = nullptr;
    EventTargetRef target = nullptr;
    // Pixels of the content area without the title bar, created and resized by EnsureBitmap.
    cairo_surface_t* bitmap = nullptr;
    // Whole-pixel rectangles waiting to be repainted. AddDamage keeps them inside the content and
    // drops one that another contains, but they may overlap.
    std::vector<CGRect> damage;  // content coordinates
    // Switch for the whole window: while false, no view in it is offered as a drag target.
    bool autoDragTracking = false;
    ControlRef defaultButton = nullptr;  // not retained; forgotten when the view goes
    ControlRef cancelButton = nullptr;
    CGFloat alpha = 1;
    bool centred = false;  // asked to stand in the middle of the main screen, frame included
};

namespace {

// Holds hidden windows as well as visible ones. A new window joins at the back and moves to the
// front when it is shown or selected.
std::vector<WindowRef> windows;  // front first
ThemeCursor currentCursor = kThemeArrowCursor;
std::string currentTag;
bool helpTagsDisplayed = true;
bool failMetrics = false;
// Also serves as the place of the release that TrackMouseLocation makes up when no more input is
// coming.
CGPoint lastMouse{0, 0};
std::function<void(ThemeCursor)> cursorObserver;
std::function<void(const std::string&)> tagObserver;
// One running RunAppModalLoopForWindow call. The window becomes null if it is disposed while its
// loop still runs.
struct ModalLoop {
    WindowRef window;
    bool quit;
};
std::vector<ModalLoop> modalLoops;  // innermost last

// Tells the observer about real changes only, and stores the new text first, so an observer that
// asks for the current tag gets the new one.
void SetTag(const std::string& text)
{
    if (text == currentTag)
        return;
    currentTag = text;
    if (tagObserver)
        tagObserver(text);
}

// Makes a detached view whose one reference belongs to the caller.
ControlRef NewView(ViewKind kind)
{
    auto* v = new OpaqueControlRef;
    v->kind = kind;
    v->target = NewEventTarget();
    // The parent target is worked out when it is asked for, not stored, so a view that moves to
    // another superview or window needs no further registration.
    EventTargetSetParent(v->target, [v]() -> EventTargetRef {
        if (v->parent)
            return v->parent->target;
        return v->window ? v->window->target : GetApplicationEventTarget();
    });
    return v;
}

// Must run on every attach and detach, since hit testing, damage and focus read the window from
// the view itself and not from its root.
void SetWindowOfTree(ControlRef v, WindowRef w)
{
    v->window = w;
    for (ControlRef c : v->children)
        SetWindowOfTree(c, w);
}

// Looks at the view and its ancestors but not at the window's own visible flag; HIViewIsVisible
// adds that test.
bool TreeVisible(ControlRef v)
{
    for (; v; v = v->parent)
        if (!v->visible)
            return false;
    return true;
}

// A point in the view's coordinates to the window structure's.
CGPoint ToStructure(ControlRef v, CGPoint p)
{
    // Each step turns own coordinates into the superview's by adding the frame position and taking
    // off the bounds origin. For a frame at (10, 40) and an origin of (0, 100), the point (5, 120)
    // becomes (15, 60), and the walk goes on with the parent.
    for (; v; v = v->parent) {
        p.x += v->frame.origin.x - v->origin.x;
        p.y += v->frame.origin.y - v->origin.y;
    }
    return p;
}

// The way up consists of shifts only, so mapping (0, 0) yields the whole offset and subtracting it
// is the exact inverse of ToStructure.
CGPoint FromStructure(ControlRef v, CGPoint p)
{
    const CGPoint zero = ToStructure(v, CGPoint{0, 0});
    return CGPoint{p.x - zero.x, p.y - zero.y};
}

// Records a rectangle in content coordinates for the next redraw.
void AddDamage(WindowRef w, CGRect r)
{
    if (!w)
        return;
    // Edges round outwards, so a partly covered pixel is repainted whole, and are then cut to the
    // content. A 3 × 3 rectangle at (10.2, 5.5) becomes x 10 to 14 and y 5 to 9.
    const double x0 = std::max(0.0, std::floor(r.origin.x)), y0 = std::max(0.0, std::floor(r.origin.y));
    const double x1 = std::min(double(w->content.right - w->content.left), std::ceil(r.origin.x + r.size.width));
    const double y1 = std::min(double(w->content.bottom - w->content.top), std::ceil(r.origin.y + r.size.height));
    if (x1 <= x0 || y1 <= y0)
        return;
    const CGRect add = CGRectMake(x0, y0, x1 - x0, y1 - y0);
    auto inside = [](const CGRect& a, const CGRect& b) {  // a within b
        return a.origin.x >= b.origin.x && a.origin.y >= b.origin.y &&
               a.origin.x + a.size.width <= b.origin.x + b.size.width &&
               a.origin.y + a.size.height <= b.origin.y + b.size.height;
    };
    // An area already covered needs no entry of its own. This keeps the list short when the same
    // view is damaged again and again between two redraws.
    for (const CGRect& d : w->damage)
        if (inside(add, d))
            return;
    // The reverse case: older rectangles that lie wholly within the new one go, as painting the
    // new one repaints them too.
    w->damage.erase(std::remove_if(w->damage.begin(), w->damage.end(), [&](const CGRect& d) { return inside(d, add); }),
                    w->damage.end());
    w->damage.push_back(add);
}

// Damages a rectangle of the view (its own coordinates), clipped by every superview.
void DamageViewRect(ControlRef v, CGRect r)
{
    // A view that is hidden or stands in no window leaves no damage. Callers that hide or detach a
    // view must therefore damage it before the change, and those that show or attach it, after.
    if (!v || !v->window || !TreeVisible(v))
        return;
    // clip to the view's bounds, then to each ancestor's
    double x0 = r.origin.x, y0 = r.origin.y, x1 = r.origin.x + r.size.width, y1 = r.origin.y + r.size.height;
    // The rectangle is cut in c's own coordinates first and then shifted into those of its
    // superview, so the next turn of the loop compares like with like. Nothing left at some level
    // means that an ancestor hides it.
    for (ControlRef c = v; c; c = c->parent) {
        x0 = std::max(x0, c->origin.x);
        y0 = std::max(y0, c->origin.y);
        x1 = std::min(x1, c->origin.x + c->frame.size.width);
        y1 = std::min(y1, c->origin.y + c->frame.size.height);
        if (x1 <= x0 || y1 <= y0)
            return;
        const double dx = c->frame.origin.x - c->origin.x, dy = c->frame.origin.y - c->origin.y;
        x0 += dx;
        x1 += dx;
        y0 += dy;
        y1 += dy;
    }
    // After the root the rectangle is in structure coordinates; taking off the title bar's height
    // gives content coordinates. A part within the title bar ends up above zero and AddDamage cuts
    // it away.
    AddDamage(v->window, CGRectMake(x0, y0 - kWindowTitleBarHeight, x1 - x0, y1 - y0));
}

// Damages the full bounds, which start at the bounds origin and not at zero.
void DamageView(ControlRef v)
{
    if (v)
        DamageViewRect(v, CGRectMake(v->origin.x, v->origin.y, v->frame.size.width, v->frame.size.height));
}

// Sends a control event with the given parameters to the view's handlers.
OSStatus SendControlEvent(ControlRef v, EventKind kind, const std::function<void(EventRef)>& fill,
                          const std::function<void(EventRef)>& read = nullptr)
{
    // The fill callback adds parameters before sending and read fetches the answers afterwards,
    // while the event still exists. Either may be empty.
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kind, 0, 0, &e);
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof v, &v);
    if (fill)
        fill(e);
    // A handler may dispose of the view it is called for; the extra reference keeps v alive until
    // the answers have been read.
    CFRetain(v);
    const OSStatus status = SendEventToEventTarget(e, v->target);
    if (read)
        read(e);
    CFRelease(v);
    ReleaseEvent(e);
    return status;
}

// ---- drawing

void DrawScrollBar(CGContextRef c, ControlRef v);
void DrawPushButton(CGContextRef c, ControlRef v);
void SendButtonCommand(ControlRef v);

// Paints a view and then its subviews from back to front, so later children cover earlier ones.
// The context arrives in the superview's coordinates.
void DrawTree(CGContextRef c, ControlRef v)
{
    if (!v->visible)
        return;
    // A view wholly outside the area being redrawn is skipped before any
    // state is saved: a small damaged rectangle costs little in a full window.
    const CGRect clip = CGContextGetClipBoundingBox(c);  // the parent's space, as the frame
    if (clip.origin.x >= v->frame.origin.x + v->frame.size.width ||
        v->frame.origin.x >= clip.origin.x + clip.size.width ||
        clip.origin.y >= v->frame.origin.y + v->frame.size.height ||
        v->frame.origin.y >= clip.origin.y + clip.size.height)
        return;
    CGContextSaveGState(c);
    // The order matters: move to the frame's corner, clip to its size while that corner is still
    // (0, 0), and only then shift by the bounds origin so that drawing code works in the view's
    // own coordinates.
    CGContextTranslateCTM(c, v->frame.origin.x, v->frame.origin.y);
    CGContextClipToRect(c, CGRectMake(0, 0, v->frame.size.width, v->frame.size.height));
    CGContextTranslateCTM(c, -v->origin.x, -v->origin.y);
    // An empty clip means nothing of the view shows, and since children are clipped to it as well,
    // the whole subtree can be left out.
    if (!CGRectIsEmpty(CGContextGetClipBoundingBox(c))) {
        // The inner save undoes whatever colours, clips or shifts the view's own drawing leaves
        // behind, so that its children start from the view's plain coordinate system.
        CGContextSaveGState(c);
        switch (v->kind) {
        case kScrollBar:
            DrawScrollBar(c, v);
            break;
        case kPushButton:
            DrawPushButton(c, v);
            break;
        case kPlain:
            // Plain views without a class are mere containers; those with one get the context as a
            // parameter of the draw event.
            if (v->cls)
                SendControlEvent(v, kEventControlDraw, [&](EventRef e) {
                    SetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, sizeof c, &c);
                });
            break;
        default:
            break;
        }
        CGContextRestoreGState(c);
        // A draw handler may add or remove subviews; looping over a copy keeps such a change from
        // invalidating the iteration.
        const std::vector<ControlRef> kids = v->children;
        for (ControlRef child : kids)
            DrawTree(c, child);
    }
    CGContextRestoreGState(c);
}

// Makes the bitmap match the content size. Callers must run it before they read the damage list,
// because a new bitmap replaces that list.
void EnsureBitmap(WindowRef w)
{
    // An empty content area still gets a bitmap of one pixel each way, so there is a surface to
    // draw on.
    const int width = std::max(1, w->content.right - w->content.left);
    const int height = std::max(1, w->content.bottom - w->content.top);
    if (w->bitmap && cairo_image_surface_get_width(w->bitmap) == width &&
        cairo_image_surface_get_height(w->bitmap) == height)
        return;
    if (w->bitmap)
        cairo_surface_destroy(w->bitmap);
    w->bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // The new surface holds none of the old pixels, so the pending rectangles give way to one that
    // covers the whole of it.
    w->damage.clear();
    w->damage.push_back(CGRectMake(0, 0, width, height));
}

// Repaints only the damaged rectangles, each with its own pass over the view tree.
void RedrawWindow(WindowRef w)
{
    EnsureBitmap(w);
    if (w->damage.empty())
        return;
    // The list is taken over and emptied before drawing starts. Damage that a draw handler reports
    // meanwhile goes into the fresh list and waits for the next redraw, instead of changing the
    // list being walked.
    const std::vector<CGRect> rects = std::move(w->damage);
    w->damage.clear();
    CGContextRef c = CGContextCreateForSurface(w->bitmap);
    for (const CGRect& r : rects) {
        CGContextSaveGState(c);
        // The clip confines this pass to the damaged rectangle. White goes down first because
        // views need not cover their whole area, and old pixels would otherwise show through.
        CGContextClipToRect(c, r);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextFillRect(c, r);
        // The bitmap begins at the content's top edge while the tree begins at the title bar's, so
        // the drawing moves up by that height and the title bar falls outside the bitmap.
        CGContextTranslateCTM(c, 0, -kWindowTitleBarHeight);  // the structure root's space
        DrawTree(c, w->structure);
        CGContextRestoreGState(c);
    }
    CGContextRelease(c);
}

// ---- system controls

// Scroll-bar geometry along its long axis: arrows at both ends, the thumb between.
struct BarGeometry {
    // The arrows are square, so thickness is also the length of each arrow and equal to
    // trackStart.
    double length, thickness, trackStart, trackLength, thumbStart, thumbLength;
};

// Shared by drawing, hit testing and dragging, so that the three agree on where the thumb is. For
// a bar 15 wide and 115 high with range 0 to 100, view size 50 and value 50, the track is 85 long,
// the thumb 85 * 50 / 150 = 28.3, and it starts at 15 + 56.7 / 2 = 43.3.
BarGeometry Geometry(ControlRef v)
{
    // The longer side decides the direction; a square bar counts as horizontal.
    const bool vertical = v->frame.size.height > v->frame.size.width;
    BarGeometry g;
    g.length = vertical ? v->frame.size.height : v->frame.size.width;
    g.thickness = vertical ? v->frame.size.width : v->frame.size.height;
    g.trackStart = g.thickness;
    g.trackLength = std::max(0.0, g.length - 2 * g.thickness);
    // Computed in double because the difference of two 32-bit values can exceed 32 bits.
    const double range = double(v->maximum) - v->minimum;
    const double total = range + std::max(0, v->viewSize);
    // The thumb is at least as long as the bar is thick, so it stays easy to grab in a long
    // document. With no range and no view size it fills the track, which also avoids a division by
    // zero.
    g.thumbLength = total > 0 ? std::max(g.thickness, g.trackLength * std::max(0, v->viewSize) / total) : g.trackLength;
    // On a very short bar the minimum length could exceed the track; this limit keeps travel from
    // going negative.
    g.thumbLength = std::min(g.thumbLength, g.trackLength);
    const double travel = g.trackLength - g.thumbLength;
    // With an empty range the thumb rests at the start of the track.
    g.thumbStart = g.trackStart + (range > 0 ? travel * (double(v->value) - v->minimum) / range : 0);
    return g;
}

// Tests run from the start of the bar to its end, and each boundary belongs to the part after it.
// In the bar worked out at Geometry, 20 is page up, 50 the thumb, 90 page down, and from 100 on
// the down arrow.
ControlPartCode BarPartAt(ControlRef v, CGPoint local)
{
    const bool vertical = v->frame.size.height > v->frame.size.width;
    const double p = vertical ? local.y : local.x;
    const BarGeometry g = Geometry(v);
    if (p < g.trackStart)
        return kControlUpButtonPart;
    if (p >= g.length - g.thickness)
        return kControlDownButtonPart;
    if (p < g.thumbStart)
        return kControlPageUpPart;
    if (p >= g.thumbStart + g.thumbLength)
        return kControlPageDownPart;
    return kControlIndicatorPart;
}

void DrawScrollBar(CGContextRef c, ControlRef v)
{
    const bool vertical = v->frame.size.height > v->frame.size.width;
    const BarGeometry g = Geometry(v);
    // Builds a rectangle from a position and extent along the bar and an inset on both sides
    // across it, so that one set of drawing calls serves both directions.
    auto Box = [&](double along, double extent, double inset) {
        return vertical ? CGRectMake(inset, along, g.thickness - 2 * inset, extent)
                        : CGRectMake(along, inset, extent, g.thickness - 2 * inset);
    };
    CGContextSetRGBFillColor(c, 0.85, 0.85, 0.85, 1);
    CGContextFillRect(c, Box(0, g.length, 0));
    CGContextSetRGBFillColor(c, 0.7, 0.7, 0.7, 1);
    CGContextFillRect(c, Box(0, g.thickness, 1));
    CGContextFillRect(c, Box(g.length - g.thickness, g.thickness, 1));
    CGContextSetRGBFillColor(c, v->active ? 0.45 : 0.75, v->active ? 0.45 : 0.75, v->active ? 0.5 : 0.75, 1);
    // Position and length are cut to whole pixels for sharp edges: 43.3 and 28.3 are drawn as 43
    // and 28.
    CGContextFillRect(c, Box(std::floor(g.thumbStart), std::floor(g.thumbLength), 3));
}

// Drawn as filled rectangles one inside the other: a dark border, the ring of a default button,
// then the face, which leaves one or two pixels of the earlier layers showing.
void DrawPushButton(CGContextRef c, ControlRef v)
{
    CGContextSetRGBFillColor(c, 0.3, 0.3, 0.32, 1);
    CGContextFillRect(c, CGRectMake(0, 0, v->frame.size.width, v->frame.size.height));
    double inset = 1;
    if (v->window && v->window->defaultButton == v) {  // the default button: a second, blue ring
        CGContextSetRGBFillColor(c, 0.25, 0.45, 0.85, 1);
        CGContextFillRect(c, CGRectMake(1, 1, v->frame.size.width - 2, v->frame.size.height - 2));
        inset = 2;
    }
    // A value other than zero means pressed; TrackPushButton sets it for the length of a click.
    CGContextSetRGBFillColor(c, v->value ? 0.75 : 0.96, v->value ? 0.8 : 0.96, v->value ? 0.95 : 0.96, 1);
    CGContextFillRect(c, CGRectMake(inset, inset, v->frame.size.width - 2 * inset, v->frame.size.height - 2 * inset));
    if (CFStringRef text = CFStringCreateWithCString(nullptr, v->title.c_str(), kCFStringEncodingUTF8)) {
        HIThemeTextInfo info{0, kThemeStateActive, kThemeSmallSystemFont, 0, 0, 0, kHIThemeTextTruncationNone, 0, false};
        CGFloat w = 0, h = 0;
        HIThemeGetTextDimensions(text, 0, &info, &w, &h, nullptr);
        // Centred from the measured text size and rounded down to whole pixels.
        const HIRect box = CGRectMake(std::floor((v->frame.size.width - w) / 2), std::floor((v->frame.size.height - h) / 2),
                                      0, h);
        CGContextSetRGBFillColor(c, v->active ? 0 : 0.5, v->active ? 0 : 0.5, v->active ? 0 : 0.5, 1);
        HIThemeDrawTextBox(text, &box, &info, c, kHIThemeOrientationNormal);
        CFRelease(text);
    }
}

// The view's point for a global one.
CGPoint GlobalToView(ControlRef v, CGPoint global)
{
    // Without a window there is no offset to apply and the point comes back unchanged.
    const WindowRef w = v->window;
    if (!w)
        return global;
    // The structure's corner lies above the content's by the title bar's height, so this first
    // gives structure coordinates, which FromStructure then turns into the view's.
    const CGPoint s{global.x - w->content.left, global.y - (w->content.top - kWindowTitleBarHeight)};
    return FromStructure(v, s);
}

// Takes mouse input until the release; calls drag for every drag and the release.
void FollowMouse(const std::function<void(CGPoint global, bool up)>& step)
{
    // Runs inside the handler of the press and takes input straight from the queue, so the release
    // ends here and does not reach Dispatch. The step sees the release as well, which lets a
    // caller judge by where the button came up. An empty step simply uses up the rest of the
    // click.
    for (;;) {
        Point p;
        MouseTrackingResult r;
        TrackMouseLocation(nullptr, &p, &r);
        step(CGPoint{double(p.h), double(p.v)}, r == kMouseTrackingMouseUp);
        if (r == kMouseTrackingMouseUp)
            return;
    }
}

OSStatus TrackScrollBar(ControlRef v, CGPoint local)
{
    const ControlPartCode part = BarPartAt(v, local);
    if (part != kControlIndicatorPart) {
        // Arrow and page areas call the action once for the press and leave the value alone;
        // scrolling is up to the action.
        if (v->action)
            v->action(v, part);
        FollowMouse([](CGPoint, bool) {});
        return noErr;
    }
    const bool vertical = v->frame.size.height > v->frame.size.width;
    const BarGeometry g = Geometry(v);
    // The distance from the thumb's start to the press is kept through the drag, so the thumb does
    // not jump to put its edge under the mouse.
    const double grab = (vertical ? local.y : local.x) - g.thumbStart;
    FollowMouse([&](CGPoint global, bool) {
        const CGPoint p = GlobalToView(v, global);
        // The geometry stays as it was at the press. In the bar of Geometry's example, a press at
        // 53.3 gives a grab of 10; at 81.7 the thumb has gone 81.7 - 10 - 15 = 56.7, the full
        // travel, so the value becomes 100.
        const double travel = g.trackLength - g.thumbLength;
        const double at = (vertical ? p.y : p.x) - grab - g.trackStart;
        const double range = double(v->maximum) - v->minimum;
        // A thumb that fills the track has no travel, and the value is then the minimum.
        SInt32 value = v->minimum;
        if (travel > 0)
            value = SInt32(std::lround(std::clamp(at / travel, 0.0, 1.0) * range)) + v->minimum;
        // Mouse moves that map to the same value neither repaint nor call the action.
        if (value != v->value) {
            SetControl32BitValue(v, value);
            if (v->action && v->liveTracking)
                v->action(v, kControlIndicatorPart);
        }
    });
    return noErr;
}

// Shows the button pressed for as long as the mouse is held, and sends the command after the
// release.
OSStatus TrackPushButton(ControlRef v)
{
    bool inside = true;
    v->value = 1;
    DamageView(v);
    FollowMouse([&](CGPoint global, bool) {
        const CGPoint p = GlobalToView(v, global);
        // Overwritten at each step, so the release decides: dragging off the button and letting go
        // there cancels the click, and coming back restores it.
        inside = p.x >= 0 && p.y >= 0 && p.x < v->frame.size.width && p.y < v->frame.size.height;
    });
    v->value = 0;
    DamageView(v);
    // The active flag is read again after tracking, because calls from the queue run meanwhile and
    // may have disabled the button.
    if (inside && v->active)
        SendButtonCommand(v);
    return noErr;
}

// Standard behaviour of every view: system controls track their clicks.
OSStatus ViewStandard(ControlRef v, EventRef e)
{
    if (GetEventClass(e) == kEventClassControl && GetEventKind(e) == kEventControlGetOptimalBounds &&
        v->kind == kPushButton) {
        // the title's width with room on both sides, never narrower than 70
        CGFloat w = 0;
        // If the title cannot be made into a CFString the width stays 0 and the button gets the
        // minimum size.
        if (CFStringRef text = CFStringCreateWithCString(nullptr, v->title.c_str(), kCFStringEncodingUTF8)) {
            HIThemeTextInfo info{0, kThemeStateActive, kThemeSmallSystemFont, 0, 0, 0, kHIThemeTextTruncationNone, 0, false};
            HIThemeGetTextDimensions(text, 0, &info, &w, nullptr, nullptr);
            CFRelease(text);
        }
        // A title 60 wide gives 84; one of 40.2 gives 41 + 24 = 65 and is raised to 70. The height
        // is fixed at 20.
        const HIRect best = CGRectMake(0, 0, std::max(70.0, std::ceil(w) + 24), 20);
        SetEventParameter(e, kEventParamControlOptimalBounds, typeHIRect, sizeof best, &best);
        return noErr;
    }
    // An inactive view declines the click, so ContentClick goes on to the next kind of event and
    // at last uses up the mouse input.
    if (GetEventClass(e) != kEventClassControl || GetEventKind(e) != kEventControlClick || !v->active)
        return eventNotHandledErr;
    if (v->kind != kScrollBar && v->kind != kPushButton)
        return eventNotHandledErr;
    HIPoint where{0, 0};
    GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
    // The event carries structure coordinates, whereas the trackers compare against the view's
    // own.
    const CGPoint local = FromStructure(v, where);
    return v->kind == kScrollBar ? TrackScrollBar(v, local) : TrackPushButton(v);
}

// ---- the window's standard behaviour and input dispatch

HIViewRef DeepestAt(ControlRef v, CGPoint p)  // p in v's frame coordinates (its superview's)
{
    // A hidden view hides its subviews from the mouse too, as the search does not go into them.
    if (!v->visible)
        return nullptr;
    // Into the view's own coordinates, which are also what the children's frames are measured in,
    // so the same point serves for the recursion.
    const CGPoint local{p.x - v->frame.origin.x + v->origin.x, p.y - v->frame.origin.y + v->origin.y};
    if (local.x < v->origin.x || local.y < v->origin.y || local.x >= v->origin.x + v->frame.size.width ||
        local.y >= v->origin.y + v->frame.size.height)
        return nullptr;
    // Children are stored back to front; searching from the end finds the one drawn on top. If
    // none is hit, the view itself is the answer.
    for (auto it = v->children.rbegin(); it != v->children.rend(); ++it)
        if (HIViewRef hit = DeepestAt(*it, local))
            return hit;
    return v;
}

// Offers a press in the content to the deepest view in up to three forms: contextual click, click,
// then track. A later form is tried only if the earlier one was not handled with noErr.
OSStatus ContentClick(WindowRef w, EventRef e)
{
    HIPoint where{0, 0};
    GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
    HIViewRef view = DeepestAt(w->structure, where);
    // The bare window background takes no clicks, but the drag and release still have to be used
    // up.
    if (!view || view == w->structure || view == w->contentView) {
        FollowMouse([](CGPoint, bool) {});
        return noErr;
    }
    // Defaults for an event that lacks these parameters: a single click of the first button with
    // no modifier keys.
    UInt16 button = 1;
    UInt32 modifiers = 0, count = 1;
    GetEventParameter(e, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
    GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    GetEventParameter(e, kEventParamClickCount, typeUInt32, nullptr, sizeof count, nullptr, &count);
    auto Copy = [&](EventRef to) {
        SetEventParameter(to, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
        SetEventParameter(to, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
        SetEventParameter(to, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
        SetEventParameter(to, kEventParamClickCount, typeUInt32, sizeof count, &count);
    };
    // Handlers may remove the view, and it is still needed for the next kind of event and the
    // coordinate conversion.
    CFRetain(view);
    OSStatus status = eventNotHandledErr;
    // A click of the first button with Control held counts as a contextual click, like one of the
    // secondary button.
    if (button == kEventMouseButtonSecondary || (button == 1 && (modifiers & controlKey)))
        status = SendControlEvent(view, kEventControlContextualMenuClick, Copy);
    if (status != noErr)
        status = SendControlEvent(view, kEventControlClick, Copy);
    if (status != noErr) {
        // The track event carries the point in the view's own coordinates as well as the window
        // location that Copy adds.
        const CGPoint local = FromStructure(view, where);
        status = SendControlEvent(view, kEventControlTrack, [&](EventRef t) {
            Copy(t);
            SetEventParameter(t, kEventParamMouseLocation, typeHIPoint, sizeof local, &local);
        });
        if (status != noErr)
            FollowMouse([](CGPoint, bool) {});
    } else if (GetCurrentEventButtonState() != 0) {
        // The click was handled but its handler did not wait for the release, so the remaining
        // drag is used up here.
        FollowMouse([](CGPoint, bool) {});
    }
    CFRelease(view);
    // The press counts as handled whatever the view answered.
    return noErr;
}

// Sends a push button's command as a click on it would.
void SendButtonCommand(ControlRef v)
{
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
    // The command starts at the button's own target and can pass on to its superviews, the window
    // and the application. The menu part stays empty because no menu is involved.
    HICommand command{kHICommandFromControl, v->command, {nullptr, 0}};
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    SendEventToEventTarget(e, v->target);
    ReleaseEvent(e);
}

// Tab moves the focus; Return and Enter press the default button, Escape the cancel button.
OSStatus WindowKey(WindowRef w, EventRef e)
{
    unsigned char c = 0;
    UInt32 modifiers = 0;
    GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
    GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // Tab counts as handled even if no view takes the focus. The modifiers go along because Shift
    // reverses the direction.
    if (c == '\t') {
        HIViewAdvanceFocus(w->structure, modifiers);
        return noErr;
    }
    ControlRef button = (c == '\r' || c == 3) ? w->defaultButton : c == 27 ? w->cancelButton : nullptr;
    // A disabled or hidden button does not react to its key, and the key stays unhandled.
    if (!button || !button->active || !TreeVisible(button))
        return eventNotHandledErr;
    // The command may close the window and with it the button; the reference bridges the call.
    CFRetain(button);
    SendButtonCommand(button);
    CFRelease(button);
    return noErr;
}

// Built-in window behaviour: keys, presses by window part, and hiding as the default reaction to a
// close.
OSStatus WindowStandard(WindowRef w, EventRef e)
{
    if (GetEventClass(e) == kEventClassKeyboard && GetEventKind(e) == kEventRawKeyDown)
        return WindowKey(w, e);
    if (GetEventClass(e) == kEventClassMouse && GetEventKind(e) == kEventMouseDown) {
        WindowPartCode part = inContent;
        GetEventParameter(e, kEventParamWindowPartCode, typeWindowPartCode, nullptr, sizeof part, nullptr, &part);
        if (part == inContent)
            return ContentClick(w, e);
        if (part == inGoAway) {
            HIPoint global{0, 0};
            GetEventParameter(e, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof global, nullptr, &global);
            // Closing is sent as an event instead of being done here, so a handler on the window
            // can take it over. Point takes the vertical coordinate first, hence y before x.
            if (TrackGoAway(w, Point{SInt16(global.y), SInt16(global.x)})) {
                EventRef close = nullptr;
                CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, 0, &close);
                SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
                SendEventToEventTarget(close, w->target);
                ReleaseEvent(close);
            }
            return noErr;
        }
        // Pressing elsewhere on the title bar does not move the window in this model; the mouse
        // input is just used up.
        FollowMouse([](CGPoint, bool) {});
        return noErr;
    }
    if (GetEventClass(e) == kEventClassWindow && GetEventKind(e) == kEventWindowClose) {
        // A close that reaches this point hides the window and keeps it; freeing it takes
        // DisposeWindow.
        HideWindow(w);
        return noErr;
    }
    return eventNotHandledErr;
}

// Searches front to back and includes the title bar, passing over hidden and collapsed windows.
WindowRef WindowAt(CGPoint global)
{
    for (WindowRef w : windows)
        if (w->visible && !w->collapsed && global.x >= w->content.left && global.x < w->content.right &&
            global.y >= w->content.top - kWindowTitleBarHeight && global.y < w->content.bottom)
            return w;
    return nullptr;
}

CGRect CloseBox() { return CGRectMake(8, 5, 12, 12); }  // structure coordinates

// Gives a mouse event the same point in global and in structure coordinates, along with buttons,
// modifiers and the window part hit.
void FillMouse(EventRef e, WindowRef w, const UIInput& in)
{
    const HIPoint global{in.where.x, in.where.y};
    const HIPoint local{in.where.x - w->content.left, in.where.y - (w->content.top - kWindowTitleBarHeight)};
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof global, &global);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof local, &local);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof in.modifiers, &in.modifiers);
    SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof in.button, &in.button);
    SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof in.clickCount, &in.clickCount);
    SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof w, &w);
    WindowPartCode part = inContent;
    // A point above the content is in the title bar: x 8 to 20 and y 5 to 17 is the close box, and
    // the rest is the drag area.
    if (local.y < kWindowTitleBarHeight)
        part = CGRectContainsPoint(CloseBox(), local) ? inGoAway : inDrag;
    SetEventParameter(e, kEventParamWindowPartCode, typeWindowPartCode, sizeof part, &part);
}

// Looks up the tag afresh on each mouse move. The text starts empty, so leaving a view that has
// help, or finding none, takes the old tag away.
void UpdateHelpTag(WindowRef w, const UIInput& in)
{
    std::string text;
    if (w && helpTagsDisplayed) {
        const HIPoint local{in.where.x - w->content.left, in.where.y - (w->content.top - kWindowTitleBarHeight)};
        HIViewRef view = DeepestAt(w->structure, local);
        // Asks the deepest view alone; a superview's help does not stand in for a view without its
        // own.
        if (view && view->help) {
            // The answer is preset to nothing provided and no content, so a callback that returns
            // without filling it in shows no tag.
            SInt16 provided = kHMContentNotProvided;
            HMHelpContentRec rec{};
            rec.version = kMacHelpVersion;
            rec.content[0].contentType = kHMNoContent;
            rec.content[1].contentType = kHMNoContent;
            view->help(view, Point{SInt16(in.where.y), SInt16(in.where.x)}, kHMSupplyContent, &provided, &rec);
            if (provided == kHMContentProvided && rec.content[0].contentType == kHMCFStringContent)
                CFStringCopyUtf8(rec.content[0].tagCFString, text);
        }
    }
    SetTag(text);
}

// Where keys and menu commands start: the focused view, else the window, else the application if
// there is no window.
EventTargetRef UserFocusTarget(WindowRef w)
{
    if (!w)
        return GetApplicationEventTarget();
    return w->focus ? w->focus->target : w->target;
}

// Collapsed windows count here, unlike in WindowAt.
WindowRef FrontWindow()
{
    for (WindowRef w : windows)
        if (w->visible)
            return w;
    return nullptr;
}

// The window a mouse input goes to: the one a presenter saw it arrive in
// (whatever the model thinks lies in front there), else the one under it.
WindowRef InputWindow(const UIInput& in)
{
    // The window is first compared with the list by pointer, since it may have been disposed after
    // the input was queued. If it is hidden or collapsed the input is dropped and does not go to a
    // window beneath.
    if (in.window && std::find(windows.begin(), windows.end(), in.window) != windows.end())
        return in.window->visible && !in.window->collapsed ? in.window : nullptr;
    return WindowAt(in.where);
}

// Turns one queued input into an event. A release has no case here, because the loop that follows
// a press takes it.
void Dispatch(const UIInput& in)
{
    switch (in.kind) {
    case UIInput::kMouseDown:
    case UIInput::kMouseMoved: {
        lastMouse = in.where;
        WindowRef w = InputWindow(in);
        // The help tag is updated before the modal test, so tags also work over windows that a
        // modal dialog blocks.
        if (in.kind == UIInput::kMouseMoved)
            UpdateHelpTag(w, in);
        // The block applies to presses alone; mouse moves still reach other windows.
        if (!w || (in.kind == UIInput::kMouseDown && !modalLoops.empty() && w != modalLoops.back().window))
            return;  // a modal dialog runs: other windows take no clicks
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassMouse, in.kind == UIInput::kMouseDown ? kEventMouseDown : kEventMouseMoved, 0, 0,
                    &e);
        FillMouse(e, w, in);
        SendEventToEventTarget(e, w->target);
        ReleaseEvent(e);
        return;
    }
    case UIInput::kWheel: {
        WindowRef w = InputWindow(in);
        if (!w)
            return;
        const HIPoint local{in.where.x - w->content.left, in.where.y - (w->content.top - kWindowTitleBarHeight)};
        // The wheel goes to the view under the mouse and not to the focused one; the window takes
        // it if no view is hit.
        HIViewRef view = DeepestAt(w->structure, local);
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, 0, &e);
        FillMouse(e, w, in);
        SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof in.wheelAxis, &in.wheelAxis);
        SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof in.wheelDelta, &in.wheelDelta);
        SendEventToEventTarget(e, view ? view->target : w->target);
        ReleaseEvent(e);
        return;
    }
    case UIInput::kKeyDown:
    case UIInput::kKeyUp: {
        WindowRef w = FrontWindow();
        // A Command key the menu bar carries chooses its item first, as the
        // menu would, unless an app-modal dialog runs (its fields take them).
        if (in.kind == UIInput::kKeyDown && (in.modifiers & cmdKey) && modalLoops.empty())
            if (const MenuCommand command = HIToolboxMenuBarCommandForKey(in.charCode, in.modifiers))
                if (MenuBarChoose(command, UserFocusTarget(w)))
                    return;
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassKeyboard, in.kind == UIInput::kKeyDown ? kEventRawKeyDown : kEventRawKeyUp, 0, 0,
                    &e);
        SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &in.charCode);
        SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof in.keyCode, &in.keyCode);
        SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof in.modifiers, &in.modifiers);
        // Text is added only if the key produced some, so a handler can tell its absence from an
        // error in fetching it.
        if (!in.text.empty())
            SetEventParameter(e, kEventParamKeyUnicodes, typeChar, in.text.size(), in.text.data());
        SendEventToEventTarget(e, UserFocusTarget(w));
        ReleaseEvent(e);
        return;
    }
    case UIInput::kMenuChoice:
        MenuBarChoose(in.commandID, UserFocusTarget(FrontWindow()));
        return;
    default:
        return;
    }
}

void Idle() { HIToolboxRedraw(); }

// Hooks this file into the input queue and the menus. It runs from the various creation calls, and
// the flag makes the second and later calls do nothing.
void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    UIQueueSetDispatcher(Dispatch);
    UIQueueSetIdleHook(Idle);
    MenusSetFocusTarget([] { return UserFocusTarget(FrontWindow()); });
}

}  // namespace

// Sent while the view is still whole and its target works, ahead of the destructor. The event is
// built by hand because SendControlEvent would retain and release an object that is already on its
// way out.
void OpaqueControlRef::WillDeallocate() const
{
    if (!target)
        return;
    EventRef e = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kEventControlDispose, 0, 0, &e) != noErr)
        return;
    ControlRef self = const_cast<ControlRef>(this);
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof self, &self);
    SendEventToEventTarget(e, target);
    ReleaseEvent(e);
}

OpaqueControlRef::~OpaqueControlRef()
{
    // The class is recorded only after its construct call succeeded, so a view whose construction
    // failed sends no destruct event.
    if (cls) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectDestruct, 0, 0, &e);
        cls->proc(nullptr, e, instance);
        ReleaseEvent(e);
    }
    // A child may outlive this view if someone else holds a reference, so its links to parent and
    // window are cleared before the superview's own reference is given up.
    for (ControlRef c : children) {
        c->parent = nullptr;
        SetWindowOfTree(c, nullptr);
        CFRelease(c);
    }
    DisposeEventTarget(target);
}

// ---- HIObject

OSStatus HIObjectRegisterSubclass(CFStringRef classID, CFStringRef, OptionBits, EventHandlerUPP handler,
                                  UInt32 numEvents, const EventTypeSpec* events, void* data, HIObjectClassRef* out)
{
    std::string id;
    if (!classID || !handler || !CFStringCopyUtf8(classID, id))
        return paramErr;
    // The lookup creates an empty slot for a new identifier; a filled one means the class exists,
    // and the first registration stands.
    auto& slot = Classes()[id];
    if (slot)
        return -22080;  // hiObjectClassExistsErr
    slot = std::make_unique<OpaqueHIObjectClassRef>();
    slot->id = id;
    slot->proc = handler;
    // The list is copied, so the caller's array need not outlive the call.
    slot->events.assign(events, events + numEvents);
    slot->data = data;
    if (out)
        *out = slot.get();
    return noErr;
}

// Creates a view in stages: bare view, construct call, event handlers, then the optional
// initialize event. A failure at a later stage releases the view and leaves out null.
OSStatus HIObjectCreate(CFStringRef classID, EventRef initEvent, HIObjectRef* out)
{
    std::string id;
    if (!out || !classID || !CFStringCopyUtf8(classID, id))
        return paramErr;
    *out = nullptr;
    Install();
    // The base class needs no registration and yields a plain view without class data.
    if (id == "com.apple.hiview") {
        *out = NewView(kPlain);
        return noErr;
    }
    auto it = Classes().find(id);
    if (it == Classes().end())
        return -22081;  // hiObjectClassNotFoundErr
    OpaqueHIObjectClassRef* cls = it->second.get();
    ControlRef v = NewView(kPlain);
    EventRef construct = nullptr;
    CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectConstruct, 0, 0, &construct);
    // The instance parameter works both ways: it takes the new view to the class, which must
    // replace it with a pointer to its own data. That pointer is read back as typeVoidPtr, and
    // failing to find it counts as a failed construction.
    SetEventParameter(construct, kEventParamHIObjectInstance, typeHIObjectRef, sizeof v, &v);
    OSStatus status = cls->proc(nullptr, construct, cls->data);
    void* instance = nullptr;
    if (status == noErr)
        status = GetEventParameter(construct, kEventParamHIObjectInstance, typeVoidPtr, nullptr, sizeof instance,
                                   nullptr, &instance);
    ReleaseEvent(construct);
    if (status != noErr) {
        CFRelease(v);
        return status;
    }
    // From here on the destructor sends the destruct event, so releasing the view also lets the
    // class free its instance.
    v->cls = cls;
    v->instance = instance;
    InstallEventHandler(v->target, cls->proc, cls->events.size(), cls->events.data(), instance, nullptr);
    EventTargetSetStandardHandler(v->target, [v](EventHandlerCallRef, EventRef e) { return ViewStandard(v, e); });
    if (initEvent) {
        status = SendEventToEventTarget(initEvent, v->target);
        // A class that does not care for the initialize event is fine; any other error ends the
        // creation.
        if (status != noErr && status != eventNotHandledErr) {
            CFRelease(v);
            return status;
        }
    }
    *out = v;
    return noErr;
}

// ---- views

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child)
{
    // A view has at most one superview; to move it, remove it from the old one first.
    if (!parent || !child || child->parent)
        return paramErr;
    // The superview takes its own reference, and the caller's stays with the caller.
    CFRetain(child);
    parent->children.push_back(child);
    child->parent = parent;
    // The window has to be set before the damage call, which ignores a view without one. The new
    // child stands in front of its siblings because it was added at the end.
    SetWindowOfTree(child, parent->window);
    DamageView(child);
    return noErr;
}

OSStatus HIViewRemoveFromSuperview(HIViewRef v)
{
    if (!v || !v->parent)
        return paramErr;
    // Damaged while still attached, for afterwards neither the window nor the position can be
    // found.
    DamageView(v);
    WindowRef w = v->window;
    // The focus is dropped directly, without telling the view through a focus event.
    if (w && w->focus && HIViewSubtreeContainsFocus(v))
        w->focus = nullptr;
    if (w) {
        // The default or cancel button may sit deeper in the removed subtree, so the walk goes up
        // from the button and looks for v among its ancestors.
        for (ControlRef* b : {&w->defaultButton, &w->cancelButton})
            for (ControlRef c = *b; c; c = c->parent)
                if (c == v) {
                    *b = nullptr;
                    break;
                }
    }
    auto& list = v->parent->children;
    list.erase(std::find(list.begin(), list.end(), v));
    v->parent = nullptr;
    SetWindowOfTree(v, nullptr);
    // This may be the last reference, hence it comes after the last use of v.
    CFRelease(v);
    return noErr;
}

HIViewRef HIViewGetSuperview(HIViewRef v) { return v ? v->parent : nullptr; }

HIViewRef HIViewGetFirstSubview(HIViewRef v) { return v && !v->children.empty() ? v->children.front() : nullptr; }

// Siblings run from back to front, so the next view is the one just in front; the frontmost has
// none.
HIViewRef HIViewGetNextView(HIViewRef v)
{
    if (!v || !v->parent)
        return nullptr;
    const auto& list = v->parent->children;
    auto it = std::find(list.begin(), list.end(), v);
    return it != list.end() && it + 1 != list.end() ? *(it + 1) : nullptr;
}
WindowRef HIViewGetWindow(HIViewRef v) { return v ? v->window : nullptr; }
HIViewRef HIViewGetRoot(WindowRef w) { return w ? w->structure : nullptr; }

OSStatus HIViewSetFrame(HIViewRef v, const HIRect* frame)
{
    if (!v || !frame)
        return paramErr;
    // Damage is recorded for the old place and again for the new one, as moving uncovers one area
    // and covers another.
    DamageView(v);
    const bool resized = v->frame.size.width != frame->size.width || v->frame.size.height != frame->size.height;
    v->frame = *frame;
    DamageView(v);
    // A mere move sends no event, so layout code runs only on a change of width or height.
    if (resized && v->target) {
        // Views that lay out their subviews follow their new size.
        EventRef e = nullptr;
        if (CreateEvent(nullptr, kEventClassControl, kEventControlBoundsChanged, 0, 0, &e) == noErr) {
            SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof v, &v);
            SendEventToEventTarget(e, GetControlEventTarget(v));
            ReleaseEvent(e);
        }
    }
    return noErr;
}

OSStatus HIViewGetFrame(HIViewRef v, HIRect* frame)
{
    if (!v || !frame)
        return paramErr;
    *frame = v->frame;
    return noErr;
}

OSStatus HIViewGetBounds(HIViewRef v, HIRect* bounds)
{
    if (!v || !bounds)
        return paramErr;
    *bounds = CGRectMake(v->origin.x, v->origin.y, v->frame.size.width, v->frame.size.height);
    return noErr;
}

// Shifts the coordinates without recording damage; a caller that scrolls asks for the redraw
// itself, for instance with HIViewScrollRect.
OSStatus HIViewSetBoundsOrigin(HIViewRef v, CGFloat x, CGFloat y)
{
    if (!v)
        return paramErr;
    v->origin = CGPoint{x, y};
    return noErr;
}

OSStatus HIViewMoveBy(HIViewRef v, CGFloat dx, CGFloat dy)
{
    if (!v)
        return paramErr;
    HIRect f = v->frame;
    f.origin.x += dx;
    f.origin.y += dy;
    return HIViewSetFrame(v, &f);
}

OSStatus HIViewPlaceInSuperviewAt(HIViewRef v, CGFloat x, CGFloat y)
{
    if (!v)
        return paramErr;
    HIRect f = v->frame;
    f.origin = CGPoint{x, y};
    return HIViewSetFrame(v, &f);
}

OSStatus HIViewSetVisible(HIViewRef v, Boolean visible)
{
    if (!v)
        return paramErr;
    // Setting the present state again causes no repaint.
    if (bool(visible) == v->visible)
        return noErr;
    // Damage has to be recorded while the view is visible: before the flag goes off, or after it
    // goes on.
    if (!visible)
        DamageView(v);
    v->visible = visible;
    if (visible)
        DamageView(v);
    return noErr;
}

// A view in no window is judged by its own tree alone.
Boolean HIViewIsVisible(HIViewRef v) { return v && TreeVisible(v) && (!v->window || v->window->visible); }

OSStatus HIViewSetNeedsDisplay(HIViewRef v, Boolean needs)
{
    if (!v)
        return paramErr;
    // Passing false leaves damage already recorded in place.
    if (needs)
        DamageView(v);
    return noErr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef v, const HIRect* rect, Boolean needs)
{
    if (!v || !rect)
        return paramErr;
    if (needs)
        DamageViewRect(v, *rect);
    return noErr;
}

// Moves no pixels: the area is repainted in full, so the two distances are not used. Without a
// rectangle that is the whole view.
OSStatus HIViewScrollRect(HIViewRef v, const HIRect* rect, CGFloat, CGFloat)
{
    if (!v)
        return paramErr;
    if (rect)
        DamageViewRect(v, *rect);
    else
        DamageView(v);
    return noErr;
}

OSStatus HIViewConvertPoint(HIPoint* p, HIViewRef source, HIViewRef destination)
{
    if (!p)
        return paramErr;
    // Structure coordinates of two windows have no common base, so such a conversion is refused.
    if ((source && destination && source->window != destination->window))
        return errUnknownControl;
    // Goes through structure coordinates; a null view at either end stands for those themselves.
    CGPoint s = source ? ToStructure(source, *p) : *p;
    *p = destination ? FromStructure(destination, s) : s;
    return noErr;
}

OSStatus HIViewChangeFeatures(HIViewRef v, HIViewFeatures set, HIViewFeatures clear)
{
    if (!v)
        return paramErr;
    v->features = (v->features | set) & ~clear;
    return noErr;
}

OSStatus HIViewGetViewForMouseEvent(HIViewRef v, EventRef e, HIViewRef* out)
{
    if (!v || !e || !out)
        return paramErr;
    HIPoint where{0, 0};
    const OSStatus s =
        GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
    if (s != noErr)
        return s;
    // DeepestAt expects the point in the superview's coordinates; for a root those are the
    // structure's.
    const CGPoint inParent = v->parent ? FromStructure(v->parent, where) : where;
    HIViewRef hit = DeepestAt(v, inParent);
    *out = hit ? hit : v;
    return noErr;
}

// Walks up from the focused view, which is quicker than searching the subtree and also finds v
// when it has the focus itself.
Boolean HIViewSubtreeContainsFocus(HIViewRef v)
{
    if (!v || !v->window || !v->window->focus)
        return false;
    for (ControlRef c = v->window->focus; c; c = c->parent)
        if (c == v)
            return true;
    return false;
}

namespace {

// Gathers the Tab order depth first, a view before its subviews. Hidden subtrees are left out,
// while an inactive view is passed over but its subviews are still looked at.
void CollectFocusable(ControlRef v, std::vector<ControlRef>& out)
{
    if (!v->visible)
        return;
    if ((v->features & kControlSupportsFocus) && v->active)
        out.push_back(v);
    for (ControlRef c : v->children)
        CollectFocusable(c, out);
}

}  // namespace

OSStatus HIViewAdvanceFocus(HIViewRef root, UInt32 modifiers)
{
    if (!root || !root->window)
        return paramErr;
    WindowRef w = root->window;
    std::vector<ControlRef> order;
    CollectFocusable(root, order);
    if ((modifiers & shiftKey) != 0)
        std::reverse(order.begin(), order.end());
    // Starts after the focused view, or at the first one if the focus is elsewhere. With views A,
    // B, C and the focus on C the start is 3, and 3 % 3 wraps round to A.
    const auto at = std::find(order.begin(), order.end(), w->focus);
    const size_t start = at == order.end() ? 0 : size_t(at - order.begin()) + 1;
    for (size_t i = 0; i < order.size(); ++i) {
        ControlRef c = order[(start + i) % order.size()];
        if (c == w->focus)
            return noErr;  // went round: it keeps the focus
        // A view may refuse the focus, in which case the next one in the order is asked.
        if (SetKeyboardFocus(w, c, kControlFocusNextPart) == noErr)
            return noErr;
    }
    return ClearKeyboardFocus(w);  // nothing takes it: the focus leaves the view
}

OSStatus HIViewSuspendLayout(HIViewRef v)
{
    if (!v)
        return paramErr;
    v->layoutSuspended = true;
    return noErr;
}

EventTargetRef GetControlEventTarget(ControlRef c) { return c ? c->target : nullptr; }

OSStatus CreateRootControl(WindowRef w, ControlRef* out)
{
    if (!w || !out)
        return paramErr;
    *out = w->contentView;
    return noErr;
}

OSStatus GetRootControl(WindowRef w, ControlRef* out) { return CreateRootControl(w, out); }

OSStatus SetControlID(ControlRef c, const ControlID* id)
{
    if (!c || !id)
        return paramErr;
    c->id = *id;
    return noErr;
}

OSStatus GetControlID(ControlRef c, ControlID* id)
{
    if (!c || !id)
        return paramErr;
    *id = c->id;
    return noErr;
}

OSStatus ActivateControl(ControlRef c)
{
    if (!c)
        return paramErr;
    if (!c->active) {
        c->active = true;
        DamageView(c);
    }
    return noErr;
}

OSStatus DeactivateControl(ControlRef c)
{
    if (!c)
        return paramErr;
    if (c->active) {
        c->active = false;
        DamageView(c);
    }
    return noErr;
}

Boolean IsControlActive(ControlRef c) { return c && c->active; }

OSStatus SetControlCommandID(ControlRef c, UInt32 id)
{
    if (!c)
        return paramErr;
    c->command = id;
    return noErr;
}

OSStatus GetControlCommandID(ControlRef c, UInt32* id)
{
    if (!c || !id)
        return paramErr;
    *id = c->command;
    return noErr;
}

void SetControlReference(ControlRef c, SRefCon data)
{
    if (c)
        c->reference = data;
}

SRefCon GetControlReference(ControlRef c) { return c ? c->reference : 0; }

OSStatus GetControlData(ControlRef c, ControlPartCode part, ResType tag, ByteCount size, void* buffer, ByteCount* actual)
{
    if (!c)
        return errUnknownControl;
    // Starts as the caller's buffer size. A handler that writes the buffer can put the real size
    // in the same parameter; otherwise the buffer size itself is reported.
    ByteCount got = size;
    const OSStatus s = SendControlEvent(
        c, kEventControlGetData,
        [&](EventRef e) {
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
            SetEventParameter(e, kEventParamControlDataTag, typeEnumeration, sizeof tag, &tag);
            // The pointer itself travels in the event, so the handler writes straight into the
            // caller's buffer.
            SetEventParameter(e, kEventParamControlDataBuffer, typePtr, sizeof buffer, &buffer);
            SetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, sizeof got, &got);
        },
        [&](EventRef e) {
            GetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, nullptr, sizeof got, nullptr, &got);
        });
    if (s == eventNotHandledErr)
        return errDataNotSupported;
    if (actual)
        *actual = got;
    return s;
}

OSStatus SetControlDragTrackingEnabled(ControlRef c, Boolean tracks)
{
    if (!c)
        return paramErr;
    c->dragTracking = tracks;
    return noErr;
}

OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef w, Boolean tracks)
{
    if (!w)
        return paramErr;
    w->autoDragTracking = tracks;
    return noErr;
}

OSStatus IsControlDragTrackingEnabled(ControlRef c, Boolean* tracks)
{
    if (!c || !tracks)
        return paramErr;
    *tracks = c->dragTracking;
    return noErr;
}

OSStatus SetControlProperty(ControlRef c, OSType creator, OSType tag, ByteCount size, const void* data)
{
    if (!c || (size && !data))
        return paramErr;
    // Copies the bytes, replacing an earlier value under the same creator and tag.
    c->properties[{creator, tag}] = std::string(static_cast<const char*>(data), size);
    return noErr;
}

OSStatus GetControlProperty(ControlRef c, OSType creator, OSType tag, ByteCount bufferSize, ByteCount* actualSize,
                            void* buffer)
{
    if (!c)
        return paramErr;
    const auto it = c->properties.find({creator, tag});
    if (it == c->properties.end())
        return errControlPropertyNotFound;
    // Written before the buffer is checked, so a caller can pass a null buffer to learn the size,
    // or read it after a mismatch.
    if (actualSize)
        *actualSize = it->second.size();
    if (buffer) {
        // The size must match exactly; a larger buffer is refused as well.
        if (bufferSize != it->second.size())
            return errDataSizeMismatch;
        std::memcpy(buffer, it->second.data(), it->second.size());
    }
    return noErr;
}

OSStatus RemoveControlProperty(ControlRef c, OSType creator, OSType tag)
{
    if (!c)
        return paramErr;
    return c->properties.erase({creator, tag}) ? OSStatus(noErr) : OSStatus(errControlPropertyNotFound);
}

void GetGlobalMouse(Point* globalMouse)
{
    if (globalMouse)
        *globalMouse = Point{SInt16(lastMouse.y), SInt16(lastMouse.x)};
}

HIViewRef HIToolboxDragTargetAt(CGPoint global)
{
    WindowRef w = WindowAt(global);
    if (!w || !w->autoDragTracking)
        return nullptr;
    const HIPoint local{global.x - w->content.left, global.y - (w->content.top - kWindowTitleBarHeight)};
    // Starts at the deepest view and goes outwards, so a container that tracks drags also catches
    // those over its plain subviews.
    for (HIViewRef v = DeepestAt(w->structure, local); v; v = v->parent)
        if (v->dragTracking)
            return v;
    return nullptr;
}

void HIToolboxNoteMouse(CGPoint global) { lastMouse = global; }

void DisposeControl(ControlRef c)
{
    if (!c)
        return;
    // Gives up two references: the superview's in the removal, and the creator's in the release
    // that follows.
    if (c->parent)
        HIViewRemoveFromSuperview(c);
    CFRelease(c);
}

// ---- system controls

OSStatus CreateScrollBarControl(WindowRef, const Rect* b, SInt32 value, SInt32 minimum, SInt32 maximum,
                                SInt32 viewSize, Boolean live, ControlActionUPP action, ControlRef* out)
{
    if (!b || !out)
        return paramErr;
    Install();
    // The window argument is not used: the new control stands alone until HIViewAddSubview puts it
    // somewhere, and its frame is then read in that superview's coordinates.
    ControlRef v = NewView(kScrollBar);
    v->frame = CGRectMake(b->left, b->top, b->right - b->left, b->bottom - b->top);
    v->value = value;
    v->minimum = minimum;
    v->maximum = maximum;
    v->viewSize = viewSize;
    v->liveTracking = live;
    v->action = action;
    // The handler may hold the bare pointer because the target belongs to the view and is disposed
    // along with it.
    EventTargetSetStandardHandler(v->target, [v](EventHandlerCallRef, EventRef e) { return ViewStandard(v, e); });
    *out = v;
    return noErr;
}

OSStatus CreatePushButtonControl(WindowRef, const Rect* b, CFStringRef title, ControlRef* out)
{
    if (!b || !out)
        return paramErr;
    Install();
    ControlRef v = NewView(kPushButton);
    v->frame = CGRectMake(b->left, b->top, b->right - b->left, b->bottom - b->top);
    if (title)
        CFStringCopyUtf8(title, v->title);
    EventTargetSetStandardHandler(v->target, [v](EventHandlerCallRef, EventRef e) { return ViewStandard(v, e); });
    *out = v;
    return noErr;
}

void SetControl32BitValue(ControlRef c, SInt32 value)
{
    if (!c)
        return;
    // std::clamp needs its upper bound to be no less than the lower. With a minimum of 10 and a
    // maximum of 5, the upper bound becomes 10 and so does the value.
    value = std::clamp(value, c->minimum, std::max(c->minimum, c->maximum));
    // Setting a value does not call the action, so an action may set the value without calling
    // itself.
    if (value != c->value) {
        c->value = value;
        DamageView(c);
    }
}

SInt32 GetControl32BitValue(ControlRef c) { return c ? c->value : 0; }

void SetControl32BitMinimum(ControlRef c, SInt32 v)
{
    if (c) {
        c->minimum = v;
        DamageView(c);
    }
}

SInt32 GetControl32BitMinimum(ControlRef c) { return c ? c->minimum : 0; }

void SetControl32BitMaximum(ControlRef c, SInt32 v)
{
    if (c) {
        c->maximum = v;
        // A value above the new maximum comes down with it: 80 becomes 50 when the maximum drops
        // to 50.
        c->value = std::min(c->value, std::max(c->minimum, v));
        DamageView(c);
    }
}

SInt32 GetControl32BitMaximum(ControlRef c) { return c ? c->maximum : 0; }

void SetControlViewSize(ControlRef c, SInt32 v)
{
    if (c) {
        c->viewSize = v;
        DamageView(c);
    }
}

SInt32 GetControlViewSize(ControlRef c) { return c ? c->viewSize : 0; }

OSStatus SetControlTitleWithCFString(ControlRef c, CFStringRef title)
{
    if (!c || !title || !CFStringCopyUtf8(title, c->title))
        return paramErr;
    DamageView(c);
    return noErr;
}

// Draws nothing at once; the control is painted at the next redraw.
void Draw1Control(ControlRef c) { DamageView(c); }

// ---- Control Manager calls of dialogs

namespace {

// Depth first and back to front, returning the first view in which both signature and number
// match.
ControlRef FindByID(ControlRef v, const ControlID& id)
{
    if (v->id.signature == id.signature && v->id.id == id.id)
        return v;
    for (ControlRef c : v->children)
        if (ControlRef hit = FindByID(c, id))
            return hit;
    return nullptr;
}

}  // namespace

OSStatus GetControlByID(WindowRef w, const ControlID* id, ControlRef* out)
{
    if (!w || !id || !out)
        return paramErr;
    *out = FindByID(w->contentView, *id);
    // If nothing matches, out has already been set to null.
    return *out ? noErr : OSStatus(errUnknownControl);
}

OSStatus EnableControl(ControlRef c) { return ActivateControl(c); }
OSStatus DisableControl(ControlRef c) { return DeactivateControl(c); }
Boolean IsControlEnabled(ControlRef c) { return IsControlActive(c); }

OSStatus SetControlVisibility(ControlRef c, Boolean visible, Boolean)
{
    return HIViewSetVisible(c, visible);
}

Rect* GetControlBounds(ControlRef c, Rect* b)
{
    if (b)
        *b = c ? Rect{SInt16(c->frame.origin.y), SInt16(c->frame.origin.x),
                      SInt16(c->frame.origin.y + c->frame.size.height), SInt16(c->frame.origin.x + c->frame.size.width)}
               : Rect{0, 0, 0, 0};
    return b;
}

void SetControlBounds(ControlRef c, const Rect* b)
{
    if (!c || !b)
        return;
    const HIRect frame = CGRectMake(b->left, b->top, b->right - b->left, b->bottom - b->top);
    HIViewSetFrame(c, &frame);
}

OSStatus SetControlData(ControlRef c, ControlPartCode part, ResType tag, ByteCount size, const void* data)
{
    if (!c)
        return errUnknownControl;
    const OSStatus s = SendControlEvent(c, kEventControlSetData, [&](EventRef e) {
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
        SetEventParameter(e, kEventParamControlDataTag, typeEnumeration, sizeof tag, &tag);
        // The handler gets the caller's pointer, not a copy of the data.
        SetEventParameter(e, kEventParamControlDataBuffer, typePtr, sizeof data, &data);
        SetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, sizeof size, &size);
    });
    // New data usually changes what the control shows, so a successful call also damages it.
    if (s == noErr)
        DamageView(c);
    return s == eventNotHandledErr ? errDataNotSupported : s;
}

OSStatus GetBestControlRect(ControlRef c, Rect* best, SInt16* baseline)
{
    if (!c || !best)
        return paramErr;
    // Preset to the present frame, so a control that handles the event without naming a size keeps
    // the one it has.
    HIRect bounds = c->frame;
    SInt16 offset = 0;
    const OSStatus s = SendControlEvent(c, kEventControlGetOptimalBounds, nullptr, [&](EventRef e) {
        GetEventParameter(e, kEventParamControlOptimalBounds, typeHIRect, nullptr, sizeof bounds, nullptr, &bounds);
        GetEventParameter(e, kEventParamControlOptimalBaselineOffset, typeSInt16, nullptr, sizeof offset, nullptr, &offset);
    });
    if (s != noErr)
        return s == eventNotHandledErr ? errDataNotSupported : s;
    *best = Rect{SInt16(c->frame.origin.y), SInt16(c->frame.origin.x),
                 SInt16(c->frame.origin.y + bounds.size.height), SInt16(c->frame.origin.x + bounds.size.width)};
    if (baseline)
        *baseline = offset;
    return noErr;
}

OSStatus CopyControlTitleAsCFString(ControlRef c, CFStringRef* out)
{
    if (!c || !out)
        return paramErr;
    *out = CFStringCreateWithCString(nullptr, c->title.c_str(), kCFStringEncodingUTF8);
    return *out ? noErr : paramErr;
}

void SetControlAction(ControlRef c, ControlActionUPP action)
{
    if (c)
        c->action = action;
}

ControlActionUPP GetControlAction(ControlRef c) { return c ? c->action : nullptr; }

void SetControlValue(ControlRef c, SInt16 v) { SetControl32BitValue(c, v); }
// Limits to the 16-bit range instead of wrapping round: 40000 is returned as 32767.
SInt16 GetControlValue(ControlRef c) { return SInt16(std::clamp<SInt32>(GetControl32BitValue(c), -32768, 32767)); }
void SetControlMinimum(ControlRef c, SInt16 v) { SetControl32BitMinimum(c, v); }
void SetControlMaximum(ControlRef c, SInt16 v) { SetControl32BitMaximum(c, v); }

OSStatus SetWindowDefaultButton(WindowRef w, ControlRef c)
{
    if (!w)
        return paramErr;
    // Stored without a reference; HIViewRemoveFromSuperview and DisposeWindow clear it.
    w->defaultButton = c;
    return noErr;
}

OSStatus SetWindowCancelButton(WindowRef w, ControlRef c)
{
    if (!w)
        return paramErr;
    w->cancelButton = c;
    return noErr;
}

OSStatus GetWindowDefaultButton(WindowRef w, ControlRef* c)
{
    if (!w || !c)
        return paramErr;
    *c = w->defaultButton;
    return noErr;
}

OSStatus GetWindowCancelButton(WindowRef w, ControlRef* c)
{
    if (!w || !c)
        return paramErr;
    *c = w->cancelButton;
    return noErr;
}

OSStatus RunAppModalLoopForWindow(WindowRef w)
{
    if (!w || std::find(windows.begin(), windows.end(), w) == windows.end())
        return paramErr;
    modalLoops.push_back(ModalLoop{w, false});
    // The loop remembers its index, not a reference, because a handler may start a further modal
    // loop and growing the vector can move its elements.
    const size_t mine = modalLoops.size() - 1;
    while (!modalLoops[mine].quit) {
        // One step of input handling, in which nested loops may start and also end, so this entry
        // is the last one again by the time it is popped.
        if (UIQueuePumpOnce())
            continue;
        // On a virtual clock waiting would bring nothing, so the loop ends without a call to quit.
        if (MainLoopUsesVirtualClock())
            break;  // headless: nothing more can arrive
        MainLoopRunUntilWork(kEventDurationForever);
    }
    modalLoops.pop_back();
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef w)
{
    // Finds the innermost loop for the window. Setting the flag does not interrupt a handler; the
    // loop sees it after the current step returns.
    for (auto it = modalLoops.rbegin(); it != modalLoops.rend(); ++it)
        if (it->window == w) {
            it->quit = true;
            return noErr;
        }
    return paramErr;
}

// Null also if the innermost loop's window has been disposed.
WindowRef HIToolboxModalWindow() { return modalLoops.empty() ? nullptr : modalLoops.back().window; }

int HIToolboxEndModalLoops()
{
    for (ModalLoop& loop : modalLoops)
        loop.quit = true;
    // Counts the loops told to stop; they remain on the stack until each one has returned.
    return int(modalLoops.size());
}

// ---- focus

OSStatus SetKeyboardFocus(WindowRef w, ControlRef c, ControlPartCode part)
{
    if (!w || !c || c->window != w)
        return paramErr;
    // Part zero means giving up the focus, which has an effect only if this control holds it.
    if (part == kControlFocusNoPart) {
        if (w->focus != c)
            return noErr;
        return ClearKeyboardFocus(w);
    }
    // Preset to refusal: a control takes the focus only by returning noErr and also answering with
    // a part.
    ControlPartCode answered = kControlFocusNoPart;
    const OSStatus s = SendControlEvent(
        c, kEventControlSetFocusPart,
        [&](EventRef e) { SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part); },
        [&](EventRef e) {
            GetEventParameter(e, kEventParamControlPart, typeControlPartCode, nullptr, sizeof answered, nullptr,
                              &answered);
        });
    if (s != noErr || answered == kControlFocusNoPart)
        return errCouldntSetFocus;
    // The new control is asked first, so a refusal leaves the old focus as it was.
    ControlRef old = w->focus;
    w->focus = c;
    // The window already points at the new control when the old one is told, so a handler there
    // sees the final state.
    if (old && old != c) {
        const ControlPartCode none = kControlFocusNoPart;
        SendControlEvent(old, kEventControlSetFocusPart, [&](EventRef e) {
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof none, &none);
        });
    }
    return noErr;
}

OSStatus GetKeyboardFocus(WindowRef w, ControlRef* c)
{
    if (!w || !c)
        return paramErr;
    *c = w->focus;
    return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef w)
{
    if (!w)
        return paramErr;
    ControlRef old = w->focus;
    // Cleared before the control is told, so its handler already finds the window without a focus.
    w->focus = nullptr;
    if (old) {
        const ControlPartCode none = kControlFocusNoPart;
        SendControlEvent(old, kEventControlSetFocusPart, [&](EventRef e) {
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof none, &none);
        });
    }
    return noErr;
}

// ---- windows

OSStatus CreateNewWindow(UInt32, WindowAttributes attributes, const Rect* bounds, WindowRef* out)
{
    if (!bounds || !out)
        return paramErr;
    // The bounds describe the content; the window class is not used. The window starts hidden and
    // at the back of the list.
    Install();
    auto* w = new OpaqueWindowPtr;
    w->content = *bounds;
    w->attributes = attributes;
    w->target = NewEventTarget();
    EventTargetSetParent(w->target, [] { return GetApplicationEventTarget(); });
    EventTargetSetStandardHandler(w->target, [w](EventHandlerCallRef, EventRef e) { return WindowStandard(w, e); });
    const double width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    w->structure = NewView(kStructure);
    w->structure->frame = CGRectMake(0, 0, width, height + kWindowTitleBarHeight);
    w->contentView = NewView(kContent);
    w->contentView->frame = CGRectMake(0, kWindowTitleBarHeight, width, height);
    // The structure gets its window first, so that adding the content view passes it on.
    SetWindowOfTree(w->structure, w);
    HIViewAddSubview(w->structure, w->contentView);
    CFRelease(w->contentView);  // the structure holds it
    EventTargetSetParent(w->structure->target, [w] { return w->target; });
    windows.push_back(w);
    *out = w;
    return noErr;
}

void DisposeWindow(WindowRef w)
{
    // The pointer is only compared at first, so disposing of an unknown or already disposed window
    // does nothing.
    auto it = std::find(windows.begin(), windows.end(), w);
    if (it == windows.end())
        return;
    // Taken off the list first, so code called while the views are going away no longer finds the
    // window by position or as the front one.
    windows.erase(it);
    // A modal loop for this window could not end otherwise. Its entry stays, with a null window,
    // until the loop itself removes it.
    for (ModalLoop& loop : modalLoops)
        if (loop.window == w) {
            loop.quit = true;
            loop.window = nullptr;
        }
    w->focus = nullptr;
    w->defaultButton = w->cancelButton = nullptr;
    // Must come before the window's target is disposed, because events sent by dying views can
    // pass up to it.
    CFRelease(w->structure);  // disposes every view of the window
    DisposeEventTarget(w->target);
    if (w->bitmap)
        cairo_surface_destroy(w->bitmap);
    delete w;
}

void ShowWindow(WindowRef w)
{
    if (w && !w->visible) {
        w->visible = true;
        auto it = std::find(windows.begin(), windows.end(), w);
        // The rotation moves one window and keeps the order of the rest: A, B, C becomes C, A, B
        // when C is shown.
        std::rotate(windows.begin(), it, it + 1);  // to the front
        DamageView(w->structure);
    }
}

// Bitmap and pending damage are kept, and the window keeps its place in the list.
void HideWindow(WindowRef w)
{
    if (w)
        w->visible = false;
}

Boolean IsWindowVisible(WindowRef w) { return w && w->visible; }

OSStatus SetWindowAlpha(WindowRef w, CGFloat alpha)
{
    // Written as a negated range test so that a NaN is refused too.
    if (!w || !(alpha >= 0 && alpha <= 1))
        return paramErr;
    w->alpha = alpha;
    return noErr;
}

OSStatus GetWindowAlpha(WindowRef w, CGFloat* alpha)
{
    if (!w || !alpha)
        return paramErr;
    *alpha = w->alpha;
    return noErr;
}

void HIToolboxSelectWindow(WindowRef w)
{
    auto it = std::find(windows.begin(), windows.end(), w);
    // The list is searched before the window is read. A hidden window keeps its place until it is
    // shown.
    if (it != windows.end() && w->visible)
        std::rotate(windows.begin(), it, it + 1);
}

OSStatus CollapseWindow(WindowRef w, Boolean collapse)
{
    if (!w)
        return paramErr;
    w->collapsed = collapse;
    return noErr;
}

Boolean IsWindowCollapsed(WindowRef w) { return w && w->collapsed; }

OSStatus GetWindowAttributes(WindowRef w, WindowAttributes* out)
{
    if (!w || !out)
        return paramErr;
    *out = w->attributes;
    return noErr;
}
Boolean IsWindowCollapsable(WindowRef w) { return w && (w->features & 0x4) != 0; }  // can collapse
// The standard (zoomed) state is the whole main display; a window smaller than
// it in either direction is in its user state, whose place is worth keeping.
Boolean IsWindowInStandardState(WindowRef w, Point*, Rect*)
{
    if (!w)
        return false;
    const CGDirectDisplayID display = CGMainDisplayID();
    if (display == kCGNullDirectDisplay)
        return false;
    // The display size is capped at 32767, the largest value a Rect can hold. Larger windows count
    // as well as equal ones, but both directions have to qualify.
    return w->content.right - w->content.left >= SInt16(std::min<size_t>(CGDisplayPixelsWide(display), 32767)) &&
           w->content.bottom - w->content.top >= SInt16(std::min<size_t>(CGDisplayPixelsHigh(display), 32767));
}

OSStatus GetWindowBounds(WindowRef w, WindowRegionCode region, Rect* out)
{
    if (!w || !out)
        return paramErr;
    *out = w->content;
    // The structure is the content with the title bar on top; the other three edges are the same.
    if (region == kWindowStructureRgn)
        out->top = SInt16(out->top - kWindowTitleBarHeight);
    return noErr;
}

OSStatus SetWindowBounds(WindowRef w, WindowRegionCode region, const Rect* b)
{
    if (!w || !b)
        return paramErr;
    Rect content = *b;
    // Callers may give the outer bounds, but the window stores its content alone.
    if (region == kWindowStructureRgn)
        content.top = SInt16(content.top + kWindowTitleBarHeight);
    const bool resized = content.right - content.left != w->content.right - w->content.left ||
                         content.bottom - content.top != w->content.bottom - w->content.top;
    w->content = content;
    // A pure move changes no pixels, so it causes neither damage nor an event.
    if (!resized)
        return noErr;
    const double width = content.right - content.left, height = content.bottom - content.top;
    // The two built-in views are sized directly and send no bounds event themselves; the window's
    // event below tells clients to lay out their contents.
    w->structure->frame.size = CGSize{width, height + kWindowTitleBarHeight};
    w->contentView->frame.size = CGSize{width, height};
    // Run before the event, so handlers find a bitmap of the new size with the whole of it marked
    // as damaged.
    EnsureBitmap(w);
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, 0, 0, &e);
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    SetEventParameter(e, kEventParamCurrentBounds, typeQDRectangle, sizeof content, &content);
    SendEventToEventTarget(e, w->target);
    ReleaseEvent(e);
    return noErr;
}

// Takes the corner of the title bar, first the horizontal and then the vertical coordinate, and
// keeps the content's size.
OSStatus MoveWindowStructure(WindowRef w, SInt16 h, SInt16 v)
{
    if (!w)
        return paramErr;
    const SInt16 width = SInt16(w->content.right - w->content.left), height = SInt16(w->content.bottom - w->content.top);
    w->content = Rect{SInt16(v + kWindowTitleBarHeight), h, SInt16(v + kWindowTitleBarHeight + height), SInt16(h + width)};
    return noErr;
}

OSStatus ConstrainWindowToScreen(WindowRef w, WindowRegionCode, UInt32, const Rect*, Rect* structure)
{
    if (!w)
        return paramErr;
    // the screen: 0,0 to 32767 × 32767 here; a window never starts above or left of it
    const SInt16 left = std::max<SInt16>(0, w->content.left);
    // Works on the top of the title bar: a content top of 0 would put it off the screen, so the
    // window moves down by the bar's height.
    const SInt16 top = std::max<SInt16>(0, SInt16(w->content.top - kWindowTitleBarHeight));
    MoveWindowStructure(w, left, top);
    if (structure)
        GetWindowBounds(w, kWindowStructureRgn, structure);
    return noErr;
}

OSStatus RepositionWindow(WindowRef w, WindowRef, WindowPositionMethod method)
{
    if (!w || method != kWindowCenterOnMainScreen)
        return paramErr;
    const CGDirectDisplayID display = CGMainDisplayID();
    // Without a display the size counts as 0, and the window goes to the corner at 0, 0.
    const int screenWidth = display == kCGNullDirectDisplay ? 0 : int(std::min<size_t>(CGDisplayPixelsWide(display), 32767));
    const int screenHeight = display == kCGNullDirectDisplay ? 0 : int(std::min<size_t>(CGDisplayPixelsHigh(display), 32767));
    const int width = w->content.right - w->content.left, height = w->content.bottom - w->content.top;
    // The structure (title bar and content) in the middle; a window system
    // that knows its frame and panels places it again when it shows it.
    const int left = std::max(0, (screenWidth - width) / 2);
    // A window larger than the screen would get a negative position; the limit keeps its title bar
    // in view. Across a screen 1000 wide, a window of 400 starts at 300.
    const int top = std::max(0, (screenHeight - height - kWindowTitleBarHeight) / 2);
    MoveWindowStructure(w, SInt16(left), SInt16(top));
    w->centred = true;
    return noErr;
}

// Tells of a centring request once and clears it, so a presenter acts on it a single time.
bool HIToolboxTakeWindowCentre(WindowRef w) { return w && std::exchange(w->centred, false); }

OSStatus HIWindowChangeFeatures(WindowRef w, UInt64 set, UInt64 clear)
{
    if (!w)
        return paramErr;
    w->features = (w->features | set) & ~clear;
    return noErr;
}

UInt64 HIWindowGetFeatures(WindowRef w) { return w ? w->features : 0; }

OSStatus SetWindowTitleWithCFString(WindowRef w, CFStringRef title)
{
    if (!w || !title || !CFStringCopyUtf8(title, w->title))
        return paramErr;
    return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef w, CFStringRef* out)
{
    if (!w || !out)
        return paramErr;
    *out = CFStringCreateWithCString(nullptr, w->title.c_str(), kCFStringEncodingUTF8);
    return noErr;
}

EventTargetRef GetWindowEventTarget(WindowRef w) { return w ? w->target : nullptr; }

Boolean TrackGoAway(WindowRef w, Point)
{
    // Holds the result of the latest step, so what counts is whether the release falls in the
    // close box.
    bool inside = false;
    FollowMouse([&](CGPoint global, bool) {
        const CGPoint local{global.x - w->content.left, global.y - (w->content.top - kWindowTitleBarHeight)};
        inside = CGRectContainsPoint(CloseBox(), local);
    });
    return inside;
}

OSStatus TrackMouseLocation(GrafPtr, Point* outPoint, MouseTrackingResult* outResult)
{
    if (!outPoint || !outResult)
        return paramErr;
    for (;;) {
        UIInput in;
        if (UIQueueTake(in)) {
            // Calls queued for this thread's loop still run while the mouse is held, so tracking
            // does not hold them up.
            if (in.kind == UIInput::kCall) {
                if (in.call)
                    in.call();
                continue;
            }
            if (in.kind != UIInput::kMouseMoved && in.kind != UIInput::kMouseUp && in.kind != UIInput::kMouseDown)
                continue;  // keys and menu choices while the button is held are dropped
            // The input is noted before the result is chosen, because the button state read below
            // tells a drag from a plain move.
            UIQueueNoteInput(in);
            lastMouse = in.where;
            *outPoint = Point{SInt16(in.where.y), SInt16(in.where.x)};
            *outResult = in.kind == UIInput::kMouseUp     ? kMouseTrackingMouseUp
                         : in.kind == UIInput::kMouseDown ? kMouseTrackingMouseDown
                         : GetCurrentEventButtonState()   ? kMouseTrackingMouseDragged
                                                          : kMouseTrackingMouseMoved;
            return noErr;
        }
        // No release can be waited for if the clock is virtual or no button is down, so one is
        // made up at the last mouse position. Without it, FollowMouse would not return.
        if (MainLoopUsesVirtualClock() || GetCurrentEventButtonState() == 0) {
            UIInput up;
            up.kind = UIInput::kMouseUp;
            up.where = lastMouse;
            // Releases each of the three buttons still marked as held; button b has bit b - 1, so
            // button 2 is tested with the value 2.
            for (UInt16 b = 1; b <= 3; ++b)
                if (GetCurrentEventButtonState() & (1u << (b - 1))) {
                    up.button = b;
                    UIQueueNoteInput(up);
                }
            *outPoint = Point{SInt16(lastMouse.y), SInt16(lastMouse.x)};
            *outResult = kMouseTrackingMouseUp;
            return noErr;
        }
        // A button is really down and the queue is empty: sleep until something arrives, then look
        // again.
        MainLoopRunUntilWork(kEventDurationForever);
    }
}

// ---- theme, cursors, help tags

OSStatus GetThemeMetric(ThemeMetric metric, SInt32* out)
{
    if (!out)
        return paramErr;
    if (failMetrics)
        return -30581;  // not available
    switch (metric) {
    case kThemeMetricScrollBarWidth:
        *out = 15;
        return noErr;
    case kThemeMetricPushButtonHeight:
    case kThemeMetricPopupButtonHeight:
        *out = 20;
        return noErr;
    default:
        return paramErr;
    }
}

OSStatus SetThemeCursor(ThemeCursor cursor)
{
    // Views may set the same cursor on every mouse move; the observer hears of changes only.
    if (cursor != currentCursor) {
        currentCursor = cursor;
        if (cursorObserver)
            cursorObserver(cursor);
    }
    return noErr;
}

OSStatus HMInstallControlContentCallback(ControlRef c, HMControlContentUPP proc)
{
    if (!c)
        return paramErr;
    c->help = proc;
    return noErr;
}

OSStatus HMSetHelpTagsDisplayed(Boolean display)
{
    helpTagsDisplayed = display;
    // Takes down a tag that is showing now, without waiting for the next mouse move.
    if (!display)
        SetTag("");
    return noErr;
}

Boolean HMAreHelpTagsDisplayed() { return helpTagsDisplayed; }

// ---- platform helpers

void HIToolboxInstall() { Install(); }

void HIToolboxRedraw()
{
    // Hidden and collapsed windows are passed over and keep their damage until they can be seen
    // again.
    for (WindowRef w : windows)
        if (w->visible && !w->collapsed)
            RedrawWindow(w);
}

// The context draws straight onto the window's bitmap, and the caller has to release it.
CGContextRef HIToolboxCopyWindowContext(WindowRef w)
{
    if (!w)
        return nullptr;
    EnsureBitmap(w);
    return CGContextCreateForSurface(w->bitmap);
}

bool HIToolboxWriteWindowPNG(WindowRef w, const char* path)
{
    // Writes the bitmap as it stands; damage not yet repainted does not show, so call
    // HIToolboxRedraw first for a current picture.
    CGContextRef c = HIToolboxCopyWindowContext(w);
    const bool ok = c && CGBitmapContextWritePNG(c, path);
    CGContextRelease(c);
    return ok;
}

std::vector<CGRect> HIToolboxGetDamage(WindowRef w) { return w ? w->damage : std::vector<CGRect>(); }
std::vector<WindowRef> HIToolboxWindows() { return windows; }
ThemeCursor HIToolboxCurrentCursor() { return currentCursor; }
std::string HIToolboxCurrentHelpTag() { return currentTag; }

void HIToolboxSetObservers(std::function<void(ThemeCursor)> cursor, std::function<void(const std::string&)> tag)
{
    cursorObserver = std::move(cursor);
    tagObserver = std::move(tag);
}

void HIToolboxFailThemeMetrics(bool fail) { failMetrics = fail; }

CGPoint HIToolboxGlobalPoint(WindowRef w, CGPoint local)
{
    // Takes content coordinates, without the title bar: (5, 7) in a window whose content starts at
    // (100, 50) gives (105, 57).
    return w ? CGPoint{local.x + w->content.left, local.y + w->content.top} : local;
}

void HIToolboxReset()
{
    // Each call removes the front window from the list, which is what ends the loop. The observers
    // are still in place while views are disposed.
    while (!windows.empty())
        DisposeWindow(windows.front());
    // Cleared directly, so the tag observer is not told. Registered classes and the hooks set by
    // Install stay for the next use.
    currentTag.clear();
    currentCursor = kThemeArrowCursor;
    helpTagsDisplayed = true;
    failMetrics = false;
    cursorObserver = nullptr;
    tagObserver = nullptr;
}

// ---- the stand-in's own view classes

OSStatus HIViewClassCreate(const char* classId, EventHandlerUPP handler, const EventTypeSpec* events, UInt32 count,
                           void* classData, const Rect* bounds, HIViewRef* out)
{
    if (!classId || !bounds || !out)
        return paramErr;
    *out = nullptr;
    // Registers the class at its first use. Later calls with the same identifier use that
    // registration, and their handler, events and class data are ignored.
    if (Classes().find(classId) == Classes().end()) {
        CFStringRef id = CFStringCreateWithCString(nullptr, classId, kCFStringEncodingUTF8);
        HIObjectRegisterSubclass(id, kHIViewClassID, 0, handler, count, events, classData, nullptr);
        CFRelease(id);
    }
    CFStringRef id = CFStringCreateWithCString(nullptr, classId, kCFStringEncodingUTF8);
    const OSStatus s = HIObjectCreate(id, nullptr, out);
    CFRelease(id);
    if (s != noErr)
        return s;
    const HIRect frame = CGRectMake(bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top);
    // Set after creation, so the class's instance already exists when the bounds-changed event for
    // the first real size arrives.
    HIViewSetFrame(*out, &frame);
    return noErr;
}

std::string HIViewClassTitle(ControlRef c) { return c ? c->title : std::string(); }
