// KytCarbonListView: a list-view data browser of a NIB dialog, as a table of
// text rows with a fixed set of columns.
//
// The model (what subclasses and the tree view of the drag-and-drop work build on):
// - the row table maps each row id (the browser's item id; 0 is never a row)
//   to its texts, one per column in column order. The table and the browser
//   hold the same rows: AddItem adds to both (a row the browser refuses
//   leaves the table), the remove operations erase what the browser removed.
// - the column map maps each column's property id to its 0-based index in the
//   order Setup was given; a property asked for that is not a column maps to 0.
// - the selected-row set follows the browser's notifications only (5 selected,
//   6 deselected); OnSelectionChanged runs after each change of it.
// - the browser stores row ids only: it asks GetItemData for every cell it
//   shows and CompareItems to sort (numerically, without case).
// - the browser's callbacks find the list view through the control's
//   reference word (the list view's handle); the destructor clears the word,
//   so a late callback finds nothing and is answered as by a browser without
//   a list view.
// UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"

#include <cstdarg>
#include <map>
#include <set>
#include <string>
#include <vector>

class KytCarbonListView : public KytHandledClass, public KytCarbonControl {
public:
    // Binds the browser of the dialog's window by 'KYTc' and id (throws when it is missing).
    KytCarbonListView(const KytCarbonDialog* dialog, SInt32 id);
    KytCarbonListView(WindowRef window, SInt32 id);
    ~KytCarbonListView() override;

    virtual int OnSelectionChanged() { return 0; }
    virtual void OnItemDoubleClicked(DataBrowserItemID) {}
    virtual bool AcceptDrag(DragRef, DataBrowserItemID) { return false; }
    virtual bool ReceiveDrag(DragRef, DataBrowserItemID) { return false; }
    virtual void PostProcessDrag(DragRef, OSStatus) {}
    // The cell's text: -4979 before Setup, -4971 for row 0 or a row not in the table.
    virtual OSStatus GetItemData(DataBrowserItemID row, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                                 bool setValue);
    virtual void OnItemSelected(DataBrowserItemID row);
    virtual void OnItemDeselected(DataBrowserItemID row);
    // Whether row1 sorts before row2 by the property's column.
    virtual bool CompareItems(DataBrowserItemID row1, DataBrowserItemID row2, DataBrowserPropertyID property);

    // count column properties (DataBrowserPropertyID each) follow; the callbacks' installation status.
    OSStatus Setup(int count, ...);
    OSStatus Setup(const std::vector<DataBrowserPropertyID>& properties);
    // One C string per column follows (null counts as empty). Row 0 throws the
    // bare code errDataBrowserItemNotAdded (an OSStatus, not a KytCarbonError).
    void AddItem(DataBrowserItemID row, ...);
    void UpdateItem(DataBrowserItemID row, ...);
    void RemoveSelectedItems();
    void RemoveAllItems();
    // kDataBrowserItemsAdd, Assign, Toggle or Remove; throws KytCarbonError.
    void SelectItem(DataBrowserItemID row, DataBrowserSetOption option);
    void SetSortColumn(DataBrowserPropertyID property, bool ascending);

    int GetColumnCount() const { return columnCount; }
    const std::map<DataBrowserItemID, std::vector<std::string>>& GetRows() const { return rows; }
    const std::map<DataBrowserPropertyID, int>& GetColumns() const { return columns; }
    const std::set<DataBrowserItemID>& GetSelectedRows() const { return selected; }

    // The browser callbacks.
    static OSStatus ItemDataCallback(ControlRef browser, DataBrowserItemID row, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef data, Boolean setValue);
    static Boolean ItemCompareCallback(ControlRef browser, DataBrowserItemID row1, DataBrowserItemID row2,
                                       DataBrowserPropertyID property);
    static void ItemNotificationCallback(ControlRef browser, DataBrowserItemID row, DataBrowserItemNotification message);
    static Boolean AcceptDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID row);
    static Boolean ReceiveDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID row);
    static void PostProcessDragCallback(ControlRef browser, DragRef drag, OSStatus result);

protected:
    int columnCount = 0;
    std::map<DataBrowserItemID, std::vector<std::string>> rows;
    std::map<DataBrowserPropertyID, int> columns;
    std::set<DataBrowserItemID> selected;

private:
    std::vector<std::string> Texts(va_list args) const;
    // The row table entry of row from the column texts.
    void SetRow(DataBrowserItemID row, va_list args);
    // Row 0 is never a row: throws the bare errDataBrowserItemNotAdded.
    static void RefuseNoItem(DataBrowserItemID row);
    static KytCarbonListView* FromBrowser(ControlRef browser);
};
