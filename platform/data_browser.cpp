// The list-view data browser: rows, columns, selection, sorting and drawing.
#include "platform/data_browser.h"

#include "platform/hiview_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

// Runs a list control whose cell text belongs to client callbacks: a Browser holds columns, item
// ids, selection and scroll position, and asks for text when it draws. HandleEvent routes control
// and wheel events to Draw, Click and Wheel, while the exported calls reach the same Browser
// through Find. Changes that affect order just clear the sorted flag, and Sort does the work once
// the order is needed, for drawing, a click on a row or HIToolboxDataBrowserRows. Client callbacks
// may destroy the control, so a Browser must be looked up again with Find before it is used after
// one.
struct OpaqueDataBrowserItemDataRef {
    std::string text;
    bool set = false;
};

namespace {

constexpr double kRowHeight = 18;
constexpr double kHeaderHeight = 18;
constexpr ResType kInstanceTag = FourCC("Brw*");

struct Column {
    DataBrowserPropertyID property = 0;
    int width = 0;  // 0: an equal share of what is left
    std::string title;
};

// State of one control. Ids in selected and a nonzero anchor are meant to be present in rows too,
// so code that drops rows has to update all three, and firstShown with them.
struct Browser {
    Browser(ControlRef v, void*) : view(v) {}
    // Not retained here; functions that need the reference to outlast a callback take their own
    // CFRetain around the calls.
    ControlRef view = nullptr;
    DataBrowserCallbacks callbacks{};
    std::vector<Column> columns;
    std::vector<DataBrowserItemID> rows;  // shown order once sorted
    // An ordered set, which is what lets Select report its changes in ascending id order.
    std::set<DataBrowserItemID> selected;
    DataBrowserPropertyID sortProperty = kDataBrowserItemNoProperty;
    DataBrowserSortOrder sortOrder = kDataBrowserOrderIncreasing;
    // False means rows must go through Sort before their order is used. It starts true because an
    // empty list is already in order.
    bool sorted = true;
    size_t capacity = 1u << 20;
    // Index into rows of the row drawn just under the header, counted in whole rows rather than
    // pixels.
    size_t firstShown = 0;  // scrolled rows
    // The fixed end of a shift-click range; set by clicks without shift and cleared when its item
    // is removed.
    DataBrowserItemID anchor = kDataBrowserNoItem;
};

template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    // The status of GetEventParameter is dropped: an event that lacks the parameter leaves the
    // fallback in value.
    T value = fallback;
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

// Gives the Browser behind a control, or null, which the exported functions treat as a bad
// control. Comparing the result with a Browser address already held tells whether that instance
// survived a callback.
Browser* Find(ControlRef view) { return HIViewClassInstance<Browser>(view, kInstanceTag); }

// A linear search, so validating or adding a long list costs its length times the number of rows.
bool Has(const Browser& b, DataBrowserItemID item)
{
    return std::find(b.rows.begin(), b.rows.end(), item) != b.rows.end();
}

void Notify(Browser& b, DataBrowserItemID item, DataBrowserItemNotification message)
{
    if (b.callbacks.v1.itemNotificationCallback)
        b.callbacks.v1.itemNotificationCallback(b.view, item, message);
}

// Sorts the rows; the callback is asked both ways and never trusted to be an ordering.
void Sort(Browser& b)
{
    if (b.sorted)
        return;
    // Set before any callback runs, so a compare callback that leads back into Sort returns at
    // once instead of recursing.
    b.sorted = true;
    // The callback, view and property are copied to locals so that the comparison does not read b,
    // which a callback may destroy halfway through the sort.
    DataBrowserItemCompareUPP less = b.callbacks.v1.itemCompareCallback;
    ControlRef view = b.view;
    const DataBrowserPropertyID property = b.sortProperty;
    CFRetain(view);
    // Sorting works on a copy, leaving b.rows whole and readable for callbacks that query the
    // browser meanwhile.
    std::vector<DataBrowserItemID> order = b.rows;
    std::stable_sort(order.begin(), order.end(), [&](DataBrowserItemID x, DataBrowserItemID y) {
        if (less) {
            // Only a one-sided answer counts. If less says true both ways, or false both ways, the
            // pair is tied and falls to the id comparison below, so the two directions cannot
            // contradict each other.
            const bool xy = less(view, x, y, property), yx = less(view, y, x, property);
            if (xy != yx)
                return xy;
        }
        return x < y;
    });
    // Reverses ties as well: items 3, 1, 2 that compare equal come out as 1, 2, 3 when increasing
    // and as 3, 2, 1 when decreasing.
    if (b.sortOrder == kDataBrowserOrderDecreasing)
        std::reverse(order.begin(), order.end());
    if (Find(view) == &b)  // a callback may have taken the browser away
        b.rows = std::move(order);
    CFRelease(view);
}

// Asks the client for one cell through a record on this stack frame, which
// SetDataBrowserItemDataText fills in; the reference is therefore valid only until the callback
// returns. A non-null text receives whatever was set even when the status is an error, so callers
// must check the status.
OSStatus RequestCell(Browser& b, DataBrowserItemID item, DataBrowserPropertyID property, Boolean setValue,
                     std::string* text)
{
    if (!b.callbacks.v1.itemDataCallback)
        return errDataBrowserPropertyNotSupported;
    OpaqueDataBrowserItemDataRef data;
    const OSStatus s = b.callbacks.v1.itemDataCallback(b.view, item, property, &data, setValue);
    if (text)
        *text = data.text;
    return s;
}

// Changes the selection to want, reporting each change in ascending id order.
void Select(Browser& b, const std::set<DataBrowserItemID>& want)
{
    std::vector<DataBrowserItemID> gone, come;
    // Only differences are reported: going from {1, 2, 3} to {2, 4} gives gone = {1, 3} and come =
    // {4}, and item 2 is not mentioned.
    std::set_difference(b.selected.begin(), b.selected.end(), want.begin(), want.end(), std::back_inserter(gone));
    std::set_difference(want.begin(), want.end(), b.selected.begin(), b.selected.end(), std::back_inserter(come));
    if (gone.empty() && come.empty())
        return;
    // Stored before the first notification, so a callback that asks about the selection sees the
    // new one.
    b.selected = want;
    ControlRef view = b.view;
    CFRetain(view);
    for (DataBrowserItemID item : gone)
        Notify(b, item, kDataBrowserItemDeselected);
    for (DataBrowserItemID item : come)
        if (Find(view) == &b)
            Notify(b, item, kDataBrowserItemSelected);
    // One closing message for the whole change, carrying no item, sent after the individual
    // reports.
    if (Find(view) == &b) {
        Notify(b, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
        HIViewSetNeedsDisplay(view, true);
    }
    CFRelease(view);
}

// Fixed columns keep their width and those of width 0 split the remainder evenly, rounded down.
// With a total of 301 and widths 100, 0, 0, the share is 201 / 2 = 100.5, so each flexible column
// gets 100. If the fixed widths already exceed the total, the share is 0 rather than negative.
std::vector<double> ColumnWidths(const Browser& b, double total)
{
    std::vector<double> widths;
    double fixed = 0;
    int flexible = 0;
    for (const Column& c : b.columns) {
        fixed += c.width;
        flexible += c.width == 0;
    }
    const double share = flexible ? std::max(0.0, total - fixed) / flexible : 0;
    for (const Column& c : b.columns)
        widths.push_back(c.width ? c.width : std::floor(share));
    return widths;
}

void Text(CGContextRef g, const std::string& text, double x, double y, double width, ThemeFontID font)
{
    // Creation fails on bytes that are not valid UTF-8; such text is simply not drawn.
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return;
    HIThemeTextInfo info{0, kThemeStateActive, font, 0, 0, 0, 1 /* truncated: no wrapping */, 1, false};
    CGContextSaveGState(g);
    // The text box starts 2 below y but is a full row high, so it reaches past the row; the clip
    // cuts it off at the row's edge.
    CGContextClipToRect(g, CGRectMake(x, y, width, kRowHeight));
    const HIRect box = CGRectMake(x, y + 2, width, kRowHeight);
    HIThemeDrawTextBox(s, &box, &info, g, kHIThemeOrientationNormal);
    CGContextRestoreGState(g);
    CFRelease(s);
}

void Draw(Browser& b, CGContextRef g)
{
    // Must come before the rows are copied and the header is drawn, since it settles the order
    // shown.
    Sort(b);
    HIRect f;
    HIViewGetFrame(b.view, &f);
    const double w = f.size.width, h = f.size.height;
    CGContextSetRGBFillColor(g, 0.55, 0.55, 0.55, 1);
    CGContextFillRect(g, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(g, 1, 1, 1, 1);
    CGContextFillRect(g, CGRectMake(1, 1, w - 2, h - 2));
    // The frame loses 1 on each side to the border, hence w - 2 here and x starting at 1. Click
    // repeats this arithmetic to find the column hit, so both must change together.
    const std::vector<double> widths = ColumnWidths(b, w - 2);
    CGContextSetRGBFillColor(g, 0.88, 0.88, 0.88, 1);
    CGContextFillRect(g, CGRectMake(1, 1, w - 2, kHeaderHeight - 1));
    double x = 1;
    for (size_t i = 0; i < b.columns.size(); ++i) {
        const bool sortColumn = b.columns[i].property == b.sortProperty;
        CGContextSetRGBFillColor(g, 0, 0, 0, 1);
        Text(g, b.columns[i].title + (sortColumn ? (b.sortOrder == kDataBrowserOrderDecreasing ? " v" : " ^") : ""),
             x + 4, 1, widths[i] - 6, sortColumn ? kThemeSmallEmphasizedSystemFont : kThemeSmallSystemFont);
        x += widths[i];
        CGContextSetRGBFillColor(g, 0.7, 0.7, 0.7, 1);
        CGContextFillRect(g, CGRectMake(x - 1, 1, 1, kHeaderHeight - 1));
    }
    ControlRef view = b.view;
    CFRetain(view);
    // A copy, because the item-data callback runs inside the loop and may add or remove items
    // while the rows are being walked.
    const std::vector<DataBrowserItemID> rows = b.rows;
    double y = kHeaderHeight;
    // Stops at the bottom border, so the callback is asked only about rows that are at least
    // partly visible.
    for (size_t r = b.firstShown; r < rows.size() && y < h - 1; ++r, y += kRowHeight) {
        if (b.selected.count(rows[r])) {
            CGContextSetRGBFillColor(g, 0.70, 0.82, 1.0, 1);
            CGContextFillRect(g, CGRectMake(1, y, w - 2, kRowHeight));
        }
        x = 1;
        for (size_t i = 0; i < b.columns.size(); ++i) {
            std::string text;
            // A cell whose callback fails stays blank, but x still advances so that later columns
            // keep their place.
            if (RequestCell(b, rows[r], b.columns[i].property, false, &text) == noErr) {
                CGContextSetRGBFillColor(g, IsControlActive(view) ? 0 : 0.5, IsControlActive(view) ? 0 : 0.5,
                                         IsControlActive(view) ? 0 : 0.5, 1);
                Text(g, text, x + 4, y, widths[i] - 6, kThemeSmallSystemFont);
            }
            if (Find(view) != &b) {  // a callback took the browser away
                CFRelease(view);
                return;
            }
            x += widths[i];
        }
    }
    CFRelease(view);
}

// Works from the position of the press, read before tracking starts; where the button is released
// has no effect. An inactive control leaves the event unhandled.
OSStatus Click(Browser& b, EventRef e)
{
    if (!IsControlActive(b.view))
        return eventNotHandledErr;
    HIPoint where = Param<HIPoint>(e, kEventParamWindowMouseLocation, typeHIPoint, HIPoint{0, 0});
    HIViewConvertPoint(&where, nullptr, b.view);
    const UInt32 modifiers = Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0);
    const UInt32 clicks = Param<UInt32>(e, kEventParamClickCount, typeUInt32, 1);
    ControlRef view = b.view;
    CFRetain(view);
    for (;;) {  // the press ends where it began
        Point p;
        MouseTrackingResult r;
        TrackMouseLocation(nullptr, &p, &r);
        if (r == kMouseTrackingMouseUp)
            break;
    }
    // The tracking loop may have let the control be destroyed, so b must not be touched until this
    // check has passed.
    if (Find(view) != &b) {
        CFRelease(view);
        return noErr;
    }
    HIRect f;
    HIViewGetFrame(view, &f);
    if (where.y < kHeaderHeight) {  // the header: sort by that column, again to reverse
        const std::vector<double> widths = ColumnWidths(b, f.size.width - 2);
        double x = 1;
        // By the time the increment adds widths[i - 1], i has already moved on, so x grows by the
        // width of the column just tested.
        for (size_t i = 0; i < b.columns.size(); ++i, x += widths[i - 1])
            if (where.x >= x && where.x < x + widths[i]) {
                if (b.columns[i].property == b.sortProperty)
                    SetDataBrowserSortOrder(view, b.sortOrder == kDataBrowserOrderDecreasing ? kDataBrowserOrderIncreasing
                                                                                                : kDataBrowserOrderDecreasing);
                else
                    SetDataBrowserSortProperty(view, b.columns[i].property);
                break;
            }
        CFRelease(view);
        return noErr;
    }
    // Rows must be in displayed order before a position can be turned into an index.
    Sort(b);
    // For example, y = 60 gives (60 - 18) / 18 = 2.33, so 2; with firstShown at 3 the click lands
    // on index 5.
    const size_t index = b.firstShown + size_t(std::max(0.0, std::floor((where.y - kHeaderHeight) / kRowHeight)));
    if (index >= b.rows.size()) {
        Select(b, {});
        CFRelease(view);
        return noErr;
    }
    const DataBrowserItemID item = b.rows[index];
    std::set<DataBrowserItemID> want = b.selected;
    // The command key toggles the item and wins over shift. Shift adds the range between anchor
    // and item to the existing selection, in either direction. A plain click, or shift with no
    // usable anchor, selects the item alone.
    if (modifiers & cmdKey) {
        if (!want.erase(item))
            want.insert(item);
    } else if ((modifiers & shiftKey) && b.anchor && Has(b, b.anchor)) {
        const size_t from = size_t(std::find(b.rows.begin(), b.rows.end(), b.anchor) - b.rows.begin());
        for (size_t i = std::min(from, index); i <= std::max(from, index); ++i)
            want.insert(b.rows[i]);
    } else {
        want = {item};
    }
    // Shift leaves the anchor in place, so repeated shift-clicks measure from the same row.
    if (!(modifiers & shiftKey))
        b.anchor = item;
    Select(b, want);
    // Sent after the selection has been updated, and only if the callbacks run by Select left the
    // browser alive.
    if (clicks >= 2 && Find(view) == &b)
        Notify(b, item, kDataBrowserItemDoubleClicked);
    CFRelease(view);
    return noErr;
}

OSStatus Wheel(Browser& b, EventRef e)
{
    const SInt32 delta = Param<SInt32>(e, kEventParamMouseWheelDelta, typeSInt32, 0);
    // Signed arithmetic lets a large upward scroll go below zero before clamping: row 2 with a
    // delta of 5 gives -3, then 0. The upper bound is the last row, so that row can be scrolled to
    // the top; an empty list stays at 0.
    const long first = long(b.firstShown) - delta;
    b.firstShown = size_t(std::clamp<long>(first, 0, std::max<long>(0, long(b.rows.size()) - 1)));
    HIViewSetNeedsDisplay(b.view, true);
    return noErr;
}

OSStatus HandleEvent(Browser& b, EventRef e)
{
    const EventClass cls = GetEventClass(e);
    const EventKind kind = GetEventKind(e);
    if (cls == kEventClassMouse && kind == kEventMouseWheelMoved)
        return Wheel(b, e);
    if (cls != kEventClassControl)
        return eventNotHandledErr;
    switch (kind) {
    case kEventControlDraw:
        if (CGContextRef g = Param<CGContextRef>(e, kEventParamCGContextRef, typeCGContextRef, nullptr))
            Draw(b, g);
        return noErr;
    case kEventControlClick:
        return Click(b, e);
    case kEventControlGetData:
        // Uses the same tag as Find. Requests it does not answer are reported as unhandled.
        return HIViewClassAnswer(b, e, kInstanceTag) ? noErr : OSStatus(eventNotHandledErr);
    case kEventControlSetFocusPart: {
        const ControlPartCode part = Param<ControlPartCode>(e, kEventParamControlPart, typeControlPartCode, 0);
        // The whole list is a single focus part: a request for any part is answered with 1, unless
        // it asks for no focus or the control is inactive, which both yield no part.
        const ControlPartCode answered = part == kControlFocusNoPart || !IsControlActive(b.view) ? kControlFocusNoPart : 1;
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof answered, &answered);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

// The events the control registers for; a new case in HandleEvent also needs its entry here, or it
// won't be delivered.
const EventTypeSpec kEvents[] = {
    {kEventClassHIObject, kEventHIObjectConstruct}, {kEventClassHIObject, kEventHIObjectDestruct},
    {kEventClassControl, kEventControlDraw},        {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlGetData},     {kEventClassControl, kEventControlSetFocusPart},
    {kEventClassMouse, kEventMouseWheelMoved},
};

}  // namespace

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks)
{
    if (!callbacks)
        return paramErr;
    *callbacks = DataBrowserCallbacks{};
    callbacks->version = kDataBrowserLatestCallbacks;
    return noErr;
}

// Only the list view style is accepted. Once the arguments pass, out is set to null first, so a
// failed creation leaves null there.
OSStatus CreateDataBrowserControl(WindowRef, const Rect* bounds, DataBrowserViewStyle style, ControlRef* out)
{
    if (!bounds || !out || style != kDataBrowserListView)
        return paramErr;
    *out = nullptr;
    HIViewRef view = nullptr;
    if (const OSStatus s = HIViewClassCreate("com.corvane.databrowser", HIViewClassHandler<Browser, HandleEvent>, kEvents,
                                             std::size(kEvents), nullptr, bounds, &view);
        s != noErr)
        return s;
    HIViewChangeFeatures(view, kControlSupportsFocus, 0);
    *out = view;
    return noErr;
}

OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks)
{
    Browser* b = Find(browser);
    if (!b || !callbacks)
        return paramErr;
    b->callbacks = *callbacks;
    // A different compare callback may order the same items differently.
    b->sorted = false;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* desc, UInt32 position)
{
    Browser* b = Find(browser);
    if (!b || !desc)
        return paramErr;
    Column c;
    c.property = desc->propertyDesc.propertyID;
    // A minimum width of 0 makes the column flexible, as ColumnWidths treats it; maximumWidth is
    // not used.
    c.width = desc->headerBtnDesc.minimumWidth;
    if (desc->headerBtnDesc.titleString)
        CFStringCopyUtf8(desc->headerBtnDesc.titleString, c.title);
    // Sorting and the header's sort mark identify a column by its property alone, so two columns
    // sharing one could not be told apart.
    for (const Column& other : b->columns)
        if (other.property == c.property)
            return errDataBrowserPropertyNotSupported;  // one column per property
    b->columns.insert(b->columns.begin() + std::min<size_t>(position, b->columns.size()), c);
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount n,
                             const DataBrowserItemID* items, DataBrowserPropertyID)
{
    Browser* b = Find(browser);
    if (!b || (n && !items))
        return paramErr;
    if (container != kDataBrowserNoItem)
        return errDataBrowserItemNotFound;  // a list view has only the root container
    // The list is checked before anything is added, so a refusal leaves the rows unchanged and
    // sends no notification.
    for (ItemCount i = 0; i < n; ++i)
        if (items[i] == kDataBrowserNoItem || (!Has(*b, items[i]) && b->rows.size() >= b->capacity))
            return errDataBrowserItemNotAdded;
    CFRetain(browser);
    // New items go to the end and wait for the next Sort. An id repeated in the list is found by
    // Has the second time and skipped, so it is added and reported once.
    for (ItemCount i = 0; i < n && Find(browser) == b; ++i)
        if (!Has(*b, items[i])) {
            b->rows.push_back(items[i]);
            b->sorted = false;
            Notify(*b, items[i], kDataBrowserItemAdded);
        }
    HIViewSetNeedsDisplay(browser, true);
    CFRelease(browser);
    return noErr;
}

OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount n,
                                const DataBrowserItemID* items, DataBrowserPropertyID)
{
    Browser* b = Find(browser);
    if (!b || (n && !items))
        return paramErr;
    if (container != kDataBrowserNoItem)
        return errDataBrowserItemNotFound;
    // Copied up front, since with n = 0 the list is b->rows itself, which is about to shrink.
    std::vector<DataBrowserItemID> gone = n ? std::vector<DataBrowserItemID>(items, items + n) : b->rows;
    for (DataBrowserItemID item : gone)
        if (!Has(*b, item))
            return errDataBrowserItemNotFound;
    std::set<DataBrowserItemID> keep = b->selected;
    for (DataBrowserItemID item : gone)
        keep.erase(item);
    CFRetain(browser);
    // Deselection is reported while the rows still exist, so callbacks can still look the items
    // up.
    Select(*b, keep);
    if (Find(browser) == b) {
        for (DataBrowserItemID item : gone) {
            b->rows.erase(std::remove(b->rows.begin(), b->rows.end(), item), b->rows.end());
            if (b->anchor == item)
                b->anchor = kDataBrowserNoItem;
        }
        // Keeps the scroll position on an existing row: with firstShown at 8 and 4 rows left, it
        // becomes 3. Removal keeps the remaining rows in order, so no new sort is needed.
        b->firstShown = std::min(b->firstShown, b->rows.empty() ? 0 : b->rows.size() - 1);
        // Reported only after all the rows have been dropped, so a callback that counts items sees
        // the final number.
        for (DataBrowserItemID item : gone)
            if (Find(browser) == b)
                Notify(*b, item, kDataBrowserItemRemoved);
        HIViewSetNeedsDisplay(browser, true);
    }
    CFRelease(browser);
    return noErr;
}

OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount n,
                                const DataBrowserItemID* items, DataBrowserPropertyID, DataBrowserPropertyID)
{
    Browser* b = Find(browser);
    if (!b || (n && !items))
        return paramErr;
    if (container != kDataBrowserNoItem)
        return errDataBrowserItemNotFound;
    for (ItemCount i = 0; i < n; ++i)
        if (!Has(*b, items[i]))
            return errDataBrowserItemNotFound;
    // Changed values can move an item under the compare callback. The whole view is redrawn rather
    // than single rows, and since cell text isn't cached, drawing asks for it afresh.
    b->sorted = false;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus SetDataBrowserSelectedItems(ControlRef browser, ItemCount n, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation)
{
    Browser* b = Find(browser);
    if (!b || (n && !items) || operation > kDataBrowserItemsRemove)
        return paramErr;
    // Assign starts from nothing, so assigning an empty list clears the selection; the other
    // operations edit a copy of the current one.
    std::set<DataBrowserItemID> want = operation == kDataBrowserItemsAssign ? std::set<DataBrowserItemID>() : b->selected;
    for (ItemCount i = 0; i < n; ++i) {
        if (!Has(*b, items[i]))
            continue;  // items not in the browser are passed over
        switch (operation) {
        case kDataBrowserItemsAdd:
        case kDataBrowserItemsAssign:
            want.insert(items[i]);
            break;
        case kDataBrowserItemsToggle:
            // An item listed twice is toggled twice and ends as it began.
            if (!want.erase(items[i]))
                want.insert(items[i]);
            break;
        // Only remove can arrive here, because larger values were refused at the top.
        default:
            want.erase(items[i]);
            break;
        }
    }
    Select(*b, want);
    return noErr;
}

Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item)
{
    Browser* b = Find(browser);
    return b && b->selected.count(item) != 0;
}

// The state is compared for equality: exactly kDataBrowserItemIsSelected counts the selection, and
// any other value counts all rows.
OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean,
                                 DataBrowserItemState state, ItemCount* count)
{
    Browser* b = Find(browser);
    if (!b || !count)
        return paramErr;
    if (container != kDataBrowserNoItem)
        return errDataBrowserItemNotFound;
    *count = state == kDataBrowserItemIsSelected ? ItemCount(b->selected.size()) : ItemCount(b->rows.size());
    return noErr;
}

OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    // Sorting by no property is allowed; otherwise a column with that property must already have
    // been added.
    if (property != kDataBrowserItemNoProperty &&
        std::none_of(b->columns.begin(), b->columns.end(), [&](const Column& c) { return c.property == property; }))
        return errDataBrowserPropertyNotFound;
    b->sortProperty = property;
    b->sorted = false;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property)
{
    Browser* b = Find(browser);
    if (!b || !property)
        return paramErr;
    *property = b->sortProperty;
    return noErr;
}

OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order)
{
    Browser* b = Find(browser);
    if (!b || order > kDataBrowserOrderDecreasing)
        return paramErr;
    // Undefined is stored as increasing, so reading the order back gives one of the two real
    // directions.
    b->sortOrder = order == kDataBrowserOrderUndefined ? DataBrowserSortOrder(kDataBrowserOrderIncreasing) : order;
    b->sorted = false;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order)
{
    Browser* b = Find(browser);
    if (!b || !order)
        return paramErr;
    *order = b->sortOrder;
    return noErr;
}

// The text is converted to UTF-8 in RequestCell's record, so the caller keeps ownership of its
// string.
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef data, CFStringRef text)
{
    if (!data || !text || !CFStringCopyUtf8(text, data->text))
        return paramErr;
    data->set = true;
    return noErr;
}

std::vector<DataBrowserItemID> HIToolboxDataBrowserRows(ControlRef browser)
{
    Browser* b = Find(browser);
    if (!b)
        return {};
    Sort(*b);
    // Compare callbacks ran during the sort, so the instance is looked up again; an empty list is
    // returned if it is gone.
    b = Find(browser);
    return b ? b->rows : std::vector<DataBrowserItemID>();
}

OSStatus HIToolboxDataBrowserRequestCell(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                         Boolean setValue, std::string* text)
{
    Browser* b = Find(browser);
    return b ? RequestCell(*b, item, property, setValue, text) : paramErr;
}

// A refused or missing accept callback ends the drop with no further calls. After acceptance,
// post-processing runs even if nothing was received, and is then given userCanceledErr. The
// Browser is looked up again after each callback.
bool HIToolboxDataBrowserDrop(ControlRef browser, DragRef drag, DataBrowserItemID item)
{
    Browser* b = Find(browser);
    if (!b || !b->callbacks.v1.acceptDragCallback || !b->callbacks.v1.acceptDragCallback(browser, drag, item))
        return false;
    b = Find(browser);
    const bool received = b && b->callbacks.v1.receiveDragCallback && b->callbacks.v1.receiveDragCallback(browser, drag, item);
    b = Find(browser);
    if (b && b->callbacks.v1.postProcessDragCallback)
        b->callbacks.v1.postProcessDragCallback(browser, drag, received ? OSStatus(noErr) : OSStatus(userCanceledErr));
    return received;
}

// Applies to later additions only; rows already present stay even if they exceed the new limit.
void HIToolboxDataBrowserSetCapacity(ControlRef browser, size_t capacity)
{
    if (Browser* b = Find(browser))
        b->capacity = capacity;
}
