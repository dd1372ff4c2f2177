// The library browser: the main window's pane that shows the library's folder
// tree in a native tree view under a filter pop-up. A folder's rows are read
// when it opens and its items go when it closes; each folder's expanded state
// lives in the library. The pane follows the tree table's add and delete
// messages, reveals a node on request, tells its observers when one module
// type or sub-patch is selected, and asks the command chain to open an item.
// Renaming, the clipboard and drag and drop are in plx_browser_edit.cpp,
// deletion in plx_browser_delete.cpp. UI thread only.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "database/plx_db.h"
#include "framework/kyt_subject.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_import.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_native_controls.h"
#include "toolkit/kyt_tree_view_mac.h"

class Plx;
class PlxBrowser;
class KytDataObject;

// Sent by the browser to its own observers when the selection becomes one
// module type (kind 8: the type's internal name, no text) or one sub-patch
// (kind 10: its display name and its comment).
class BrowserSelChangedMsg : public KytMsg {
public:
    BrowserSelChangedMsg(int kind, std::string name, std::string text)
        : kind(kind), name(std::move(name)), text(std::move(text))
    {
    }
    int kind;
    std::string name;
    std::string text;
};

// The request to open a library item, sent up the command chain; the main
// window handles it and sets opened when it opened the item. Not undoable;
// the sender deletes it.
class PlxOpenDbRowCmd : public KytCustomCommand {
public:
    explicit PlxOpenDbRowCmd(TKytRowRef<PlxDbTree> row) : row(std::move(row)) {}
    bool opened = false;
    TKytRowRef<PlxDbTree> row;
};

// One shown tree node. Lives in the tree view, which deletes it when it takes
// it out; while it lives it holds its node and stands in the browser's map.
class PlxBrowserItem : public KytTreeViewItem, public PlxExchangeItem {
public:
    using NodeRef = TKytRowRef<PlxDbTree>;
    using NodeList = std::list<NodeRef>;

    PlxBrowserItem(PlxBrowser* browser, KytTreeView* tree, const NodeRef& node, PlxDb* library,
                   PlxBrowserItem* parent, PlxImport* importer);
    ~PlxBrowserItem() override;

    // KytTreeViewItem
    bool IsSelected() override { return KytTreeViewItem::IsSelected(); }
    // The stored expanded flag of the node.
    bool IsOpen() override;
    // The user may rename, copy, move and delete it: not at the top level, and
    // an editable node.
    bool IsOpenable() override;
    bool CanDelete() override { return IsOpenable(); }
    bool IsContainer() override;
    int32_t GetChildCount();
    bool CanAcceptItem(KytTreeViewItem* other) override;
    void GetName(std::string& name) override;
    int GetIconId() override;
    int GetOpenIconId();
    void OnContainerOpened() override;
    void OnContainerClosed() override;
    void Rename(const char* text) override;
    int AcceptDrag(KytDataObject* drag) override;
    int ReceiveDrop(KytDataObject* drag) override;

    // PlxExchangeItem
    NodeRef GetTreeRow() const override { return row; }
    const PlxExchangeItem* GetParentItem() const override;
    bool IsSelected() const override { return const_cast<PlxBrowserItem*>(this)->KytTreeViewItem::IsSelected(); }

    // Renames the node after the name checks (newName in the application
    // encoding); true when nothing needed changing or the rename was done.
    bool RenameTo(const std::string& newName, bool refreshRow);
    // The node's parent is the browser's root.
    bool IsTopLevel() const;
    // Some node of the list has the browser's root as parent.
    bool HasTopLevelNode(const NodeList& nodes) const;

    const NodeRef& GetRow() const { return row; }
    PlxBrowser* GetBrowser() const { return browser; }
    PlxBrowserItem* GetParentBrowserItem() const;

private:
    // The node's children as new items under this one, in the nodes' order.
    std::vector<KytTreeViewItem*> MakeChildItems();

    PlxDb* library;
    NodeRef row;
    PlxBrowser* browser;
    PlxImport* importer;
};

class PlxBrowser : public KytActiveRect, public KytSubject, public KytObserver, public PlxTreeItemDeleter {
public:
    using NodeRef = TKytRowRef<PlxDbTree>;
    using NodeList = std::list<NodeRef>;

    // Drag answers of the items.
    static constexpr int kDragRefused = 1;
    static constexpr int kDragAccepted = 4;
    static constexpr int kFilterCount = 7;
    static const char* const kFilterNames[kFilterCount];

    PlxBrowser();
    ~PlxBrowser() override;

    // Creates the pane, its filter pop-up, the spacer and the tree view.
    bool Create(KytActiveRect* parent, Plx* application, const KytPoint& position, const KytSize& size,
                PlxDb* library, const NodeRef& root, PlxImport* importer, int id, const char* name);
    void Detach() override;
    using KytSubject::Detach;
    bool OnResize(bool) override;
    bool HandleNotification(KytNotification* record) override;

    // The library commands (four-character codes): enabled, menu text and
    // mark by the selection; the others go to the super-handler.
    bool GetCommandStatus(unsigned code, std::string& menuText, bool& hasMark, bool& markOn) override;
    bool ProcessCommand(unsigned code) override;
    bool HasContextMenu(const KytPoint& point) override;
    bool GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands) override;
    // Asks for a name and adds a folder under the one selected container.
    void NewFolder();
    // Writes the selection into a gzip-compressed exchange file chosen in a save dialog.
    void Export();
    // The folder the next export dialog starts in ("" until the first export).
    static std::string& ExportFolder();
    void Update(KytMsg* msg) override;

    KytPoint GetScrollPosition();
    void SetScrollPosition(const KytPoint& position);

    // Lists the children of the item (the top level for null) anew.
    void RefreshChildren(PlxBrowserItem* item);
    // Makes the node visible and selects it.
    void RevealItem(const NodeRef& node);
    bool IsHiddenByFilter(PlxDbTree::EType type) const;
    void RegisterItem(PlxBrowserItem* item);
    void UnregisterItem(PlxBrowserItem* item);
    // The item that shows the node, or null.
    PlxBrowserItem* FindItem(int32_t nodeId) const;

    // Library-item lists: each id in decimal followed by one blank.
    static void WriteItemList(const NodeList& nodes, std::string& text);
    void ReadItemList(const std::string& text, NodeList& nodes);
    // Reads any white space between the numbers and stops at the first one
    // that cannot be read (beyond 32 bits included); ids without a node are
    // dropped.
    static void ReadItemList(PlxDbTreeTable* table, const std::string& text, NodeList& nodes);
    void CopyToClipboard(KytDataObject* clipboard);
    bool PasteFromClipboard(KytDataObject* clipboard);
    bool AddDragData(KytDataObject* drag, PlxBrowserItem* item, int itemsInDrag);

    // Deletion: confirm, check, delete.
    void DeleteSelection();
    static bool HasSelectedAncestor(KytTreeViewItem* item);
    bool CheckSubPatchInUse(const NodeRef& node, const NodeList& list);
    static bool IsInOrUnder(const NodeRef& node, const NodeList& list);
    void DeleteTreeItem(const NodeRef& node, bool keepDefaults);
    void DeleteTreeItem(const NodeRef& node, int flag) override { DeleteTreeItem(node, flag != 0); }
    void ClearDefaultPreset(int32_t presetId);
    void ClearDefaultMidiLink(int32_t midiLinkId);

    KytTreeView& GetTreeView() { return treeView; }
    KytComboBox& GetFilterBox() { return filterBox; }
    PlxDb* GetLibrary() const { return library; }
    PlxImport* GetImporter() const { return importer; }
    const NodeRef& GetRoot() const { return root; }
    bool IsCreated() const { return created; }
    // The selected items of the tree view that are browser items, in its order.
    std::vector<PlxBrowserItem*> GetSelectedBrowserItems();

private:
    void NotifySelection();
    bool HandleOpen(KytTreeViewItem* item);
    // The items made for the rows, under parent, each row of a top-level list
    // passed through the filter; the made ones are deleted when one fails.
    std::vector<KytTreeViewItem*> MakeItems(const NodeList& rows, PlxBrowserItem* parent, bool filtered);
    // What a deletion reads once: whether program changes and the default
    // name performances, and whether the library has the program table.
    struct DeletionKinds {
        bool performances;
        bool programTable;
    };
    DeletionKinds GetDeletionKinds();
    // DeleteTreeItem by node id, depth first.
    void DeleteNode(int32_t nodeId, bool keepDefaults, const DeletionKinds& kinds);
    // Stores 0 as "Default_Instrument" when it names this item.
    void ClearDefaultInstrumentIf(int32_t itemId);

    NodeRef root;
    KytCursor busyCursor;
    KytCursor idleCursor;
    PlxDb* library = nullptr;
    PlxDbTreeTable* treeTable = nullptr;
    KytTreeView treeView;
    KytComboBox filterBox;
    KytActiveRect spacer;
    PlxExchangeWriter exchangeWriter;
    PlxImport* importer = nullptr;
    std::vector<KytTreeViewItem*> dragItems;
    Plx* application = nullptr;
    bool created = false;
    std::map<int32_t, PlxBrowserItem*> items;

    friend class PlxBrowserItem;
};

