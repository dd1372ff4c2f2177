// The record a view hands to its parent to report what happened to it.
// a and b are pointer-sized: several codes carry addresses (0x1002/0x1003 a
// point, 0x3001/0x3002 tree items, 0x4000/0x4006 controls, 0x8000 a path).
#pragma once
#include <cstdint>

class KytActiveRect;

struct KytNotification {
    KytActiveRect* sender = nullptr;
    int code = 0;
    intptr_t a = 0;
    intptr_t b = 0;
};

// Codes the toolkit itself sends.
enum : int {
    kKytNotifyScrollLineUp = 0x100,
    kKytNotifyScrollLineDown = 0x101,
    kKytNotifyScrollPageUp = 0x102,
    kKytNotifyScrollPageDown = 0x103,
    kKytNotifyScrollThumb = 0x106,
    kKytNotifyValueSettled = 0x300,
    kKytNotifyEditBegin = 0x0A00,
    kKytNotifyEditEnd = 0x0A01,
    kKytNotifyFocus = 0x1000,
    kKytNotifyValueChanged = 0x1001,
    kKytNotifyPress = 0x1002,
    kKytNotifyDrag = 0x1003,
    kKytNotifyClick = 0x2000,
    kKytNotifyDoubleClick = 0x2001,
};
