// Menu Manager subset: menus with items (text, command id, command key,
// enabled state, mark, separator attribute, submenu), the menu list, the menu
// bar, and pop-up menus whose choice comes through the one input queue
// (a kMenuChoice input names the chosen item's command; anything else cancels).
// UI thread only.
#pragma once
#include "platform/ui/carbon_events.h"
#include "platform/cf_string.h"
#include "platform/ui/hitoolbox_types.h"

#include <functional>
#include <string>
#include <vector>

struct OpaqueWindowPtr;
typedef OpaqueWindowPtr* WindowRef;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuCommand;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef SInt16 CharParameter;

enum : MenuItemAttributes { kMenuItemAttrSeparator = 1u << 6 };
enum : CharParameter { noMark = 0, checkMark = 18 };
enum : OSStatus { menuItemNotFoundErr = -5620 };

OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* out);  // caller owns one reference
void DisposeMenu(MenuRef menu);                                             // drops a reference
MenuID GetMenuID(MenuRef menu);
// Adds the menu to the menu list (beforeID -1: as a hierarchical menu); the list takes a reference.
void InsertMenu(MenuRef menu, MenuID beforeID);
// Removes the first menu of that id from the menu list.
void DeleteMenu(MenuID id);
UInt16 CountMenuItems(MenuRef menu);
// Inserts after item afterItem (0: first; past the end: appended).
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID);
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outIndex);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* out);
OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand id);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* out);
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* out);
OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16 key);
OSStatus GetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16* key);
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* mark);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* out);
// The index-th item (1-based) carrying commandID, searched depth first through submenus.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex);
// Copies items first .. first + count - 1 of source after item afterItem of destination.
OSStatus CopyMenuItems(MenuRef source, MenuItemIndex first, ItemCount count, MenuRef destination,
                       MenuItemIndex afterItem);
// Shows a pop-up menu and waits for the choice: (menu id << 16) | item, or 0.
// The choice sends the item's command ('cmds' 1, from a menu) to the user focus.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// The menu bar's root menu, retained for the caller; null without a menu bar.
MenuRef AcquireRootMenu();

// ---- Platform helpers, not Mac calls.
// The menu bar (a menu whose items hold the bar's menus as submenus); set by SetMenuBarFromNib.
MenuRef HIToolboxGetMenuBar();
void HIToolboxSetMenuBar(MenuRef bar);  // retains it
// Chooses the menu bar item that carries commandID: update status for every
// item of its menu, then, when the item is enabled, the process command, both
// to target. False when no item carries it.
bool MenuBarChoose(MenuCommand commandID, EventTargetRef target);
// The menu bar as a strip of titles above one window's content (where the
// system has no menu bar of its own): the window that shows it (null: none),
// and the screen's answer to where a title's menu opens (global point of the
// title's bottom-left corner; false when the strip is not shown).
void HIToolboxSetMenuBarWindow(WindowRef window);
WindowRef HIToolboxMenuBarWindow();
void HIToolboxSetMenuBarPlacer(bool (*placer)(int index, CGPoint* where));
// Opens the menu bar's menu at index (0-based) under its title and tracks it:
// each menu gets the status pass first (enabled state, text, mark from
// target), a chosen enabled item sends its command to target; a switch asked
// for while a menu shows (HIToolboxMenuBarSwitchTo) opens that menu instead.
// The command sent, or 0.
MenuCommand HIToolboxMenuBarTrack(int index, EventTargetRef target);
// The status pass of a menu: every item with a command asks target
// (kEventCommandUpdateStatus) for its enabled state, text and mark.
void HIToolboxMenuStatusPass(MenuRef menu, EventTargetRef target);
// While a menu of the bar is tracked: its index, else -1; and the number of menus.
int HIToolboxMenuBarTrackedIndex();
int HIToolboxMenuBarCount();
// Called by the screen before it cancels the tracked menu: open index next (wrapped).
void HIToolboxMenuBarSwitchTo(int index);
// The menu the user focus answers for the bar: the tracking target.
EventTargetRef HIToolboxMenuFocusTarget();
// The command of the menu bar item whose command key is key (letters in
// either case) pressed with modifiers (Command held), or 0. With Shift held
// no item's key matches, except Shift+Command+Z: the command of Command+Y.
MenuCommand HIToolboxMenuBarCommandForKey(UInt16 key, UInt32 modifiers);
// The item's text as UTF-8 ("" when out of range).
std::string HIToolboxMenuItemText(MenuRef menu, MenuItemIndex item);
// Removes exactly this menu from the menu list (menus made at run time share id 0).
void HIToolboxDeleteMenuRef(MenuRef menu);
// The menus in the menu list.
int HIToolboxMenuListCount();
// Shows a pop-up menu and waits for the choice as PopUpMenuSelect does, but
// sends nothing: the chosen menu and item, or false when nothing was chosen.
bool HIToolboxPopUpMenuChoose(MenuRef menu, MenuRef* chosenMenu, MenuItemIndex* chosenItem);
// As HIToolboxPopUpMenuChoose, shown with item over the global point where
// (a pop-up button's menu opens over the button, its current item there).
bool HIToolboxPopUpMenuChooseAt(MenuRef menu, CGPoint where, MenuItemIndex item, MenuRef* chosenMenu,
                                MenuItemIndex* chosenItem);
// Where pop-up choices send their command: set by the windows' stand-in (the user focus).
void MenusSetFocusTarget(EventTargetRef (*focus)());
// Called with each pop-up menu as it is shown.
void HIToolboxSetPopUpObserver(std::function<void(MenuRef)> observer);
// Shows pop-up menus on a screen (a presenter): show gets the menu, where it
// opens (global; null: at the mouse) and the item to put there (0: the first
// below the point); the screen answers with one kMenuChoice by place
// (menuItem, in submenu or the pop-up itself; menuItem 0: nothing chosen)
// and the pop-up ignores other input until hide.
struct MenuPopUpScreen {
    void (*show)(MenuRef menu, const CGPoint* where, MenuItemIndex item);
    void (*hide)();
};
void HIToolboxSetPopUpScreen(const MenuPopUpScreen* screen);
// What a screen draws of an item: its text, enabled state, mark, separator attribute and submenu.
struct MenuItemLook {
    std::string text;
    bool enabled = true;
    bool separator = false;
    bool checked = false;
    UInt16 key = 0;  // the command key that chooses it (letters in capitals), 0: none
    MenuRef submenu = nullptr;  // not retained: lives as long as the menu
};
std::vector<MenuItemLook> HIToolboxMenuLook(MenuRef menu);
