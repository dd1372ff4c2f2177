// The read-only styled text view over pango, and its scroll view.
#include "platform/ui/text_view.h"

#include "platform/ui/core_graphics_internal.h"
#include "platform/ui/hitheme_internal.h"
#include "platform/ui/hiview_class.h"

#include <algorithm>
#include <cstdio>

#include <pango/pangocairo.h>

// Two view classes work together: one draws styled runs with pango, the other places it beside a
// scroll bar and moves its bounds origin. The bar's value is the scroll position, and no second
// copy is kept in either state. Reading a file replaces the runs, then LayOut sizes the document,
// measures its wrapped height and derives the bar's maximum. Wheel events and bar clicks go
// through ScrollBy, which clamps the value and copies it to the document's origin. Measuring and
// drawing share Layout, so the scroll range matches what is painted.
struct TextViewState {
    TextViewState(HIViewRef v, void*) : view(v) {}
    HIViewRef view;
    OptionBits frameOptions = 0;
    std::vector<RtfRun> runs;
};

namespace {

constexpr double kMargin = 4;     // pixels around the text
constexpr int kLineStep = 16;     // arrow and wheel step of the scroll bar, pixels

// The bar stays null until HIScrollViewCreate has made it, so code that can run before then has to
// test it.
struct ScrollViewState {
    ScrollViewState(HIViewRef v, void*) : view(v) {}
    HIViewRef view;
    ControlRef bar = nullptr;  // a subview; the scroll view's reference
    OptionBits options = 0;
};

constexpr ResType kTextTag = FourCC("TxV*");
constexpr ResType kScrollTag = FourCC("ScV*");

TextViewState* TextInstance(HIViewRef v) { return HIViewClassInstance<TextViewState>(v, kTextTag); }
ScrollViewState* ScrollInstance(HIViewRef v) { return HIViewClassInstance<ScrollViewState>(v, kScrollTag); }

// The runs as one pango layout in the theme's font, wrapped at width.
PangoLayout* Layout(PangoContext* pc, const TextViewState& t, double width)
{
    // The caller owns the returned layout and must unref it. The context decides whether it serves
    // for measuring or for drawing.
    PangoLayout* layout = pango_layout_new(pc);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "DejaVu Sans");
    pango_font_description_set_absolute_size(font, kThemeFontPixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango takes the width in units of 1/PANGO_SCALE pixel and reads -1 as no wrapping. The floor
    // of one pixel keeps a very narrow view from passing a negative width.
    pango_layout_set_width(layout, int(std::max(1.0, width) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    std::string text;
    PangoAttrList* attributes = pango_attr_list_new();
    for (const RtfRun& r : t.runs) {
        // Attribute ranges count bytes of the joined UTF-8 text, not characters: runs of 5 and 3
        // bytes cover 0 to 5 and 5 to 8.
        const guint start = guint(text.size());
        text += r.text;
        const guint end = guint(text.size());
        if (r.bold) {
            PangoAttribute* a = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
            a->start_index = start;
            a->end_index = end;
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(attributes, a);
        }
        if (r.italic) {
            PangoAttribute* a = pango_attr_style_new(PANGO_STYLE_OBLIQUE);
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attributes, a);
        }
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_attributes(layout, attributes);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attributes);
    return layout;
}

// Taken from the frame, which scrolling leaves alone: a frame 300 wide gives 292. It can be
// negative for a tiny view; Layout handles that.
double TextWidth(HIViewRef v)
{
    HIRect frame;
    HIViewGetFrame(v, &frame);
    return frame.size.width - 2 * kMargin;
}

// Lays the runs out without a cairo target, just to measure them at the view's present width.
int ContentHeight(const TextViewState& t)
{
    PangoContext* pc = HIThemeCreatePangoContext(nullptr);
    PangoLayout* layout = Layout(pc, t, TextWidth(t.view));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    g_object_unref(pc);
    // Pango gives even an empty text the height of one line, so no runs must be answered
    // separately. Otherwise both margins are added: 100 pixels of text give 108.
    return t.runs.empty() ? 0 : logical.height + int(2 * kMargin);
}

// The bar is a subview too, so the search goes by class and not by position.
HIViewRef Document(const ScrollViewState& s)
{
    for (HIViewRef v = HIViewGetFirstSubview(s.view); v; v = HIViewGetNextView(v))
        if (TextInstance(v))
            return v;
    return nullptr;
}

// Fits bar and document to the scroll view's frame and applies the bar's value.
void LayOut(ScrollViewState& s, bool keepTop)
{
    HIRect frame;
    HIViewGetFrame(s.view, &frame);
    SInt32 barWidth = 15;
    GetThemeMetric(kThemeMetricScrollBarWidth, &barWidth);
    const double w = frame.size.width, h = frame.size.height;
    // The bar sits at the right edge and shrinks when the view is narrower than it: with a 15
    // pixel bar, a width of 200 puts it at 185, and a width of 10 gives a bar 10 wide at 0.
    const HIRect barFrame = CGRectMake(std::max(0.0, w - barWidth), 0, std::min<double>(barWidth, w), h);
    HIViewSetFrame(s.bar, &barFrame);
    HIViewRef doc = Document(s);
    if (!doc)
        return;
    const HIRect docFrame = CGRectMake(0, 0, std::max(0.0, w - barWidth), h);
    // Must come before ContentHeight, which wraps at the width of this frame.
    HIViewSetFrame(doc, &docFrame);
    const int content = ContentHeight(*TextInstance(doc));
    // The furthest origin that still fills the view: 340 pixels of content in a height of 100
    // scroll from 0 to 240. Content that fits gives 0.
    const int maximum = std::max(0, content - int(h));
    SetControl32BitMaximum(s.bar, maximum);
    SetControlViewSize(s.bar, SInt32(h));
    if (!keepTop)
        SetControl32BitValue(s.bar, 0);
    // A kept position may lie past the new end after the text got shorter or the view taller, so
    // it is clamped before the origin follows it.
    SetControl32BitValue(s.bar, std::clamp(GetControl32BitValue(s.bar), SInt32(0), SInt32(maximum)));
    HIViewSetBoundsOrigin(doc, 0, GetControl32BitValue(s.bar));
    HIViewSetNeedsDisplay(s.view, true);
}

void ScrollBy(ScrollViewState& s, int delta)
{
    const SInt32 v = GetControl32BitValue(s.bar);
    const SInt32 next = std::clamp(v + delta, SInt32(0), GetControl32BitMaximum(s.bar));
    // At either end nothing moves, so nothing is redrawn.
    if (next == v)
        return;
    SetControl32BitValue(s.bar, next);
    if (HIViewRef doc = Document(s)) {
        HIViewSetBoundsOrigin(doc, 0, next);
        HIViewSetNeedsDisplay(doc, true);
    }
    Draw1Control(s.bar);
}

void BarAction(ControlRef bar, ControlPartCode part)
{
    ScrollViewState* s = ScrollInstance(HIViewGetSuperview(bar));
    if (!s)
        return;
    // A page keeps one line step of the old text in sight: a view 100 high moves by 84. Very low
    // views still move by 16.
    const int page = std::max(kLineStep, int(GetControlViewSize(bar)) - kLineStep);
    switch (part) {
    case kControlUpButtonPart:
        ScrollBy(*s, -kLineStep);
        break;
    case kControlDownButtonPart:
        ScrollBy(*s, kLineStep);
        break;
    case kControlPageUpPart:
        ScrollBy(*s, -page);
        break;
    case kControlPageDownPart:
        ScrollBy(*s, page);
        break;
    case kControlIndicatorPart:  // the bar holds the new value already
        // ScrollBy would find the value unchanged and return early, so the origin is set here
        // directly.
        if (HIViewRef doc = Document(*s)) {
            HIViewSetBoundsOrigin(doc, 0, GetControl32BitValue(bar));
            HIViewSetNeedsDisplay(doc, true);
        }
        break;
    default:
        break;
    }
}

// The call's status is not checked; the value starts as the fallback so that a missing parameter
// leaves something defined.
template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    T value = fallback;
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

void DrawText(TextViewState& t, CGContextRef g)
{
    HIRect bounds;
    HIViewGetBounds(t.view, &bounds);
    cairo_t* cr = g->cr;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The fill starts at the bounds origin, which is the scroll offset, so it covers the part in
    // sight, while the text below keeps its fixed place at the margin.
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_fill(cr);
    PangoContext* pc = HIThemeCreatePangoContext(cr);
    PangoLayout* layout = Layout(pc, t, TextWidth(t.view));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kMargin, kMargin);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(pc);
    cairo_restore(cr);
}

OSStatus HandleText(TextViewState& t, EventRef e)
{
    if (GetEventClass(e) == kEventClassMouse && GetEventKind(e) == kEventMouseWheelMoved) {
        // Scrolling belongs to the enclosing scroll view. A text view that stands alone leaves the
        // event unhandled.
        ScrollViewState* s = ScrollInstance(HIViewGetSuperview(t.view));
        if (!s)
            return eventNotHandledErr;
        // A positive delta scrolls towards the top: 1 moves by -48 pixels.
        ScrollBy(*s, -3 * kLineStep * Param<SInt32>(e, kEventParamMouseWheelDelta, typeSInt32, 0));
        return noErr;
    }
    if (GetEventClass(e) != kEventClassControl)
        return eventNotHandledErr;
    if (HIViewClassAnswer(t, e, kTextTag))
        return noErr;
    if (GetEventKind(e) == kEventControlDraw) {
        if (CGContextRef g = Param<CGContextRef>(e, kEventParamCGContextRef, typeCGContextRef, nullptr))
            DrawText(t, g);
        return noErr;
    }
    if (GetEventKind(e) == kEventControlClick)
        return noErr;  // read-only: a click changes nothing
    return eventNotHandledErr;
}

OSStatus HandleScroll(ScrollViewState& s, EventRef e)
{
    if (GetEventClass(e) == kEventClassMouse && GetEventKind(e) == kEventMouseWheelMoved) {
        ScrollBy(s, -3 * kLineStep * Param<SInt32>(e, kEventParamMouseWheelDelta, typeSInt32, 0));
        return noErr;
    }
    if (GetEventClass(e) == kEventClassControl && HIViewClassAnswer(s, e, kScrollTag))
        return noErr;
    // The bar is tested because LayOut uses it unconditionally and a bounds change could come
    // before it exists.
    if (GetEventClass(e) == kEventClassControl && GetEventKind(e) == kEventControlBoundsChanged && s.bar) {
        LayOut(s, true);
        return noErr;
    }
    return eventNotHandledErr;
}

// Both classes register this one list; each handler returns eventNotHandledErr for what it does
// not use.
const EventTypeSpec kEvents[] = {
    {kEventClassHIObject, kEventHIObjectConstruct}, {kEventClassHIObject, kEventHIObjectDestruct},
    {kEventClassControl, kEventControlDraw},        {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlGetData},     {kEventClassMouse, kEventMouseWheelMoved},
    {kEventClassControl, kEventControlBoundsChanged},
};

}  // namespace

OSStatus HITextViewCreate(const HIRect* bounds, OptionBits, OptionBits frameOptions, HIViewRef* out)
{
    if (!bounds || !out)
        return paramErr;
    // Rect is ordered top, left, bottom, right: origin (10, 20) with size 300 by 100 becomes 20,
    // 10, 120, 310. Fractions are dropped.
    const Rect r{SInt16(bounds->origin.y), SInt16(bounds->origin.x), SInt16(bounds->origin.y + bounds->size.height),
                 SInt16(bounds->origin.x + bounds->size.width)};
    const OSStatus s = HIViewClassCreate("com.corvane.textview", HIViewClassHandler<TextViewState, HandleText>,
                                         kEvents, std::size(kEvents), nullptr, &r, out);
    if (s != noErr)
        return s;
    TextInstance(*out)->frameOptions = frameOptions;
    return noErr;
}

// The text object is the view's own state, not a separate object with its own reference.
TXNObject HITextViewGetTXNObject(HIViewRef view) { return TextInstance(view); }

OSStatus TXNReadFromCFURL(TXNObject object, TXNOffset start, TXNOffset end, CFTypeRef, CFURLRef url,
                          CFTypeRef* documentAttributes)
{
    if (documentAttributes)
        *documentAttributes = nullptr;
    if (!object || !url || start != kTXNStartOffset || end != kTXNEndOffset)
        return paramErr;
    FILE* f = std::fopen(url->path.c_str(), "rb");
    if (!f)
        return fnfErr;
    std::string document(kRtfMaxBytes, '\0');
    // The buffer starts at the full limit and shrinks to what was read, so a longer file is cut at
    // kRtfMaxBytes.
    document.resize(std::fread(document.data(), 1, document.size(), f));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return ioErr;
    // Replaced only after a complete read; each earlier error return leaves the old text showing.
    object->runs = RtfReadRuns(document);
    // New runs change the content height, so the bar's range is worked out again. The position is
    // kept as far as the new text allows.
    if (ScrollViewState* s = ScrollInstance(HIViewGetSuperview(object->view)))
        LayOut(*s, true);
    HIViewSetNeedsDisplay(object->view, true);
    return noErr;
}

OSStatus HIScrollViewCreate(OptionBits options, HIViewRef* out)
{
    if (!out)
        return paramErr;
    const Rect zero{0, 0, 0, 0};
    OSStatus s = HIViewClassCreate("com.corvane.scrollview", HIViewClassHandler<ScrollViewState, HandleScroll>,
                                   kEvents, std::size(kEvents), nullptr, &zero, out);
    if (s != noErr)
        return s;
    ScrollViewState* state = ScrollInstance(*out);
    state->options = options;
    // Only a starting size: LayOut sets the real frame when the view's bounds change or a document
    // is loaded.
    const Rect barBounds{0, 0, 0, 15};
    s = CreateScrollBarControl(nullptr, &barBounds, 0, 0, 0, 0, true, BarAction, &state->bar);
    if (s != noErr) {
        DisposeControl(*out);
        *out = nullptr;
        return s;
    }
    HIViewAddSubview(*out, state->bar);
    CFRelease(state->bar);  // the scroll view keeps its subview's reference
    // Without the option the bar is hidden but still made, since it holds the scroll position.
    HIViewSetVisible(state->bar, (options & kHIScrollViewOptionsVertScroll) != 0);
    return noErr;
}

OSStatus HIScrollViewNavigate(HIViewRef scrollView, HIScrollViewAction action)
{
    ScrollViewState* s = ScrollInstance(scrollView);
    if (!s)
        return paramErr;
    // Without the top flag this still lays out again and keeps the position, clamped to the new
    // range.
    LayOut(*s, !(action & kHIScrollViewScrollToTop));
    return noErr;
}

std::vector<RtfRun> HITextViewGetRuns(HIViewRef view)
{
    TextViewState* t = TextInstance(view);
    return t ? t->runs : std::vector<RtfRun>();
}

int HITextViewGetContentHeight(HIViewRef view)
{
    TextViewState* t = TextInstance(view);
    return t ? ContentHeight(*t) : 0;
}

int HIScrollViewGetScrollTop(HIViewRef scrollView)
{
    ScrollViewState* s = ScrollInstance(scrollView);
    // -1 cannot be a real position, as those start at 0.
    return s ? int(GetControl32BitValue(s->bar)) : -1;
}

ControlRef HIScrollViewGetVerticalBar(HIViewRef scrollView)
{
    ScrollViewState* s = ScrollInstance(scrollView);
    return s ? s->bar : nullptr;
}
