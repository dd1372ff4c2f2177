// The data browser in list-view form, drawn here with the theme: columns
// named by property ids, rows named by item ids in the root container, the
// cells asked of the item-data callback whenever they are drawn, sorting by
// a column through the compare callback, multiple selection reported through
// the notification callback, and the drag callbacks kept for drops.
//
// Sorting: a compare callback need not be an ordering (it may answer true
// both ways). The browser orders a before b when less(a, b) && !less(b, a),
// b before a in the mirror case, and by item id otherwise; it sorts with a
// merge sort, never handing the callback to std::sort.
// UI thread only.
#pragma once
#include "platform/drag_manager.h"
#include "platform/hiview.h"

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
enum : DataBrowserItemState { kDataBrowserItemAnyState = 0xFFFFFFFFu, kDataBrowserItemIsSelected = 1 };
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
        CFStringRef titleString;  // copied
    } headerBtnDesc;
};

// Every callback null (the browser's defaults), version kDataBrowserLatestCallbacks.
OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks);
OSStatus CreateDataBrowserControl(WindowRef window, const Rect* bounds, DataBrowserViewStyle style, ControlRef* out);
OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks);
// Adds the column at position (past the end: appended).
OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* column, UInt32 position);
// Items into the root container (container 0); an item already there stays
// as it is. errDataBrowserItemNotAdded for item 0 or beyond the browser's capacity.
OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount numItems,
                             const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty);
// numItems 0 with no list removes every item. Selected items are reported
// deselected, then removed. errDataBrowserItemNotFound when a listed item is missing.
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
OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* numItems);
OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property);
OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property);
OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order);
OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order);
// Inside the item-data callback: the cell's text (copied).
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef text);

// ---- Platform helpers, not Mac calls (tests and the drop path until a drag manager exists).
// The items in the order shown (sorted now).
std::vector<DataBrowserItemID> HIToolboxDataBrowserRows(ControlRef browser);
// Asks the item-data callback for one cell as drawing does; its status, and the text it set.
OSStatus HIToolboxDataBrowserRequestCell(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                         Boolean setValue, std::string* text);
// Offers a drop on an item: accept, then (when accepted) receive, then post-process; true when received.
bool HIToolboxDataBrowserDrop(ControlRef browser, DragRef drag, DataBrowserItemID item);
// The most items the browser takes (tests of a refused add).
void HIToolboxDataBrowserSetCapacity(ControlRef browser, size_t capacity);
