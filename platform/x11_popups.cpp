// Pop-up menus and help tags of the X11 presenter. Each gets its own
// override-redirect window placed in root coordinates, so a menu or tag can
// reach past the toolkit window (a small plug-in editor inside a host). A
// menu grabs the pointer and keyboard while it tracks: releasing over an
// enabled item chooses it; Escape, a press outside the menu, releasing
// outside after dragging through it, or the window losing focus close it
// with nothing chosen. The answer is one kMenuChoice in the input queue.
#include "platform/hitheme_internal.h"
#include "platform/menus.h"
#include "platform/x11_presenter_internal.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {

// Show lays rows out with these heights, and ItemAt and DrawMenu use them again, so the three must
// agree. kTextLeft leaves room for the check mark at x 7, kTextRight for the submenu arrow. A text
// 50 pixels wide needs 22 + 50 + 26 = 98 and gets kMinWidth; one of 60 gives 108.
constexpr int kItemHeight = 20, kSeparatorHeight = 9, kPad = 4, kTextLeft = 22, kTextRight = 26, kMinWidth = 100;
constexpr int kTagMaxTextWidth = 300, kTagInset = 5;
constexpr Time kClickMs = 400;

// The one menu on screen, made by Show and freed by Hide or by the next Show. Once answered it
// stays visible until then, but its events no longer do anything.
struct PopUp {
    Window id = 0;
    cairo_surface_t* surface = nullptr;
    std::vector<MenuItemLook> items;
    // Runs parallel to items. Item, separator, item gives 4, 24, 33, and a window height of 33 +
    // 20 + 4 = 57.
    std::vector<int> tops;  // each item's top in the window
    int width = 0, height = 0;
    int hot = 0;             // the highlighted item (1-based), 0: none
    bool grabbed = false;    // pointer and keyboard are ours
    bool answered = false;   // the choice (or cancel) is posted
    bool held = false;       // a button is down that started on or before the menu
    bool moved = false;      // the pointer moved while the menu tracked
    Time opened = 0;         // server time of the input that opened it
};

// The help tag now shown. An id of 0 with empty text means there is none; X11PopUpsPresent
// compares text with the wanted tag to see a change.
struct Tag {
    Window id = 0;
    cairo_surface_t* surface = nullptr;
    std::string text;
    int width = 0, height = 0;
};

// Null when no menu is up. The drawing, hit-test, grab and answer helpers use it untested, so
// their callers check it first.
PopUp* popUp = nullptr;
Tag tag;

// The caller owns the returned layout and must unref it. A wrapWidth of 0 leaves lines unwrapped.
PangoLayout* Layout(cairo_t* cr, const std::string& text, int wrapWidth)
{
    PangoContext* context = HIThemeCreatePangoContext(cr);
    PangoLayout* layout = pango_layout_new(context);
    // The layout holds its own reference to the context, so ours can go at once; likewise the font
    // description below is copied when it is set.
    g_object_unref(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "DejaVu Sans");
    pango_font_description_set_absolute_size(font, kThemeFontPixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (wrapWidth > 0) {
        pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

// The pixel size of a text in the theme font.
void Measure(const std::string& text, int wrapWidth, int& width, int& height)
{
    // Nothing is drawn here: Pango only needs a cairo context to lay text out. That lets Show and
    // ShowTag learn their size before a window exists.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = Layout(cr, text, wrapWidth);
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

// Draws in the context's current source colour, with y at the top of the layout and not at the
// baseline.
void Text(cairo_t* cr, const std::string& text, double x, double y, int wrapWidth = 0)
{
    PangoLayout* layout = Layout(cr, text, wrapWidth);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// An override-redirect window at root (x, y), mapped, named for tools that look for it.
Window MakeWindow(int x, int y, int width, int height, const char* name, long events)
{
    Display* d = x11->display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    // The window manager neither places nor focuses such a window, which is why the menu has to
    // grab the keyboard to get key presses.
    a.override_redirect = True;
    a.save_under = True;
    a.event_mask = events;
    a.background_pixel = WhitePixel(d, screen);
    const Window id = XCreateWindow(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), 0,
                                    CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel, &a);
    XStoreName(d, id, name);
    XMapRaised(d, id);
    return id;
}

// Keeps the rectangle on the screen. With a screen 1920 wide, a 200 wide window at x 1800 moves to
// 1720. The max with 0 comes last, so a window larger than the screen still shows its top left
// corner.
void Clamp(int& x, int& y, int width, int height)
{
    Display* d = x11->display;
    const int screen = DefaultScreen(d);
    x = std::max(0, std::min(x, DisplayWidth(d, screen) - width));
    y = std::max(0, std::min(y, DisplayHeight(d, screen) - height));
}

void Pointer(int& x, int& y, unsigned* mask = nullptr)
{
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned m = 0;
    x = y = 0;
    XQueryPointer(x11->display, DefaultRootWindow(x11->display), &root, &child, &x, &y, &wx, &wy, &m);
    if (mask)
        *mask = m;
}

// The surface was made for the window, so it goes first. Both references are cleared, which makes
// a second call do nothing.
void Destroy(Window& id, cairo_surface_t*& surface)
{
    if (surface)
        cairo_surface_destroy(surface);
    if (id)
        XDestroyWindow(x11->display, id);
    surface = nullptr;
    id = 0;
}

// ---- the menu

bool Choosable(const MenuItemLook& item) { return item.enabled && !item.separator && !item.submenu; }

// The choosable item under a point of the menu window, or 0.
int ItemAt(int x, int y)
{
    if (x < 0 || x >= popUp->width)
        return 0;
    // Each row covers its top but not the next row's: tops 4 and 24 split between y 23 and y 24.
    // The padding, separators, disabled items and submenu items all give 0.
    for (size_t i = 0; i < popUp->items.size(); ++i) {
        const int h = popUp->items[i].separator ? kSeparatorHeight : kItemHeight;
        if (y >= popUp->tops[i] && y < popUp->tops[i] + h)
            return Choosable(popUp->items[i]) ? int(i + 1) : 0;
    }
    return 0;
}

// Repaints the whole menu from popUp, so a changed highlight needs no separate erasing of the old
// row.
void DrawMenu()
{
    cairo_t* cr = cairo_create(popUp->surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the 1 pixel line on pixels, which keeps the border sharp.
    cairo_rectangle(cr, 0.5, 0.5, popUp->width - 1, popUp->height - 1);
    cairo_stroke(cr);
    for (size_t i = 0; i < popUp->items.size(); ++i) {
        const MenuItemLook& item = popUp->items[i];
        const int top = popUp->tops[i];
        if (item.separator) {
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_rectangle(cr, 6, top + kSeparatorHeight / 2, popUp->width - 12, 1);
            cairo_fill(cr);
            continue;
        }
        const bool hot = popUp->hot == int(i + 1);
        if (hot) {
            cairo_set_source_rgb(cr, 0.22, 0.45, 0.85);
            cairo_rectangle(cr, 1, top, popUp->width - 2, kItemHeight);
            cairo_fill(cr);
        }
        if (hot)
            cairo_set_source_rgb(cr, 1, 1, 1);
        else if (item.enabled)
            cairo_set_source_rgb(cr, 0, 0, 0);
        else
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        int w = 0, h = 0;
        Measure(item.text, 0, w, h);
        const double y = top + (kItemHeight - h) / 2.0;
        if (item.checked)
            Text(cr, "\u2713", 7, y);
        Text(cr, item.text, kTextLeft, y);
        if (item.submenu)
            Text(cr, "\u25B8", popUp->width - 16, y);
    }
    cairo_destroy(cr);
    cairo_surface_flush(popUp->surface);
}

// Posts the menu's single choice, item counted from 1 or 0 for nothing chosen. Later calls are
// dropped by the answered flag, so a release after a cancel cannot post twice. The window itself
// stays until Hide.
void Answer(int item)
{
    if (popUp->answered)
        return;
    popUp->answered = true;
    XUngrabPointer(x11->display, CurrentTime);
    XUngrabKeyboard(x11->display, CurrentTime);
    // Sends the ungrabs now, so they do not sit in Xlib's buffer while the choice is being
    // handled.
    XFlush(x11->display);
    UIInput in;
    in.kind = UIInput::kMenuChoice;
    in.menuItem = UInt16(item);
    UIQueuePost(in);
}

void Grab()
{
    if (popUp->grabbed || popUp->answered)
        return;
    Display* d = x11->display;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // With owner_events False the server reports pointer events relative to the menu window even
    // when they happen elsewhere. MenuEvent relies on this: a negative coordinate, or one past the
    // size, means outside.
    if (XGrabPointer(d, popUp->id, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return;  // tried again at the next turn
    XGrabKeyboard(d, popUp->id, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    popUp->grabbed = true;
}

// Moves the highlight to the next choosable item up or down.
void Step(int direction)
{
    const int n = int(popUp->items.size());
    int i = popUp->hot;
    // Wraps at both ends: of 5 items, down from 5 gives 1, and up from 1 or from no highlight
    // gives 5. The limit of n tries ends the search in a menu with nothing choosable, leaving the
    // highlight alone.
    for (int tries = 0; tries < n; ++tries) {
        i += direction;
        if (i < 1)
            i = n;
        if (i > n)
            i = 1;
        if (Choosable(popUp->items[size_t(i - 1)])) {
            popUp->hot = i;
            DrawMenu();
            return;
        }
    }
}

// Called only for an unanswered menu's own window; a grab brings in the pointer events from
// outside it too.
void MenuEvent(const XEvent& e)
{
    switch (e.type) {
    case Expose:
        DrawMenu();
        break;
    case MotionNotify: {
        popUp->moved = true;
        // Gives 0 off the choosable items, so moving there also clears a highlight set with the
        // arrow keys.
        const int hot = ItemAt(e.xmotion.x, e.xmotion.y);
        if (hot != popUp->hot) {
            popUp->hot = hot;
            DrawMenu();
        }
        break;
    }
    case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
        // Higher buttons are the scroll wheel and extra buttons; they neither choose nor close.
        if (b.button > 3)
            break;
        if (b.x < 0 || b.y < 0 || b.x >= popUp->width || b.y >= popUp->height)
            Answer(0);
        else
            popUp->held = true;
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        if (b.button > 3)
            break;
        // Show can place an item right under the pointer, so without this test a plain click would
        // choose it on release. Opened at 1000 and released unmoved at 1150, the menu stays;
        // released at 1600, the press counts as a hold and the item under the pointer is chosen.
        if (popUp->held && !popUp->moved && b.time - popUp->opened < kClickMs) {
            popUp->held = false;  // the release of the click that opened the menu: it stays open
            break;
        }
        // A release inside the menu on a separator or a disabled item answers nothing, and the
        // menu keeps tracking.
        const int item = ItemAt(b.x, b.y);
        const bool outside = b.x < 0 || b.y < 0 || b.x >= popUp->width || b.y >= popUp->height;
        if (item)
            Answer(item);
        else if (outside && popUp->held && popUp->moved)
            Answer(0);  // dragged through the menu and let go off it
        popUp->held = false;
        break;
    }
    case KeyPress: {
        const KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
        if (sym == XK_Escape)
            Answer(0);
        else if (sym == XK_Up)
            Step(-1);
        else if (sym == XK_Down)
            Step(1);
        else if ((sym == XK_Return || sym == XK_KP_Enter || sym == XK_space) && popUp->hot)
            Answer(popUp->hot);
        break;
    }
    default:
        break;
    }
}

// The root point where a pop-up opens: a global point in the window that shows it, else the pointer.
void RootOf(const CGPoint* where, int& x, int& y)
{
    if (where) {
        // A point inside a window's content whose conversion fails does not end the search; the
        // later windows are still tried before the pointer is used.
        for (auto& [w, s] : x11->shown) {
            Rect content;
            GetWindowBounds(w, kWindowContentRgn, &content);
            if (where->x >= content.left && where->x < content.right && where->y >= content.top &&
                where->y < content.bottom && X11RootPoint(w, *where, x, y))
                return;
        }
    }
    Pointer(x, y);
}

void Show(MenuRef menu, const CGPoint* where, MenuItemIndex item)
{
    if (!x11)
        return;
    // A menu still up is replaced without a choice being posted. Its grabs end with its window,
    // since X drops a grab whose window is no longer viewable.
    if (popUp) {
        Destroy(popUp->id, popUp->surface);
        delete popUp;
    }
    popUp = new PopUp;
    popUp->items = HIToolboxMenuLook(menu);
    // This pass fixes every row's top and the widest text, because the window's size must be known
    // before it is placed.
    int y = kPad, width = kMinWidth;
    for (const MenuItemLook& i : popUp->items) {
        popUp->tops.push_back(y);
        y += i.separator ? kSeparatorHeight : kItemHeight;
        if (!i.separator) {
            int w = 0, h = 0;
            Measure(i.text, 0, w, h);
            width = std::max(width, kTextLeft + w + kTextRight);
        }
    }
    popUp->width = width;
    // An empty menu would come to 4 + 4 = 8; the floor of 9 leaves a pixel between the pads.
    popUp->height = std::max(y + kPad, 2 * kPad + 1);
    int x = 0, top = 0;
    RootOf(where, x, top);
    // item counts from 1, and 0 or a number past the end leaves the menu opening at the point.
    // With tops 4, 24, 44, item 3 raises the window by 44. Clamp follows, so near a screen edge
    // the item may miss the point.
    if (item >= 1 && item <= popUp->items.size())
        top -= popUp->tops[item - 1];  // the item opens over the point
    Clamp(x, top, popUp->width, popUp->height);
    unsigned buttons = 0;
    int px = 0, py = 0;
    Pointer(px, py, &buttons);
    // A button already down means the menu was opened by a press, whose release is still to come
    // and is judged in MenuEvent.
    popUp->held = (buttons & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    popUp->opened = x11->lastTime;
    popUp->id = MakeWindow(x, top, popUp->width, popUp->height, "Corvane menu",
                           ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
    Atom type = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE", False);
    Atom popupMenu = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    XChangeProperty(x11->display, popUp->id, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&popupMenu), 1);
    popUp->surface = X11Surface(popUp->id, popUp->width, popUp->height);
    // A grab needs a viewable window, so the server must have handled the creation and mapping
    // before Grab asks.
    XSync(x11->display, False);
    Grab();
    DrawMenu();
    XFlush(x11->display);
}

void Hide()
{
    if (!popUp || !x11)
        return;
    // After an answer the grabs are already released.
    if (popUp->grabbed && !popUp->answered) {
        XUngrabPointer(x11->display, CurrentTime);
        XUngrabKeyboard(x11->display, CurrentTime);
    }
    Destroy(popUp->id, popUp->surface);
    delete popUp;
    popUp = nullptr;
    XFlush(x11->display);
}

const MenuPopUpScreen kScreen{Show, Hide};

// ---- the help tag

void DrawTag()
{
    cairo_t* cr = cairo_create(tag.surface);
    cairo_set_source_rgb(cr, 1.0, 1.0, 0.78);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, tag.width - 1, tag.height - 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Must wrap at the width ShowTag measured with, or the lines would break differently and
    // outgrow the window. Starting one pixel higher fits the height: a 15 pixel text gives 23,
    // with 4 above and 4 below.
    Text(cr, tag.text, kTagInset, kTagInset - 1, kTagMaxTextWidth);
    cairo_destroy(cr);
    cairo_surface_flush(tag.surface);
}

void ShowTag(const std::string& text)
{
    Destroy(tag.id, tag.surface);
    // Stored even when empty, so X11PopUpsPresent sees no difference on its next call.
    tag.text = text;
    if (text.empty())
        return;
    int w = 0, h = 0;
    Measure(text, kTagMaxTextWidth, w, h);
    tag.width = w + 2 * kTagInset;
    tag.height = h + 2 * kTagInset - 2;
    int x = 0, y = 0;
    Pointer(x, y);
    // Sets the tag below and to the right of the pointer, before Clamp pulls it back onto the
    // screen.
    x += 12;
    y += 20;
    Clamp(x, y, tag.width, tag.height);
    tag.id = MakeWindow(x, y, tag.width, tag.height, "Corvane help tag", ExposureMask);
    tag.surface = X11Surface(tag.id, tag.width, tag.height);
    DrawTag();
}

}  // namespace

void X11PopUpsStart() { HIToolboxSetPopUpScreen(&kScreen); }

// Unregisters first, so the toolbox cannot open another menu during the teardown. It must run
// while x11 is still set, as destroying the windows needs the display. An open menu goes without a
// posted choice.
void X11PopUpsStop()
{
    HIToolboxSetPopUpScreen(nullptr);
    Hide();
    Destroy(tag.id, tag.surface);
    tag.text.clear();
}

// True means the event was used up here and the caller should not pass it on. Events of an
// answered menu are swallowed as well.
bool X11PopUpsHandle(const XEvent& e)
{
    if (tag.id && e.xany.window == tag.id) {
        if (e.type == Expose)
            DrawTag();
        return true;
    }
    if (!popUp)
        return false;
    if (e.xany.window == popUp->id) {
        if (!popUp->answered)
            MenuEvent(e);
        return true;
    }
    if (!popUp->grabbed && !popUp->answered && e.type == ButtonPress) {
        Answer(0);  // without the grab, a press anywhere else closes the menu
        return true;
    }
    return false;
}

// Meant to be called repeatedly: each call retries a grab that failed. An open menu hides the help
// tag, and an unchanged text leaves the tag where it first appeared instead of following the
// pointer.
void X11PopUpsPresent()
{
    if (popUp)
        Grab();
    const std::string text = popUp ? std::string() : HIToolboxCurrentHelpTag();
    if (text != tag.text)
        ShowTag(text);
}

void X11PopUpsFocusLost()
{
    if (popUp && !popUp->answered)
        Answer(0);
}
