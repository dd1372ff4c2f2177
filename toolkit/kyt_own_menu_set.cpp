// The program's own menu set.
#include "toolkit/kyt_own_menu_set.h"

KytOwnMenuSet& KytOwnMenuSet::Instance()
{
    static KytOwnMenuSet set;
    return set;
}
