// The program's own menus, recorded by the toolkit when it runs as a plug-in
// inside a host, to tell them from the host's menus.
#pragma once
#include "platform/ui/hitoolbox_types.h"

#include <set>

class KytOwnMenuSet {
public:
    // UI thread. The process-wide set, empty at start, released at exit.
    static KytOwnMenuSet& Instance();

    void Add(MenuRef menu) { menus.insert(menu); }
    void Remove(MenuRef menu) { menus.erase(menu); }
    bool Contains(MenuRef menu) const { return menus.count(menu) != 0; }
    bool IsEmpty() const { return menus.empty(); }

private:
    std::set<MenuRef> menus;  // ordered by address; not owned
};
