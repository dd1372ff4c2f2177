// The data browser in list-view form, drawn here with the theme: columns
// named by property ids, items named by ids in containers (the root is
// container 0; an item is a container when the item-data callback answers
// true for kDataBrowserItemIsContainerProperty), the cells asked of the
// item-data callback whenever they are drawn, sorting of each container's
// items through the compare callback, multiple selection reported through the
// notification callback, disclosure triangles in the disclosure column, and
// drags: rows dragged out through the add-drag-item callback and TrackDrag,
// drops offered to the accept and receive callbacks.
//
// Containers: items added to a container stay in it while it is closed (they
// are only not shown, and keep their selection); opening and closing report
// 8 (opened), then 9 (closing) and 10 (closed). Removing an item removes its
// items too: open containers among them are closed first (9, 10), selected
// ones deselected (6, 14), then each is reported removed (2), the deepest
// first. Disposing of the browser (its last release) removes every item so.
//
// Sorting: a compare callback need not be an ordering (it may answer true
// both ways). The browser orders a before b when less(a, b) && !less(b, a),
// b before a in the mirror case, and by item id otherwise; it sorts with a
// merge sort, never handing the callback to std::sort.
// UI thread only.
#pragma once
#include "platform/ui/drag_manager.h"
#include "platform/ui/hiview.h"
#include "platform/ui/icon_services.h"
#include "platform/memory_manager.h"

#include <string>
#include <vector>

typedef UInt32 DataBrowserItemID;
typedef UInt32 DataBrowserPropertyID;
typedef UInt32 DataBrowserPropertyType;
typedef UInt32 DataBrowserItemNotification;
typedef UInt32 DataBrowserSetOption;
typedef UInt16 DataBrowserSortOrder;
typedef UInt32 DataBrowserItemState;
typedef OSType DataBrowserViewStyle;
struct OpaqueDataBrowserItemDataRef;
typedef OpaqueDataBrowserItemDataRef* DataBrowserItemDataRef;

enum : DataBrowserItemID { kDataBrowserNoItem = 0 };
enum : DataBrowserPropertyID { kDataBrowserItemNoProperty = 0 };
enum : DataBrowserPropertyType { kDataBrowserTextType = FourCC("text") };
enum : DataBrowserViewStyle { kDataBrowserListView = FourCC("lstv") };
enum : DataBrowserItemState {
    kDataBrowserItemNoState = 0,
    kDataBrowserItemAnyState = 0xFFFFFFFFu,
    kDataBrowserItemIsSelected = 1,
    kDataBrowserContainerIsOpen = 2,
};
enum : DataBrowserPropertyID {
    kDataBrowserItemIsContainerProperty = 4,
    kDataBrowserItemParentContainerProperty = 11,
};
enum : DataBrowserPropertyType { kDataBrowserIconAndTextType = FourCC("ticn") };
enum : UInt32 {  // column property flags
    kDataBrowserPropertyIsEditable = 0x1,
    kDataBrowserListViewSelectionColumn = 0x10000,
};
typedef UInt32 DataBrowserSelectionFlags;
enum : DataBrowserSelectionFlags {
    kDataBrowserDragSelect = 1,
    kDataBrowserSelectOnlyOne = 2,
    kDataBrowserResetSelection = 4,
    kDataBrowserCmdTogglesSelection = 8,
};
typedef UInt32 DataBrowserRevealOptions;
enum : DataBrowserRevealOptions { kDataBrowserRevealOnly = 0, kDataBrowserRevealAndCenterInView = 1 };
enum : OSStatus {
    errDataBrowserNotConfigured = -4970,
    errDataBrowserItemNotFound = -4971,
    errDataBrowserItemNotAdded = -4975,
    errDataBrowserPropertyNotFound = -4976,
    errDataBrowserPropertyNotSupported = -4979,
};
enum : DataBrowserItemNotification {
    kDataBrowserItemAdded = 1,
    kDataBrowserItemRemoved = 2,
    kDataBrowserItemSelected = 5,
    kDataBrowserItemDeselected = 6,
    kDataBrowserItemDoubleClicked = 7,
    kDataBrowserContainerOpened = 8,
    kDataBrowserContainerClosing = 9,
    kDataBrowserContainerClosed = 10,
    kDataBrowserSelectionSetChanged = 14,
};
enum : DataBrowserSetOption {
    kDataBrowserItemsAdd = 0,
    kDataBrowserItemsAssign = 1,
    kDataBrowserItemsToggle = 2,
    kDataBrowserItemsRemove = 3,
};
enum : DataBrowserSortOrder {
    kDataBrowserOrderUndefined = 0,
    kDataBrowserOrderIncreasing = 1,
    kDataBrowserOrderDecreasing = 2,
};

typedef OSStatus (*DataBrowserItemDataProcPtr)(ControlRef browser, DataBrowserItemID item,
                                               DataBrowserPropertyID property, DataBrowserItemDataRef itemData,
                                               Boolean setValue);
typedef Boolean (*DataBrowserItemCompareProcPtr)(ControlRef browser, DataBrowserItemID itemOne,
                                                 DataBrowserItemID itemTwo, DataBrowserPropertyID sortProperty);
typedef void (*DataBrowserItemNotificationProcPtr)(ControlRef browser, DataBrowserItemID item,
                                                   DataBrowserItemNotification message);
typedef Boolean (*DataBrowserAddDragItemProcPtr)(ControlRef browser, DragRef drag, DataBrowserItemID item,
                                                 UInt32* itemRef);
typedef Boolean (*DataBrowserAcceptDragProcPtr)(ControlRef browser, DragRef drag, DataBrowserItemID item);
typedef Boolean (*DataBrowserReceiveDragProcPtr)(ControlRef browser, DragRef drag, DataBrowserItemID item);
typedef void (*DataBrowserPostProcessDragProcPtr)(ControlRef browser, DragRef drag, OSStatus trackDragResult);
typedef DataBrowserItemDataProcPtr DataBrowserItemDataUPP;
typedef DataBrowserItemCompareProcPtr DataBrowserItemCompareUPP;
typedef DataBrowserItemNotificationProcPtr DataBrowserItemNotificationUPP;
typedef DataBrowserAddDragItemProcPtr DataBrowserAddDragItemUPP;
typedef DataBrowserAcceptDragProcPtr DataBrowserAcceptDragUPP;
typedef DataBrowserReceiveDragProcPtr DataBrowserReceiveDragUPP;
typedef DataBrowserPostProcessDragProcPtr DataBrowserPostProcessDragUPP;
inline DataBrowserItemDataUPP NewDataBrowserItemDataUPP(DataBrowserItemDataProcPtr p) { return p; }
inline DataBrowserItemCompareUPP NewDataBrowserItemCompareUPP(DataBrowserItemCompareProcPtr p) { return p; }
inline DataBrowserItemNotificationUPP NewDataBrowserItemNotificationUPP(DataBrowserItemNotificationProcPtr p) { return p; }
inline DataBrowserAcceptDragUPP NewDataBrowserAcceptDragUPP(DataBrowserAcceptDragProcPtr p) { return p; }
inline DataBrowserReceiveDragUPP NewDataBrowserReceiveDragUPP(DataBrowserReceiveDragProcPtr p) { return p; }
inline DataBrowserPostProcessDragUPP NewDataBrowserPostProcessDragUPP(DataBrowserPostProcessDragProcPtr p) { return p; }
inline DataBrowserAddDragItemUPP NewDataBrowserAddDragItemUPP(DataBrowserAddDragItemProcPtr p) { return p; }

enum : UInt32 { kDataBrowserLatestCallbacks = 0 };
struct DataBrowserCallbacks {
    UInt32 version;
    struct {
        DataBrowserItemDataUPP itemDataCallback;
        DataBrowserItemCompareUPP itemCompareCallback;
        DataBrowserItemNotificationUPP itemNotificationCallback;
        DataBrowserAddDragItemUPP addDragItemCallback;
        DataBrowserAcceptDragUPP acceptDragCallback;
        DataBrowserReceiveDragUPP receiveDragCallback;
        DataBrowserPostProcessDragUPP postProcessDragCallback;
        void* itemHelpContentCallback;
        void* getContextualMenuCallback;
        void* selectContextualMenuCallback;
    } v1;
};

struct DataBrowserListViewColumnDesc {
    struct {
        DataBrowserPropertyID propertyID;
        DataBrowserPropertyType propertyType;
        UInt32 propertyFlags;
    } propertyDesc;
    struct {
        UInt32 version;
        UInt16 minimumWidth;
        UInt16 maximumWidth;
        SInt16 titleOffset;
        CFStringRef titleString;  // copied
        DataBrowserSortOrder initialOrder;
        void* btnFontStyle;
        void* btnContentInfo;
    } headerBtnDesc;
};

// Every callback null (the browser's defaults), version kDataBrowserLatestCallbacks.
OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks);
OSStatus CreateDataBrowserControl(WindowRef window, const Rect* bounds, DataBrowserViewStyle style, ControlRef* out);
OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks);
// Adds the column at position (past the end: appended).
OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* column, UInt32 position);
// Items into a container (0: the root); an item already in the browser stays
// where it is. errDataBrowserItemNotFound for an unknown container,
// errDataBrowserItemNotAdded for item 0 or beyond the browser's capacity.
OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount numItems,
                             const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty);
// Items of the container with their own items (numItems 0 with no list: all of
// the container's; container 0 with no list: every item). Open containers
// among them are closed, selected ones deselected, then each is reported
// removed. errDataBrowserItemNotFound when a listed item is not in the container.
OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty);
// Redraws the items' rows; errDataBrowserItemNotFound for a missing one.
OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty,
                                DataBrowserPropertyID propertyID);
// Each item that changes state is reported (5 selected, 6 deselected) in ascending id order.
OSStatus SetDataBrowserSelectedItems(ControlRef browser, ItemCount numItems, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation);
Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item);
// The items of the container (with all their items, open or closed, when
// recurse) in state (kDataBrowserItemAnyState: all).
OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* numItems);
// The same items as DataBrowserItemIDs into the handle (resized), in the order
// the browser lists them (sorted, each container's items after it).
OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                             DataBrowserItemState state, Handle items);
OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID item, DataBrowserItemState* state);
// errDataBrowserItemNotFound for an unknown item or one that is no container.
OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
// Opens the item's containers and scrolls it into view (centred with
// kDataBrowserRevealAndCenterInView).
OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID propertyID,
                               DataBrowserRevealOptions options);
// Scroll position in pixels (top clamped to the content).
OSStatus GetDataBrowserScrollPosition(ControlRef browser, UInt32* top, UInt32* left);
OSStatus SetDataBrowserScrollPosition(ControlRef browser, UInt32 top, UInt32 left);
OSStatus SetDataBrowserListViewDisclosureColumn(ControlRef browser, DataBrowserPropertyID column,
                                                Boolean expandableRows);
OSStatus SetDataBrowserHasScrollBars(ControlRef browser, Boolean horizontal, Boolean vertical);
OSStatus SetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16 height);
OSStatus SetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags flags);
OSStatus GetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags* flags);
OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property);
OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property);
OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order);
OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order);
// Inside the item-data callback: the cell's text (copied), icon (one
// reference taken), item id or boolean value.
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef text);
OSStatus SetDataBrowserItemDataIcon(DataBrowserItemDataRef itemData, IconRef icon);
OSStatus SetDataBrowserItemDataItemID(DataBrowserItemDataRef itemData, DataBrowserItemID item);
OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef itemData, Boolean value);

// ---- Platform helpers, not Mac calls (tests and the drop path until a drag manager exists).
// The items in the order shown (sorted now; closed containers' items left out).
std::vector<DataBrowserItemID> HIToolboxDataBrowserRows(ControlRef browser);
// What the item-data callback set for one cell.
struct HIToolboxCellValue {
    std::string text;
    std::string iconPath;  // the icon's image file, "" for none
    DataBrowserItemID item = 0;
    bool boolean = false;
};
OSStatus HIToolboxDataBrowserRequestValue(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                          HIToolboxCellValue* value);
// The row's rectangle in the browser (content coordinates of the browser
// view), false when the item is not shown.
bool HIToolboxDataBrowserRowFrame(ControlRef browser, DataBrowserItemID item, CGRect* frame);
// Asks the item-data callback for one cell as drawing does; its status, and the text it set.
OSStatus HIToolboxDataBrowserRequestCell(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                         Boolean setValue, std::string* text);
// Offers a drop on an item: accept, then (when accepted) receive, then post-process; true when received.
bool HIToolboxDataBrowserDrop(ControlRef browser, DragRef drag, DataBrowserItemID item);
// The most items the browser takes (tests of a refused add).
void HIToolboxDataBrowserSetCapacity(ControlRef browser, size_t capacity);
