// KytMenu: a menu made at run time for pop-up and context menus. Create makes
// (or remakes) it, Dispose releases it; the destructor leaves it alone, so
// owners call Dispose. UI thread only.
#pragma once
#include "platform/ui/menus.h"

class KytMenu {
public:
    KytMenu() = default;
    virtual ~KytMenu() = default;
    // Releases the menu (unregistering and deleting it from the menu list) and forgets it.
    virtual void Dispose();

    // A new empty menu in the menu list as a hierarchical menu, one of the program's own menus.
    bool Create();
    // Holds a reference to a menu kept elsewhere (a shared menu): Dispose then
    // only releases it. A null menu changes nothing. True.
    bool AttachRetained(MenuRef shared);
    // Inserts after the 1-based position (0 first, past the end appended) and sets its command key (0 none).
    bool InsertItem(const char* text, UInt32 commandId, char commandKey, int position);
    MenuRef GetMenu() const { return menu; }

private:
    MenuRef menu = nullptr;
    bool retained = false;  // a reference held from elsewhere: released, not disposed
};
