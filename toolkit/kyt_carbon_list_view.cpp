// The list view's row table, column map, selection and browser callbacks.
#include "toolkit/kyt_carbon_list_view.h"

namespace {

// Feeds a Carbon data browser from a table of texts kept here. The static callbacks turn the
// browser they are given into a list object through FromBrowser and pass the call to a virtual
// method. Setup has to come before rows are added, because the number of columns it sets decides
// how many texts AddItem and UpdateItem read. After that the row table supplies both GetItemData
// and CompareItems, while the selection set is written by the two notification methods, not by the
// calls that select or remove rows.
constexpr OSType kDialogSignature = FourCC("KYTc");
// The three flags are 1, 16 and 64, together 81 or 0x51. Digits compare as numbers, so "item 9"
// comes before "Item 10".
constexpr CFStringCompareFlags kNaturalOrder = kCFCompareCaseInsensitive | kCFCompareNonliteral | kCFCompareNumerically;
static_assert(kNaturalOrder == 0x51);

}  // namespace

KytCarbonListView::KytCarbonListView(const KytCarbonDialog* dialog, SInt32 id)
    : KytCarbonControl(dialog, kDialogSignature, id)
{
}

KytCarbonListView::KytCarbonListView(WindowRef window, SInt32 id) : KytCarbonControl(window, kDialogSignature, id) {}

KytCarbonListView::~KytCarbonListView()
{
    if (control)
        SetControlReference(control, 0);
}

void KytCarbonListView::RefuseNoItem(DataBrowserItemID row)
{
    if (row == kDataBrowserNoItem)
        throw OSStatus(errDataBrowserItemNotAdded);  // the bare code, as the browser names it
}

KytCarbonListView* KytCarbonListView::FromBrowser(ControlRef browser)
{
    const SRefCon word = GetControlReference(browser);
    // The range is checked before the cast: a word wider than 32 bits would otherwise be cut down
    // to a handle that may belong to another object. Zero is the cleared word left by the
    // destructor.
    if (word <= 0 || word > SRefCon(UINT32_MAX))
        return nullptr;
    return dynamic_cast<KytCarbonListView*>(KytHandledClass::FromHandle(uint32_t(word)));
}

OSStatus KytCarbonListView::Setup(int count, ...)
{
    std::vector<DataBrowserPropertyID> properties;
    va_list args;
    va_start(args, count);
    // Nothing tells the loop how many arguments were really passed, so count must not exceed them.
    for (int i = 0; i < count; ++i)
        properties.push_back(va_arg(args, DataBrowserPropertyID));
    va_end(args);
    return Setup(properties);
}

OSStatus KytCarbonListView::Setup(const std::vector<DataBrowserPropertyID>& properties)
{
    // Without a control nothing is recorded: columnCount stays as it was, and GetItemData goes on
    // refusing while it is 0.
    if (!control)
        return noErr;
    // Repeats are counted: properties 7, 9, 7 give columnCount 3 and a map of 7 to 2 and 9 to 1,
    // so a row still needs three texts.
    columnCount = int(properties.size());
    for (size_t i = 0; i < properties.size(); ++i)
        columns[properties[i]] = int(i);  // a property given twice keeps its last index
    // The handle goes in before the callbacks are installed, so the first call the browser makes
    // can already be matched to this object.
    SetControlReference(control, SRefCon(GetHandle()));
    DataBrowserCallbacks callbacks;
    InitDataBrowserCallbacks(&callbacks);
    callbacks.v1.itemDataCallback = NewDataBrowserItemDataUPP(ItemDataCallback);
    callbacks.v1.itemCompareCallback = NewDataBrowserItemCompareUPP(ItemCompareCallback);
    callbacks.v1.itemNotificationCallback = NewDataBrowserItemNotificationUPP(ItemNotificationCallback);
    callbacks.v1.acceptDragCallback = NewDataBrowserAcceptDragUPP(AcceptDragCallback);
    callbacks.v1.receiveDragCallback = NewDataBrowserReceiveDragUPP(ReceiveDragCallback);
    callbacks.v1.postProcessDragCallback = NewDataBrowserPostProcessDragUPP(PostProcessDragCallback);
    return SetDataBrowserCallbacks(control, &callbacks);
}

// Takes exactly columnCount pointers from the list, so passing fewer strings than there are
// columns is undefined behaviour; with no columns it reads none.
std::vector<std::string> KytCarbonListView::Texts(va_list args) const
{
    std::vector<std::string> texts;
    for (int i = 0; i < columnCount; ++i) {
        const char* text = va_arg(args, const char*);
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

void KytCarbonListView::SetRow(DataBrowserItemID row, va_list args)
{
    rows[row] = Texts(args);
}

void KytCarbonListView::AddItem(DataBrowserItemID row, ...)
{
    RefuseNoItem(row);
    va_list args;
    va_start(args, row);
    // The texts are stored before the browser hears of the row, since it may ask for cells or
    // comparisons while adding it.
    SetRow(row, args);
    va_end(args);
    if (AddDataBrowserItems(control, kDataBrowserNoItem, 1, &row, kDataBrowserItemNoProperty) != noErr)
        rows.erase(row);
}

void KytCarbonListView::UpdateItem(DataBrowserItemID row, ...)
{
    RefuseNoItem(row);
    va_list args;
    va_start(args, row);
    SetRow(row, args);
    va_end(args);
    // The browser holds no texts, so it has to be told to fetch the row again; naming no property
    // covers all its columns.
    UpdateDataBrowserItems(control, kDataBrowserNoItem, 1, &row, kDataBrowserItemNoProperty, kDataBrowserItemNoProperty);
}

void KytCarbonListView::RemoveSelectedItems()
{
    const std::set<DataBrowserItemID> chosen = selected;  // ascending; the browser's notifications change the set
    // Rows go one at a time, so a refusal keeps just that row in the table and the others are
    // still tried.
    for (DataBrowserItemID row : chosen)
        if (RemoveDataBrowserItems(control, kDataBrowserNoItem, 1, &row, kDataBrowserItemNoProperty) == noErr)
            rows.erase(row);
}

void KytCarbonListView::RemoveAllItems()
{
    if (RemoveDataBrowserItems(control, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty) == noErr)
        rows.clear();
}

void KytCarbonListView::SelectItem(DataBrowserItemID row, DataBrowserSetOption option)
{
    if (!control)
        return;
    if (const OSStatus s = SetDataBrowserSelectedItems(control, 1, &row, option); s != noErr)
        throw KytCarbonError(s);
}

void KytCarbonListView::SetSortColumn(DataBrowserPropertyID property, bool ascending)
{
    if (!control)
        return;
    // The property is set first and the order only if that worked, so an exception from the second
    // step leaves the new sort column in place.
    OSStatus s = SetDataBrowserSortProperty(control, property);
    if (s == noErr)
        s = SetDataBrowserSortOrder(control, ascending ? kDataBrowserOrderIncreasing : kDataBrowserOrderDecreasing);
    if (s != noErr)
        throw KytCarbonError(s);
}

OSStatus KytCarbonListView::GetItemData(DataBrowserItemID row, DataBrowserPropertyID property,
                                        DataBrowserItemDataRef data, bool)
{
    if (columnCount == 0)
        return errDataBrowserPropertyNotSupported;
    if (row == kDataBrowserNoItem)
        return errDataBrowserItemNotFound;
    auto found = rows.find(row);
    if (found == rows.end())
        return errDataBrowserItemNotFound;
    // The lookup adds the unknown property to the map, so CompareItems, which only searches, will
    // from then on compare it by the first column.
    const int column = columns[property];  // an unknown property is entered with column 0
    const std::vector<std::string>& texts = found->second;
    // A row stored with fewer texts than the column index needs shows an empty cell instead of
    // reading past its vector.
    CFStringRef text = CFStringCreateWithCString(
        nullptr, column >= 0 && size_t(column) < texts.size() ? texts[size_t(column)].c_str() : "", kCFStringEncodingUTF8);
    if (!text)
        return paramErr;
    const OSStatus s = SetDataBrowserItemDataText(data, text);
    CFRelease(text);
    return s;
}

void KytCarbonListView::OnItemSelected(DataBrowserItemID row)
{
    // insert reports whether the row was new, so a repeated notification does not call
    // OnSelectionChanged again.
    if (selected.insert(row).second)
        OnSelectionChanged();
}

void KytCarbonListView::OnItemDeselected(DataBrowserItemID row)
{
    if (selected.erase(row))
        OnSelectionChanged();
}

bool KytCarbonListView::CompareItems(DataBrowserItemID row1, DataBrowserItemID row2, DataBrowserPropertyID property)
{
    if (row1 == kDataBrowserNoItem || row2 == kDataBrowserNoItem)
        return true;
    // Without a property the order is by row id, so 3 comes before 12.
    if (property == kDataBrowserItemNoProperty)
        return row1 < row2;
    auto one = rows.find(row1), two = rows.find(row2);
    auto column = columns.find(property);
    if (one == rows.end() || two == rows.end() || column == columns.end())
        return true;
    const size_t index = size_t(column->second);
    if (index >= one->second.size() || index >= two->second.size())
        return true;
    CFStringRef a = CFStringCreateWithCString(nullptr, one->second[index].c_str(), kCFStringEncodingUTF8);
    CFStringRef b = CFStringCreateWithCString(nullptr, two->second[index].c_str(), kCFStringEncodingUTF8);
    // Only a strict less-than counts, so equal texts such as "Disk" and "disk" answer false in
    // both directions.
    const bool before = CFStringCompare(a, b, kNaturalOrder) == kCFCompareLessThan;
    if (a)
        CFRelease(a);
    if (b)
        CFRelease(b);
    return before;
}

OSStatus KytCarbonListView::ItemDataCallback(ControlRef browser, DataBrowserItemID row, DataBrowserPropertyID property,
                                             DataBrowserItemDataRef data, Boolean setValue)
{
    KytCarbonListView* list = FromBrowser(browser);
    if (!list || setValue)
        return errDataBrowserPropertyNotSupported;  // cells are never edited in place
    return list->GetItemData(row, property, data, setValue);
}

Boolean KytCarbonListView::ItemCompareCallback(ControlRef browser, DataBrowserItemID row1, DataBrowserItemID row2,
                                               DataBrowserPropertyID property)
{
    KytCarbonListView* list = FromBrowser(browser);
    return list ? list->CompareItems(row1, row2, property) : true;
}

void KytCarbonListView::ItemNotificationCallback(ControlRef browser, DataBrowserItemID row,
                                                 DataBrowserItemNotification message)
{
    KytCarbonListView* list = FromBrowser(browser);
    if (!list)
        return;
    switch (message) {
    case kDataBrowserItemSelected:
        list->OnItemSelected(row);
        break;
    case kDataBrowserItemDeselected:
        list->OnItemDeselected(row);
        break;
    case kDataBrowserItemDoubleClicked:
        list->OnItemDoubleClicked(row);
        break;
    default:
        break;
    }
}

Boolean KytCarbonListView::AcceptDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID row)
{
    KytCarbonListView* list = FromBrowser(browser);
    // With no object the drag is declined, as the default AcceptDrag would do.
    return list && list->AcceptDrag(drag, row);
}

Boolean KytCarbonListView::ReceiveDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID row)
{
    KytCarbonListView* list = FromBrowser(browser);
    return list && list->ReceiveDrag(drag, row);
}

void KytCarbonListView::PostProcessDragCallback(ControlRef browser, DragRef drag, OSStatus result)
{
    if (KytCarbonListView* list = FromBrowser(browser))
        list->PostProcessDrag(drag, result);
}
