// Pop-up menus and help tags of the X11 presenter. Each gets its own
// override-redirect window placed in root coordinates, so a menu or tag can
// reach past the toolkit window (a small plug-in editor inside a host). A
// menu grabs the pointer and keyboard while it tracks: releasing over an
// enabled item chooses it, pointing at a submenu's item opens the submenu
// beside it; Escape, a press outside the menus, releasing
// outside after dragging through it, or the window losing focus close it
// with nothing chosen. The answer is one kMenuChoice in the input queue.
#include "platform/ui/carbon_events_internal.h"
#include "platform/ui/hitheme_internal.h"
#include "platform/ui/menus.h"
#include "platform/ui/x11_presenter.h"
#include "platform/ui/x11_presenter_internal.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kItemHeight = 20, kSeparatorHeight = 9, kPad = 4, kTextLeft = 22, kTextRight = 26, kMinWidth = 100;
// Between an item's text and its key's, at the least.
constexpr int kShortcutGap = 24;
constexpr int kScrollZone = 16, kScrollStep = 4;  // a menu taller than the screen scrolls at its ends
constexpr int kTagMaxTextWidth = 300, kTagInset = 5;
constexpr Time kClickMs = 400;

// One menu of a pop-up: the pop-up itself or a submenu opened from it.
struct Level {
    Window id = 0;
    cairo_surface_t* surface = nullptr;
    MenuRef menu = nullptr;
    std::vector<MenuItemLook> items;
    std::vector<int> tops;  // each item's top in the window
    int x = 0, y = 0;       // root position
    int width = 0, height = 0;  // the window's; at most the screen's height
    int content = 0;            // the height of all items
    int scroll = 0;             // how far the items are scrolled up
    int hot = 0;                // the highlighted item (1-based), 0: none
};

struct PopUp {
    std::vector<Level> levels;  // the pop-up, then each open submenu
    bool grabbed = false;       // pointer and keyboard are ours
    bool answered = false;      // the choice (or cancel) is posted
    bool held = false;          // a button is down that started on or before the menu
    bool moved = false;         // the pointer moved while the menu tracked
    Time opened = 0;            // server time of the input that opened it
};

struct Tag {
    Window id = 0;
    cairo_surface_t* surface = nullptr;
    std::string text;
    int width = 0, height = 0;
};

PopUp* popUp = nullptr;
Tag tag;

PangoLayout* Layout(cairo_t* cr, const std::string& text, int wrapWidth)
{
    PangoContext* context = HIThemeCreatePangoContext(cr);
    PangoLayout* layout = pango_layout_new(context);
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
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = Layout(cr, text, wrapWidth);
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

void Text(cairo_t* cr, const std::string& text, double x, double y, int wrapWidth = 0)
{
    PangoLayout* layout = Layout(cr, text, wrapWidth);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// A drawing context on a pop-up window's surface, filled and framed by a 1-pixel grey line.
cairo_t* Background(cairo_surface_t* surface, int width, int height, double r, double g, double b, double frame)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, frame, frame, frame);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    return cr;
}

// The menu bar's titles as the strip shows them: left edges and widths.
constexpr int kStripFirst = 6, kStripPad = 10;

std::vector<std::pair<int, int>> StripTitles()
{
    std::vector<std::pair<int, int>> out;
    MenuRef bar = HIToolboxGetMenuBar();
    int x = kStripFirst;
    for (MenuItemIndex i = 1; bar && i <= CountMenuItems(bar); ++i) {
        int w = 0, h = 0;
        Measure(HIToolboxMenuItemText(bar, i), 0, w, h);
        out.emplace_back(x, w + 2 * kStripPad);
        x += w + 2 * kStripPad;
    }
    return out;
}

// An override-redirect window at root (x, y), mapped, named for tools that look for it.
Window MakeWindow(int x, int y, int width, int height, const char* name, long events)
{
    Display* d = x11->display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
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

// The key that chooses an item as the keyboard here gives it (Control plays
// the Command key), "" for none.
std::string ShortcutText(const MenuItemLook& item)
{
    if (!item.key || item.separator || item.submenu)
        return std::string();
    if (item.key == ' ')
        return "Ctrl+Space";
    return std::string("Ctrl+") + char(item.key);
}

bool Choosable(const MenuItemLook& item) { return item.enabled && !item.separator && !item.submenu; }
bool Highlightable(const MenuItemLook& item) { return item.enabled && !item.separator; }

bool CanScrollUp(const Level& l) { return l.scroll > 0; }
bool CanScrollDown(const Level& l) { return l.scroll + l.height < l.content; }

// The item of a level at a root point (0: none, also on a scroll arrow), and
// whether the point is in the level at all.
int ItemAt(const Level& l, int rootX, int rootY, bool* inside = nullptr)
{
    const int x = rootX - l.x, y = rootY - l.y;
    const bool in = x >= 0 && y >= 0 && x < l.width && y < l.height;
    if (inside)
        *inside = in;
    if (!in || (y < kScrollZone && CanScrollUp(l)) || (y >= l.height - kScrollZone && CanScrollDown(l)))
        return 0;
    for (size_t i = 0; i < l.items.size(); ++i) {
        const int h = l.items[i].separator ? kSeparatorHeight : kItemHeight;
        if (y + l.scroll >= l.tops[i] && y + l.scroll < l.tops[i] + h)
            return Highlightable(l.items[i]) ? int(i + 1) : 0;
    }
    return 0;
}

// The deepest level holding a root point, or -1.
int LevelAt(int rootX, int rootY)
{
    for (int i = int(popUp->levels.size()) - 1; i >= 0; --i) {
        bool inside = false;
        ItemAt(popUp->levels[size_t(i)], rootX, rootY, &inside);
        if (inside)
            return i;
    }
    return -1;
}

void Draw(Level& l)
{
    cairo_t* cr = Background(l.surface, l.width, l.height, 0.96, 0.96, 0.96, 0.55);
    for (size_t i = 0; i < l.items.size(); ++i) {
        const MenuItemLook& item = l.items[i];
        const int top = l.tops[i] - l.scroll;
        if (top + kItemHeight < 0 || top > l.height)
            continue;
        if (item.separator) {
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_rectangle(cr, 6, top + kSeparatorHeight / 2, l.width - 12, 1);
            cairo_fill(cr);
            continue;
        }
        const bool hot = l.hot == int(i + 1);
        if (hot) {
            cairo_set_source_rgb(cr, 0.22, 0.45, 0.85);
            cairo_rectangle(cr, 1, top, l.width - 2, kItemHeight);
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
        if (const std::string key = ShortcutText(item); !key.empty()) {
            int kw = 0, kh = 0;
            Measure(key, 0, kw, kh);
            Text(cr, key, l.width - kTextRight + 8 - kw, y);
        }
        if (item.submenu)
            Text(cr, "\u25B8", l.width - 16, y);
    }
    for (const bool up : {true, false}) {
        if (up ? !CanScrollUp(l) : !CanScrollDown(l))
            continue;
        const int top = up ? 0 : l.height - kScrollZone;
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        cairo_rectangle(cr, 1, up ? 1 : top, l.width - 2, kScrollZone - 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        const double cx = l.width / 2.0, cy = top + kScrollZone / 2.0;
        cairo_move_to(cr, cx - 5, up ? cy + 3 : cy - 3);
        cairo_line_to(cr, cx + 5, up ? cy + 3 : cy - 3);
        cairo_line_to(cr, cx, up ? cy - 3 : cy + 3);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(l.surface);
}

// Scrolls a level by pixels (kept within its items); true when it moved.
bool Scroll(Level& l, int by)
{
    const int to = std::max(0, std::min(l.scroll + by, l.content - l.height));
    if (to == l.scroll)
        return false;
    l.scroll = to;
    Draw(l);
    return true;
}

// Scrolls the deepest level so its highlighted item shows.
void Reveal(Level& l)
{
    if (!l.hot)
        return;
    const int top = l.tops[size_t(l.hot - 1)];
    if (top - l.scroll < kScrollZone)
        Scroll(l, top - kScrollZone - l.scroll);
    else if (top + kItemHeight - l.scroll > l.height - kScrollZone)
        Scroll(l, top + kItemHeight - (l.height - kScrollZone) - l.scroll);
}

// Opens a menu's level with its top-left at root (x, y), moved onto the screen.
void Open(MenuRef menu, int x, int y)
{
    Level l;
    l.menu = menu;
    l.items = HIToolboxMenuLook(menu);
    int bottom = kPad;
    l.width = kMinWidth;
    for (const MenuItemLook& i : l.items) {
        l.tops.push_back(bottom);
        bottom += i.separator ? kSeparatorHeight : kItemHeight;
        if (!i.separator) {
            int w = 0, h = 0;
            Measure(i.text, 0, w, h);
            int kw = 0, kh = 0;
            if (const std::string key = ShortcutText(i); !key.empty()) {
                Measure(key, 0, kw, kh);
                kw += kShortcutGap;
            }
            l.width = std::max(l.width, kTextLeft + w + kw + kTextRight);
        }
    }
    l.content = std::max(bottom + kPad, 2 * kPad + 1);
    l.height = std::min(l.content, DisplayHeight(x11->display, DefaultScreen(x11->display)));
    Clamp(x, y, l.width, l.height);
    l.x = x;
    l.y = y;
    l.id = MakeWindow(x, y, l.width, l.height, "Corvane menu",
                      ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
    const Atom type = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popupMenu = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    XChangeProperty(x11->display, l.id, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&popupMenu), 1);
    l.surface = X11Surface(l.id, l.width, l.height);
    popUp->levels.push_back(l);
    Draw(popUp->levels.back());
}

// Closes the levels deeper than depth.
void CloseBelow(size_t depth)
{
    while (popUp->levels.size() > depth + 1) {
        Destroy(popUp->levels.back().id, popUp->levels.back().surface);
        popUp->levels.pop_back();
    }
}

// Highlights an item of a level; a submenu item opens its submenu beside it.
void Highlight(size_t depth, int item)
{
    Level& l = popUp->levels[depth];
    const bool opensSame = item && popUp->levels.size() > depth + 1 &&
                           popUp->levels[depth + 1].menu == l.items[size_t(item - 1)].submenu;
    if (!opensSame)
        CloseBelow(depth);
    if (item != l.hot) {
        l.hot = item;
        Draw(l);
    }
    if (item && !opensSame && l.items[size_t(item - 1)].submenu) {
        const MenuRef sub = l.items[size_t(item - 1)].submenu;
        Open(sub, l.x + l.width - 2, l.y + l.tops[size_t(item - 1)] - l.scroll - kPad);
    }
}

void Answer(MenuRef menu, int item)
{
    if (popUp->answered)
        return;
    popUp->answered = true;
    XUngrabPointer(x11->display, CurrentTime);
    XUngrabKeyboard(x11->display, CurrentTime);
    XFlush(x11->display);
    UIInput in;
    in.kind = UIInput::kMenuChoice;
    in.menuItem = UInt16(item);
    in.submenu = item && menu != popUp->levels.front().menu ? menu : nullptr;
    UIQueuePost(in);
}

void Cancel() { Answer(nullptr, 0); }

void Grab()
{
    if (popUp->grabbed || popUp->answered)
        return;
    Display* d = x11->display;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(d, popUp->levels.front().id, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) != GrabSuccess)
        return;  // tried again at the next turn
    XGrabKeyboard(d, popUp->levels.front().id, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    popUp->grabbed = true;
}

// Moves the deepest level's highlight to the next item up or down.
void Step(int direction)
{
    const size_t depth = popUp->levels.size() - 1;
    const Level& l = popUp->levels[depth];
    const int n = int(l.items.size());
    int i = l.hot;
    for (int tries = 0; tries < n; ++tries) {
        i += direction;
        if (i < 1)
            i = n;
        if (i > n)
            i = 1;
        if (Highlightable(l.items[size_t(i - 1)])) {
            popUp->levels[depth].hot = i;
            Draw(popUp->levels[depth]);
            Reveal(popUp->levels[depth]);
            return;
        }
    }
}

void Key(KeySym sym)
{
    const size_t depth = popUp->levels.size() - 1;
    Level& l = popUp->levels[depth];
    const MenuItemLook* hot = l.hot ? &l.items[size_t(l.hot - 1)] : nullptr;
    const int bar = HIToolboxMenuBarTrackedIndex();
    if (sym == XK_Escape)
        Cancel();
    else if (bar >= 0 && ((sym == XK_Left && depth == 0) || (sym == XK_Right && !(hot && hot->submenu)))) {
        // A menu of the bar: the arrows move to the next menu of the bar.
        HIToolboxMenuBarSwitchTo(bar + (sym == XK_Left ? -1 : 1));
        Cancel();
    } else if (sym == XK_Up)
        Step(-1);
    else if (sym == XK_Down)
        Step(1);
    else if (sym == XK_Right && hot && hot->submenu)
        Highlight(depth, l.hot);
    else if (sym == XK_Left && depth > 0)
        CloseBelow(depth - 1);
    else if ((sym == XK_Return || sym == XK_KP_Enter || sym == XK_space) && hot && Choosable(*hot))
        Answer(l.menu, l.hot);
}

void MenuEvent(const XEvent& e)
{
    switch (e.type) {
    case Expose:
        for (Level& l : popUp->levels)
            if (l.id == e.xexpose.window)
                Draw(l);
        break;
    case MotionNotify: {
        popUp->moved = true;
        const int bar = HIToolboxMenuBarTrackedIndex();
        if (bar >= 0) {
            const int title = X11StripTitleAtRoot(e.xmotion.x_root, e.xmotion.y_root);
            if (title >= 0 && title != bar) {  // slid onto another title of the bar
                HIToolboxMenuBarSwitchTo(title);
                Cancel();
                break;
            }
        }
        const int depth = LevelAt(e.xmotion.x_root, e.xmotion.y_root);
        if (depth >= 0)
            Highlight(size_t(depth), ItemAt(popUp->levels[size_t(depth)], e.xmotion.x_root, e.xmotion.y_root));
        else if (popUp->levels.back().hot && !popUp->levels.back().items[size_t(popUp->levels.back().hot - 1)].submenu)
            Highlight(popUp->levels.size() - 1, 0);
        break;
    }
    case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
        const int depth = LevelAt(b.x_root, b.y_root);
        if ((b.button == 4 || b.button == 5) && depth >= 0) {
            CloseBelow(size_t(depth));
            Scroll(popUp->levels[size_t(depth)], (b.button == 4 ? -3 : 3) * kItemHeight);
            Highlight(size_t(depth), ItemAt(popUp->levels[size_t(depth)], b.x_root, b.y_root));
        }
        if (b.button > 3)
            break;
        if (depth < 0) {
            const int bar = HIToolboxMenuBarTrackedIndex();
            const int title = bar >= 0 ? X11StripTitleAtRoot(b.x_root, b.y_root) : -1;
            if (title >= 0 && title != bar)
                HIToolboxMenuBarSwitchTo(title);
            Cancel();
        } else {
            popUp->held = true;
        }
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        if (b.button > 3)
            break;
        if (popUp->held && !popUp->moved && b.time - popUp->opened < kClickMs) {
            popUp->held = false;  // the release of the click that opened the menu: it stays open
            break;
        }
        const int depth = LevelAt(b.x_root, b.y_root);
        const Level* l = depth >= 0 ? &popUp->levels[size_t(depth)] : nullptr;
        const int item = l ? ItemAt(*l, b.x_root, b.y_root) : 0;
        if (item && Choosable(l->items[size_t(item - 1)]))
            Answer(l->menu, item);
        else if (!l && popUp->held && popUp->moved)
            Cancel();  // dragged through the menu and let go off it
        popUp->held = false;
        break;
    }
    case KeyPress:
        Key(XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0));
        break;
    default:
        break;
    }
}

bool IsMenuWindow(Window id)
{
    for (const Level& l : popUp->levels)
        if (l.id == id)
            return true;
    return false;
}

// The root point where a pop-up opens: a global point in the window that shows it, else the pointer.
void RootOf(const CGPoint* where, int& x, int& y)
{
    if (where) {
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

void Hide();

void Show(MenuRef menu, const CGPoint* where, MenuItemIndex item)
{
    if (!x11)
        return;
    Hide();
    popUp = new PopUp;
    int x = 0, y = 0;
    RootOf(where, x, y);
    unsigned buttons = 0;
    int px = 0, py = 0;
    Pointer(px, py, &buttons);
    popUp->held = (buttons & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    popUp->opened = x11->lastTime;
    const std::vector<MenuItemLook> look = HIToolboxMenuLook(menu);
    const bool placed = item >= 1 && item <= look.size();
    const int pointY = y;
    if (placed) {  // the item opens over the point
        y -= kPad;
        for (size_t i = 0; i + 1 < item; ++i)
            y -= look[i].separator ? kSeparatorHeight : kItemHeight;
    }
    Open(menu, x, y);
    Level& l = popUp->levels.back();
    if (placed)  // moved onto the screen: scrolled so the item still opens over the point, where it can
        Scroll(l, l.tops[item - 1] - (pointY - l.y) - l.scroll);
    XSync(x11->display, False);
    Grab();
    XFlush(x11->display);
}

void Hide()
{
    if (!popUp || !x11)
        return;
    if (popUp->grabbed && !popUp->answered) {
        XUngrabPointer(x11->display, CurrentTime);
        XUngrabKeyboard(x11->display, CurrentTime);
    }
    for (Level& l : popUp->levels)
        Destroy(l.id, l.surface);
    delete popUp;
    popUp = nullptr;
    XFlush(x11->display);
}

const MenuPopUpScreen kScreen{Show, Hide};

// ---- the help tag

void DrawTag()
{
    cairo_t* cr = Background(tag.surface, tag.width, tag.height, 1.0, 1.0, 0.78, 0.45);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, tag.text, kTagInset, kTagInset - 1, kTagMaxTextWidth);
    cairo_destroy(cr);
    cairo_surface_flush(tag.surface);
}

void ShowTag(const std::string& text)
{
    Destroy(tag.id, tag.surface);
    tag.text = text;
    if (text.empty())
        return;
    int w = 0, h = 0;
    Measure(text, kTagMaxTextWidth, w, h);
    tag.width = w + 2 * kTagInset;
    tag.height = h + 2 * kTagInset - 2;
    int x = 0, y = 0;
    Pointer(x, y);
    x += 12;
    y += 20;
    Clamp(x, y, tag.width, tag.height);
    tag.id = MakeWindow(x, y, tag.width, tag.height, "Corvane help tag", ExposureMask);
    tag.surface = X11Surface(tag.id, tag.width, tag.height);
    DrawTag();
}

// Where the strip's menu index opens: below its title, in global toolkit coordinates.
bool PlaceUnderTitle(int index, CGPoint* where)
{
    WindowRef w = HIToolboxMenuBarWindow();
    auto it = x11 && w ? x11->shown.find(w) : x11->shown.end();
    if (!x11 || it == x11->shown.end() || !it->second.strip)
        return false;
    const auto titles = StripTitles();
    if (index < 0 || size_t(index) >= titles.size())
        return false;
    // The content's origin is the strip's bottom-left corner.
    *where = HIToolboxGlobalPoint(w, CGPoint{double(titles[size_t(index)].first), 0.0});
    return true;
}

}  // namespace

int X11PresenterStripHeight() { return kX11StripHeight; }

std::vector<std::pair<int, int>> X11PresenterStripTitles() { return StripTitles(); }

void X11StripDraw(X11Shown& s)
{
    const int hot = HIToolboxMenuBarTrackedIndex();
    s.stripShown = hot;
    cairo_t* cr = cairo_create(s.surface);
    cairo_rectangle(cr, 0, 0, s.width, s.strip);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_rectangle(cr, 0, s.strip - 1, s.width, 1);
    cairo_fill(cr);
    MenuRef bar = HIToolboxGetMenuBar();
    const auto titles = StripTitles();
    for (size_t i = 0; i < titles.size(); ++i) {
        const std::string text = HIToolboxMenuItemText(bar, MenuItemIndex(i + 1));
        if (int(i) == hot) {
            cairo_set_source_rgb(cr, 0.22, 0.45, 0.85);
            cairo_rectangle(cr, titles[i].first, 0, titles[i].second, s.strip - 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
        int w = 0, h = 0;
        Measure(text, 0, w, h);
        Text(cr, text, titles[i].first + kStripPad, (s.strip - 1 - h) / 2.0);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s.surface);
}

int X11StripTitleAt(int x)
{
    const auto titles = StripTitles();
    for (size_t i = 0; i < titles.size(); ++i)
        if (x >= titles[i].first && x < titles[i].first + titles[i].second)
            return int(i);
    return -1;
}

int X11StripTitleLeft(int index)
{
    const auto titles = StripTitles();
    return index >= 0 && size_t(index) < titles.size() ? titles[size_t(index)].first : 0;
}

int X11StripTitleAtRoot(int rootX, int rootY)
{
    WindowRef w = HIToolboxMenuBarWindow();
    auto it = x11 && w ? x11->shown.find(w) : x11->shown.end();
    if (!x11 || it == x11->shown.end() || !it->second.strip)
        return -1;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x11->display, DefaultRootWindow(x11->display), it->second.id, rootX, rootY, &x, &y,
                               &child) ||
        y < 0 || y >= it->second.strip)
        return -1;
    return X11StripTitleAt(x);
}

void X11PopUpsStart()
{
    HIToolboxSetPopUpScreen(&kScreen);
    HIToolboxSetMenuBarPlacer(PlaceUnderTitle);
}

void X11PopUpsStop()
{
    HIToolboxSetPopUpScreen(nullptr);
    HIToolboxSetMenuBarPlacer(nullptr);
    Hide();
    Destroy(tag.id, tag.surface);
    tag.text.clear();
}

namespace {

// A release the menu takes still lets the button go for the windows: the
// release of the click that opened the menu can reach the menu's grab
// rather than the window (a slow turn of the event loop), and a window that
// still thought the button down would then track the mouse after the menu
// closed, taking the next clicks (a close box's among them) as its drag.
void NoteRelease(unsigned xButton)
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = [xButton] {
        UIInput up;
        up.kind = UIInput::kMouseUp;
        up.button = xButton == 3 ? 2 : xButton == 2 ? 3 : 1;
        up.modifiers = GetCurrentKeyModifiers();
        UIQueueNoteInput(up);
    };
    UIQueuePost(in);
}

}  // namespace

bool X11PopUpsHandle(const XEvent& e)
{
    if (tag.id && e.xany.window == tag.id) {
        if (e.type == Expose)
            DrawTag();
        return true;
    }
    if (!popUp)
        return false;
    if (IsMenuWindow(e.xany.window)) {
        if (!popUp->answered)
            MenuEvent(e);
        if (e.type == ButtonRelease && e.xbutton.button <= 3)
            NoteRelease(e.xbutton.button);
        return true;
    }
    // The button that opened the menu let go over the window before the
    // menu had the pointer: the menu's next release is a choice of its own,
    // even without a move between (the pointer may rest on the item).
    if (e.type == ButtonRelease && e.xbutton.button <= 3)
        popUp->held = false;
    if (!popUp->grabbed && !popUp->answered && e.type == ButtonPress) {
        Cancel();  // without the grab, a press anywhere else closes the menu
        return true;
    }
    return false;
}

void X11PopUpsPresent()
{
    if (popUp && !popUp->answered) {
        Grab();
        // The pointer resting on a scroll arrow scrolls that level.
        int x = 0, y = 0;
        Pointer(x, y);
        const int depth = LevelAt(x, y);
        if (depth >= 0) {
            Level& l = popUp->levels[size_t(depth)];
            const int at = y - l.y;
            const int by = at < kScrollZone && CanScrollUp(l)                  ? -kScrollStep
                           : at >= l.height - kScrollZone && CanScrollDown(l) ? kScrollStep
                                                                               : 0;
            if (by) {
                CloseBelow(size_t(depth));
                Scroll(l, by);
            }
        }
    }
    const std::string text = popUp ? std::string() : HIToolboxCurrentHelpTag();
    if (text != tag.text)
        ShowTag(text);
}

void X11PopUpsFocusLost()
{
    if (popUp && !popUp->answered)
        Cancel();
}
