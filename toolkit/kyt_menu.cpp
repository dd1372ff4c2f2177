// Run-time menus.
#include "toolkit/kyt_menu.h"

#include "platform/ui/menus.h"

#include "toolkit/kyt_window.h"

#include <algorithm>

bool KytMenu::Create()
{
    // Making the menu again first gives up the one held, which would otherwise be lost when the
    // pointer is overwritten.
    if (menu)
        Dispose();
    retained = false;
    if (CreateNewMenu(0, 0, &menu) != noErr) {
        menu = nullptr;
        return false;
    }
    InsertMenu(menu, -1);
    register_own_menu(menu);
    return true;
}

bool KytMenu::InsertItem(const char* text, UInt32 commandId, char commandKey, int position)
{
    if (!menu || !text)
        return false;
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    if (!s)
        return false;
    const MenuItemIndex after = MenuItemIndex(std::clamp(position, 0, 0xFFFF));
    const OSStatus status = InsertMenuItemTextWithCFString(menu, s, after, 0, commandId);
    CFRelease(s);
    if (status != noErr)
        return false;
    // The new item stands one past the position it was inserted after, but never beyond the end:
    // in a menu that had five items, position 2 gives item 3 and position 99 gives item 6.
    const int item = std::min(int(CountMenuItems(menu)), position + 1);
    SetMenuItemCommandKey(menu, MenuItemIndex(item), false, UInt16(static_cast<unsigned char>(commandKey)));
    return true;
}

bool KytMenu::AttachRetained(MenuRef shared)
{
    if (!shared)
        return true;
    // A menu still held is given up first, in the manner its own retained flag asks for.
    if (menu)
        Dispose();
    CFRetain(shared);
    menu = shared;
    retained = true;
    return true;
}

void KytMenu::Dispose()
{
    // Calling it again is harmless, as the pointer is cleared at the end.
    if (!menu)
        return;
    if (retained) {
        CFRelease(menu);
    } else {
        // Unregistered and taken off the menu list while the reference is still valid; disposal
        // must come last.
        unregister_own_menu(menu);
        // Exactly this menu: every run-time menu has id 0, and DeleteMenu
        // by id took the first of them off the list, leaving this one held.
        HIToolboxDeleteMenuRef(menu);
        DisposeMenu(menu);
    }
    menu = nullptr;
}
