// The list-view data browser: items in containers, columns, selection,
// sorting, disclosure, scrolling, drags and drawing.
#include "platform/ui/data_browser.h"

#include "platform/ui/hiview_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

// Keeps a tree of item ids in a list view and asks the client's callbacks for cell contents,
// comparisons and drag answers instead of storing them. Edits mark the tree unsorted or the row
// list stale, and both are put right when the rows are next needed. Control events and the
// exported functions work on the same browser record, and selection, opening, closing and removal
// go through shared helpers that notify the client. A callback may destroy the browser, so a guard
// retains the view and can tell whether the record is still in place. Cell data travels in a
// short-lived record that the callback fills.
struct OpaqueDataBrowserItemDataRef {
    std::string text;
    IconRef icon = nullptr;  // one reference
    DataBrowserItemID item = 0;
    bool boolean = false;
    bool set = false;
    ~OpaqueDataBrowserItemDataRef()
    {
        if (icon)
            ReleaseIconRef(icon);
    }
};

namespace {

// Rows share one height, so a row's position is its index times 18, and a point turns back into an
// index by division.
constexpr double kRowHeight = 18;
constexpr double kIndent = 16;       // per container level in the disclosure column
constexpr double kTriangle = 14;     // the disclosure triangle's box
constexpr double kIconSize = 16;
constexpr double kBarWidth = 15;     // the vertical scroll bar
constexpr double kDragDistance = 4;  // a press that moves this far drags its row out
constexpr ResType kInstanceTag = FourCC("Brw*");

struct Column {
    DataBrowserPropertyID property = 0;
    DataBrowserPropertyType type = kDataBrowserTextType;
    int width = 0;  // the least width; 0: an equal share of what is left
    // A maximum above width makes the column flexible: it takes an equal share, held between the
    // two. Otherwise a nonzero width is fixed.
    int maximum = 0;
    std::string title;
};

struct Node {
    DataBrowserItemID parent = kDataBrowserNoItem;
    std::vector<DataBrowserItemID> children;  // sorted once the browser sorts
    // Whether the children are shown. They stay in the tree, and may stay selected, while this is
    // false.
    bool open = false;
};

struct Browser {
    Browser(ControlRef v, void*) : view(v) { nodes[kDataBrowserNoItem].open = true; }
    ControlRef view = nullptr;
    DataBrowserCallbacks callbacks{};
    std::vector<Column> columns;
    // An item's id appears here and once in its parent's children; both must change together,
    // because Flatten looks up each child with at(), which throws on a missing id.
    std::unordered_map<DataBrowserItemID, Node> nodes;  // every item, and the root (0)
    std::vector<DataBrowserItemID> rows;                // shown order, valid when !rowsDirty
    // Ordered, because Select compares two of these with set_difference. May hold items hidden
    // inside closed containers.
    std::set<DataBrowserItemID> selected;
    DataBrowserPropertyID sortProperty = kDataBrowserItemNoProperty;
    DataBrowserSortOrder sortOrder = kDataBrowserOrderIncreasing;
    DataBrowserPropertyID disclosure = kDataBrowserItemNoProperty;
    DataBrowserSelectionFlags selectionFlags = kDataBrowserCmdTogglesSelection;
    // False when some container's children may be out of order. Sort clears the doubt lazily, so
    // several edits in a row cost one sort.
    bool sorted = true;
    // True when rows no longer matches the tree. Opening or closing a container sets this alone,
    // since neither disturbs the sorted order.
    bool rowsDirty = false;
    bool verticalBar = true;
    double headerHeight = 18;
    size_t capacity = 1u << 20;
    double scrollTop = 0;
    double scrollLeft = 0;
    // The row from which shift-clicks extend and arrow keys move. It may be hidden or unselected
    // by the time it is used, so Click and Key check it first.
    DataBrowserItemID anchor = kDataBrowserNoItem;
    DataBrowserItemID dropRow = kDataBrowserNoItem;  // the row a drag is over
    // The accept callback's last answer for dropRow; it decides both the highlight and whether a
    // drop is passed on.
    bool dropAccepted = false;
};

// Reads an event parameter, ignoring the result code: when the parameter is missing, value still
// holds the fallback it was given.
template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    T value = fallback;
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

// Gives null when the view has no browser. The exported functions start here, and Guard repeats
// the lookup after callbacks.
Browser* Find(ControlRef view) { return HIViewClassInstance<Browser>(view, kInstanceTag); }

// False for the root, although the root has a node, so callers that accept the root as a container
// test for kDataBrowserNoItem separately.
bool Has(const Browser& b, DataBrowserItemID item) { return item != kDataBrowserNoItem && b.nodes.count(item); }

// The root's node is always in the map and is not an item, hence the one taken off.
size_t CountOfItems(const Browser& b) { return b.nodes.size() - 1; }

// Runs client code, which may remove items or dispose of the view. A caller that goes on to use b
// must hold a Guard and ask Alive() first.
void Notify(Browser& b, DataBrowserItemID item, DataBrowserItemNotification message)
{
    if (b.callbacks.v1.itemNotificationCallback)
        b.callbacks.v1.itemNotificationCallback(b.view, item, message);
}

// Holds the view while callbacks run; Alive() tells whether the browser is still there.
struct Guard {
    // After a callback this reference may dangle; use the guard's own view until Alive() has
    // returned true.
    Browser& b;
    ControlRef view;
    explicit Guard(Browser& browser) : b(browser), view(browser.view) { CFRetain(view); }
    ~Guard() { CFRelease(view); }
    // The retained view keeps the handle usable for the lookup even if a callback disposed of the
    // control. Only the record's address is compared, so a vanished browser is never read.
    bool Alive() const { return Find(view) == &b; }
};

// The one route by which cells are read or written. The client fills data through the
// SetDataBrowserItemData functions during the call; with no callback installed the property counts
// as unsupported.
OSStatus RequestCell(Browser& b, DataBrowserItemID item, DataBrowserPropertyID property, Boolean setValue,
                     OpaqueDataBrowserItemDataRef& data)
{
    if (!b.callbacks.v1.itemDataCallback)
        return errDataBrowserPropertyNotSupported;
    return b.callbacks.v1.itemDataCallback(b.view, item, property, &data, setValue);
}

// Asks the client afresh on each call, so being a container is not recorded in the node. An error,
// or a callback that never sets the boolean, means no; the root is a container without asking.
bool IsContainer(Browser& b, DataBrowserItemID item)
{
    if (item == kDataBrowserNoItem)
        return true;
    OpaqueDataBrowserItemDataRef data;
    return RequestCell(b, item, kDataBrowserItemIsContainerProperty, false, data) == noErr && data.boolean;
}

// Sorts every container's items; the callback is asked both ways and never trusted to be an ordering.
void Sort(Browser& b)
{
    if (b.sorted)
        return;
    // Set before any comparison runs, so that a callback which asks for the rows does not start a
    // second sort, and one that marks the browser unsorted is not overruled when this sort ends.
    b.sorted = true;
    b.rowsDirty = true;
    DataBrowserItemCompareUPP less = b.callbacks.v1.itemCompareCallback;
    const DataBrowserPropertyID property = b.sortProperty;
    Guard guard(b);
    // The new orders are collected here and stored after the comparisons, so a comparison callback
    // that lists items sees the old order throughout.
    std::vector<std::pair<DataBrowserItemID, std::vector<DataBrowserItemID>>> sortedLists;
    for (const auto& [id, node] : b.nodes) {
        if (node.children.size() < 2)
            continue;
        std::vector<DataBrowserItemID> order = node.children;
        std::stable_sort(order.begin(), order.end(), [&](DataBrowserItemID x, DataBrowserItemID y) {
            // Without a compare callback, items are ordered by id.
            if (!less)
                return x < y;
            // x before y when less(x, y) && !less(y, x), or on a tie when x < y; the
            // second question is asked only when its answer can change the result.
            const bool xy = less(guard.view, x, y, property);
            // Example with ids 3 and 7 and a callback that answers false both ways: for (3, 7) the
            // answer differs from 3 < 7, so the reverse is asked and 3 goes first; for (7, 3) the
            // answer already matches and false is returned at once. Ties therefore fall in id
            // order.
            if (xy == (x < y))
                return xy;
            return !less(guard.view, y, x, property);
        });
        // Reversing the finished list also reverses ties, so equal items appear with the higher id
        // first in decreasing order.
        if (b.sortOrder == kDataBrowserOrderDecreasing)
            std::reverse(order.begin(), order.end());
        sortedLists.emplace_back(id, std::move(order));
    }
    if (!guard.Alive())  // a callback may have taken the browser away
        return;
    for (auto& [id, order] : sortedLists) {
        auto it = b.nodes.find(id);
        // The order is dropped if its container has gone or now has a different number of
        // children, since storing it would bring back removed ids or lose new ones.
        if (it != b.nodes.end() && it->second.children.size() == order.size())
            it->second.children = std::move(order);
    }
}

// Appends container's items (and the items of open or, with all, every container) in shown order.
void Flatten(const Browser& b, DataBrowserItemID container, bool all, std::vector<DataBrowserItemID>& out)
{
    const auto it = b.nodes.find(container);
    if (it == b.nodes.end())
        return;
    for (DataBrowserItemID child : it->second.children) {
        out.push_back(child);
        const Node& node = b.nodes.at(child);
        if ((all || node.open) && !node.children.empty())
            Flatten(b, child, all, out);
    }
}

// Brings order and row list up to date, in that sequence because Flatten copies the children as
// they stand. May run the compare callback. The reference is to b.rows, which a later rebuild
// overwrites, so Draw and Key take a copy before running callbacks of their own.
const std::vector<DataBrowserItemID>& Rows(Browser& b)
{
    Sort(b);
    if (b.rowsDirty) {
        b.rows.clear();
        Flatten(b, kDataBrowserNoItem, false, b.rows);
        b.rowsDirty = false;
    }
    return b.rows;
}

// Counts the containers above the item, not the root: a top-level item has depth 0 and its child
// depth 1. The item must exist, as at() throws otherwise.
int Depth(const Browser& b, DataBrowserItemID item)
{
    int depth = 0;
    for (DataBrowserItemID p = b.nodes.at(item).parent; p != kDataBrowserNoItem; p = b.nodes.at(p).parent)
        ++depth;
    return depth;
}

// The height left for rows: the 2 is the one-pixel frame at top and bottom. A view 200 high with
// an 18-high header shows 180, which is ten rows.
double ViewHeight(const Browser& b)
{
    HIRect f;
    HIViewGetFrame(b.view, &f);
    return std::max(0.0, f.size.height - 2 - b.headerHeight);
}

void ClampScroll(Browser& b)
{
    const double content = double(Rows(b).size()) * kRowHeight;
    // The furthest position puts the last row at the bottom edge: 20 rows make 360, so with 180
    // shown scrollTop stops at 180. When the rows fit, the limit is 0. The inner max matters
    // because clamp needs its upper bound not below the lower one.
    b.scrollTop = std::clamp(b.scrollTop, 0.0, std::max(0.0, content - ViewHeight(b)));
    b.scrollLeft = std::max(0.0, b.scrollLeft);
}

// Marks the row list stale and asks for a redraw. It does not ask for a sort; callers whose edit
// can affect the order also clear sorted.
void Changed(Browser& b)
{
    b.rowsDirty = true;
    HIViewSetNeedsDisplay(b.view, true);
}

// Changes the selection to want, reporting each change in ascending id order.
void Select(Browser& b, const std::set<DataBrowserItemID>& want)
{
    std::vector<DataBrowserItemID> gone, come;
    std::set_difference(b.selected.begin(), b.selected.end(), want.begin(), want.end(), std::back_inserter(gone));
    std::set_difference(want.begin(), want.end(), b.selected.begin(), b.selected.end(), std::back_inserter(come));
    if (gone.empty() && come.empty())
        return;
    // Stored before the first notification, so a callback that queries the selection sees the new
    // one. The differences were taken beforehand and are reported even if a callback changes the
    // selection again.
    b.selected = want;
    Guard guard(b);
    for (DataBrowserItemID item : gone)
        if (guard.Alive())
            Notify(b, item, kDataBrowserItemDeselected);
    for (DataBrowserItemID item : come)
        if (guard.Alive())
            Notify(b, item, kDataBrowserItemSelected);
    if (guard.Alive()) {
        // Sent once per change, after the notifications for single items, and with no item id
        // because it concerns the whole set.
        Notify(b, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
        HIViewSetNeedsDisplay(guard.view, true);
    }
}

// The container must exist. The client hears about it twice, before and after the flag changes.
// Selected items inside stay selected though they are no longer shown.
OSStatus Close(Browser& b, DataBrowserItemID container)
{
    Node& node = b.nodes.at(container);
    if (!node.open || container == kDataBrowserNoItem)
        return noErr;
    Guard guard(b);
    Notify(b, container, kDataBrowserContainerClosing);
    // The closing callback may have removed the container, which is why its node is looked up
    // again below instead of reusing the reference taken above.
    if (!guard.Alive() || !Has(b, container))
        return noErr;
    b.nodes.at(container).open = false;
    Changed(b);
    Notify(b, container, kDataBrowserContainerClosed);
    if (guard.Alive())
        ClampScroll(b);
    return noErr;
}

// An item the client does not call a container gives the same error as an unknown id. The root
// counts as open already.
OSStatus Open(Browser& b, DataBrowserItemID container)
{
    if (container == kDataBrowserNoItem)
        return noErr;
    if (!Has(b, container) || !IsContainer(b, container))
        return errDataBrowserItemNotFound;
    Node& node = b.nodes.at(container);
    if (node.open)
        return noErr;
    // Set before the notification, so items that the callback adds to this container are shown
    // straight away.
    node.open = true;
    Changed(b);
    Notify(b, container, kDataBrowserContainerOpened);
    return noErr;
}

// Removes the items with everything in them: closes open containers, deselects, then reports each removed.
void RemoveTrees(Browser& b, const std::vector<DataBrowserItemID>& tops)
{
    Guard guard(b);
    std::vector<DataBrowserItemID> all;
    for (DataBrowserItemID top : tops) {
        all.push_back(top);
        Flatten(b, top, true, all);
    }
    // Close containers, the deepest first.
    for (auto it = all.rbegin(); it != all.rend() && guard.Alive(); ++it)
        if (Has(b, *it) && b.nodes.at(*it).open)
            Close(b, *it);
    if (!guard.Alive())
        return;
    std::set<DataBrowserItemID> keep = b.selected;
    for (DataBrowserItemID item : all)
        keep.erase(item);
    Select(b, keep);
    if (!guard.Alive())
        return;
    for (DataBrowserItemID top : tops) {
        if (!Has(b, top))
            continue;
        // Only the tops need unlinking from a parent that survives; the items below them lose
        // their parent's node as well.
        auto& siblings = b.nodes.at(b.nodes.at(top).parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), top), siblings.end());
    }
    for (DataBrowserItemID item : all) {
        b.nodes.erase(item);
        // Select has already dropped these, but its callbacks may have selected one again, and an
        // id left here would outlive its node.
        b.selected.erase(item);
        if (b.anchor == item)
            b.anchor = kDataBrowserNoItem;
    }
    // Taking items out leaves the rest in order, so no new sort is requested.
    Changed(b);
    ClampScroll(b);
    for (auto it = all.rbegin(); it != all.rend() && guard.Alive(); ++it)
        Notify(b, *it, kDataBrowserItemRemoved);
}

// Fixed columns are subtracted first and the flexible ones split the rest. With a total of 300 and
// columns of width 0, fixed 100, and 50 to 80, the share is (300 - 100) / 2 = 100 and the widths
// are 100, 100 and 80; the 20 cut off by the maximum is not handed to another column.
std::vector<double> ColumnWidths(const Browser& b, double total)
{
    std::vector<double> widths;
    double fixed = 0;
    int flexible = 0;
    for (const Column& c : b.columns) {
        const bool flex = c.width == 0 || c.maximum > c.width;
        fixed += flex ? 0 : c.width;
        flexible += flex;
    }
    // Zero when the fixed columns already exceed the total; a flexible column with a least width
    // still gets that width from the clamp below.
    const double share = flexible ? std::max(0.0, total - fixed) / flexible : 0;
    for (const Column& c : b.columns) {
        if (c.width == 0)
            widths.push_back(std::floor(share));
        else if (c.maximum > c.width)
            widths.push_back(std::floor(std::clamp(share, double(c.width), double(c.maximum))));
        else
            widths.push_back(c.width);
    }
    return widths;
}

// The width for columns inside the one-pixel frame and beside the scroll bar: a frame of 300 gives
// 283 with the bar and 298 without.
double ContentWidth(const Browser& b, double frameWidth)
{
    return frameWidth - 2 - (b.verticalBar ? kBarWidth : 0);
}

// Draws one line in the current fill colour. Text that cannot be turned into a CFString, such as
// invalid UTF-8, is left out silently.
void Text(CGContextRef g, const std::string& text, double x, double y, double width, ThemeFontID font)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (!s)
        return;
    HIThemeTextInfo info{0, kThemeStateActive, font, 0, 0, 0, 1 /* truncated: no wrapping */, 1, false};
    CGContextSaveGState(g);
    // The text box starts 2 below y but is a full row high, so without the clip it could reach
    // into the next row. A negative width gives an empty clip.
    CGContextClipToRect(g, CGRectMake(x, y, std::max(0.0, width), kRowHeight));
    const HIRect box = CGRectMake(x, y + 2, width, kRowHeight);
    HIThemeDrawTextBox(s, &box, &info, g, kHIThemeOrientationNormal);
    CGContextRestoreGState(g);
    CFRelease(s);
}

// Reads and decodes the icon's PNG file on each call, with nothing kept here between draws. A
// missing path, source or image leaves the space blank. What is created here is released here, on
// each path.
void DrawIcon(CGContextRef g, IconRef icon, double x, double y)
{
    const std::string path = IconRefImagePath(icon);
    if (path.empty())
        return;
    CGDataProviderRef source = nullptr;
    if (CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8)) {
        if (CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false)) {
            source = CGDataProviderCreateWithURL(url);
            CFRelease(url);
        }
        CFRelease(text);
    }
    if (!source)
        return;
    if (CGImageRef image = CGImageCreateWithPNGDataProvider(source, nullptr, false, kCGRenderingIntentDefault)) {
        CGContextDrawImage(g, CGRectMake(x, y, kIconSize, kIconSize), image);
        CGImageRelease(image);
    }
    CGDataProviderRelease(source);
}

void DrawTriangle(CGContextRef g, double x, double y, bool open)
{
    CGContextSetRGBFillColor(g, 0.35, 0.35, 0.35, 1);
    CGContextBeginPath(g);
    if (open) {  // pointing down
        // The points lie within the 14 by 18 box that OnTriangle tests horizontally; y grows
        // downwards, so the tip at y + 12 points down.
        CGContextMoveToPoint(g, x + 3, y + 6);
        CGContextAddLineToPoint(g, x + 11, y + 6);
        CGContextAddLineToPoint(g, x + 7, y + 12);
    } else {  // pointing right
        CGContextMoveToPoint(g, x + 4, y + 4);
        CGContextAddLineToPoint(g, x + 10, y + 9);
        CGContextAddLineToPoint(g, x + 4, y + 14);
    }
    CGContextClosePath(g);
    CGContextFillPath(g);
}

void Draw(Browser& b, CGContextRef g)
{
    Guard guard(b);
    // A copy, because the cell callbacks below may change the tree and rebuild b.rows while this
    // loop is walking it.
    const std::vector<DataBrowserItemID> rows = Rows(b);
    if (!guard.Alive())
        return;
    // The rows or the view's size may have changed since the last scroll, so the position is
    // corrected before anything is placed by it.
    ClampScroll(b);
    HIRect f;
    HIViewGetFrame(b.view, &f);
    const double w = f.size.width, h = f.size.height, inner = ContentWidth(b, w);
    CGContextSetRGBFillColor(g, 0.55, 0.55, 0.55, 1);
    CGContextFillRect(g, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(g, 1, 1, 1, 1);
    // White laid one pixel inside the grey leaves the grey showing as the frame.
    CGContextFillRect(g, CGRectMake(1, 1, w - 2, h - 2));
    const std::vector<double> widths = ColumnWidths(b, inner);
    double x = 1;
    if (b.headerHeight > 0) {
        CGContextSetRGBFillColor(g, 0.88, 0.88, 0.88, 1);
        CGContextFillRect(g, CGRectMake(1, 1, inner, b.headerHeight - 1));
        for (size_t i = 0; i < b.columns.size(); ++i) {
            const bool sortColumn = b.columns[i].property == b.sortProperty;
            CGContextSetRGBFillColor(g, 0, 0, 0, 1);
            Text(g, b.columns[i].title + (sortColumn ? (b.sortOrder == kDataBrowserOrderDecreasing ? " v" : " ^") : ""),
                 x + 4, 1, widths[i] - 6, sortColumn ? kThemeSmallEmphasizedSystemFont : kThemeSmallSystemFont);
            x += widths[i];
            CGContextSetRGBFillColor(g, 0.7, 0.7, 0.7, 1);
            CGContextFillRect(g, CGRectMake(x - 1, 1, 1, b.headerHeight - 1));
        }
    }
    const double top = 1 + b.headerHeight;
    CGContextSaveGState(g);
    // The first and last rows may be partly out of view; the clip keeps them off the header and
    // the frame.
    CGContextClipToRect(g, CGRectMake(1, top, inner, std::max(0.0, h - 1 - top)));
    // Rounds down to include a partly scrolled row: with scrollTop 45 it is row 2, drawn at top +
    // 36 - 45, so its upper 9 pixels are clipped.
    const size_t first = size_t(b.scrollTop / kRowHeight);
    for (size_t r = first; r < rows.size(); ++r) {
        const double y = top + double(r) * kRowHeight - b.scrollTop;
        if (y >= h - 1)
            break;
        // A row that would take the current drop looks the same as a selected one. When no row is
        // under the drag dropRow is the root's id, which never occurs among the rows.
        if (b.selected.count(rows[r]) || (rows[r] == b.dropRow && b.dropAccepted)) {
            CGContextSetRGBFillColor(g, 0.70, 0.82, 1.0, 1);
            CGContextFillRect(g, CGRectMake(1, y, inner, kRowHeight));
        }
        x = 1 - b.scrollLeft;
        for (size_t i = 0; i < b.columns.size(); ++i) {
            double cx = x + 4;
            if (b.columns[i].property == b.disclosure) {
                // OnTriangle repeats this placement to find the triangle again, so a change here
                // has to be made there too.
                cx += kIndent * Depth(b, rows[r]);
                if (IsContainer(b, rows[r]))
                    DrawTriangle(g, cx, y, b.nodes.count(rows[r]) && b.nodes.at(rows[r]).open);
                if (!guard.Alive())
                    break;
                cx += kTriangle;
            }
            OpaqueDataBrowserItemDataRef data;
            // A cell is also drawn when the callback returns an error but has set something on the
            // data.
            if (RequestCell(b, rows[r], b.columns[i].property, false, data) == noErr || data.set) {
                if (data.icon) {
                    DrawIcon(g, data.icon, cx, y + 1);
                    cx += kIconSize + 3;
                }
                const double grey = IsControlActive(guard.view) ? 0 : 0.5;
                CGContextSetRGBFillColor(g, grey, grey, grey, 1);
                // The text gets what remains of the column. For a column 100 wide at x = 1, depth
                // 1 puts cx at 5 + 16 + 14 = 35 and an icon moves it to 54, leaving 101 - 2 - 54 =
                // 45.
                Text(g, data.text, cx, y, x + widths[i] - 2 - cx, kThemeSmallSystemFont);
            }
            if (!guard.Alive()) {  // a callback took the browser away
                CGContextRestoreGState(g);
                return;
            }
            x += widths[i];
        }
    }
    CGContextRestoreGState(g);
    if (b.verticalBar) {
        const double barX = w - 1 - kBarWidth, trackH = h - 2;
        CGContextSetRGBFillColor(g, 0.92, 0.92, 0.92, 1);
        CGContextFillRect(g, CGRectMake(barX, 1, kBarWidth, trackH));
        const double content = double(rows.size()) * kRowHeight, shown = ViewHeight(b);
        if (content > shown && content > 0) {
            // The thumb takes the same share of the track as the visible rows take of the content,
            // but at least 12 so it stays visible. With a track of 198, 180 shown and 360 of
            // content it is 99 high.
            const double thumbH = std::max(12.0, trackH * shown / content);
            // Scales by the track left over after the thumb, so the thumb meets the track's end at
            // full scroll even at its least height: in the example above, scrollTop 180 gives 1 +
            // 99 = 100, and the thumb ends at 199.
            const double thumbY = 1 + (trackH - thumbH) * b.scrollTop / std::max(1.0, content - shown);
            CGContextSetRGBFillColor(g, 0.6, 0.6, 0.6, 1);
            CGContextFillRect(g, CGRectMake(barX + 3, thumbY, kBarWidth - 6, thumbH));
        }
    }
}

// The row index at a point of the browser, or -1.
long RowAt(Browser& b, CGPoint local)
{
    const double top = 1 + b.headerHeight;
    if (local.y < top)
        return -1;
    // The inverse of Draw's placement: with top 19 and scrollTop 45, y = 60 gives 86 / 18, row 4,
    // which Draw puts from 46 to 64. A point below the last row fails the size test.
    const long index = long(std::floor((local.y - top + b.scrollTop) / kRowHeight));
    return index < long(Rows(b).size()) ? index : -1;
}

// Whether a press at x on the row hits the item's disclosure triangle.
bool OnTriangle(Browser& b, DataBrowserItemID item, double x, double width)
{
    const std::vector<double> widths = ColumnWidths(b, ContentWidth(b, width));
    double left = 1 - b.scrollLeft;
    for (size_t i = 0; i < b.columns.size(); ++i) {
        if (b.columns[i].property == b.disclosure) {
            const double tx = left + 4 + kIndent * Depth(b, item);
            // The container question comes last because it calls the client, and is skipped for
            // presses elsewhere. At depth 2 in an unscrolled first column the triangle covers x
            // from 37 up to 51.
            return x >= tx && x < tx + kTriangle && IsContainer(b, item);
        }
        left += widths[i];
    }
    return false;
}

// The press moved far enough: the row is dragged out when the add-drag-item callback gives it a drag item.
void DragOut(Browser& b, DataBrowserItemID item, Point start)
{
    Guard guard(b);
    DragRef drag = nullptr;
    if (NewDrag(&drag) != noErr)
        return;
    DragItemRef ref = 0;
    if (b.callbacks.v1.addDragItemCallback(guard.view, drag, item, &ref) && guard.Alive()) {
        CGRect frame;
        RgnHandle outline = NewRgn();
        // Fails when the item is no longer a shown row; the drag then goes ahead with an empty
        // outline.
        if (HIToolboxDataBrowserRowFrame(guard.view, item, &frame)) {
            HIPoint origin = frame.origin;
            WindowRef w = HIViewGetWindow(guard.view);
            ControlRef content = nullptr;
            if (w)
                GetRootControl(w, &content);
            // The row's origin goes from view to content to global coordinates, since the drag
            // outline is in global ones; the size needs no conversion.
            HIViewConvertPoint(&origin, guard.view, content);
            const CGPoint global = w ? HIToolboxGlobalPoint(w, CGPoint{origin.x, origin.y}) : origin;
            const Rect r{SInt16(global.y), SInt16(global.x), SInt16(global.y + frame.size.height),
                         SInt16(global.x + frame.size.width)};
            RectRgn(outline, &r);
        }
        EventRecord event{mouseDown, 0, 0, start, EventModifiers(GetCurrentKeyModifiers())};
        const OSErr result = TrackDrag(drag, &event, outline);
        DisposeRgn(outline);
        // TrackDrag returns after the drag has ended, and drag handlers may have run meanwhile, so
        // the browser is checked again before the client is told the result.
        if (guard.Alive() && b.callbacks.v1.postProcessDragCallback)
            b.callbacks.v1.postProcessDragCallback(guard.view, drag, result);
    }
    DisposeDrag(drag);
}

// Follows the mouse until release or drag, and acts afterwards on the place that was pressed. An
// inactive control leaves the event to others.
OSStatus Click(Browser& b, EventRef e)
{
    if (!IsControlActive(b.view))
        return eventNotHandledErr;
    HIPoint where = Param<HIPoint>(e, kEventParamWindowMouseLocation, typeHIPoint, HIPoint{0, 0});
    HIViewConvertPoint(&where, nullptr, b.view);
    const UInt32 modifiers = Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0);
    const UInt32 clicks = Param<UInt32>(e, kEventParamClickCount, typeUInt32, 1);
    Guard guard(b);
    if (WindowRef w = HIViewGetWindow(guard.view))  // a click gives the browser the keyboard focus
        SetKeyboardFocus(w, guard.view, 1);
    if (!guard.Alive())
        return noErr;
    HIRect f;
    HIViewGetFrame(guard.view, &f);
    const long index = RowAt(b, where);
    // Kept as an id so that it still names the same item if the rows change while the mouse is
    // down.
    const DataBrowserItemID pressed = index >= 0 ? Rows(b)[size_t(index)] : kDataBrowserNoItem;
    // The press: a row with drag-out may become a drag; otherwise it ends where it began.
    bool dragged = false;
    Point start{0, 0};
    GetGlobalMouse(&start);
    for (;;) {
        Point p;
        MouseTrackingResult r;
        TrackMouseLocation(nullptr, &p, &r);
        if (r == kMouseTrackingMouseUp)
            break;
        // Moving 3 across and 3 down is about 4.24 and starts a drag. Without a drag callback, or
        // with no row pressed, movement is ignored and the loop runs until the button is released.
        if (pressed && guard.Alive() && b.callbacks.v1.addDragItemCallback &&
            std::hypot(double(p.h - start.h), double(p.v - start.v)) >= kDragDistance) {
            // Dragging an unselected row selects it first; dragging a selected one leaves the
            // selection as it was.
            if (!b.selected.count(pressed))
                Select(b, {pressed});
            if (guard.Alive())
                DragOut(b, pressed, start);
            dragged = true;
            break;
        }
    }
    if (!guard.Alive() || dragged)
        return noErr;
    if (b.headerHeight > 0 && where.y < 1 + b.headerHeight) {  // the header: sort by that column, again to reverse
        const std::vector<double> widths = ColumnWidths(b, ContentWidth(b, f.size.width));
        double x = 1;
        for (size_t i = 0; i < b.columns.size(); x += widths[i], ++i)
            if (where.x >= x && where.x < x + widths[i]) {
                if (b.columns[i].property == b.sortProperty)
                    SetDataBrowserSortOrder(guard.view, b.sortOrder == kDataBrowserOrderDecreasing
                                                            ? kDataBrowserOrderIncreasing
                                                            : kDataBrowserOrderDecreasing);
                else
                    SetDataBrowserSortProperty(guard.view, b.columns[i].property);
                break;
            }
        return noErr;
    }
    // A press on empty space below the rows clears the selection but leaves the anchor.
    if (!pressed) {
        Select(b, {});
        return noErr;
    }
    if (OnTriangle(b, pressed, where.x, f.size.width)) {
        if (b.nodes.at(pressed).open)
            Close(b, pressed);
        else
            Open(b, pressed);
        return noErr;
    }
    const std::vector<DataBrowserItemID>& rows = Rows(b);
    std::set<DataBrowserItemID> want = b.selected;
    // Command is tested before Shift, so holding both toggles the row. With
    // kDataBrowserSelectOnlyOne set both tests fail and the click selects the one row.
    if ((modifiers & cmdKey) && (b.selectionFlags & kDataBrowserCmdTogglesSelection) &&
        !(b.selectionFlags & kDataBrowserSelectOnlyOne)) {
        if (!want.erase(pressed))
            want.insert(pressed);
    } else if ((modifiers & shiftKey) && !(b.selectionFlags & kDataBrowserSelectOnlyOne) && b.anchor &&
               std::find(rows.begin(), rows.end(), b.anchor) != rows.end()) {
        const size_t from = size_t(std::find(rows.begin(), rows.end(), b.anchor) - rows.begin());
        // Works in either direction and adds to the current selection: with the anchor at row 5
        // and a click on row 2, rows 2 to 5 join it.
        for (size_t i = std::min(from, size_t(index)); i <= std::max(from, size_t(index)); ++i)
            want.insert(rows[i]);
    } else {
        want = {pressed};
    }
    // Shift leaves the anchor where it was, so a further shift-click measures from the same row.
    if (!(modifiers & shiftKey))
        b.anchor = pressed;
    Select(b, want);
    // Sent after the selection has been updated, so the client finds the double-clicked row's new
    // state.
    if (clicks >= 2 && guard.Alive())
        Notify(b, pressed, kDataBrowserItemDoubleClicked);
    return noErr;
}

OSStatus Wheel(Browser& b, EventRef e)
{
    const SInt32 delta = Param<SInt32>(e, kEventParamMouseWheelDelta, typeSInt32, 0);
    // A positive delta moves towards the top: delta 1 from scrollTop 45 gives 27, and ClampScroll
    // stops it at 0.
    b.scrollTop -= double(delta) * kRowHeight;
    ClampScroll(b);
    HIViewSetNeedsDisplay(b.view, true);
    return noErr;
}

// A drag over the browser: the row under the drag's mouse is offered it.
OSStatus DragEvent(Browser& b, EventRef e, EventKind kind)
{
    DragRef drag = Param<DragRef>(e, kEventParamDragRef, typeDragRef, nullptr);
    if (!drag)
        return eventNotHandledErr;
    Guard guard(b);
    Point mouse{0, 0};
    GetDragMouse(drag, &mouse, nullptr);
    HIPoint local{double(mouse.h), double(mouse.v)};
    if (WindowRef w = HIViewGetWindow(guard.view)) {
        // The drag's mouse is global. Subtracting the global position of the window's origin makes
        // it relative to the window, and the conversion below makes it relative to the view.
        const CGPoint origin = HIToolboxGlobalPoint(w, CGPoint{0, 0});
        local = HIPoint{local.x - origin.x, local.y - origin.y};
        HIPoint inContent = local;
        ControlRef content = nullptr;
        GetRootControl(w, &content);
        HIViewConvertPoint(&inContent, content, guard.view);
        local = inContent;
    }
    const long index = RowAt(b, local);
    // Stays at the root's id over the header or below the rows, and the callbacks are asked with
    // that id too.
    const DataBrowserItemID row = index >= 0 ? Rows(b)[size_t(index)] : kDataBrowserNoItem;
    if (kind == kEventControlDragLeave) {
        b.dropRow = kDataBrowserNoItem;
        b.dropAccepted = false;
        HIViewSetNeedsDisplay(guard.view, true);
        return eventNotHandledErr;
    }
    if (kind == kEventControlDragReceive) {
        // Relies on the answer stored while the drag moved; a refused row is never offered the
        // drop itself.
        const bool received = b.dropAccepted && b.callbacks.v1.receiveDragCallback &&
                              b.callbacks.v1.receiveDragCallback(guard.view, drag, row);
        if (guard.Alive()) {
            b.dropRow = kDataBrowserNoItem;
            b.dropAccepted = false;
            HIViewSetNeedsDisplay(guard.view, true);
        }
        return received ? noErr : OSStatus(eventNotHandledErr);
    }
    // While the drag stays on one row the client is not asked again; entering always asks, since
    // the stored answer may belong to an earlier drag.
    if (kind == kEventControlDragEnter || row != b.dropRow) {
        const bool accepted =
            b.callbacks.v1.acceptDragCallback && b.callbacks.v1.acceptDragCallback(guard.view, drag, row);
        if (!guard.Alive())
            return eventNotHandledErr;
        b.dropRow = row;
        b.dropAccepted = accepted;
        HIViewSetNeedsDisplay(guard.view, true);
    }
    const Boolean accept = true;  // the browser follows the drag from row to row
    // Accepted here whatever the first row answered, because a control that declines on entry is
    // not tracked further. The row's own answer is kept in dropAccepted.
    if (kind == kEventControlDragEnter)
        SetEventParameter(e, kEventParamControlWouldAcceptDrop, typeBoolean, sizeof accept, &accept);
    return noErr;
}

// Up and Down select the row above or below the current one (the anchor, or
// the first selected row), scrolled into view; Right opens a closed container,
// Left closes an open one or selects the item's container.
OSStatus Key(Browser& b, EventRef e)
{
    unsigned char c = 0;
    GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
    // From the branches below, 28 is Left, 29 Right, 30 Up and 31 Down. With Command held they are
    // left to other handlers.
    if (c < 28 || c > 31 || (Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0) & cmdKey))
        return eventNotHandledErr;
    // A copy, because IsContainer, Open and Close run callbacks while the iterator into it is
    // still in use.
    const std::vector<DataBrowserItemID> rows = Rows(b);
    if (rows.empty())
        return noErr;
    auto at = std::find(rows.begin(), rows.end(), b.anchor);
    // The anchor counts only if it is shown and selected; otherwise the first selected row that is
    // shown takes its place.
    if (at == rows.end() || !b.selected.count(b.anchor))
        at = std::find_if(rows.begin(), rows.end(), [&](DataBrowserItemID i) { return b.selected.count(i) != 0; });
    DataBrowserItemID target = kDataBrowserNoItem;
    if (c == 30 || c == 31) {
        // With no current row, Down starts at the first row and Up at the last. At either end the
        // key selects the same row again.
        if (at == rows.end())
            target = c == 31 ? rows.front() : rows.back();
        else
            target = c == 31 ? (at + 1 == rows.end() ? *at : *(at + 1)) : (at == rows.begin() ? *at : *(at - 1));
    } else if (at != rows.end()) {
        const DataBrowserItemID current = *at;
        const bool container = IsContainer(b, current);
        if (c == 29) {
            if (container && !b.nodes.at(current).open)
                Open(b, current);
            return noErr;
        }
        if (container && b.nodes.at(current).open) {
            Close(b, current);
            return noErr;
        }
        // For a top-level item this is the root, and the check below then leaves the selection
        // alone.
        target = b.nodes.at(current).parent;
    }
    if (target == kDataBrowserNoItem)
        return noErr;
    b.anchor = target;
    Guard guard(b);
    Select(b, {target});
    if (guard.Alive())
        RevealDataBrowserItem(guard.view, target, 0, kDataBrowserRevealOnly);
    return noErr;
}

// Returning noErr claims the event, while eventNotHandledErr lets it travel on to other handlers.
OSStatus HandleEvent(Browser& b, EventRef e)
{
    const EventClass cls = GetEventClass(e);
    const EventKind kind = GetEventKind(e);
    if (cls == kEventClassMouse && kind == kEventMouseWheelMoved)
        return Wheel(b, e);
    if (cls == kEventClassKeyboard && kind == kEventRawKeyDown)
        return Key(b, e);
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
        return HIViewClassAnswer(b, e, kInstanceTag) ? noErr : OSStatus(eventNotHandledErr);
    case kEventControlSetFocusPart: {
        const ControlPartCode part = Param<ControlPartCode>(e, kEventParamControlPart, typeControlPartCode, 0);
        // The browser has a single focus part, 1, the one Click asks for. Any request other than
        // giving up focus is answered with it, unless the control is inactive.
        const ControlPartCode answered = part == kControlFocusNoPart || !IsControlActive(b.view) ? kControlFocusNoPart : 1;
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof answered, &answered);
        return noErr;
    }
    case kEventControlDragEnter:
    case kEventControlDragWithin:
    case kEventControlDragLeave:
    case kEventControlDragReceive:
        return DragEvent(b, e, kind);
    case kEventControlDispose: {  // every item goes, reported as a removal does
        // A copy, since RemoveTrees edits the root's list of children while using its argument.
        std::vector<DataBrowserItemID> tops = b.nodes.at(kDataBrowserNoItem).children;
        if (!tops.empty())
            RemoveTrees(b, tops);
        // Left unhandled so that the rest of the disposal goes on.
        return eventNotHandledErr;
    }
    default:
        return eventNotHandledErr;
    }
}

// An event that HandleEvent should see needs an entry here as well as a branch there.
const EventTypeSpec kEvents[] = {
    {kEventClassHIObject, kEventHIObjectConstruct}, {kEventClassHIObject, kEventHIObjectDestruct},
    {kEventClassControl, kEventControlDraw},        {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlGetData},     {kEventClassControl, kEventControlSetFocusPart},
    {kEventClassControl, kEventControlDragEnter},   {kEventClassControl, kEventControlDragWithin},
    {kEventClassControl, kEventControlDragLeave},   {kEventClassControl, kEventControlDragReceive},
    {kEventClassControl, kEventControlDispose},     {kEventClassMouse, kEventMouseWheelMoved},
    {kEventClassKeyboard, kEventRawKeyDown},
};

// The items of container in state (recursively when asked), in the order listed.
std::vector<DataBrowserItemID> Collect(Browser& b, DataBrowserItemID container, bool recurse, DataBrowserItemState state)
{
    Sort(b);
    std::vector<DataBrowserItemID> all;
    if (recurse)
        Flatten(b, container, true, all);
    else
        all = b.nodes.at(container).children;
    std::vector<DataBrowserItemID> out;
    for (DataBrowserItemID item : all) {
        // Both the any-state and no-state values match everything. Otherwise the state bits are
        // alternatives: asking for selected and open together finds an item that is either.
        const bool match = state == kDataBrowserItemAnyState || state == kDataBrowserItemNoState ||
                           ((state & kDataBrowserItemIsSelected) && b.selected.count(item)) ||
                           ((state & kDataBrowserContainerIsOpen) && b.nodes.at(item).open);
        if (match)
            out.push_back(item);
    }
    return out;
}

}  // namespace

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks)
{
    if (!callbacks)
        return paramErr;
    *callbacks = DataBrowserCallbacks{};
    callbacks->version = kDataBrowserLatestCallbacks;
    return noErr;
}

OSStatus CreateDataBrowserControl(WindowRef, const Rect* bounds, DataBrowserViewStyle style, ControlRef* out)
{
    // The list view is the one style supported. The window argument is unused, so placing the view
    // in a window is left to the caller.
    if (!bounds || !out || style != kDataBrowserListView)
        return paramErr;
    *out = nullptr;
    HIViewRef view = nullptr;
    if (const OSStatus s = HIViewClassCreate("com.corvane.databrowser", HIViewClassHandler<Browser, HandleEvent>,
                                             kEvents, std::size(kEvents), nullptr, bounds, &view);
        s != noErr)
        return s;
    HIViewChangeFeatures(view, kControlSupportsFocus, 0);
    // Without drag tracking the control would not be sent the drag events handled above.
    SetControlDragTrackingEnabled(view, true);
    *out = view;
    return noErr;
}

OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks)
{
    Browser* b = Find(browser);
    if (!b || !callbacks)
        return paramErr;
    b->callbacks = *callbacks;
    // The new set may compare items differently, so the old order cannot be kept.
    b->sorted = false;
    Changed(*b);
    return noErr;
}

OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* desc, UInt32 position)
{
    Browser* b = Find(browser);
    if (!b || !desc)
        return paramErr;
    Column c;
    c.property = desc->propertyDesc.propertyID;
    c.type = desc->propertyDesc.propertyType;
    c.width = desc->headerBtnDesc.minimumWidth;
    c.maximum = desc->headerBtnDesc.maximumWidth;
    if (desc->headerBtnDesc.titleString)
        CFStringCopyUtf8(desc->headerBtnDesc.titleString, c.title);
    for (const Column& other : b->columns)
        if (other.property == c.property)
            return errDataBrowserPropertyNotSupported;  // one column per property
    // A position past the end appends: position 9 with two columns inserts at index 2.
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
    if (container != kDataBrowserNoItem && !Has(*b, container))
        return errDataBrowserItemNotFound;
    // The whole list is checked before anything is added, so a bad id or too little room changes
    // nothing. An id already in the browser is no error; it is skipped and stays under its present
    // parent.
    size_t adding = 0;
    for (ItemCount i = 0; i < n; ++i) {
        if (items[i] == kDataBrowserNoItem || items[i] == container)
            return errDataBrowserItemNotAdded;
        adding += !Has(*b, items[i]);
    }
    if (CountOfItems(*b) + adding > b->capacity)
        return errDataBrowserItemNotAdded;
    Guard guard(*b);
    for (ItemCount i = 0; i < n && guard.Alive(); ++i)
        if (!Has(*b, items[i]) && Has(*b, container) == (container != kDataBrowserNoItem)) {
            b->nodes[items[i]].parent = container;
            b->nodes.at(container).children.push_back(items[i]);
            b->sorted = false;
            Changed(*b);
            Notify(*b, items[i], kDataBrowserItemAdded);
        }
    return noErr;
}

OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount n,
                                const DataBrowserItemID* items, DataBrowserPropertyID)
{
    Browser* b = Find(browser);
    if (!b || (n && !items))
        return paramErr;
    if (container != kDataBrowserNoItem && !Has(*b, container))
        return errDataBrowserItemNotFound;
    // A count of zero means the container's whole contents. The list is copied because removal
    // changes the original.
    std::vector<DataBrowserItemID> gone =
        n ? std::vector<DataBrowserItemID>(items, items + n) : b->nodes.at(container).children;
    for (DataBrowserItemID item : gone)
        if (!Has(*b, item) || b->nodes.at(item).parent != container)
            return errDataBrowserItemNotFound;
    std::sort(gone.begin(), gone.end());
    // A repeated id would put its tree in RemoveTrees' list twice and have it reported removed
    // twice.
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (!gone.empty())
        RemoveTrees(*b, gone);
    return noErr;
}

OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount n,
                                const DataBrowserItemID* items, DataBrowserPropertyID, DataBrowserPropertyID)
{
    Browser* b = Find(browser);
    if (!b || (n && !items))
        return paramErr;
    if (container != kDataBrowserNoItem && !Has(*b, container))
        return errDataBrowserItemNotFound;
    for (ItemCount i = 0; i < n; ++i)
        if (!Has(*b, items[i]))
            return errDataBrowserItemNotFound;
    // Cells are not stored, so a redraw fetches fresh values; changed values may also alter the
    // order. The entire browser is refreshed, whichever items or properties were named.
    b->sorted = false;
    Changed(*b);
    return noErr;
}

OSStatus SetDataBrowserSelectedItems(ControlRef browser, ItemCount n, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation)
{
    Browser* b = Find(browser);
    if (!b || (n && !items) || operation > kDataBrowserItemsRemove)
        return paramErr;
    // Assign starts from nothing, so assigning an empty list clears the selection; the other
    // operations start from the current one. The result goes to Select in one step, giving a
    // single set-changed notification.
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
            if (!want.erase(items[i]))
                want.insert(items[i]);
            break;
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

OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* count)
{
    Browser* b = Find(browser);
    if (!b || !count)
        return paramErr;
    if (container != kDataBrowserNoItem && !Has(*b, container))
        return errDataBrowserItemNotFound;
    // Answers the common question without walking the tree or sorting, so the compare callback
    // does not run.
    if (container == kDataBrowserNoItem && recurse && state == kDataBrowserItemIsSelected) {
        *count = ItemCount(b->selected.size());  // every selected item is in the tree
        return noErr;
    }
    *count = ItemCount(Collect(*b, container, recurse, state).size());
    return noErr;
}

OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                             DataBrowserItemState state, Handle items)
{
    Browser* b = Find(browser);
    if (!b || !items)
        return paramErr;
    if (container != kDataBrowserNoItem && !Has(*b, container))
        return errDataBrowserItemNotFound;
    const std::vector<DataBrowserItemID> found = Collect(*b, container, recurse, state);
    SetHandleSize(items, Size(found.size() * sizeof(DataBrowserItemID)));
    if (const OSErr e = MemError(); e != noErr)
        return e;
    // The handle is dereferenced after the resize, because SetHandleSize may move its block.
    if (!found.empty())
        std::memcpy(*items, found.data(), found.size() * sizeof(DataBrowserItemID));
    return noErr;
}

OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID item, DataBrowserItemState* state)
{
    Browser* b = Find(browser);
    if (!b || !state)
        return paramErr;
    if (!Has(*b, item))
        return errDataBrowserItemNotFound;
    *state = (b->selected.count(item) ? DataBrowserItemState(kDataBrowserItemIsSelected) : 0u) |
             (b->nodes.at(item).open ? DataBrowserItemState(kDataBrowserContainerIsOpen) : 0u);
    return noErr;
}

OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    return Open(*b, container);
}

OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    // Close requires an existing node. Has refuses the root, so closing the root is an error here
    // although opening it succeeds.
    if (!Has(*b, container))
        return errDataBrowserItemNotFound;
    return Close(*b, container);
}

OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID,
                               DataBrowserRevealOptions options)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    if (!Has(*b, item))
        return errDataBrowserItemNotFound;
    // The containers above the item are noted before any is opened, since the opening callbacks
    // may change the tree.
    std::vector<DataBrowserItemID> path;
    for (DataBrowserItemID p = b->nodes.at(item).parent; p != kDataBrowserNoItem; p = b->nodes.at(p).parent)
        path.push_back(p);
    Guard guard(*b);
    // Opens from the outermost container inwards. One that the client no longer calls a container
    // stays closed, and the item is then not found among the rows and nothing scrolls.
    for (auto it = path.rbegin(); it != path.rend() && guard.Alive(); ++it)
        if (Has(*b, *it))
            Open(*b, *it);
    if (!guard.Alive() || !Has(*b, item))
        return noErr;
    const std::vector<DataBrowserItemID>& rows = Rows(*b);
    const auto at = std::find(rows.begin(), rows.end(), item);
    if (at == rows.end())
        return noErr;
    const double y = double(at - rows.begin()) * kRowHeight, shown = ViewHeight(*b);
    // With 180 shown, centring row 20 at y = 360 gives 360 + 9 - 90 = 279. Without centring the
    // view moves as little as possible: from scrollTop 0 the same row ends up at the bottom, 378 -
    // 180 = 198, and a row already in full view does not move it.
    if (options & kDataBrowserRevealAndCenterInView)
        b->scrollTop = y + kRowHeight / 2 - shown / 2;
    else if (y < b->scrollTop)
        b->scrollTop = y;
    else if (y + kRowHeight > b->scrollTop + shown)
        b->scrollTop = y + kRowHeight - shown;
    ClampScroll(*b);
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus GetDataBrowserScrollPosition(ControlRef browser, UInt32* top, UInt32* left)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    // Clamped first, so the answer fits the present rows even if items went since the last scroll.
    // Fractions are cut off.
    ClampScroll(*b);
    if (top)
        *top = UInt32(b->scrollTop);
    if (left)
        *left = UInt32(b->scrollLeft);
    return noErr;
}

OSStatus SetDataBrowserScrollPosition(ControlRef browser, UInt32 top, UInt32 left)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    b->scrollTop = top;
    b->scrollLeft = left;
    ClampScroll(*b);
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus SetDataBrowserListViewDisclosureColumn(ControlRef browser, DataBrowserPropertyID column, Boolean)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    if (std::none_of(b->columns.begin(), b->columns.end(), [&](const Column& c) { return c.property == column; }))
        return errDataBrowserPropertyNotFound;
    b->disclosure = column;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus SetDataBrowserHasScrollBars(ControlRef browser, Boolean, Boolean vertical)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    b->verticalBar = vertical;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus SetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16 height)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    // Zero hides the header: Draw leaves it out and Click no longer treats the top as a sort area.
    b->headerHeight = height;
    HIViewSetNeedsDisplay(browser, true);
    return noErr;
}

OSStatus SetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags flags)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    b->selectionFlags = flags;
    return noErr;
}

OSStatus GetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags* flags)
{
    Browser* b = Find(browser);
    if (!b || !flags)
        return paramErr;
    *flags = b->selectionFlags;
    return noErr;
}

OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    // Having no sort property is allowed; the compare callback is then still called and is passed
    // that value.
    if (property != kDataBrowserItemNoProperty &&
        std::none_of(b->columns.begin(), b->columns.end(), [&](const Column& c) { return c.property == property; }))
        return errDataBrowserPropertyNotFound;
    b->sortProperty = property;
    b->sorted = false;
    Changed(*b);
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
    // Undefined is stored as increasing, so GetDataBrowserSortOrder never returns undefined.
    b->sortOrder = order == kDataBrowserOrderUndefined ? DataBrowserSortOrder(kDataBrowserOrderIncreasing) : order;
    b->sorted = false;
    Changed(*b);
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

OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef data, CFStringRef text)
{
    if (!data || !text || !CFStringCopyUtf8(text, data->text))
        return paramErr;
    data->set = true;
    return noErr;
}

OSStatus SetDataBrowserItemDataIcon(DataBrowserItemDataRef data, IconRef icon)
{
    if (!data)
        return paramErr;
    // The new icon is acquired before the old one is released, so setting the same icon again
    // cannot drop its last reference. A null icon clears the cell's icon and still marks the data
    // as set.
    if (icon)
        AcquireIconRef(icon);
    if (data->icon)
        ReleaseIconRef(data->icon);
    data->icon = icon;
    data->set = true;
    return noErr;
}

OSStatus SetDataBrowserItemDataItemID(DataBrowserItemDataRef data, DataBrowserItemID item)
{
    if (!data)
        return paramErr;
    data->item = item;
    data->set = true;
    return noErr;
}

OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef data, Boolean value)
{
    if (!data)
        return paramErr;
    data->boolean = value;
    data->set = true;
    return noErr;
}

std::vector<DataBrowserItemID> HIToolboxDataBrowserRows(ControlRef browser)
{
    Browser* b = Find(browser);
    if (!b)
        return {};
    Rows(*b);
    // Looked up again because sorting runs the client's compare callback, which may have taken the
    // browser away.
    b = Find(browser);
    return b ? b->rows : std::vector<DataBrowserItemID>();
}

OSStatus HIToolboxDataBrowserRequestCell(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                         Boolean setValue, std::string* text)
{
    Browser* b = Find(browser);
    if (!b)
        return paramErr;
    OpaqueDataBrowserItemDataRef data;
    const OSStatus s = RequestCell(*b, item, property, setValue, data);
    if (text)
        *text = data.text;
    return s;
}

OSStatus HIToolboxDataBrowserRequestValue(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                          HIToolboxCellValue* value)
{
    Browser* b = Find(browser);
    if (!b || !value)
        return paramErr;
    OpaqueDataBrowserItemDataRef data;
    const OSStatus s = RequestCell(*b, item, property, false, data);
    value->text = data.text;
    // The path is copied out now, as the icon reference is released when data goes out of scope.
    value->iconPath = data.icon ? IconRefImagePath(data.icon) : std::string();
    value->item = data.item;
    value->boolean = data.boolean;
    return s;
}

// Gives the row's place in view coordinates, which may lie outside the visible area: with an
// 18-high header and scrollTop 45, row 3 is at 1 + 18 + 54 - 45 = 28 and row 0 at -26. Items
// inside closed containers have no frame.
bool HIToolboxDataBrowserRowFrame(ControlRef browser, DataBrowserItemID item, CGRect* frame)
{
    Browser* b = Find(browser);
    if (!b || !frame)
        return false;
    const std::vector<DataBrowserItemID>& rows = Rows(*b);
    const auto at = std::find(rows.begin(), rows.end(), item);
    if (at == rows.end())
        return false;
    HIRect f;
    HIViewGetFrame(browser, &f);
    *frame = CGRectMake(1, 1 + b->headerHeight + double(at - rows.begin()) * kRowHeight - b->scrollTop,
                        ContentWidth(*b, f.size.width), kRowHeight);
    return true;
}

// Runs a drop on an item through the callbacks in turn: accept, receive, then post-process. A
// refusal ends it before the other two. The browser is looked up again after each callback, and
// dropRow and dropAccepted are not involved.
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

void HIToolboxDataBrowserSetCapacity(ControlRef browser, size_t capacity)
{
    // Consulted when items are added; lowering it below the present count removes nothing.
    if (Browser* b = Find(browser))
        b->capacity = capacity;
}
