// KytTreeView: a hierarchy of KytTreeViewItems shown in a list-view data
// browser with disclosure triangles: one column with an icon and a name per
// row, sorted by name (case ignored, numbers by value). The tree turns the
// browser's callbacks and notifications into calls on the items and into
// notifications for its parent view (0x3000 selection changed, 0x3001 item
// opened by a double click or Return, 0x3002 a drag out of the tree starts),
// and offers the bulk operations its owner needs.
//
// The browser stores item ids only: an item's id is its handle, so a callback
// for an item deleted meanwhile finds nothing. Once given to the browser an
// item belongs to it: when the browser reports it removed, OnItemRemoved runs,
// whose default deletes the item.
// UI thread only.
#pragma once
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_notification.h"
#include "platform/ui/data_browser.h"

#include <string>
#include <vector>

class KytTreeView;
class KytDataObject;

// Tree notification codes.
enum : int {
    kKytNotifyTreeSelection = 0x3000,
    kKytNotifyTreeOpen = 0x3001,
    kKytNotifyTreeDragOut = 0x3002,
};

// 0x3002: a = the item, b = the KytDataObjectMac of the drag, and the number
// of items the drag held before the parent was told.
struct KytTreeDragNotification : KytNotification {
    intptr_t countBefore = 0;
};

class KytTreeViewItem : public KytHandledClass {
public:
    KytTreeViewItem(KytTreeView* tree, KytTreeViewItem* parent);
    ~KytTreeViewItem() override = default;

    virtual bool IsSelected();
    // The browser's open state; subclasses answer from their remembered state,
    // which the tree uses when adding the item.
    virtual bool IsOpen();
    // Whether the item is open to changes by the user.
    virtual bool IsOpenable() { return false; }
    virtual bool CanDelete() { return false; }
    // True gives the row a disclosure triangle.
    virtual bool IsContainer() { return false; }
    virtual bool IsDraggable() { return IsContainer(); }
    virtual bool CanAcceptItem(KytTreeViewItem*) { return IsContainer(); }
    virtual void GetName(std::string& name) = 0;
    // See the icon table of KytIconCache; -1: no icon.
    virtual int GetIconId() { return -1; }
    virtual int GetSortKey() { return -1; }
    virtual void OnItemAdded() {}
    // Deletes the item.
    virtual void OnItemRemoved();
    virtual void OnContainerOpened() { IsContainer(); }
    virtual void OnContainerClosing() { IsContainer(); }
    virtual void OnContainerClosed() { IsContainer(); }
    virtual bool CanCopy() { return IsOpenable(); }
    virtual void Rename(const char*) { IsOpenable(); }
    virtual bool CanRename() { return IsOpenable(); }
    virtual void OnDeselected() {}
    // Drag answers: 2 and 4 accept a drop, anything else refuses it.
    virtual int AcceptDrag(KytDataObject*) { return 1; }
    virtual int ReceiveDrop(KytDataObject*) { return 1; }

    void Refresh();
    void Expand();
    void Collapse();

    KytTreeView* GetTreeView() const { return tree; }
    DataBrowserItemID GetItemId() const { return itemId; }
    KytTreeViewItem* GetParent() const { return parent; }
    // The live item of a browser id, or null.
    static KytTreeViewItem* FromItemId(DataBrowserItemID id);

private:
    KytTreeView* tree;
    DataBrowserItemID itemId;
    KytTreeViewItem* parent;
};

class KytTreeView : public KytControl {
public:
    static constexpr DataBrowserPropertyID kNameColumn = FourCC("ATCI");
    static constexpr OSType kPropertyCreator = FourCC("KYT ");
    static constexpr OSType kPropertyTag = FourCC("ptr ");

    KytTreeView() = default;
    ~KytTreeView() override;

    bool HandleKeyDown(int key, int modifiers) override;
    void Detach() override;
    virtual void RemoveChildren(KytTreeViewItem* item);
    virtual int RemoveItems(const std::vector<KytTreeViewItem*>& items);
    virtual int UpdateItems(const std::vector<KytTreeViewItem*>& items);
    virtual int AddChildItems(KytTreeViewItem* parent, const std::vector<KytTreeViewItem*>& items);
    virtual bool CanDeleteSelection(bool warn);

    // The browser control, its columns, callbacks, property and event handler.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* name,
                bool optionA, bool optionB, bool dragOut);
    void AddItem(KytTreeViewItem* parent, KytTreeViewItem* item);
    void UpdateItem(KytTreeViewItem* item);
    void RemoveAllItems();
    void OpenContainer(KytTreeViewItem* item);
    void CloseContainer(KytTreeViewItem* item);
    void RevealItem(KytTreeViewItem* item);
    void AddToSelection(KytTreeViewItem* item);
    void DeselectAll();
    int GetSelectedCount();
    int GetSelectedItems(std::vector<KytTreeViewItem*>& items);
    int GetScrollTop();
    int GetScrollLeft();
    void SetScrollTop(int top);
    void SetScrollLeft(int left);

    // In-place text editing is not offered: the owner's edit commands act on the items.
    virtual bool UndoText() { return false; }
    virtual bool CutText() { return false; }
    virtual bool CopyText() { return false; }
    virtual bool PasteText() { return false; }
    virtual bool ClearText() { return false; }
    virtual bool IsEditingText() { return false; }

    ControlRef GetBrowser() const { return GetAlternateView(); }
    bool IsDisposing() const { return disposing; }
    int GetRemovalDepth() const { return removalDepth; }
    bool GetOptionA() const { return optionA; }
    bool GetOptionB() const { return optionB; }
    bool GetDragOut() const { return dragOut; }

    // The browser callbacks and the browser's event handler.
    static OSStatus ItemDataCallback(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef data, Boolean setValue);
    static Boolean ItemCompareCallback(ControlRef browser, DataBrowserItemID one, DataBrowserItemID two,
                                       DataBrowserPropertyID property);
    static void ItemNotificationCallback(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message);
    static Boolean AddDragItemCallback(ControlRef browser, DragRef drag, DataBrowserItemID item, DragItemRef* itemRef);
    static Boolean AcceptDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID item);
    static Boolean ReceiveDragCallback(ControlRef browser, DragRef drag, DataBrowserItemID item);
    static void PostProcessDragCallback(ControlRef browser, DragRef drag, OSStatus result);
    static OSStatus HandleBrowserEvent(EventHandlerCallRef call, EventRef event, void* userData);
    // The tree of a browser, through its control property; null when it has none.
    static KytTreeView* FromBrowser(ControlRef browser);

private:
    // Raises the removal depth for the scope.
    struct Removal {
        explicit Removal(KytTreeView& t) : tree(t) { ++tree.removalDepth; }
        ~Removal() { --tree.removalDepth; }
        KytTreeView& tree;
    };
    DataBrowserItemID ContainerOf(KytTreeViewItem* item) const;

    bool optionA = false;
    bool optionB = false;
    bool dragOut = false;
    DataBrowserCallbacks callbacks{};
    bool disposing = false;
    int removalDepth = 0;
    EventHandlerRef browserHandler = nullptr;
};
