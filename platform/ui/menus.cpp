// Menus, the menu list, the menu bar and pop-up menus.
#include "platform/ui/menus.h"

#include "platform/ui/carbon_events_internal.h"

#include <algorithm>
#include <cctype>
#include <memory>

// Models menus as reference-counted lists of items, each of which may own a submenu, and runs
// choices from them. A pop-up or a menu of the bar goes through Choose, which shows the menu on
// the installed screen, if there is one, and takes input from the shared queue until an item is
// picked or the menu is dismissed. The pick then goes out as a command event to an event target.
// Before a bar menu opens, update-status events let handlers set its items. The menu list, the bar
// and the installed hooks are file-wide state without locks, so calls belong on one thread.
struct OpaqueMenuRef : __CFType {
    OpaqueMenuRef() : __CFType(kCFTypeIDMenu) {}
    // Each submenu reference taken by an item is given back here, so a whole menu tree goes with
    // its last outside owner.
    ~OpaqueMenuRef() override
    {
        for (Item& i : items)
            if (i.submenu)
                CFRelease(i.submenu);
    }
    struct Item {
        std::string text;
        MenuCommand command = 0;
        UInt16 key = 0;
        bool enabled = true;
        CharParameter mark = noMark;
        MenuItemAttributes attributes = 0;
        MenuRef submenu = nullptr;  // one reference
    };
    MenuID id = 0;
    std::vector<Item> items;
};

namespace {

// Holds one reference for each menu in it, and no menu twice.
std::vector<MenuRef> menuList;
// Holds one reference while set.
MenuRef menuBar = nullptr;
std::function<void(MenuRef)> popUpObserver;
// Borrowed, not owned; null means no screen, and then the input queue alone decides the choice.
const MenuPopUpScreen* popUpScreen = nullptr;
EventTargetRef (*focusTarget)() = nullptr;

// Item numbers start at 1, so 0 and numbers past the end give null, as does a null menu. The
// pointer goes into the vector and is stale once items are inserted or erased.
OpaqueMenuRef::Item* At(MenuRef m, MenuItemIndex i)
{
    return m && i >= 1 && i <= m->items.size() ? &m->items[i - 1] : nullptr;
}

// The item number must be valid, since it is used here unchecked. The command carries the menu and
// item number, so a handler can enable, mark or rename the very item it is asked about.
void SendCommand(MenuRef menu, MenuItemIndex item, EventKind kind, EventTargetRef target)
{
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kind, 0, 0, &e);
    HICommand command{kHICommandFromMenu, menu->items[item - 1].command, {menu, item}};
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    SendEventToEventTarget(e, target);
    ReleaseEvent(e);
}

// Update status for every item with a command, as a menu does before it opens.
void UpdateItems(MenuRef menu, EventTargetRef target)
{
    // The size is read again on every turn because a handler may add or remove items while the
    // pass runs.
    for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
        if (menu->items[i - 1].command != 0)
            SendCommand(menu, i, kEventCommandUpdateStatus, target);
}

}  // namespace

OSStatus CreateNewMenu(MenuID id, MenuAttributes, MenuRef* out)
{
    if (!out)
        return paramErr;
    auto* m = new OpaqueMenuRef;
    m->id = id;
    *out = m;
    return noErr;
}

// Drops the caller's reference only; the menu lives on while the menu list, the bar or a parent
// item still holds it.
void DisposeMenu(MenuRef menu)
{
    if (menu)
        CFRelease(menu);
}

MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }

// The position argument is ignored: a new menu goes to the end, and one already listed is left
// alone, so it is retained just once.
void InsertMenu(MenuRef menu, MenuID)
{
    if (!menu || std::find(menuList.begin(), menuList.end(), menu) != menuList.end())
        return;
    CFRetain(menu);
    menuList.push_back(menu);
}

void DeleteMenu(MenuID id)
{
    auto it = std::find_if(menuList.begin(), menuList.end(), [&](MenuRef m) { return m->id == id; });
    if (it == menuList.end())
        return;
    MenuRef m = *it;
    // The entry leaves the list before the release, so the list never holds a pointer to a freed
    // menu.
    menuList.erase(it);
    CFRelease(m);
}

// Removes by identity rather than by id, which picks the right menu even when several in the list
// share an id.
void HIToolboxDeleteMenuRef(MenuRef menu)
{
    auto it = std::find(menuList.begin(), menuList.end(), menu);
    if (it == menuList.end())
        return;
    menuList.erase(it);
    CFRelease(menu);
}

UInt16 CountMenuItems(MenuRef menu) { return menu ? UInt16(menu->items.size()) : 0; }

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex after,
                                        MenuItemAttributes attributes, MenuCommand command)
{
    if (!menu)
        return paramErr;
    OpaqueMenuRef::Item item;
    if (text && !CFStringCopyUtf8(text, item.text))
        return paramErr;
    item.command = command;
    item.attributes = attributes;
    // The new item goes behind item number after: 0 puts it first, and a number past the end is
    // cut to the end. With three items and after 1, the new one becomes item 2.
    const size_t at = std::min<size_t>(after, menu->items.size());
    menu->items.insert(menu->items.begin() + long(at), item);
    return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand command, MenuItemIndex* outIndex)
{
    // 0xFFFF is the largest item number, so the insertion is cut to the end and the new item's
    // number equals the new size.
    const OSStatus s = InsertMenuItemTextWithCFString(menu, text, 0xFFFF, attributes, command);
    if (s == noErr && outIndex)
        *outIndex = MenuItemIndex(menu->items.size());
    return s;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (OpaqueMenuRef::Item* i = At(menu, item)) {
        // Items are plain records that do not release their submenu when erased, so the reference
        // is dropped by hand first.
        if (i->submenu)
            CFRelease(i->submenu);
        menu->items.erase(menu->items.begin() + (item - 1));
    }
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* out)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i || !out)
        return menuItemNotFoundErr;
    *out = i->command;
    return noErr;
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand id)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i)
        return menuItemNotFoundErr;
    i->command = id;
    return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* out)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i || !out)
        return menuItemNotFoundErr;
    *out = i->submenu;
    return noErr;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i)
        return menuItemNotFoundErr;
    // Retaining the new submenu before releasing the old one keeps it alive when both are the same
    // menu. A null submenu just detaches the old one.
    if (submenu)
        CFRetain(submenu);
    if (i->submenu)
        CFRelease(i->submenu);
    i->submenu = submenu;
    return noErr;
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i)
        return menuItemNotFoundErr;
    std::string t;
    // The text is converted into a local first, so a failed conversion leaves the item's old text
    // in place.
    if (!text || !CFStringCopyUtf8(text, t))
        return paramErr;
    i->text = t;
    return noErr;
}

// The caller owns the new string and must release it.
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* out)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i || !out)
        return menuItemNotFoundErr;
    *out = CFStringCreateWithCString(nullptr, i->text.c_str(), kCFStringEncodingUTF8);
    return noErr;
}

// The Boolean is ignored; the key is stored as given, and case is evened out only when keys are
// compared or shown.
OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean, UInt16 key)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i)
        return menuItemNotFoundErr;
    i->key = key;
    return noErr;
}

OSStatus GetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean, UInt16* key)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i || !key)
        return menuItemNotFoundErr;
    *key = i->key;
    return noErr;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (OpaqueMenuRef::Item* i = At(menu, item))
        i->enabled = true;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item)
{
    if (OpaqueMenuRef::Item* i = At(menu, item))
        i->enabled = false;
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    return i && i->enabled;
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark)
{
    if (OpaqueMenuRef::Item* i = At(menu, item))
        i->mark = mark;
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* mark)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    // A missing item reads as unmarked, so the output is set even when the item number is wrong.
    if (mark)
        *mark = i ? i->mark : CharParameter(noMark);
}

OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* out)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    if (!i || !out)
        return menuItemNotFoundErr;
    *out = i->attributes;
    return noErr;
}

namespace {

// Walks the tree depth first, testing an item before its submenu. The count in remaining is shared
// by all levels, so matches are numbered across the whole tree: asked for the second match, it
// falls from 2 to 1 at the first hit and to 0 at the one returned.
bool FindCommand(MenuRef menu, MenuCommand command, UInt32& remaining, MenuRef* outMenu, MenuItemIndex* outIndex,
                 int depth)
{
    // The depth limit ends the walk even if a menu has been hung below itself.
    if (!menu || depth > 16)
        return false;
    for (MenuItemIndex i = 1; i <= menu->items.size(); ++i) {
        const OpaqueMenuRef::Item& item = menu->items[i - 1];
        if (item.command == command && --remaining == 0) {
            if (outMenu)
                *outMenu = menu;
            if (outIndex)
                *outIndex = i;
            return true;
        }
        if (item.submenu && FindCommand(item.submenu, command, remaining, outMenu, outIndex, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand command, UInt32 index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex)
{
    // Index 0 is taken as 1; without this the countdown would wrap below zero and not stop at the
    // first match.
    UInt32 remaining = index ? index : 1;
    return FindCommand(menu, command, remaining, outMenu, outIndex, 0) ? OSStatus(noErr) : OSStatus(menuItemNotFoundErr);
}

OSStatus CopyMenuItems(MenuRef source, MenuItemIndex first, ItemCount count, MenuRef destination,
                       MenuItemIndex after)
{
    // The range must lie wholly inside the source: with five items, first 2 and count 3 ends at
    // item 4 and passes, while count 5 ends at 6 and is refused.
    if (!source || !destination || first < 1 || first + count - 1 > source->items.size())
        return paramErr;
    // Copying into a separate vector first lets source and destination be the same menu, since the
    // insertion may move the items being read.
    std::vector<OpaqueMenuRef::Item> copies(source->items.begin() + (first - 1),
                                            source->items.begin() + long(first - 1 + count));
    // The copied items share their submenus with the originals, so each copy needs a reference of
    // its own for when it is deleted.
    for (auto& c : copies)
        if (c.submenu)
            CFRetain(c.submenu);
    const size_t at = std::min<size_t>(after, destination->items.size());
    destination->items.insert(destination->items.begin() + long(at), copies.begin(), copies.end());
    return noErr;
}

namespace {

// True when sub is a submenu of menu, at any depth.
bool Contains(MenuRef menu, MenuRef sub, int depth)
{
    if (!menu || depth > 16)
        return false;
    for (const OpaqueMenuRef::Item& i : menu->items)
        if (i.submenu && (i.submenu == sub || Contains(i.submenu, sub, depth + 1)))
            return true;
    return false;
}

// The next kMenuChoice: the chosen item, or false (nothing chosen).
bool TakeChoice(MenuRef menu, MenuRef* chosenMenu, MenuItemIndex* chosenItem)
{
    // Calls run on the way. Without a screen any other input cancels; a
    // screen tracks the mouse itself, so input meant for the windows under
    // the menu only keeps the button state current.
    for (;;) {
        UIInput in;
        // An empty queue counts as dismissing the menu.
        if (!UIQueueTakeWaiting(in))
            return false;
        if (in.kind == UIInput::kCall) {
            if (in.call)
                in.call();
            continue;
        }
        if (in.kind != UIInput::kMenuChoice) {
            if (!popUpScreen)
                return false;
            if (in.kind == UIInput::kMouseDown || in.kind == UIInput::kMouseUp)
                UIQueueNoteInput(in);
            continue;
        }
        MenuRef found = nullptr;
        MenuItemIndex index = 0;
        // A choice without a submenu of its own refers to the menu that was opened.
        MenuRef place = in.submenu ? in.submenu : menu;
        // With no command id the choice is a place: the named menu must belong to the opened tree,
        // and the item number must exist in it.
        if (in.commandID == 0 && (place == menu || Contains(menu, place, 0)) && in.menuItem >= 1 &&
            in.menuItem <= place->items.size()) {
            found = place;  // chosen by its place, as a script that cannot know generated commands does
            index = in.menuItem;
        } else if (in.commandID == 0 || GetIndMenuItemWithCommandID(menu, in.commandID, 1, &found, &index) != noErr) {
            return false;
        }
        // Picking a disabled item or a separator closes the menu with nothing chosen rather than
        // waiting for another pick.
        if (!IsMenuItemEnabled(found, index) || (found->items[index - 1].attributes & kMenuItemAttrSeparator))
            return false;
        *chosenMenu = found;
        *chosenItem = index;
        return true;
    }
}

// Common path of all pop-ups: tells the observer, shows the menu, waits, hides it. The chosen menu
// is handed back without an extra reference, so callers retain it before sending events.
bool Choose(MenuRef menu, const CGPoint* where, MenuItemIndex item, MenuRef* chosenMenu, MenuItemIndex* chosenItem)
{
    if (!menu || !chosenMenu || !chosenItem)
        return false;
    if (popUpObserver)
        popUpObserver(menu);
    // Calls taken from the queue run while the menu is open and may drop other references to it;
    // this one keeps it alive until the screen has hidden it.
    CFRetain(menu);
    // The screen is remembered so that show and hide reach the same one even if a queued call
    // installs another meanwhile.
    const MenuPopUpScreen* screen = popUpScreen;
    if (screen)
        screen->show(menu, where, item);
    const bool chosen = TakeChoice(menu, chosenMenu, chosenItem);
    if (screen)
        screen->hide();
    CFRelease(menu);
    return chosen;
}

}  // namespace

bool HIToolboxPopUpMenuChoose(MenuRef menu, MenuRef* chosenMenu, MenuItemIndex* chosenItem)
{
    return Choose(menu, nullptr, 0, chosenMenu, chosenItem);
}

bool HIToolboxPopUpMenuChooseAt(MenuRef menu, CGPoint where, MenuItemIndex item, MenuRef* chosenMenu,
                                MenuItemIndex* chosenItem)
{
    return Choose(menu, &where, item, chosenMenu, chosenItem);
}

SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem)
{
    MenuRef found = nullptr;
    MenuItemIndex index = 0;
    const CGPoint where{double(left), double(top)};
    // A negative item counts as 0. Note that top is the y and left the x of the point.
    if (!Choose(menu, &where, MenuItemIndex(std::max<short>(popUpItem, 0)), &found, &index))
        return 0;
    // Packs the menu id into the high half and the item number into the low half: item 3 of menu 5
    // gives 0x00050003. It is worked out before the event goes out, as a handler may change the
    // menu.
    const SInt32 choice = (SInt32(GetMenuID(found)) << 16) | index;
    CFRetain(found);
    SendCommand(found, index, kEventCommandProcess, focusTarget ? focusTarget() : GetApplicationEventTarget());
    CFRelease(found);
    return choice;
}

MenuRef HIToolboxGetMenuBar() { return menuBar; }

// Hands the caller a reference to release, unlike HIToolboxGetMenuBar, which lends the pointer.
MenuRef AcquireRootMenu()
{
    if (menuBar)
        CFRetain(menuBar);
    return menuBar;
}

void HIToolboxSetMenuBar(MenuRef bar)
{
    // Retain comes before release so that setting the current bar again cannot free it.
    if (bar)
        CFRetain(bar);
    if (menuBar)
        CFRelease(menuBar);
    menuBar = bar;
}

// True means that the command exists in the bar, even if its item turned out disabled and nothing
// was sent.
bool MenuBarChoose(MenuCommand command, EventTargetRef target)
{
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    if (!menuBar || GetIndMenuItemWithCommandID(menuBar, command, 1, &menu, &index) != noErr)
        return false;
    CFRetain(menu);
    // The enabled state is read only after this pass, because handlers settle it in answer to the
    // update events.
    UpdateItems(menu, target);
    if (IsMenuItemEnabled(menu, index))
        SendCommand(menu, index, kEventCommandProcess, target);
    CFRelease(menu);
    return true;
}

namespace {

WindowRef menuBarWindow = nullptr;
bool (*menuBarPlacer)(int, CGPoint*) = nullptr;
int trackedIndex = -1;   // the bar's menu shown now, -1: none
int switchIndex = -1;    // the menu the screen asked for next, -1: none

}  // namespace

void HIToolboxSetMenuBarWindow(WindowRef window) { menuBarWindow = window; }

void HIToolboxMenuStatusPass(MenuRef menu, EventTargetRef target)
{
    if (menu)
        UpdateItems(menu, target);
}
WindowRef HIToolboxMenuBarWindow() { return menuBarWindow; }
void HIToolboxSetMenuBarPlacer(bool (*placer)(int, CGPoint*)) { menuBarPlacer = placer; }
int HIToolboxMenuBarTrackedIndex() { return trackedIndex; }
int HIToolboxMenuBarCount() { return menuBar ? int(menuBar->items.size()) : 0; }

void HIToolboxMenuBarSwitchTo(int index)
{
    const int n = HIToolboxMenuBarCount();
    // Wraps in both directions: with five menus, -1 becomes 4 and 5 becomes 0. The second step is
    // needed because the remainder of a negative number is negative.
    if (n > 0)
        switchIndex = ((index % n) + n) % n;
}

EventTargetRef HIToolboxMenuFocusTarget() { return focusTarget ? focusTarget() : GetApplicationEventTarget(); }

// Opens one menu of the bar after another until an item is picked or a menu closes with no switch
// asked for. Returns the picked item's command, or 0 when nothing was picked.
MenuCommand HIToolboxMenuBarTrack(int index, EventTargetRef target)
{
    // Only one menu of the bar is tracked at a time; a call made while one is open returns at
    // once.
    if (!menuBar || trackedIndex >= 0)
        return 0;
    CFRetain(menuBar);
    // The loop keeps to the bar it retained, because a handler may install another one meanwhile.
    MenuRef bar = menuBar;
    MenuCommand sent = 0;
    while (index >= 0 && index < int(bar->items.size())) {
        MenuRef menu = bar->items[size_t(index)].submenu;
        if (!menu)
            break;
        CFRetain(menu);
        UpdateItems(menu, target);
        trackedIndex = index;
        // Clears any earlier request, so a value found after Choose was set while this menu was
        // open.
        switchIndex = -1;
        CGPoint where{0, 0};
        const bool placed = menuBarPlacer && menuBarPlacer(index, &where);
        MenuRef chosen = nullptr;
        MenuItemIndex item = 0;
        // Without a placer, or when it declines, the screen gets a null point instead of a
        // position.
        const bool picked = Choose(menu, placed ? &where : nullptr, 0, &chosen, &item);
        // Reset before the command goes out, so its handler may itself track the bar.
        trackedIndex = -1;
        if (picked) {
            CFRetain(chosen);
            sent = chosen->items[item - 1].command;
            SendCommand(chosen, item, kEventCommandProcess, target);
            CFRelease(chosen);
        }
        CFRelease(menu);
        if (picked || switchIndex < 0)
            break;
        index = switchIndex;
    }
    switchIndex = -1;
    CFRelease(bar);
    return sent;
}

namespace {

// Finds the first item, depth first, whose key matches in either case. Items without a key or a
// command are passed over, but their submenus are still searched; enabled state plays no part.
MenuCommand CommandForKey(MenuRef menu, UInt16 key, int depth)
{
    if (!menu || depth > 8)
        return 0;
    for (const OpaqueMenuRef::Item& i : menu->items) {
        if (i.key && i.command && std::toupper(i.key) == std::toupper(key))
            return i.command;
        if (MenuCommand found = CommandForKey(i.submenu, key, depth + 1))
            return found;
    }
    return 0;
}

}  // namespace

MenuCommand HIToolboxMenuBarCommandForKey(UInt16 key, UInt32 modifiers)
{
    if (!key)
        return 0;
    // A command key is the key with Command alone: Shift makes it another key,
    // unless that key is the desktop's redo (Shift+Command+Z), which chooses
    // what Command+Y chooses.
    if (!(modifiers & shiftKey))
        return CommandForKey(menuBar, key, 0);
    return std::toupper(key) == 'Z' ? CommandForKey(menuBar, 'Y', 0) : 0;
}

std::string HIToolboxMenuItemText(MenuRef menu, MenuItemIndex item)
{
    OpaqueMenuRef::Item* i = At(menu, item);
    return i ? i->text : std::string();
}

int HIToolboxMenuListCount() { return int(menuList.size()); }

void MenusSetFocusTarget(EventTargetRef (*focus)()) { focusTarget = focus; }

void HIToolboxSetPopUpObserver(std::function<void(MenuRef)> observer) { popUpObserver = std::move(observer); }

void HIToolboxSetPopUpScreen(const MenuPopUpScreen* screen) { popUpScreen = screen; }

std::vector<MenuItemLook> HIToolboxMenuLook(MenuRef menu)
{
    std::vector<MenuItemLook> look;
    if (!menu)
        return look;
    for (const OpaqueMenuRef::Item& i : menu->items) {
        MenuItemLook l;
        l.text = i.text;
        l.enabled = i.enabled;
        // A separator is known by its attribute or by the text "-".
        l.separator = (i.attributes & kMenuItemAttrSeparator) != 0 || i.text == "-";
        l.checked = i.mark != noMark;
        // The key is shown in upper case, and only for items with a command, since CommandForKey
        // skips the others too.
        l.key = i.command ? UInt16(std::toupper(i.key)) : 0;
        // Lent without a reference, so the look must not outlive the menu it came from.
        l.submenu = i.submenu;
        look.push_back(l);
    }
    return look;
}
