// Dialog system controls as HIView classes of their own, drawn with the theme.
#include "platform/ui/system_controls.h"

#include "platform/folder_manager.h"
#include "platform/ui/hiview_class.h"
#include "platform/ui/scrap_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Runs the dialog controls, from static text to pop-up buttons, through one set of event handlers
// that branch on the kind. Make creates the view and finds the Control state behind it; from then
// on Handle receives the view's events and passes them to the drawing, input, data, size and focus
// functions. Values, ranges and titles live in the view, while text, selection, icon, image and
// menu live in Control. Menus, images and font styles are set through SetControlData, so SetData
// is where their references change hands. Selection positions count characters and become byte
// offsets only when the text is cut.
enum Kind { kStaticText, kEditText, kCheckBox, kRadioButton, kSlider, kIcon, kImage, kPopup, kKindCount };

// Indexed by Kind, so the entries must keep the enum's order, as must the numbers in Make.
const char* const kClassIds[kKindCount] = {
    "com.corvane.statictext", "com.corvane.edittext", "com.corvane.checkbox", "com.corvane.radiobutton",
    "com.corvane.slider",     "com.corvane.icon",     "com.corvane.image",    "com.corvane.popupbutton",
};

struct Control {
    // classData points to the int that Make hands over, which is how one shared handler learns the
    // kind of its view.
    Control(ControlRef v, void* classData) : view(v), kind(Kind(*static_cast<const int*>(classData))) {}
    ControlRef view = nullptr;
    Kind kind = kStaticText;
    std::string text;  // static and edit text, UTF-8
    ControlFontStyleRec style{};
    // Mouse and keys keep the start at or before the end, but SetData stores a caller's pair as
    // given. Code that cuts text or draws the selection therefore takes the smaller and larger of
    // the two.
    int selStart = 0, selEnd = 0;  // characters
    bool caretFirst = false;       // Shift extends the selection at its start (else at its end)
    ControlKeyFilterUPP filter = nullptr;
    bool focused = false;
    bool password = false;
    // When false, a click still sends the command but leaves the value for the owner to set.
    bool autoToggle = true;
    IconRef icon = nullptr;    // one reference
    CGImageRef image = nullptr;  // one reference: the icon's or the image view's picture
    MenuRef menu = nullptr;    // one reference
    // Added to the pop-up button's standard height in OptimalBounds.
    SInt16 extraHeight = 0;

    // Gives back the references that SetData took; a member that was not set is null and is passed
    // over.
    ~Control()
    {
        if (icon)
            ReleaseIconRef(icon);
        if (image)
            CGImageRelease(image);
        if (menu)
            CFRelease(menu);
    }
};

// Private tag: the instance behind one of these views.
constexpr ResType kInstanceTag = FourCC("Sys*");

// Asks the view under the private tag, which GetData answers through HIViewClassAnswer. Callers
// that may be handed some other view test the result for null.
Control* Instance(ControlRef view) { return HIViewClassInstance<Control>(view, kInstanceTag); }

template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    // Starts as the fallback, which is what the caller gets when the event lacks the parameter,
    // since the status is not looked at.
    T value = fallback;
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

// ---- UTF-8 positions: the selection counts characters.

size_t CharCount(const std::string& s)
{
    size_t n = 0;
    // Counts the bytes that do not continue a UTF-8 sequence: 61 C3 A9 holds two characters.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

size_t ByteOffset(const std::string& s, int chars)
{
    size_t i = 0;
    // Each round steps over a lead byte and its continuation bytes. In 61 C3 A9 62, two characters
    // end at offset 3; a count past the end gives the full size, and zero or less gives 0.
    for (int n = 0; i < s.size() && n < chars; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

bool ValidUtf8(const std::string& s)
{
    // Creating a CFString fails on malformed UTF-8, so the string serves only as a test and is
    // released at once.
    CFStringRef probe = CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8);
    if (!probe)
        return false;
    CFRelease(probe);
    // The probe was made from a C string and stops at the first NUL; text that holds one is
    // refused here.
    return s.find('\0') == std::string::npos;
}

// ---- drawing helpers

ThemeFontID FontOf(const Control& c)
{
    ThemeFontID font = kThemeSmallSystemFont;
    unsigned face = 0;
    // Only the small bold font id changes the font; other ids keep the small system font. Style
    // fields count only when their flag is set.
    if (c.style.flags & kControlUseFontMask) {
        if (c.style.font == kControlFontSmallBoldSystemFont)
            font = kThemeSmallEmphasizedSystemFont;
    }
    // Keeps the three lowest style bits, which in QuickDraw are bold, italic and underline.
    if (c.style.flags & kControlUseFaceMask)
        face = unsigned(c.style.style) & 7;
    return ThemeFontWithFace(font, face);
}

HIThemeTextInfo TextInfo(const Control& c)
{
    return HIThemeTextInfo{0, kThemeStateActive, FontOf(c), 0, 0, 0, kHIThemeTextTruncationNone, 0, false};
}

double TextWidth(const Control& c, const std::string& text)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return 0;
    HIThemeTextInfo info = TextInfo(c);
    CGFloat w = 0;
    // A width of 0 sets no limit, so the text is measured without wrapping.
    HIThemeGetTextDimensions(s, 0, &info, &w, nullptr, nullptr);
    CFRelease(s);
    return w;
}

double TextHeight(const Control& c, const std::string& text, double width)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return 0;
    HIThemeTextInfo info = TextInfo(c);
    CGFloat h = 0;
    HIThemeGetTextDimensions(s, width, &info, nullptr, &h, nullptr);
    CFRelease(s);
    return h;
}

void SetInk(CGContextRef g, const Control& c, bool active)
{
    // The inactive grey comes first, so it also replaces a colour set in the control's style.
    if (!active) {
        CGContextSetRGBFillColor(g, 0.55, 0.55, 0.55, 1);
        return;
    }
    // QuickDraw colour parts run from 0 to 65535, and dividing maps them to the 0 to 1 that Core
    // Graphics takes.
    if (c.style.flags & kControlUseForeColorMask)
        CGContextSetRGBFillColor(g, c.style.foreColor.red / 65535.0, c.style.foreColor.green / 65535.0,
                                 c.style.foreColor.blue / 65535.0, 1);
    else
        CGContextSetRGBFillColor(g, 0, 0, 0, 1);
}

void DrawText(CGContextRef g, const Control& c, const std::string& text, HIRect box)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return;
    HIThemeTextInfo info = TextInfo(c);
    // Alignment is done by moving the box and not through the text info. In a box 100 wide, text
    // 40 wide starts 30 further right when centred and 60 when flush right.
    if ((c.style.flags & kControlUseJustMask) && c.style.just != teFlushDefault && c.style.just != teFlushLeft) {
        CGFloat w = 0;
        HIThemeGetTextDimensions(s, box.size.width, &info, &w, nullptr, nullptr);
        box.origin.x += c.style.just == teCenter ? std::floor((box.size.width - w) / 2) : box.size.width - w;
        box.size.width = w + 1;
    }
    HIThemeDrawTextBox(s, &box, &info, g, kHIThemeOrientationNormal);
    CFRelease(s);
}

void FillRect(CGContextRef g, double x, double y, double w, double h, double grey)
{
    CGContextSetRGBFillColor(g, grey, grey, grey, 1);
    CGContextFillRect(g, CGRectMake(x, y, w, h));
}

// A one-pixel frame of grey around a rectangle filled with inside.
void Box(CGContextRef g, double x, double y, double w, double h, double frame, double inside)
{
    FillRect(g, x, y, w, h, frame);
    FillRect(g, x + 1, y + 1, w - 2, h - 2, inside);
}

std::string Shown(const Control& c)
{
    // One asterisk per character, not per byte, so a character position means the same in the
    // shown and the stored text.
    return c.password ? std::string(CharCount(c.text), '*') : c.text;
}

double CaretX(const Control& c, int chars)
{
    const std::string shown = Shown(c);
    // The 4 is the left margin at which Draw places the text. The offset is taken in the shown
    // string, because an asterisk is one byte even where the real character has several.
    return 4 + TextWidth(c, shown.substr(0, ByteOffset(shown, chars)));
}

void Draw(Control& c, CGContextRef g)
{
    HIRect f;
    HIViewGetFrame(c.view, &f);
    const double w = f.size.width, h = f.size.height;
    const bool active = IsControlActive(c.view);
    const std::string title = HIViewClassTitle(c.view);
    switch (c.kind) {
    case kStaticText:
        SetInk(g, c, active);
        DrawText(g, c, c.text, CGRectMake(0, 0, w, h));
        break;
    case kEditText: {
        Box(g, 0, 0, w, h, c.focused ? 0.35 : 0.6, 1.0);
        CGContextSaveGState(g);
        // Keeps long text, the selection and the caret off the frame; the clip ends with the
        // restore at the end of this case.
        CGContextClipToRect(g, CGRectMake(1, 1, w - 2, h - 2));
        // Takes a line as 1.2 times the font size and centres it in the field.
        const double textTop = std::floor((h - kThemeFontPixelSize * 1.2) / 2);
        if (c.focused && c.selStart != c.selEnd) {
            // The highlight is painted before the text, so the letters stay visible on top. Its
            // edges are rounded outward to whole pixels.
            const double x0 = CaretX(c, std::min(c.selStart, c.selEnd)), x1 = CaretX(c, std::max(c.selStart, c.selEnd));
            CGContextSetRGBFillColor(g, 0.70, 0.82, 1.0, 1);
            CGContextFillRect(g, CGRectMake(std::floor(x0), 2, std::ceil(x1) - std::floor(x0), h - 4));
        }
        SetInk(g, c, active);
        DrawText(g, c, Shown(c), CGRectMake(4, textTop, 0, h));
        if (c.focused && c.selStart == c.selEnd) {
            CGContextSetRGBFillColor(g, 0, 0, 0, 1);
            CGContextFillRect(g, CGRectMake(std::floor(CaretX(c, c.selStart)), 3, 1, h - 6));
        }
        CGContextRestoreGState(g);
        break;
    }
    case kCheckBox:
    case kRadioButton: {
        // Centres the 12-pixel box in the view: a height of 18 puts its top at 3.
        const double top = std::floor((h - 12) / 2);
        Box(g, 0, top, 12, 12, active ? 0.3 : 0.6, 1.0);
        const SInt32 value = GetControl32BitValue(c.view);
        if (value != 0) {
            const double grey = active ? 0.1 : 0.55;
            // Value 2 is the mixed state of a check box alone; another non-zero value draws the
            // tick, and a radio button shows its dot for any non-zero value.
            if (c.kind == kCheckBox && value == 2) {
                FillRect(g, 3, top + 5, 6, 2, grey);  // mixed
            } else if (c.kind == kCheckBox) {
                CGContextSetRGBStrokeColor(g, grey, grey, grey, 1);
                CGContextSetLineWidth(g, 2);
                CGContextBeginPath(g);
                CGContextMoveToPoint(g, 2.5, top + 6);
                CGContextAddLineToPoint(g, 5, top + 9);
                CGContextAddLineToPoint(g, 9.5, top + 3);
                CGContextStrokePath(g);
            } else {
                FillRect(g, 3, top + 3, 6, 6, grey);
            }
        }
        SetInk(g, c, active);
        DrawText(g, c, title, CGRectMake(17, std::floor((h - kThemeFontPixelSize * 1.2) / 2), w - 17, h));
        break;
    }
    case kSlider: {
        // The shape decides the direction, and a square slider is horizontal. Click makes the same
        // test, and the two must agree or the thumb would not follow the mouse.
        const bool vertical = h > w;
        const double length = vertical ? h : w;
        const SInt32 minimum = GetControl32BitMinimum(c.view), maximum = GetControl32BitMaximum(c.view);
        // Taken in double, since the distance between two SInt32 limits may not fit in SInt32.
        const double range = double(maximum) - minimum;
        const double at = range > 0 ? (GetControl32BitValue(c.view) - minimum) / range : 0;
        // The thumb is 11 pixels long, so it travels the length less 11: at half the range in a
        // slider 111 long it starts at 50. An empty range leaves it at 0.
        const double thumb = std::floor(at * (length - 11));
        if (vertical) {
            FillRect(g, std::floor(w / 2) - 2, 5, 4, h - 10, 0.6);
            Box(g, std::floor(w / 2) - 7, thumb, 14, 11, 0.3, active ? 0.9 : 0.8);
        } else {
            FillRect(g, 5, std::floor(h / 2) - 2, w - 10, 4, 0.6);
            Box(g, thumb, std::floor(h / 2) - 7, 11, 14, 0.3, active ? 0.9 : 0.8);
        }
        break;
    }
    case kIcon:
    case kImage:
        // The picture may be absent, either because no content is set or because the icon's file
        // did not load; then nothing is drawn.
        if (c.image) {
            const HIRect r = CGRectMake(0, 0, w, h);
            HIViewDrawCGImage(g, &r, c.image);
        }
        break;
    case kPopup: {
        Box(g, 0, 0, w, h, active ? 0.3 : 0.6, 0.96);
        FillRect(g, w - 18, 1, 1, h - 2, 0.7);
        CGContextSetRGBFillColor(g, active ? 0.2 : 0.6, active ? 0.2 : 0.6, active ? 0.2 : 0.6, 1);
        // The rows are 7, 5, 3 and 1 pixels wide, each starting one pixel further right.
        for (int row = 0; row < 4; ++row)  // a small triangle pointing down
            CGContextFillRect(g, CGRectMake(w - 13 + row, std::floor(h / 2) - 2 + row, 7 - 2 * row, 1));
        const SInt32 item = GetControl32BitValue(c.view);
        SetInk(g, c, active);
        // The value is the menu's item number, counted from 1. Without a menu, or with a value
        // outside it, the button is drawn without text.
        if (c.menu && item >= 1 && item <= CountMenuItems(c.menu))
            DrawText(g, c, HIToolboxMenuItemText(c.menu, MenuItemIndex(item)),
                     CGRectMake(6, std::floor((h - kThemeFontPixelSize * 1.2) / 2), w - 26, h));
        break;
    }
    default:
        break;
    }
}

// ---- input

void SendCommand(Control& c, MenuRef menu = nullptr, MenuItemIndex item = 0)
{
    // Begins with the control's own command; for a pop-up choice the chosen item's command is
    // asked for in its place.
    UInt32 command = 0;
    GetControlCommandID(c.view, &command);
    if (menu)
        GetMenuItemCommandID(menu, item, &command);
    // Zero stands for no command, so no event is made.
    if (command == 0)
        return;
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
    HICommand hc{kHICommandFromControl, command, {menu, item}};
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof hc, &hc);
    // The control's own Handle sees this event as well; EditCommand declines it, since only kinds
    // other than edit text send commands.
    SendEventToEventTarget(e, GetControlEventTarget(c.view));
    ReleaseEvent(e);
}

// Follows the mouse until the release; step gets each point in the view's coordinates.
template <typename Step>
void Follow(Control& c, Step step)
{
    // Blocks until the mouse is released. The step also runs for the release itself, so callers
    // see at least one point, and the last one is where the button came up.
    for (;;) {
        Point p;
        MouseTrackingResult r;
        TrackMouseLocation(nullptr, &p, &r);
        // The global position of the content's corner. With that corner at 100,80, a mouse at
        // 150,130 is 50,50 in the content, and the title bar's height is added because the
        // conversion counts from the window's structure.
        HIPoint local = HIToolboxGlobalPoint(HIViewGetWindow(c.view), CGPoint{0, 0});
        local = CGPoint{p.h - local.x, p.v - local.y + kWindowTitleBarHeight};  // the window's structure
        HIViewConvertPoint(&local, nullptr, c.view);
        step(local, r == kMouseTrackingMouseUp);
        if (r == kMouseTrackingMouseUp)
            return;
    }
}

int CharAt(const Control& c, double x)
{
    // Measures the caret position at each boundary from 0 to n and keeps the nearest. A tie goes
    // to the earlier one, as the comparison is strict.
    const int n = int(CharCount(c.text));
    int best = 0;
    double bestDistance = 1e9;
    for (int i = 0; i <= n; ++i) {
        const double d = std::fabs(CaretX(c, i) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool Inside(const Control& c, CGPoint p)
{
    HIRect f;
    HIViewGetFrame(c.view, &f);
    return p.x >= 0 && p.y >= 0 && p.x < f.size.width && p.y < f.size.height;
}

OSStatus Click(Control& c, EventRef e)
{
    if (!IsControlActive(c.view))
        return eventNotHandledErr;
    HIPoint where = Param<HIPoint>(e, kEventParamWindowMouseLocation, typeHIPoint, HIPoint{0, 0});
    HIViewConvertPoint(&where, nullptr, c.view);
    switch (c.kind) {
    case kEditText: {
        // Shift+click extends the selection of a focused field from its far end.
        const bool extend = c.focused && (Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0) & shiftKey);
        // Must come after extend is worked out: gaining focus sets c.focused, and a first
        // Shift+click would then count as extending an old selection.
        SetKeyboardFocus(HIViewGetWindow(c.view), c.view, kControlFocusNextPart);
        const int clicked = CharAt(c, where.x);
        // The end that stays put. With 2 to 5 selected and the caret at 5, Shift+click at 1 keeps
        // 2 as the anchor; the selection becomes 1 to 2 with the caret at its start.
        const int anchor = !extend ? clicked : c.caretFirst ? c.selEnd : c.selStart;
        c.selStart = std::min(anchor, clicked);
        c.selEnd = std::max(anchor, clicked);
        c.caretFirst = clicked < anchor;
        HIViewSetNeedsDisplay(c.view, true);
        // The anchor stays fixed for the whole drag, so the mouse may cross it and select the
        // other way.
        Follow(c, [&](CGPoint p, bool) {
            const int at = CharAt(c, p.x);
            c.selStart = std::min(anchor, at);
            c.selEnd = std::max(anchor, at);
            c.caretFirst = at < anchor;
            HIViewSetNeedsDisplay(c.view, true);
        });
        return noErr;
    }
    case kCheckBox:
    case kRadioButton: {
        bool inside = true;
        // Overwritten at each point, so only the release counts: letting go outside cancels, and
        // dragging out and back in still clicks.
        Follow(c, [&](CGPoint p, bool) { inside = Inside(c, p); });
        if (!inside)
            return noErr;
        if (c.kind == kCheckBox && c.autoToggle) {
            // A mixed box, value 2, is cleared by a click just like a ticked one.
            SetControl32BitValue(c.view, GetControl32BitValue(c.view) == 0 ? 1 : 0);
        } else if (c.kind == kRadioButton && c.autoToggle) {
            // the radio buttons beside it form its group
            if (HIViewRef parent = HIViewGetSuperview(c.view))
                for (HIViewRef v = HIViewGetFirstSubview(parent); v; v = HIViewGetNextView(v))
                    if (Control* other = Instance(v); other && other != &c && other->kind == kRadioButton)
                        SetControl32BitValue(v, 0);
            // The loop above clears only radio buttons with the same superview, so separate groups
            // need separate parents. A button that is already on stays on.
            SetControl32BitValue(c.view, 1);
        }
        // Sent after the value has changed, so a handler that reads the control finds the new
        // state.
        SendCommand(c);
        return noErr;
    }
    case kSlider: {
        HIRect f;
        HIViewGetFrame(c.view, &f);
        const bool vertical = f.size.height > f.size.width;
        const double length = vertical ? f.size.height : f.size.width;
        const SInt32 minimum = GetControl32BitMinimum(c.view), maximum = GetControl32BitMaximum(c.view);
        auto Move = [&](CGPoint p) {
            // 5.5 is half the thumb, which puts its middle under the mouse. In a slider 111 long
            // with range 0 to 100, a point at 55.5 gives 50 / 100 and so the value 50.
            const double along = (vertical ? p.y : p.x) - 5.5;
            // The lower bound of 1 avoids a division by zero when the slider is no longer than its
            // thumb; the clamp holds the value in range when the mouse leaves the view.
            const double at = std::clamp(along / std::max(1.0, length - 11), 0.0, 1.0);
            const SInt32 value = minimum + SInt32(std::lround(at * (double(maximum) - minimum)));
            // Mouse moves that leave the value the same neither set it nor run the action.
            if (value == GetControl32BitValue(c.view))
                return;
            SetControl32BitValue(c.view, value);
            // Without live tracking CreateSliderControl stores no action, so the owner hears only
            // the command sent after the release.
            if (ControlActionUPP action = GetControlAction(c.view))
                action(c.view, kControlIndicatorPart);
        };
        Move(where);
        Follow(c, [&](CGPoint p, bool) { Move(p); });
        SendCommand(c);
        return noErr;
    }
    case kPopup: {
        if (!c.menu || CountMenuItems(c.menu) == 0)
            return noErr;
        Follow(c, [](CGPoint, bool) {});  // the press opens the menu; the choice comes as the next input
        MenuRef chosen = nullptr;
        MenuItemIndex item = 0;
        // A command handler may dispose of this control. The extra reference keeps the view, and
        // the state behind c, alive until the release below.
        CFRetain(c.view);
        // The current item carries the check mark and opens over the button.
        const SInt32 current = GetControl32BitValue(c.view);
        // Marks are set anew on each opening, since the value may have been changed from outside
        // since the last one.
        for (MenuItemIndex i = 1; i <= CountMenuItems(c.menu); ++i)
            SetItemMark(c.menu, i, i == current ? checkMark : noMark);
        HIPoint corner{0, 0};
        HIViewConvertPoint(&corner, c.view, nullptr);  // the window's structure
        // HIToolboxGlobalPoint counts from the content's corner, so the title bar's height is
        // taken off the structure position again.
        const CGPoint where = HIToolboxGlobalPoint(HIViewGetWindow(c.view),
                                                   CGPoint{corner.x, corner.y - kWindowTitleBarHeight});
        // A negative value is raised to 0 before the cast, as an unsigned item number would
        // otherwise become very large.
        if (HIToolboxPopUpMenuChooseAt(c.menu, where, MenuItemIndex(std::max<SInt32>(current, 0)), &chosen, &item)) {
            // A choice from a submenu sends its command but leaves the value, because its item
            // number does not refer to the button's own menu.
            if (chosen == c.menu)
                SetControl32BitValue(c.view, item);
            SendCommand(c, chosen, item);
        }
        CFRelease(c.view);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

void ReplaceSelection(Control& c, const std::string& with)
{
    const int a = std::min(c.selStart, c.selEnd), b = std::max(c.selStart, c.selEnd);
    // Both offsets are found before the text changes. Replacing 1 to 3 of "abcd" by "x" gives
    // "axd" with the caret at 2; an empty replacement just deletes.
    const size_t from = ByteOffset(c.text, a), to = ByteOffset(c.text, b);
    c.text = c.text.substr(0, from) + with + c.text.substr(to);
    c.selStart = c.selEnd = a + int(CharCount(with));
}

// A field's Command key (or the menu command that stands for it): select
// all, copy, cut and paste through the clipboard stand-in. False when the key
// is not one of them.
bool EditKey(Control& c, unsigned char key)
{
    const int n = int(CharCount(c.text));
    const int a = std::min(c.selStart, c.selEnd), b = std::max(c.selStart, c.selEnd);
    if (key == 'a') {
        c.selStart = 0;
        c.selEnd = n;
    } else if (key == 'c' || key == 'x') {
        // Answering true counts the key as used, so it does not travel on, and the clipboard keeps
        // what it held.
        if (a == b || c.password)  // nothing to take; a password is never copied
            return true;
        // The clipboard stand-in holds text with CR line ends; a field has none.
        const size_t from = ByteOffset(c.text, a), to = ByteOffset(c.text, b);
        const std::string chosen = c.text.substr(from, to - from);
        ScrapRef scrap = nullptr;
        // Clearing comes first: it gives the reference that the put needs, and a scrap that
        // already held text would refuse a second TEXT flavour.
        ClearScrap(&scrap);
        PutScrapFlavor(scrap, FourCC("TEXT"), 0, Size(chosen.size()), chosen.data());
        if (key == 'x')
            ReplaceSelection(c, "");
    } else if (key == 'v') {
        ScrapRef scrap = nullptr;
        Size size = 0;
        // With no text on the clipboard the key is used up and the field stays as it is.
        if (GetCurrentScrap(&scrap) != noErr || GetScrapFlavorSize(scrap, FourCC("TEXT"), &size) != noErr)
            return true;
        std::string pasted(size_t(size), '\0');
        GetScrapFlavorData(scrap, FourCC("TEXT"), &size, pasted.data());
        // Cuts the string to the count really copied, which GetScrapFlavorData writes back into
        // size.
        pasted.resize(size_t(size));
        if (!ValidUtf8(pasted))
            return true;
        for (char& k : pasted)  // one line: line ends and tabs become spaces, other controls go
            if (k == '\r' || k == '\n' || k == '\t')
                k = ' ';
        // Line ends and tabs are spaces by now, so they survive this. The cast matters: where char
        // is signed, the bytes of non-ASCII characters are negative and would be removed as
        // controls.
        pasted.erase(std::remove_if(pasted.begin(), pasted.end(),
                                    [](char k) { return static_cast<unsigned char>(k) < 0x20 || k == 0x7F; }),
                     pasted.end());
        ReplaceSelection(c, pasted);
    } else {
        return false;
    }
    HIViewSetNeedsDisplay(c.view, true);
    return true;
}

// The Edit menu's commands, when the menu chose them for the focused field.
OSStatus EditCommand(Control& c, EventRef e)
{
    // Only the focused field takes these commands; declining lets another handler have them.
    if (c.kind != kEditText || !c.focused)
        return eventNotHandledErr;
    const HICommand command = Param<HICommand>(e, kEventParamDirectObject, typeHICommand, HICommand{});
    const unsigned char key = command.commandID == FourCC("copy")   ? 'c'
                              : command.commandID == FourCC("cut ") ? 'x'
                              : command.commandID == FourCC("past") ? 'v'
                              : command.commandID == FourCC("sall") ? 'a'
                                                                    : 0;
    // Key 0 stands for a command that is not one of the four.
    return key && EditKey(c, key) ? noErr : eventNotHandledErr;
}

OSStatus Key(Control& c, EventRef e)
{
    if (c.kind != kEditText || !c.focused)
        return eventNotHandledErr;
    unsigned char ch = 0;
    GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
    UInt32 modifiers = Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0);
    SInt16 keyCode = SInt16(Param<UInt32>(e, kEventParamKeyCode, typeUInt32, 0));
    SInt16 charCode = ch;
    // The filter gets pointers to copies, so it can change the character code and modifiers used
    // below. A blocked key returns noErr, which counts it as handled and keeps it from the window.
    if (c.filter && c.filter(c.view, &keyCode, &charCode, &modifiers) == kControlKeyFilterBlockKey)
        return noErr;
    ch = static_cast<unsigned char>(charCode);
    std::string typed;
    ByteCount size = 0;
    // The first call has no buffer and only asks for the length; the second fetches that many
    // bytes.
    if (GetEventParameter(e, kEventParamKeyUnicodes, typeChar, nullptr, 0, &size, nullptr) == noErr && size > 0) {
        typed.resize(size);
        GetEventParameter(e, kEventParamKeyUnicodes, typeChar, nullptr, size, nullptr, typed.data());
    }
    const int n = int(CharCount(c.text));
    const bool shift = (modifiers & shiftKey) != 0;
    // Moves the selection's active end (Shift) or the caret.
    const auto MoveTo = [&](int to) {
        // Callers may ask for one step before the start or past the end; the clamp turns that into
        // no movement.
        to = std::clamp(to, 0, n);
        if (!shift) {
            c.selStart = c.selEnd = to;
            c.caretFirst = false;
            return;
        }
        // The end opposite the caret stays where it is. If the caret crosses it, the ends swap and
        // caretFirst records on which side the caret now is.
        const int fixed = c.caretFirst ? c.selEnd : c.selStart;
        c.selStart = std::min(fixed, to);
        c.selEnd = std::max(fixed, to);
        c.caretFirst = to < fixed;
    };
    const int active = c.caretFirst ? c.selStart : c.selEnd;
    // Tested before the typing branches, so a Command key is not also entered as text. Lowering
    // the letter makes Caps Lock or Shift irrelevant.
    if (modifiers & cmdKey) {
        if (!EditKey(c, static_cast<unsigned char>(std::tolower(ch))))
            return eventNotHandledErr;    } else if (ch == 8) {  // backspace
        // With no selection it first selects the character to the left, and the replacement by
        // nothing removes it; at position 0 nothing is selected and nothing goes.
        if (c.selStart == c.selEnd && c.selStart > 0)
            --c.selStart;
        ReplaceSelection(c, "");
    } else if (ch == 127) {  // forward delete
        if (c.selStart == c.selEnd && c.selEnd < n)
            ++c.selEnd;
        ReplaceSelection(c, "");
    } else if ((ch == 28 || ch == 29) && shift) {  // Shift+left, Shift+right
        MoveTo(active + (ch == 28 ? -1 : 1));
    } else if (ch == 28 || ch == 29) {  // left, right
        const int lo = std::min(c.selStart, c.selEnd), hi = std::max(c.selStart, c.selEnd);
        // An arrow without Shift first collapses a selection: with 2 to 5 selected, left goes to 2
        // and right to 5. A bare caret at 3 moves to 2 or 4.
        MoveTo(lo != hi ? (ch == 28 ? lo : hi) : lo + (ch == 28 ? -1 : 1));
    } else if (ch == 1 || ch == 4) {  // home, end (with Shift: select to there)
        MoveTo(ch == 1 ? 0 : n);
    } else if (!typed.empty() && ValidUtf8(typed) && static_cast<unsigned char>(typed[0]) >= 32) {
        // The event's Unicode text is preferred, as it can hold characters outside ASCII. The test
        // of the first byte leaves control characters to the last branch.
        ReplaceSelection(c, typed);
    } else if (ch >= 32 && ch < 127) {
        // Reached when the event has no usable Unicode text; only printable ASCII is taken from
        // the character code.
        ReplaceSelection(c, std::string(1, char(ch)));
    } else {
        return eventNotHandledErr;  // Tab, Return, Escape and the rest go on to the window
    }
    HIViewSetNeedsDisplay(c.view, true);
    return noErr;
}

// ---- data

OSStatus GetData(Control& c, EventRef e)
{
    const ResType tag = Param<ResType>(e, kEventParamControlDataTag, typeEnumeration, 0);
    void* buffer = Param<void*>(e, kEventParamControlDataBuffer, typePtr, nullptr);
    const ByteCount size = Param<ByteCount>(e, kEventParamControlDataBufferSize, typeUInt32, 0);
    // Without a buffer only the size is reported, so a caller can ask how much room it needs. A
    // buffer that is too small fails before anything is copied.
    auto Answer = [&](const void* data, ByteCount bytes) {
        if (buffer) {
            if (size < bytes)
                return OSStatus(errDataSizeMismatch);
            std::memcpy(buffer, data, bytes);
        }
        SetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, sizeof bytes, &bytes);
        return OSStatus(noErr);
    };
    const bool text = c.kind == kStaticText || c.kind == kEditText;
    // Answers the private tag that Instance asks for, ahead of the public tags.
    if (HIViewClassAnswer(c, e, kInstanceTag))
        return noErr;
    if (tag == kControlFontStyleTag)
        return Answer(&c.style, sizeof c.style);
    if (text && tag == kControlStaticTextCFStringTag) {
        CFStringRef s = CFStringCreateWithCString(nullptr, c.text.c_str(), kCFStringEncodingUTF8);
        const OSStatus status = Answer(&s, sizeof s);
        // The caller takes over the new string only when it was copied into a buffer; on a size
        // query or a mismatch it has to be released here.
        if (status != noErr || !buffer)
            CFRelease(s);
        return status;
    }
    if (c.kind == kStaticText && tag == kControlStaticTextTextHeightTag) {
        HIRect f;
        HIViewGetFrame(c.view, &f);
        // Wrapped at the view's present width and rounded up, so the last line is not cut.
        const SInt16 h = SInt16(std::ceil(TextHeight(c, c.text, f.size.width)));
        return Answer(&h, sizeof h);
    }
    if (c.kind == kEditText && tag == kControlEditTextSelectionTag) {
        const ControlEditTextSelectionRec sel{SInt16(c.selStart), SInt16(c.selEnd)};
        return Answer(&sel, sizeof sel);
    }
    if (c.kind == kEditText && tag == kControlEditTextKeyFilterTag)
        return Answer(&c.filter, sizeof c.filter);
    if ((c.kind == kIcon || c.kind == kImage) && tag == kControlIconContentTag) {
        ControlButtonContentInfo info{};
        // The icon is tested first because an icon control also holds the picture loaded for it in
        // c.image. The references handed out are not retained for the caller.
        info.contentType = c.icon ? kControlContentIconRef : c.image ? kControlContentCGImageRef : kControlNoContent;
        if (c.icon)
            info.u.iconRef = c.icon;
        else
            info.u.imageRef = c.image;
        return Answer(&info, sizeof info);
    }
    if (c.kind == kPopup && tag == kControlPopupButtonMenuRefTag)
        return Answer(&c.menu, sizeof c.menu);
    if (c.kind == kPopup && tag == kControlPopupButtonExtraHeightTag)
        return Answer(&c.extraHeight, sizeof c.extraHeight);
    return eventNotHandledErr;
}

CGImageRef LoadImage(const std::string& path)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = text ? CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false) : nullptr;
    if (text)
        CFRelease(text);
    if (!url)
        return nullptr;
    CGDataProviderRef source = CGDataProviderCreateWithURL(url);
    CFRelease(url);
    if (!source)
        return nullptr;
    // The provider can be released straight after this call. The caller owns the image, which is
    // null when the file cannot be decoded.
    CGImageRef image = CGImageCreateWithPNGDataProvider(source, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(source);
    return image;
}

OSStatus SetData(Control& c, EventRef e)
{
    const ResType tag = Param<ResType>(e, kEventParamControlDataTag, typeEnumeration, 0);
    const void* buffer = Param<const void*>(e, kEventParamControlDataBuffer, typePtr, nullptr);
    const ByteCount size = Param<ByteCount>(e, kEventParamControlDataBufferSize, typeUInt32, 0);
    // Setting demands the exact size, unlike getting, where a larger buffer will do.
    auto Fits = [&](ByteCount bytes) { return buffer && size == bytes; };
    const bool text = c.kind == kStaticText || c.kind == kEditText;
    if (tag == kControlFontStyleTag) {
        if (!Fits(sizeof c.style))
            return errDataSizeMismatch;
        std::memcpy(&c.style, buffer, sizeof c.style);
        return noErr;
    }
    if (text && tag == kControlStaticTextCFStringTag) {
        CFStringRef s = nullptr;
        if (!Fits(sizeof s))
            return errDataSizeMismatch;
        std::memcpy(&s, buffer, sizeof s);
        std::string value;
        // The text is converted into a local first, so a null or unconvertible string leaves the
        // field unchanged.
        if (!s || !CFStringCopyUtf8(s, value))
            return paramErr;
        c.text = value;
        const int n = int(CharCount(c.text));
        // The old positions may lie beyond the new text, so the caret moves to its end.
        c.selStart = c.selEnd = n;
        return noErr;
    }
    if (c.kind == kEditText && tag == kControlEditTextSelectionTag) {
        ControlEditTextSelectionRec sel;
        if (!Fits(sizeof sel))
            return errDataSizeMismatch;
        std::memcpy(&sel, buffer, sizeof sel);
        // Positions past the end are cut back to it: in a field of five characters, 0 and -1
        // select 0 to 5, and a position of 9 becomes 5.
        const int n = int(CharCount(c.text));
        // -1 selects to the end, as Carbon's edit text does
        c.selStart = sel.selStart < 0 ? n : std::min<int>(sel.selStart, n);
        c.selEnd = sel.selEnd < 0 ? n : std::min<int>(sel.selEnd, n);
        return noErr;
    }
    if (c.kind == kEditText && tag == kControlEditTextKeyFilterTag) {
        if (!Fits(sizeof c.filter))
            return errDataSizeMismatch;
        std::memcpy(&c.filter, buffer, sizeof c.filter);
        return noErr;
    }
    if ((c.kind == kIcon || c.kind == kImage) && tag == kControlIconContentTag) {
        ControlButtonContentInfo info;
        if (!Fits(sizeof info))
            return errDataSizeMismatch;
        std::memcpy(&info, buffer, sizeof info);
        IconRef icon = nullptr;
        CGImageRef image = nullptr;
        if (info.contentType == kControlContentIconRef) {
            if (!info.u.iconRef)
                return paramErr;
            icon = info.u.iconRef;
            // The control keeps its own reference to the icon beside the picture loaded from the
            // icon's path. A picture that fails to load is no error here.
            AcquireIconRef(icon);
            image = LoadImage(IconRefImagePath(icon));
        } else if (info.contentType == kControlContentCGImageRef) {
            image = info.u.imageRef ? CGImageRetain(info.u.imageRef) : nullptr;
        } else if (info.contentType != kControlNoContent) {
            return paramErr;
        }
        // The old content goes only after the new references are taken, so setting the same icon
        // or image again cannot destroy it in between. The error returns above leave the old
        // content in place.
        if (c.icon)
            ReleaseIconRef(c.icon);
        if (c.image)
            CGImageRelease(c.image);
        c.icon = icon;
        c.image = image;
        return noErr;
    }
    if (c.kind == kPopup && tag == kControlPopupButtonMenuRefTag) {
        MenuRef menu = nullptr;
        if (!Fits(sizeof menu))
            return errDataSizeMismatch;
        std::memcpy(&menu, buffer, sizeof menu);
        // Retained before the old menu is released, because both may be the same menu. Null
        // detaches the menu.
        if (menu)
            CFRetain(menu);
        if (c.menu)
            CFRelease(c.menu);
        c.menu = menu;
        return noErr;
    }
    if (c.kind == kPopup && tag == kControlPopupButtonExtraHeightTag) {
        if (!Fits(sizeof c.extraHeight))
            return errDataSizeMismatch;
        std::memcpy(&c.extraHeight, buffer, sizeof c.extraHeight);
        return noErr;
    }
    return eventNotHandledErr;
}

OSStatus OptimalBounds(Control& c, EventRef e)
{
    HIRect f;
    HIViewGetFrame(c.view, &f);
    // Starts from the present size, so a kind changes only the dimensions it has an opinion on.
    HIRect best = CGRectMake(0, 0, f.size.width, f.size.height);
    const std::string title = HIViewClassTitle(c.view);
    switch (c.kind) {
    case kStaticText:
        // Measured without a width limit, so the best size of a static text is that of its
        // unwrapped lines.
        best.size = CGSizeMake(std::ceil(TextWidth(c, c.text)), std::ceil(TextHeight(c, c.text, 0)));
        break;
    case kEditText:
        best.size.height = 22;
        break;
    case kCheckBox:
    case kRadioButton:
        // 17 is the offset at which Draw puts the title beside the 12-pixel box.
        best.size = CGSizeMake(17 + std::ceil(TextWidth(c, title)), 18);
        break;
    case kPopup:
        best.size.height = 20 + c.extraHeight;
        break;
    default:
        return eventNotHandledErr;
    }
    const SInt16 baseline = 0;
    SetEventParameter(e, kEventParamControlOptimalBounds, typeHIRect, sizeof best, &best);
    SetEventParameter(e, kEventParamControlOptimalBaselineOffset, typeSInt16, sizeof baseline, &baseline);
    return noErr;
}

OSStatus Focus(Control& c, EventRef e)
{
    const ControlPartCode part = Param<ControlPartCode>(e, kEventParamControlPart, typeControlPartCode, 0);
    // The request counts as handled, but the answer is that no part took the focus. An inactive
    // field may still lose focus, so that case goes on below.
    if (c.kind != kEditText || (part != kControlFocusNoPart && !IsControlActive(c.view))) {
        const ControlPartCode none = kControlFocusNoPart;
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof none, &none);
        return noErr;
    }
    c.focused = part != kControlFocusNoPart;
    // An edit field has a single focusable part, reported as 1 here and in
    // kEventControlGetFocusPart.
    const ControlPartCode answered = c.focused ? 1 : kControlFocusNoPart;
    SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof answered, &answered);
    HIViewSetNeedsDisplay(c.view, true);
    return noErr;
}

OSStatus Handle(Control& c, EventRef e)
{
    // Event kinds are numbered within their class, so the class must be compared before the kind
    // means anything.
    const EventClass cls = GetEventClass(e);
    const EventKind kind = GetEventKind(e);
    if (cls == kEventClassKeyboard && kind == kEventRawKeyDown)
        return Key(c, e);
    if (cls == kEventClassCommand && kind == kEventCommandProcess)
        return EditCommand(c, e);
    if (cls != kEventClassControl)
        return eventNotHandledErr;
    switch (kind) {
    case kEventControlDraw: {
        CGContextRef g = Param<CGContextRef>(e, kEventParamCGContextRef, typeCGContextRef, nullptr);
        // A draw event without a context draws nothing but still counts as handled.
        if (g)
            Draw(c, g);
        return noErr;
    }
    case kEventControlClick:
        return Click(c, e);
    case kEventControlGetData:
        return GetData(c, e);
    case kEventControlSetData:
        return SetData(c, e);
    case kEventControlGetOptimalBounds:
        return OptimalBounds(c, e);
    case kEventControlSetFocusPart:
        return Focus(c, e);
    case kEventControlGetFocusPart: {
        const ControlPartCode part = c.focused ? 1 : kControlFocusNoPart;
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

// An event that Handle is to receive must be listed here as well. Construct and destruct have no
// case there; they are left to HIViewClassHandler.
const EventTypeSpec kEvents[] = {
    {kEventClassHIObject, kEventHIObjectConstruct}, {kEventClassHIObject, kEventHIObjectDestruct},
    {kEventClassControl, kEventControlDraw},        {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlGetData},     {kEventClassControl, kEventControlSetData},
    {kEventClassControl, kEventControlGetOptimalBounds}, {kEventClassControl, kEventControlSetFocusPart},
    {kEventClassControl, kEventControlGetFocusPart}, {kEventClassKeyboard, kEventRawKeyDown},
    {kEventClassCommand, kEventCommandProcess},
};

// Gives null when out is null or the view cannot be created; callers report either as paramErr.
Control* Make(Kind kind, const Rect* bounds, ControlRef* out)
{
    // Static because the view's class keeps being handed a pointer into it. Each entry equals its
    // index, which is the Kind that Control's constructor reads.
    static const int kinds[kKindCount] = {0, 1, 2, 3, 4, 5, 6, 7};
    if (!out)
        return nullptr;
    if (HIViewClassCreate(kClassIds[kind], HIViewClassHandler<Control, Handle>, kEvents, std::size(kEvents),
                          const_cast<int*>(&kinds[kind]), bounds, out) != noErr)
        return nullptr;
    return Instance(*out);
}

void SetTitle(ControlRef view, CFStringRef title)
{
    if (title)
        SetControlTitleWithCFString(view, title);
}

OSStatus MakeText(Kind kind, const Rect* bounds, CFStringRef text, const ControlFontStyleRec* style, ControlRef* out)
{
    Control* c = Make(kind, bounds, out);
    if (!c)
        return paramErr;
    // Text that cannot be converted undoes the creation, and *out is cleared below so that the
    // caller holds no disposed view.
    if (text && !CFStringCopyUtf8(text, c->text)) {
        DisposeControl(*out);
        *out = nullptr;
        return paramErr;
    }
    c->selStart = c->selEnd = int(CharCount(c->text));
    if (style)
        c->style = *style;
    // Only edit text announces keyboard focus, which matches Focus refusing the other kinds.
    if (kind == kEditText)
        HIViewChangeFeatures(*out, kControlSupportsFocus, 0);
    return noErr;
}

OSStatus MakeToggle(Kind kind, const Rect* bounds, CFStringRef title, SInt32 value, Boolean autoToggle, ControlRef* out)
{
    Control* c = Make(kind, bounds, out);
    if (!c)
        return paramErr;
    c->autoToggle = autoToggle;
    SetTitle(*out, title);
    // The maximum is set before the value, which a Carbon control holds to its range. A check box
    // needs 2 for its mixed state.
    SetControl32BitMaximum(*out, kind == kCheckBox ? 2 : 1);
    SetControl32BitValue(*out, value);
    return noErr;
}

}  // namespace

OSStatus CreateStaticTextControl(WindowRef, const Rect* bounds, CFStringRef text, const ControlFontStyleRec* style,
                                 ControlRef* out)
{
    return MakeText(kStaticText, bounds, text, style, out);
}

OSStatus CreateEditUnicodeTextControl(WindowRef, const Rect* bounds, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* out)
{
    const OSStatus s = MakeText(kEditText, bounds, text, style, out);
    // Set after creation; the text is stored as given and only Shown replaces it by asterisks.
    if (s == noErr)
        Instance(*out)->password = isPassword;
    return s;
}

OSStatus CreateCheckBoxControl(WindowRef, const Rect* bounds, CFStringRef title, SInt32 value, Boolean autoToggle,
                               ControlRef* out)
{
    return MakeToggle(kCheckBox, bounds, title, value, autoToggle, out);
}

OSStatus CreateRadioButtonControl(WindowRef, const Rect* bounds, CFStringRef title, SInt32 value, Boolean autoToggle,
                                  ControlRef* out)
{
    return MakeToggle(kRadioButton, bounds, title, value, autoToggle, out);
}

OSStatus CreateSliderControl(WindowRef, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum, UInt16,
                             UInt16, Boolean liveTracking, ControlActionUPP action, ControlRef* out)
{
    if (!Make(kSlider, bounds, out))
        return paramErr;
    // Both limits come before the value, so that it is not held to the range the view started
    // with.
    SetControl32BitMinimum(*out, minimum);
    SetControl32BitMaximum(*out, maximum);
    SetControl32BitValue(*out, value);
    // Without live tracking no action is stored, and Click finds none to run during the drag.
    SetControlAction(*out, liveTracking ? action : nullptr);
    return noErr;
}

OSStatus CreateIconControl(WindowRef, const Rect* bounds, const ControlButtonContentInfo* content, Boolean,
                           ControlRef* out)
{
    if (!Make(kIcon, bounds, out))
        return paramErr;
    if (content && content->contentType != kControlNoContent) {
        // Goes through SetData so that the control takes its own references; the caller keeps
        // those in content. A refused content disposes of the new view.
        if (const OSStatus s = SetControlData(*out, 0, kControlIconContentTag, sizeof *content, content); s != noErr) {
            DisposeControl(*out);
            *out = nullptr;
            return s;
        }
    }
    return noErr;
}

OSStatus CreatePopupButtonControl(WindowRef, const Rect* bounds, CFStringRef title, SInt16, Boolean, SInt16, SInt16,
                                  UInt8, ControlRef* out)
{
    if (!Make(kPopup, bounds, out))
        return paramErr;
    // The title is stored with the view, but Draw shows the current item's text and not the title.
    SetTitle(*out, title);
    return noErr;
}

OSStatus SetControlPopupMenuHandle(ControlRef control, MenuRef menu)
{
    // The data is the reference itself, so the address of the local variable is passed with the
    // size of a pointer.
    return SetControlData(control, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu);
}

MenuRef GetControlPopupMenuHandle(ControlRef control)
{
    Control* c = Instance(control);
    // The menu still belongs to the control: no reference is added for the caller. Other kinds and
    // other views give null.
    return c && c->kind == kPopup ? c->menu : nullptr;
}

OSStatus HIImageViewCreate(CGImageRef image, ControlRef* out)
{
    // The view starts with no size; its owner has to give it a frame before anything can show.
    const Rect none{0, 0, 0, 0};
    if (!Make(kImage, &none, out))
        return paramErr;
    return image ? HIImageViewSetImage(*out, image) : noErr;
}

OSStatus HIImageViewSetImage(ControlRef view, CGImageRef image)
{
    ControlButtonContentInfo info{};
    // A null image is sent as no content, which makes SetData release the old picture.
    info.contentType = image ? kControlContentCGImageRef : kControlNoContent;
    info.u.imageRef = image;
    return SetControlData(view, 0, kControlIconContentTag, sizeof info, &info);
}

OSStatus SetControlFontStyle(ControlRef control, const ControlFontStyleRec* style)
{
    if (!style)
        return paramErr;
    return SetControlData(control, 0, kControlFontStyleTag, sizeof *style, style);
}

OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* out)
{
    // Only the system's own icon creator is served; the volume argument is ignored.
    if (!out || creator != kSystemIconsCreator)
        return paramErr;
    *out = nullptr;
    std::string folder;
    if (const OSErr s = FSFindFolderPath(kLocalDomain, kInstalledResourcesFolderType, false, &folder); s != noErr)
        return s;
    std::string name;
    // Takes the four characters from the highest byte down, so the type 'note' gives the name
    // "note".
    for (int shift = 24; shift >= 0; shift -= 8)
        name += char((iconType >> shift) & 0xFF);
    // A type with anything but lower-case letters is reported as not found. This also keeps dots
    // and slashes out of the path built below.
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        return fnfErr;
    return GetIconRefFromPath((folder + "/Icons/" + name + ".png").c_str(), out);
}

std::string HIToolboxControlText(ControlRef control)
{
    Control* c = Instance(control);
    // Gives the stored text, which for a password field is the real one and not the asterisks; a
    // view of another kind gives an empty string.
    return c && (c->kind == kStaticText || c->kind == kEditText) ? c->text : std::string();
}

std::string HIToolboxControlIconPath(ControlRef control)
{
    Control* c = Instance(control);
    return c && c->icon ? IconRefImagePath(c->icon) : std::string();
}

SInt16 HIToolboxControlFace(ControlRef control)
{
    Control* c = Instance(control);
    // Reads the face from the bits above the font id's low byte, after the same style flags that
    // drawing uses.
    return c ? SInt16(FontOf(*c) >> 8) : 0;
}
