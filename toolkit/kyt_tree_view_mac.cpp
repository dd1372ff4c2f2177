// The tree view over the data browser: items, callbacks, notifications,
// bulk operations and the browser's events.
#include "toolkit/kyt_tree_view_mac.h"

#include "toolkit/kyt_control_keys.h"

#include "toolkit/kyt_icon_cache.h"
#include "framework/kyt_report.h"
#include "framework/kyt_text_utils.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/menus.h"

namespace {

// Shows a tree of items in a Carbon data browser and turns the browser's callbacks and events into
// calls on the items and notifications to the parent. The browser knows an item only by its handle
// number, and each callback looks the object up again through FromItemId. Create sets up the
// column, the callbacks, the back pointer and the event handler; Detach takes the view apart
// again. An item lives until the browser reports it removed, when it deletes itself by default, so
// pointers to items must not be used across a removal.
constexpr int kReturnKey = 0x380000;                   // Return or Enter
// '{' is 0x7B and a space 0x20, which makes 0x7B202020. Codes that begin with a letter, up to 'z'
// (0x7A), lie below it and pass the test in HandleBrowserEvent.
constexpr UInt32 kFirstForeignCommand = 2065702944;    // '{   ': commands of other programs' menus
// Ignores case, treats composed and decomposed accents alike and compares digit runs as numbers,
// so "Track 2" sorts before "Track 10".
constexpr CFStringCompareFlags kNaturalOrder = kCFCompareCaseInsensitive | kCFCompareNonliteral | kCFCompareNumerically;
// The three flags are 1, 16 and 64, together 81 or 0x51.
static_assert(kNaturalOrder == 0x51);

template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    T value = fallback;
    // The status is ignored on purpose of the fallback: a missing parameter leaves value as it was
    // set above. T must have the size that type stands for.
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

// Of the answers an item gives to a drag, only 2 and 4 count as yes; 0, 1 and 3 refuse it.
bool Accepts(int answer) { return answer == 2 || answer == 4; }

// The item's name as a CFString (application encoding); null when it cannot be made.
CFStringRef NameOf(KytTreeViewItem* item)
{
    std::string name;
    item->GetName(name);
    // The caller owns the string and has to release it.
    return KytCreateCFString(name);
}

}  // namespace

// ---- KytTreeViewItem

KytTreeViewItem::KytTreeViewItem(KytTreeView* tree, KytTreeViewItem* parent)
    : tree(tree), itemId(GetHandle()), parent(parent)
{
}

KytTreeViewItem* KytTreeViewItem::FromItemId(DataBrowserItemID id)
{
    // The cast also turns a handle that belongs to some other class into null, so callers need
    // just one test.
    return dynamic_cast<KytTreeViewItem*>(KytHandledClass::FromHandle(id));
}

bool KytTreeViewItem::IsSelected()
{
    if (!tree || !itemId || !tree->GetBrowser())
        return false;
    return IsDataBrowserItemSelected(tree->GetBrowser(), itemId);
}

bool KytTreeViewItem::IsOpen()
{
    DataBrowserItemState state = 0;
    // The tests run left to right, so the browser is asked only when there is one. A failed query
    // counts as closed.
    if (!tree || !itemId || !tree->GetBrowser() || GetDataBrowserItemState(tree->GetBrowser(), itemId, &state) != noErr)
        return false;
    return (state & kDataBrowserContainerIsOpen) != 0;
}

// Items must come from new, and a caller must not touch the item after this returns. A subclass
// that overrides it takes over the deletion.
void KytTreeViewItem::OnItemRemoved() { delete this; }

void KytTreeViewItem::Refresh()
{
    if (tree)
        tree->UpdateItem(this);
}

void KytTreeViewItem::Expand()
{
    if (tree)
        tree->OpenContainer(this);
}

void KytTreeViewItem::Collapse()
{
    if (tree)
        tree->CloseContainer(this);
}

// ---- KytTreeView: life

KytTreeView::~KytTreeView()
{
    // A view destroyed without Detach still releases its browser here. The qualified name says
    // which version runs, as the subclass part is already gone.
    if (GetBrowser())
        KytTreeView::Detach();
    callbacks = DataBrowserCallbacks{};
}

bool KytTreeView::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId,
                         const char* newName, bool a, bool b, bool out)
{
    // The base comes first because the size and the window read below belong to the created view.
    if (!KytControl::Create(newParent, pos, sz, newId, newName, nullptr, 127))
        return false;
    SetNoFocus(false);
    optionA = a;
    optionB = b;
    dragOut = out;

    // A Rect lists top, left, bottom, right, so the height comes before the width: a view 200 wide
    // and 300 high gives {0, 0, 300, 200}.
    const Rect bounds{0, 0, SInt16(GetSize().height), SInt16(GetSize().width)};
    ControlRef browser = nullptr;
    WindowRef w = GetWindow() ? GetWindow()->GetWindowRef() : nullptr;
    if (CreateDataBrowserControl(w, &bounds, kDataBrowserListView, &browser) != noErr || !browser)
        return false;
    // A failure after this point returns false with the browser still attached; Detach, or the
    // destructor, then releases it.
    SetAlternateView(browser);  // the view keeps the one reference
    AttachNativeControl();

    DataBrowserListViewColumnDesc column{};
    column.propertyDesc.propertyID = kNameColumn;
    column.propertyDesc.propertyType = kDataBrowserIconAndTextType;
    column.propertyDesc.propertyFlags = kDataBrowserPropertyIsEditable | kDataBrowserListViewSelectionColumn;
    column.headerBtnDesc.version = 0;
    column.headerBtnDesc.minimumWidth = 200;
    column.headerBtnDesc.maximumWidth = 1000;
    column.headerBtnDesc.titleOffset = 0;
    column.headerBtnDesc.titleString = nullptr;
    column.headerBtnDesc.initialOrder = kDataBrowserOrderIncreasing;
    // Each call runs only if those before it succeeded. The column must exist before it can carry
    // the disclosure triangles or be the sort property, and a header height of 0 hides its button.
    if (AddDataBrowserListViewColumn(browser, &column, 0) != noErr ||
        SetDataBrowserListViewDisclosureColumn(browser, kNameColumn, false) != noErr ||
        SetDataBrowserHasScrollBars(browser, false, true) != noErr ||
        SetDataBrowserListViewHeaderBtnHeight(browser, 0) != noErr ||
        SetDataBrowserSelectionFlags(browser, kDataBrowserDragSelect | kDataBrowserCmdTogglesSelection) != noErr ||
        SetDataBrowserSortProperty(browser, kNameColumn) != noErr)
        return false;

    // This has to come before the entries are filled in, as it resets the structure.
    if (InitDataBrowserCallbacks(&callbacks) != noErr)
        return false;
    callbacks.v1.itemDataCallback = NewDataBrowserItemDataUPP(ItemDataCallback);
    callbacks.v1.itemCompareCallback = NewDataBrowserItemCompareUPP(ItemCompareCallback);
    callbacks.v1.itemNotificationCallback = NewDataBrowserItemNotificationUPP(ItemNotificationCallback);
    callbacks.v1.acceptDragCallback = NewDataBrowserAcceptDragUPP(AcceptDragCallback);
    callbacks.v1.receiveDragCallback = NewDataBrowserReceiveDragUPP(ReceiveDragCallback);
    callbacks.v1.postProcessDragCallback = NewDataBrowserPostProcessDragUPP(PostProcessDragCallback);
    // Without this callback the browser cannot put an item into a drag, so a view created with out
    // false lets nothing be dragged from it.
    if (dragOut)
        callbacks.v1.addDragItemCallback = NewDataBrowserAddDragItemUPP(AddDragItemCallback);
    if (SetDataBrowserCallbacks(browser, &callbacks) != noErr)
        return false;

    // The whole address: a pointer-sized property (a 4-byte one would cut a 64-bit address).
    KytTreeView* self = this;
    // The static callbacks receive only the browser, and FromBrowser gets from there to the view
    // through this property.
    if (SetControlProperty(browser, kPropertyCreator, kPropertyTag, sizeof self, &self) != noErr)
        return false;

    static const EventTypeSpec events[] = {
        {kEventClassControl, kEventControlSetFocusPart}, {kEventClassControl, kEventControlDispose},
        {kEventClassCommand, kEventCommandProcess},      {kEventClassCommand, kEventCommandUpdateStatus},
        {kEventClassKeyboard, kEventRawKeyDown},         {kEventClassKeyboard, kEventRawKeyRepeat},
        {kEventClassKeyboard, kEventRawKeyUp},
    };
    // The handler gets the view as its user data, so it needs no lookup through the property.
    return InstallEventHandler(GetControlEventTarget(browser), HandleBrowserEvent, std::size(events), events, this,
                               &browserHandler) == noErr;
}

void KytTreeView::Detach()
{
    // Focus is taken away while the browser still exists, so the window is not left with its focus
    // on a control that is gone.
    if (GetWindow() && GetWindow()->GetWindowRef())
        ClearKeyboardFocus(GetWindow()->GetWindowRef());
    // From here FromBrowser gives null, so selection changes caused by the teardown no longer
    // reach the parent. Removal messages still find their items, because those are looked up by
    // id.
    if (ControlRef browser = GetBrowser())
        RemoveControlProperty(browser, kPropertyCreator, kPropertyTag);
    KytControl::Detach();  // releases the browser: its items are reported removed
    // The handler was installed on the browser's own event target and goes away with it, so only
    // the reference is dropped.
    browserHandler = nullptr;
}

// ---- items

DataBrowserItemID KytTreeView::ContainerOf(KytTreeViewItem* item) const
{
    // An item without a parent sits at the top level, which the browser calls kDataBrowserNoItem.
    return item && item->GetParent() ? item->GetParent()->GetItemId() : kDataBrowserNoItem;
}

void KytTreeView::AddItem(KytTreeViewItem* parentItem, KytTreeViewItem* item)
{
    if (!item || !GetBrowser())
        return;
    const DataBrowserItemID id = item->GetItemId();
    // The last argument names the property by which the ids are already sorted, which holds
    // trivially for a single id.
    AddDataBrowserItems(GetBrowser(), parentItem ? parentItem->GetItemId() : kDataBrowserNoItem, 1, &id, kNameColumn);
    // Adding can call the item's OnItemAdded, and that code may have removed the item again.
    // Looking the id up first tells without touching the pointer.
    if (KytTreeViewItem::FromItemId(id) == item && item->IsOpen())
        OpenDataBrowserContainer(GetBrowser(), id);
}

int KytTreeView::AddChildItems(KytTreeViewItem* parentItem, const std::vector<KytTreeViewItem*>& items)
{
    for (KytTreeViewItem* item : items)
        if (item)
            AddItem(parentItem, item);
    // This is the length of the vector, null entries included: three entries with one null among
    // them return 3.
    return int(items.size());
}

void KytTreeView::UpdateItem(KytTreeViewItem* item)
{
    if (!item || !GetBrowser())
        return;
    const DataBrowserItemID id = item->GetItemId();
    // The first kDataBrowserItemNoProperty says the ids are in no sorted order, the second asks
    // for all properties to be refreshed.
    UpdateDataBrowserItems(GetBrowser(), ContainerOf(item), 1, &id, kDataBrowserItemNoProperty,
                           kDataBrowserItemNoProperty);
}

int KytTreeView::UpdateItems(const std::vector<KytTreeViewItem*>& items)
{
    for (KytTreeViewItem* item : items)
        if (item)
            UpdateItem(item);
    return int(items.size());
}

int KytTreeView::RemoveItems(const std::vector<KytTreeViewItem*>& items)
{
    // The guard lives until the function returns, so it covers every removal in the loop.
    Removal removal(*this);
    // Ids first: removing one item deletes it and every item inside it, so a
    // later entry of the vector may be gone by the time its turn comes.
    std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> ids;
    for (KytTreeViewItem* item : items)
        if (item)
            ids.emplace_back(item->GetItemId(), ContainerOf(item));
    // With a folder and its child both in the vector, removing the folder deletes the child too;
    // the child's id then finds no item and is skipped. The browser is tested each time because
    // callbacks run during a removal.
    for (const auto& [id, container] : ids)
        if (GetBrowser() && KytTreeViewItem::FromItemId(id))
            RemoveDataBrowserItems(GetBrowser(), container, 1, &id, kDataBrowserItemNoProperty);
    return int(items.size());
}

void KytTreeView::RemoveChildren(KytTreeViewItem* item)
{
    if (!GetBrowser())
        return;
    Removal removal(*this);
    // A count of 0 with no list means everything in the container. A null item names the top level
    // and so empties the whole tree.
    RemoveDataBrowserItems(GetBrowser(), item ? item->GetItemId() : kDataBrowserNoItem, 0, nullptr,
                           kDataBrowserItemNoProperty);
}

void KytTreeView::RemoveAllItems()
{
    if (!GetBrowser())
        return;
    Removal removal(*this);
    RemoveDataBrowserItems(GetBrowser(), kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty);
}

void KytTreeView::OpenContainer(KytTreeViewItem* item)
{
    if (item && GetBrowser())
        OpenDataBrowserContainer(GetBrowser(), item->GetItemId());
}

void KytTreeView::CloseContainer(KytTreeViewItem* item)
{
    if (item && GetBrowser())
        CloseDataBrowserContainer(GetBrowser(), item->GetItemId());
}

void KytTreeView::RevealItem(KytTreeViewItem* item)
{
    if (item && GetBrowser())
        RevealDataBrowserItem(GetBrowser(), item->GetItemId(), kNameColumn, kDataBrowserRevealAndCenterInView);
}

void KytTreeView::AddToSelection(KytTreeViewItem* item)
{
    if (!item || !GetBrowser())
        return;
    const DataBrowserItemID id = item->GetItemId();
    // Adding keeps what is already selected; assigning would replace it.
    SetDataBrowserSelectedItems(GetBrowser(), 1, &id, kDataBrowserItemsAdd);
}

void KytTreeView::DeselectAll()
{
    // Assigning an empty list replaces the selection with nothing.
    if (GetBrowser())
        SetDataBrowserSelectedItems(GetBrowser(), 0, nullptr, kDataBrowserItemsAssign);
}

int KytTreeView::GetSelectedCount()
{
    ItemCount count = 0;
    // The true makes the count go down into containers instead of stopping at the top level.
    if (!GetBrowser() ||
        GetDataBrowserItemCount(GetBrowser(), kDataBrowserNoItem, true, kDataBrowserItemIsSelected, &count) != noErr)
        return 0;
    return int(count);
}

int KytTreeView::GetSelectedItems(std::vector<KytTreeViewItem*>& items)
{
    // Cleared before the first test, so a caller that gets 0 never sees items from an earlier
    // call.
    items.clear();
    if (!GetBrowser())
        return 0;
    Handle ids = NewHandle(0);
    if (!ids)
        return 0;
    if (GetDataBrowserItems(GetBrowser(), kDataBrowserNoItem, true, kDataBrowserItemIsSelected, ids) == noErr) {
        // The browser resizes the handle to fit the ids, so its size tells their number: 12 bytes
        // at 4 bytes an id are 3 items.
        const size_t n = size_t(GetHandleSize(ids)) / sizeof(DataBrowserItemID);
        const auto* list = reinterpret_cast<const DataBrowserItemID*>(*ids);
        // An id that no longer leads to an item is left out, so the result can be shorter than the
        // browser's list.
        for (size_t i = 0; i < n; ++i)
            if (KytTreeViewItem* item = KytTreeViewItem::FromItemId(list[i]))
                items.push_back(item);
    }
    DisposeHandle(ids);
    return int(items.size());
}

int KytTreeView::GetScrollTop()
{
    UInt32 top = 0, left = 0;
    // A missing browser and a failed query both read as position 0.
    return GetBrowser() && GetDataBrowserScrollPosition(GetBrowser(), &top, &left) == noErr ? int(top) : 0;
}

int KytTreeView::GetScrollLeft()
{
    UInt32 top = 0, left = 0;
    return GetBrowser() && GetDataBrowserScrollPosition(GetBrowser(), &top, &left) == noErr ? int(left) : 0;
}

void KytTreeView::SetScrollTop(int top)
{
    UInt32 oldTop = 0, left = 0;
    // The browser sets both axes in one call, so the current left is read first and passed back
    // unchanged. A negative top becomes 0, since as an unsigned number -1 would be 4294967295.
    if (GetBrowser() && GetDataBrowserScrollPosition(GetBrowser(), &oldTop, &left) == noErr)
        SetDataBrowserScrollPosition(GetBrowser(), UInt32(std::max(0, top)), left);
}

void KytTreeView::SetScrollLeft(int left)
{
    UInt32 top = 0, oldLeft = 0;
    // The counterpart of SetScrollTop: here the top is read and passed back, and a negative left
    // becomes 0.
    if (GetBrowser() && GetDataBrowserScrollPosition(GetBrowser(), &top, &oldLeft) == noErr)
        SetDataBrowserScrollPosition(GetBrowser(), top, UInt32(std::max(0, left)));
}

bool KytTreeView::CanDeleteSelection(bool warn)
{
    std::vector<KytTreeViewItem*> items;
    // An empty selection cannot be deleted, and no warning is shown for it.
    if (GetSelectedItems(items) == 0)
        return false;
    for (KytTreeViewItem* item : items) {
        if (item->CanDelete())
            continue;
        // The first item that refuses settles the answer, so at most one warning appears, naming
        // that item. The request to change the selection is added only when two or more are
        // selected.
        if (warn) {
            std::string name;
            item->GetName(name);
            std::string message = "\"" + name + "\" cannot be deleted.";
            if (items.size() >= 2)
                message += " Please change your selection.";
            // The name is data: it goes in as an argument, never as the format.
            KytReportWarning(GetWindow(), __FILE__, __LINE__, "%s", message.c_str());
        }
        return false;
    }
    return true;
}

// ---- keys and events

bool KytTreeView::HandleKeyDown(int key, int modifiers)
{
    // The arrows are the browser's own: they move the selection and open and close.
    if (key == kKytKeyUp || key == kKytKeyDown || key == kKytKeyLeft || key == kKytKeyRight)
        return false;
    if (key == kReturnKey) {
        std::vector<KytTreeViewItem*> items;
        // Return opens an item only when exactly one is selected. With none or several, the key
        // goes on like any other.
        if (GetSelectedItems(items) == 1) {
            KytNotification n{this, kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(items[0]), 0};
            NotifyParent(&n);
            return true;
        }
    }
    return KytCommandHandler::HandleKeyDown(key, modifiers);
}

KytTreeView* KytTreeView::FromBrowser(ControlRef browser)
{
    KytTreeView* tree = nullptr;
    // The size must match the one Create stored, that of a pointer. Once Detach has removed the
    // property the read fails and the result is null.
    if (!browser || GetControlProperty(browser, kPropertyCreator, kPropertyTag, sizeof tree, nullptr, &tree) != noErr)
        return nullptr;
    return tree;
}

OSStatus KytTreeView::HandleBrowserEvent(EventHandlerCallRef call, EventRef e, void* userData)
{
    auto* tree = static_cast<KytTreeView*>(userData);
    if (!tree)
        return eventNotHandledErr;
    const EventClass cls = GetEventClass(e);
    const EventKind kind = GetEventKind(e);
    if (cls == kEventClassControl) {
        if (kind == kEventControlDispose) {
            // Noted so that the container closings the browser reports while it goes away are not
            // passed to the items.
            tree->disposing = true;
        } else if (kind == kEventControlSetFocusPart) {
            // Part 0 means that the focus is leaving. It is also the fallback, so an event without
            // a part does not make the view focused.
            if (Param<ControlPartCode>(e, kEventParamControlPart, typeControlPartCode, 0) != 0)
                tree->BecomeFocusedView();
        }
        // Control events are only watched; this answer lets the browser's own handler do its work.
        return eventNotHandledErr;
    }
    if (cls == kEventClassKeyboard) {
        if (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)
            return HandleKeyDownEvent(tree, call, e);
        if (kind == kEventRawKeyUp)
            return HandleKeyUpEvent(tree, call, e);
        return eventNotHandledErr;
    }
    if (cls != kEventClassCommand)
        return eventNotHandledErr;
    // The empty fallback has no attributes, so a command that cannot be read does not count as
    // coming from a menu.
    const HICommand command = Param<HICommand>(e, kEventParamDirectObject, typeHICommand, HICommand{});
    const bool fromMenu = (command.attributes & kHICommandFromMenu) != 0;
    if (kind == kEventCommandUpdateStatus) {
        // The menu fields are meaningful only for a command that came from a menu, so fromMenu is
        // tested before menuRef is used.
        if (fromMenu && command.commandID != 0 && command.commandID < kFirstForeignCommand &&
            is_own_menu(command.menu.menuRef)) {
            tree->UpdateMenuItem(command.menu.menuRef, command.menu.menuItemIndex, command.commandID);
            // The event is claimed only if the item ended up enabled. Otherwise it travels on, and
            // a handler further up can still enable the item.
            if (IsMenuItemEnabled(command.menu.menuRef, command.menu.menuItemIndex))
                return noErr;
        }
        return eventNotHandledErr;
    }
    // Commands that did not come from a menu are taken as they are; those from a menu must come
    // from one of the program's own.
    if (kind == kEventCommandProcess && (!fromMenu || is_own_menu(command.menu.menuRef)))
        return tree->ProcessCommand(command.commandID) ? noErr : OSStatus(eventNotHandledErr);
    return eventNotHandledErr;
}

// ---- browser callbacks

OSStatus KytTreeView::ItemDataCallback(ControlRef, DataBrowserItemID id, DataBrowserPropertyID property,
                                       DataBrowserItemDataRef data, Boolean setValue)
{
    KytTreeViewItem* item = KytTreeViewItem::FromItemId(id);
    if (!item || setValue)
        return errDataBrowserPropertyNotSupported;  // names are never edited in the browser
    switch (property) {
    case kDataBrowserItemParentContainerProperty:
        // 0 tells the browser that the item is at the top level.
        return SetDataBrowserItemDataItemID(data, item->GetParent() ? item->GetParent()->GetItemId() : 0);
    case kNameColumn: {
        CFStringRef name = NameOf(item);
        if (!name)
            return paramErr;
        OSStatus s = SetDataBrowserItemDataText(data, name);
        CFRelease(name);
        // The icon is optional: when none is found the row shows its name alone and the answer
        // stays noErr.
        if (s == noErr)
            if (IconRef icon = KytIconCache::Instance().Fetch(item->GetIconId()))
                s = SetDataBrowserItemDataIcon(data, icon);
        return s;
    }
    case kDataBrowserItemIsContainerProperty:
        return SetDataBrowserItemDataBooleanValue(data, item->IsContainer());
    default:
        // The browser asks about more properties than these; this answer leaves it to its
        // defaults.
        return errDataBrowserPropertyNotSupported;
    }
}

Boolean KytTreeView::ItemCompareCallback(ControlRef, DataBrowserItemID one, DataBrowserItemID two,
                                         DataBrowserPropertyID property)
{
    KytTreeViewItem* a = KytTreeViewItem::FromItemId(one);
    KytTreeViewItem* b = KytTreeViewItem::FromItemId(two);
    if (!a || !b || property != kNameColumn)
        return true;  // the browser asks both ways, so this orders nothing
    CFStringRef x = NameOf(a);
    CFStringRef y = NameOf(b);
    // Answers whether the first item sorts before the second. Equal names give false both ways,
    // and so does a name that could not be made.
    const bool less = x && y &&
                      CFStringCompareWithOptions(x, y, CFRangeMake(0, CFStringGetLength(x)), kNaturalOrder) ==
                          kCFCompareLessThan;
    // CFRelease must not be given null, so each string is tested by itself.
    if (x)
        CFRelease(x);
    if (y)
        CFRelease(y);
    return less;
}

void KytTreeView::ItemNotificationCallback(ControlRef browser, DataBrowserItemID id, DataBrowserItemNotification message)
{
    // Handled before the item lookup because a selection change need not concern an existing item;
    // the parent then receives 0 in place of a pointer.
    if (message == kDataBrowserSelectionSetChanged) {
        if (KytTreeView* tree = FromBrowser(browser)) {
            KytNotification n{tree, kKytNotifyTreeSelection,
                              reinterpret_cast<intptr_t>(KytTreeViewItem::FromItemId(id)), 0};
            tree->NotifyParent(&n);
        }
        return;
    }
    KytTreeViewItem* item = KytTreeViewItem::FromItemId(id);
    if (!item)
        return;
    KytTreeView* tree = item->GetTreeView();
    // Worked out before the switch, while the item is certain to exist.
    const bool withheld = tree && (tree->disposing || tree->removalDepth > 0);
    switch (message) {
    case kDataBrowserItemAdded:
        item->OnItemAdded();
        break;
    case kDataBrowserItemRemoved:
        // By default this deletes the item, so nothing after this call may use it.
        item->OnItemRemoved();
        break;
    case kDataBrowserItemDoubleClicked:
        if (tree) {
            KytNotification n{tree, kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(item), 0};
            tree->NotifyParent(&n);
        }
        break;
    case kDataBrowserContainerOpened:
        item->OnContainerOpened();
        break;
    // Closings during disposal or a removal are side effects of taking items out, so the item is
    // not told. Openings are passed on regardless.
    case kDataBrowserContainerClosing:
        if (!withheld)
            item->OnContainerClosing();
        break;
    case kDataBrowserContainerClosed:
        if (!withheld)
            item->OnContainerClosed();
        break;
    default:
        break;
    }
}

Boolean KytTreeView::AddDragItemCallback(ControlRef, DragRef drag, DataBrowserItemID id, DragItemRef* itemRef)
{
    KytTreeViewItem* item = KytTreeViewItem::FromItemId(id);
    KytTreeView* tree = item ? item->GetTreeView() : nullptr;
    if (!tree || !itemRef)
        return false;
    UInt16 before = 0;
    CountDragItems(drag, &before);
    // The wrapper lives on the stack and the notification carries its address, so the parent may
    // use it only during the call.
    KytDataObjectMac data(drag);
    KytTreeDragNotification n;
    n.sender = tree;
    n.code = kKytNotifyTreeDragOut;
    n.a = reinterpret_cast<intptr_t>(item);
    n.b = reinterpret_cast<intptr_t>(&data);
    n.countBefore = before;
    // The parent fills the drag while this call runs, which is why the items are counted again
    // afterwards.
    tree->NotifyParent(&n);
    UInt16 after = 0;
    if (CountDragItems(drag, &after) != noErr || after == 0)
        return false;  // nothing to drag
    // Drag items are numbered from 1, so the count is also the index of the last one: if the drag
    // held 1 item and the parent added 1, item 2 is reported.
    return GetDragItemReferenceNumber(drag, after, itemRef) == noErr;
}

Boolean KytTreeView::AcceptDragCallback(ControlRef, DragRef drag, DataBrowserItemID id)
{
    KytTreeViewItem* item = KytTreeViewItem::FromItemId(id);
    // A drag over empty space has no item behind it and is refused.
    if (!item)
        return false;
    KytDataObjectMac data(drag);
    return Accepts(item->AcceptDrag(&data));
}

Boolean KytTreeView::ReceiveDragCallback(ControlRef, DragRef drag, DataBrowserItemID id)
{
    KytTreeViewItem* item = KytTreeViewItem::FromItemId(id);
    if (!item)
        return false;
    KytDataObjectMac data(drag);
    // The item takes the drop and its answer is judged by the same rule as in AcceptDragCallback.
    return Accepts(item->ReceiveDrop(&data));
}

void KytTreeView::PostProcessDragCallback(ControlRef browser, DragRef, OSStatus)
{
    // A drop may have changed what the rows show, so the top level is refreshed and the whole
    // browser is marked for redrawing, whatever the drag's outcome.
    UpdateDataBrowserItems(browser, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty,
                           kDataBrowserItemNoProperty);
    HIViewSetNeedsDisplay(browser, true);
}
