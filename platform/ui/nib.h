// Interface Builder NIB subset: our own XML documents (schema docs/nib.rng)
// holding menus (items with titles, command ids, command keys, separators and
// submenus) and windows (title, size, attributes and controls with control
// ids: plain views, push buttons, static and edit text, check boxes, radio
// buttons, sliders, icons, image views, pop-up buttons with their items and
// list-view data browsers with their columns), read with Expat from
// "<name>.nib" inside a resource bundle's folder.
// UI thread only.
#pragma once
#include "platform/cf_bundle.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"

#include <string>
#include <vector>

struct OpaqueIBNibRef;
typedef OpaqueIBNibRef* IBNibRef;

enum : OSStatus {
    kIBCarbonRuntimeCantFindNibFile = -10960,
    kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
    kIBCarbonRuntimeCantFindObject = -10962,
};

// Window attributes a NIB window may carry.
enum : WindowAttributes {
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowHorizontalZoomAttribute = 1u << 1,
    kWindowVerticalZoomAttribute = 1u << 2,
    kWindowCollapseBoxAttribute = 1u << 3,
    kWindowResizableAttribute = 1u << 4,
};

// kIBCarbonRuntimeCantFindNibFile when the bundle has no such NIB, it is not
// a regular file, larger than 1 MiB (known before reading) or not a valid
// document; NibLastError says which, with the file's path and the line.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* out);
void DisposeNibReference(IBNibRef nib);
// kIBCarbonRuntimeCantFindObject when the NIB has no menu (window) of that name.
OSStatus SetMenuBarFromNib(IBNibRef nib, CFStringRef name);
OSStatus CreateMenuFromNib(IBNibRef nib, CFStringRef name, MenuRef* out);
// A hidden window whose content is the NIB window's size at (x, y), with its controls in the content.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* out);

// Platform helper, not a Mac call: why the last CreateNibReferenceWithCFBundle
// failed ("PATH: line N: ...", "PATH: not a regular file"); empty after a success.
std::string NibLastError();

// Platform helper, not a Mac call: the names of the NIB's windows, in document order.
std::vector<std::string> NibWindowNames(IBNibRef nib);

// Platform helper, not a Mac call: reads a NIB document from memory; on
// failure answers kIBCarbonRuntimeCantFindNibFile and, when error is given, why
// ("line N: ..."). Documents are bounded: 1 MiB, 64 levels, 10000 elements.
OSStatus NibCreateFromData(const char* data, size_t size, IBNibRef* out, std::string* error);
