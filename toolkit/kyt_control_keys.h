// Toolkit key codes the value controls answer, and their common step table.
#pragma once

enum : int {
    kKytKeyPageUp = 0x210000,
    kKytKeyPageDown = 0x220000,
    kKytKeyLeft = 0x250000,
    kKytKeyUp = 0x260000,
    kKytKeyRight = 0x270000,
    kKytKeyDown = 0x280000,
    kKytKeySpace = 0x3C0000,
};

// Page Up +page, Page Down -page, Up and Right +1, Down and Left -1; 0 for any other key.
constexpr int KytKeyStep(int key, int page)
{
    switch (key) {
    case kKytKeyPageUp:
        return page;
    case kKytKeyPageDown:
        return -page;
    case kKytKeyUp:
    case kKytKeyRight:
        return 1;
    case kKytKeyDown:
    case kKytKeyLeft:
        return -1;
    default:
        return 0;
    }
}

// The Command/Option bits of a modifier word.
constexpr int KytCommandOption(int modifiers) { return modifiers & 0x18; }
