// NIB documents: an Expat reader into a small model, and the objects made from it.
#include "platform/nib.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Turns a small XML description into menus and windows in two stages. Expat calls Start, End and
// Text, which check the document strictly and build a model of plain structs, with Reader holding
// the position between calls. The model is handed out only when the whole document was accepted.
// Later calls look up a menu or window in it by name and create toolkit objects from it, so one
// loaded document can serve many times.
constexpr size_t kMaxBytes = 1 << 20;
// Counts open elements including the root. MakeMenu recurses once per submenu level, so this also
// bounds its recursion.
constexpr int kMaxDepth = 64;
constexpr int kMaxElements = 10000;

// Declared ahead because an item owns a menu and a menu holds items.
struct NibMenu;
struct NibItem {
    std::string title;
    UInt32 command = 0;
    UInt16 key = 0;
    bool separator = false;
    // Null for an item without a submenu. Held by pointer so that the submenu keeps its address
    // when the item list around it grows, which Reader::menus depends on.
    std::unique_ptr<NibMenu> submenu;
};
struct NibMenu {
    std::string name, title;
    std::vector<NibItem> items;
};
struct NibControl {
    std::string kind = "view", title;
    OSType signature = 0;
    SInt32 id = 0;
    UInt32 command = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
struct NibWindow {
    std::string name, title;
    int x = 0, y = 0, width = 0, height = 0;
    WindowAttributes attributes = 0;
    std::vector<NibControl> controls;
};

}  // namespace

// The loaded document, owning the whole model. Menus are held by pointer because Reader keeps
// their addresses while more are added; windows can be held by value because no window is added
// while another is open.
struct OpaqueIBNibRef {
    std::vector<std::unique_ptr<NibMenu>> menus;  // top-level menus
    std::vector<NibWindow> windows;
};

namespace {

// The parsing state passed to the Expat handlers as user data. It owns none of what it points to:
// the nib belongs to NibCreateFromData, and the menu and window pointers lead into that nib.
struct Reader {
    XML_Parser parser = nullptr;
    OpaqueIBNibRef* nib = nullptr;
    std::vector<NibMenu*> menus;  // open menus, innermost last
    // The open window, null outside one. It points into nib->windows and would dangle if that
    // vector grew, so Start refuses a window inside a window and End clears it.
    NibWindow* window = nullptr;
    int depth = 0;
    int elements = 0;
    bool seenRoot = false;
    std::string error;

    void Fail(const std::string& why)
    {
        // Keeps the first message, since Expat may still deliver a callback after being stopped.
        if (error.empty())
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why;
        XML_StopParser(parser, XML_FALSE);
    }
};

// Expat passes names and values alternately, ended by a null, hence the step of 2. The result is
// null when the attribute is absent and lasts only for the handler call, so callers copy it.
const char* Attr(const char** attrs, const char* name)
{
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    return nullptr;
}

// Takes the whole text or nothing: "12" gives 12, while "12px" fails because the scan stops at the
// p. Failure leaves out untouched, so an optional attribute keeps its default.
bool ParseInt(const char* text, int lo, int hi, int& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// A command: four characters ("quit", "Pref") or "#" and a decimal number.
bool ParseCommand(const char* text, UInt32& out)
{
    if (!text)
        return false;
    // A leading # always means a number, so "#123" is 123 and "#abc" fails instead of being read
    // as four characters.
    if (text[0] == '#') {
        int v = 0;
        if (!ParseInt(text + 1, 0, 2147483647, v))
            return false;
        out = UInt32(v);
        return true;
    }
    if (std::strlen(text) != 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (static_cast<unsigned char>(text[i]) < 32 || static_cast<unsigned char>(text[i]) > 126)
            return false;
        // The first character ends up in the top byte: "quit" becomes 0x71756974.
        out = (out << 8) | static_cast<unsigned char>(text[i]);
    }
    return true;
}

// Checks each opening tag against what is currently open and adds it to the model. Every refusal
// goes through Fail, which stops the parse, so a half-filled entry never reaches a caller.
void XMLCALL Start(void* data, const char* name, const char** attrs)
{
    auto* r = static_cast<Reader*>(data);
    if (++r->depth > kMaxDepth || ++r->elements > kMaxElements)
        return r->Fail("the document is too deep or too large");
    const std::string element = name;
    // Only the first element is tested as the root; a second <nib> further in falls through to the
    // unknown element error.
    if (!r->seenRoot) {
        if (element != "nib")
            return r->Fail("the document element must be <nib>");
        r->seenRoot = true;
        return;
    }
    if (element == "menu") {
        const char* n = Attr(attrs, "name");
        const char* t = Attr(attrs, "title");
        if (r->window)
            return r->Fail("<menu> inside a <window>");
        if (r->menus.empty()) {
            if (!n || !*n)
                return r->Fail("a top-level <menu> needs a name");
            r->nib->menus.push_back(std::make_unique<NibMenu>());
            r->menus.push_back(r->nib->menus.back().get());
        } else {
            NibMenu* parent = r->menus.back();
            // The submenu goes to the last item of the innermost open menu, so that item must
            // exist, must not be a separator and must not have a submenu yet.
            if (parent->items.empty() || parent->items.back().submenu || parent->items.back().separator)
                return r->Fail("a submenu <menu> must be the only child of an <item>");
            parent->items.back().submenu = std::make_unique<NibMenu>();
            r->menus.push_back(parent->items.back().submenu.get());
        }
        r->menus.back()->name = n ? n : "";
        r->menus.back()->title = t ? t : "";
        return;
    }
    if (element == "item" || element == "separator") {
        if (r->menus.empty())
            return r->Fail("<" + element + "> outside a <menu>");
        // Filled in completely before it is added, so a bad command or key leaves no item behind.
        NibItem item;
        if (element == "separator") {
            item.separator = true;
        } else {
            const char* t = Attr(attrs, "title");
            const char* c = Attr(attrs, "command");
            const char* k = Attr(attrs, "key");
            item.title = t ? t : "";
            if (c && !ParseCommand(c, item.command))
                return r->Fail(std::string("bad command \"") + c + "\"");
            if (k) {
                if (std::strlen(k) != 1 || static_cast<unsigned char>(k[0]) < 32 || static_cast<unsigned char>(k[0]) > 126)
                    return r->Fail("a key is one printable ASCII character");
                item.key = static_cast<unsigned char>(k[0]);
            }
        }
        r->menus.back()->items.push_back(std::move(item));
        return;
    }
    if (element == "window") {
        if (!r->menus.empty() || r->window)
            return r->Fail("<window> must be a child of <nib>");
        NibWindow w;
        const char* n = Attr(attrs, "name");
        if (!n || !*n)
            return r->Fail("a <window> needs a name");
        w.name = n;
        if (const char* t = Attr(attrs, "title"))
            w.title = t;
        // Sizes are required, whereas x and y below may be missing and then stay 0.
        if (!ParseInt(Attr(attrs, "width"), 1, 16384, w.width) || !ParseInt(Attr(attrs, "height"), 1, 16384, w.height))
            return r->Fail("a <window> needs a width and a height of 1 to 16384");
        if (Attr(attrs, "x") && !ParseInt(Attr(attrs, "x"), -16384, 16384, w.x))
            return r->Fail("bad x");
        if (Attr(attrs, "y") && !ParseInt(Attr(attrs, "y"), -16384, 16384, w.y))
            return r->Fail("bad y");
        if (const char* a = Attr(attrs, "attributes")) {
            std::istringstream words(a);
            std::string word;
            // Words are separated by white space and combine: "close zoom" sets the close box and
            // both zoom directions.
            while (words >> word) {
                if (word == "close")
                    w.attributes |= kWindowCloseBoxAttribute;
                else if (word == "zoom")
                    w.attributes |= kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute;
                else if (word == "collapse")
                    w.attributes |= kWindowCollapseBoxAttribute;
                else if (word == "resize")
                    w.attributes |= kWindowResizableAttribute;
                else
                    return r->Fail("unknown window attribute \"" + word + "\"");
            }
        }
        r->nib->windows.push_back(std::move(w));
        // Taken after the push, because w has been moved from and the stored copy is the one that
        // controls must join.
        r->window = &r->nib->windows.back();
        return;
    }
    if (element == "control") {
        if (!r->window)
            return r->Fail("<control> outside a <window>");
        NibControl c;
        const char* sig = Attr(attrs, "signature");
        // ParseCommand also accepts the # form, which a signature may not use, so that is refused
        // separately.
        if (!sig || !ParseCommand(sig, c.signature) || sig[0] == '#')
            return r->Fail("a <control> needs a four-character signature");
        if (!ParseInt(Attr(attrs, "id"), -2147483647, 2147483647, c.id))
            return r->Fail("a <control> needs a numeric id");
        if (!ParseInt(Attr(attrs, "x"), -16384, 16384, c.x) || !ParseInt(Attr(attrs, "y"), -16384, 16384, c.y) ||
            !ParseInt(Attr(attrs, "width"), 0, 16384, c.width) || !ParseInt(Attr(attrs, "height"), 0, 16384, c.height))
            return r->Fail("a <control> needs x, y, width and height");
        if (const char* k = Attr(attrs, "kind")) {
            c.kind = k;
            if (c.kind != "view" && c.kind != "push")
                return r->Fail("unknown control kind \"" + c.kind + "\"");
        }
        if (const char* t = Attr(attrs, "title"))
            c.title = t;
        // Absent is allowed and leaves 0; present but malformed is an error.
        if (const char* cmd = Attr(attrs, "command"); cmd && !ParseCommand(cmd, c.command))
            return r->Fail(std::string("bad command \"") + cmd + "\"");
        r->window->controls.push_back(c);
        return;
    }
    r->Fail("unknown element <" + element + ">");
}

void XMLCALL End(void* data, const char* name)
{
    auto* r = static_cast<Reader*>(data);
    --r->depth;
    const std::string element = name;
    // The menu stack can be empty here: Expat may still report the end of an empty element whose
    // start was refused, such as <menu/> inside a window, where nothing was pushed.
    if (element == "menu" && !r->menus.empty())
        r->menus.pop_back();
    else if (element == "window")
        r->window = nullptr;
}

// Lets through the indentation between tags and refuses other text. Expat may deliver one run in
// several pieces, which does no harm as each character is judged alone.
void XMLCALL Text(void* data, const char* s, int len)
{
    auto* r = static_cast<Reader*>(data);
    for (int i = 0; i < len; ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r')
            return r->Fail("text is not allowed here");
}

// Searches top-level menus only; with duplicate names the first wins. Null arguments also give
// null, so callers report them as an object not found. The result belongs to the nib.
const NibMenu* FindMenu(IBNibRef nib, CFStringRef name)
{
    std::string n;
    if (!nib || !name || !CFStringCopyUtf8(name, n))
        return nullptr;
    for (const auto& m : nib->menus)
        if (m->name == n)
            return m.get();
    return nullptr;
}

// Builds a toolkit menu from the model, submenus included, and returns a reference the caller must
// release.
MenuRef MakeMenu(const NibMenu& model)
{
    MenuRef menu = nullptr;
    CreateNewMenu(0, 0, &menu);
    for (const NibItem& item : model.items) {
        CFStringRef text = CFStringCreateWithCString(nullptr, item.title.c_str(), kCFStringEncodingUTF8);
        // Receives the new item's position, which the key and submenu calls below need.
        MenuItemIndex index = 0;
        AppendMenuItemTextWithCFString(menu, text, item.separator ? MenuItemAttributes(kMenuItemAttrSeparator) : 0u, item.command, &index);
        if (text)
            CFRelease(text);
        if (item.key)
            SetMenuItemCommandKey(menu, index, false, item.key);
        if (item.submenu) {
            MenuRef sub = MakeMenu(*item.submenu);
            SetMenuItemHierarchicalMenu(menu, index, sub);
            // Drops this function's own reference once the submenu is attached, so the parent menu
            // has to keep one itself.
            CFRelease(sub);
        }
    }
    return menu;
}

}  // namespace

OSStatus NibCreateFromData(const char* data, size_t size, IBNibRef* out, std::string* error)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    // Also keeps the int conversion in the XML_Parse call within range. Exactly 1048576 bytes is
    // still accepted.
    if (size > kMaxBytes) {
        if (error)
            *error = "the document is larger than 1 MiB";
        return kIBCarbonRuntimeCantFindNibFile;
    }
    // Owned here until release, so a failed parse frees the partly built model.
    auto nib = std::make_unique<OpaqueIBNibRef>();
    Reader r;
    r.nib = nib.get();
    r.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, Start, End);
    XML_SetCharacterDataHandler(r.parser, Text);
    const bool parsed = XML_Parse(r.parser, data, int(size), XML_TRUE) == XML_STATUS_OK;
    // A stop requested by Fail also makes XML_Parse report an error; its more specific message is
    // kept. The text must be built before the parser is freed.
    if (!parsed && r.error.empty())
        r.error = "line " + std::to_string(XML_GetCurrentLineNumber(r.parser)) + ": " +
                  XML_ErrorString(XML_GetErrorCode(r.parser));
    XML_ParserFree(r.parser);
    if (!parsed || !r.error.empty() || !r.seenRoot) {
        if (error)
            *error = r.error.empty() ? "no <nib> element" : r.error;
        return kIBCarbonRuntimeCantFindNibFile;
    }
    *out = nib.release();
    return noErr;
}

// Reads <bundle folder>/<name>.nib whole and parses it. The parser's message is dropped, so the
// caller gets only the status.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* out)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    std::string name;
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    UInt8 folder[4096];
    const bool ok = url && CFURLGetFileSystemRepresentation(url, true, folder, sizeof folder) && nibName &&
                    CFStringCopyUtf8(nibName, name) && name.find('/') == std::string::npos;
    // Released before the result is tested, so the failure path needs no cleanup of its own.
    if (url)
        CFRelease(url);
    if (!ok)
        return kIBCarbonRuntimeCantFindNibFile;
    std::ifstream in(std::string(reinterpret_cast<const char*>(folder)) + "/" + name + ".nib", std::ios::binary);
    if (!in)
        return kIBCarbonRuntimeCantFindNibFile;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return NibCreateFromData(text.data(), text.size(), out, nullptr);
}

void DisposeNibReference(IBNibRef nib) { delete nib; }

OSStatus SetMenuBarFromNib(IBNibRef nib, CFStringRef name)
{
    const NibMenu* model = FindMenu(nib, name);
    if (!model)
        return kIBCarbonRuntimeCantFindObject;
    MenuRef bar = MakeMenu(*model);
    HIToolboxSetMenuBar(bar);
    // The menu bar must hold its own reference by now, since this one ends here.
    CFRelease(bar);
    return noErr;
}

OSStatus CreateMenuFromNib(IBNibRef nib, CFStringRef name, MenuRef* out)
{
    if (!out)
        return paramErr;
    const NibMenu* model = FindMenu(nib, name);
    if (!model)
        return kIBCarbonRuntimeCantFindObject;
    *out = MakeMenu(*model);
    return noErr;
}

// Creates the first window with this name and fills it with its controls in document order. Unlike
// the menu calls, it answers null arguments with paramErr. *out is written only on success.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* out)
{
    std::string n;
    if (!nib || !out || !name || !CFStringCopyUtf8(name, n))
        return paramErr;
    for (const NibWindow& model : nib->windows) {
        if (model.name != n)
            continue;
        // The order is top, left, bottom, right: x 100, y 50, width 300 and height 200 give 50,
        // 100, 250, 400.
        const Rect content{SInt16(model.y), SInt16(model.x), SInt16(model.y + model.height), SInt16(model.x + model.width)};
        WindowRef w = nullptr;
        if (const OSStatus s = CreateNewWindow(0, model.attributes, &content, &w); s != noErr)
            return s;
        UInt64 features = 0x2 | 0x4 | 0x8 | 0x10;  // the style of the creator narrows these
        HIWindowChangeFeatures(w, features, 0);
        if (CFStringRef title = CFStringCreateWithCString(nullptr, model.title.c_str(), kCFStringEncodingUTF8)) {
            SetWindowTitleWithCFString(w, title);
            CFRelease(title);
        }
        ControlRef root = nullptr;
        GetRootControl(w, &root);
        for (const NibControl& c : model.controls) {
            ControlRef view = nullptr;
            // Carries the size only; HIViewSetFrame below sets the position.
            const Rect bounds{0, 0, SInt16(c.height), SInt16(c.width)};
            if (c.kind == "push") {
                CFStringRef title = CFStringCreateWithCString(nullptr, c.title.c_str(), kCFStringEncodingUTF8);
                CreatePushButtonControl(w, &bounds, title, &view);
                if (title)
                    CFRelease(title);
                // Only push buttons use the title and command; for a plain view both are read from
                // the document but not applied.
                SetControlCommandID(view, c.command);
            } else {
                HIObjectCreate(kHIViewClassID, nullptr, &view);
            }
            const ControlID id{c.signature, c.id};
            SetControlID(view, &id);
            const HIRect frame = CGRectMake(c.x, c.y, c.width, c.height);
            HIViewSetFrame(view, &frame);
            HIViewAddSubview(root, view);
            // The root view keeps the control alive from here on; this reference was the
            // creator's.
            CFRelease(view);
        }
        *out = w;
        return noErr;
    }
    return kIBCarbonRuntimeCantFindObject;
}
