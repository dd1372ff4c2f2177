// NIB documents: an Expat reader into a small model, and the objects made from it.
#include "platform/ui/nib.h"

#include "platform/ui/data_browser.h"
#include "platform/ui/system_controls.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both the file reader and NibCreateFromData check this bound, which is 1,048,576 bytes. It also
// keeps the size small enough for the int length that XML_Parse takes.
constexpr size_t kMaxBytes = 1 << 20;
// Counts open elements with <nib> included. Submenus nest through elements, so this also limits
// how deep MakeMenu can recurse and how deep the chain of owned submenus goes when a model is
// deleted.
constexpr int kMaxDepth = 64;
constexpr int kMaxElements = 10000;

// Declared ahead because items and menus contain one another: an item owns a submenu through a
// pointer, and a menu holds its items by value.
struct NibMenu;
// Move-only, since it owns its submenu through a unique_ptr. Code that needs a second item has to
// copy the fields it wants one by one, as the pop-up branch of MakeControl does.
struct NibItem {
    std::string title;
    UInt32 command = 0;
    UInt16 key = 0;
    bool separator = false;
    std::unique_ptr<NibMenu> submenu;
};
struct NibMenu {
    std::string name, title;
    std::vector<NibItem> items;
};
struct NibColumn {
    DataBrowserPropertyID property = 0;
    std::string title;
    int width = 0;
};
// The defaults describe a <control> whose optional attributes are absent. The kind "view" has no
// branch of its own in MakeControl and ends in the final else, which makes a plain HIView.
struct NibControl {
    std::string kind = "view", title, text, role, icon;
    OSType signature = 0;
    SInt32 id = 0;
    UInt32 command = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int value = 0, minimum = 0, maximum = 0;
    bool hidden = false, disabled = false, password = false;
    // The flags member records which of font, face and justification the document set. If it stays
    // 0, MakeControl passes a null style instead of this record.
    ControlFontStyleRec style{};
    std::vector<NibItem> items;     // pop-up
    std::vector<NibColumn> columns;  // list
};
struct NibWindow {
    std::string name, title;
    int x = 0, y = 0, width = 0, height = 0;
    WindowAttributes attributes = 0;
    std::vector<NibControl> controls;
};

}  // namespace

// Menus sit behind unique_ptr so that the raw pointers kept in Reader::menus survive growth of
// this vector. Windows can be stored by value because the reader holds a pointer to one just while
// it is open, and no second <window> can start in that time.
struct OpaqueIBNibRef {
    std::vector<std::unique_ptr<NibMenu>> menus;  // top-level menus
    std::vector<NibWindow> windows;
};

namespace {

// State shared by the Expat callbacks. The raw pointers say where the parser stands in the
// document and point into the model owned by the nib; End clears or pops them as elements close.
struct Reader {
    XML_Parser parser = nullptr;
    OpaqueIBNibRef* nib = nullptr;
    std::vector<NibMenu*> menus;  // open menus, innermost last
    NibWindow* window = nullptr;
    // Points into window->controls. It stays valid because a <control> cannot contain another, so
    // that vector does not grow while this is set.
    NibControl* control = nullptr;  // the open <control>
    int depth = 0;
    int elements = 0;
    bool seenRoot = false;
    std::string error;

    // Records why the document is refused, with the current line, and ends the parse. Handlers
    // return right after calling it, leaving the element unadded or half described.
    void Fail(const std::string& why)
    {
        // The first reason wins. Expat may still deliver a few callbacks after a stop, and a later
        // complaint must not replace the original one.
        if (error.empty())
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why;
        // XML_FALSE makes the stop final rather than a pause, so XML_Parse returns an error and
        // NibCreateFromData drops the partial model.
        XML_StopParser(parser, XML_FALSE);
    }
};

// Expat passes names and values alternately, ended by a null, hence the step of two. The returned
// text belongs to Expat and lasts only for the callback, so what must be kept is copied into
// strings. Null means the attribute is absent, which differs from an empty value.
const char* Attr(const char** attrs, const char* name)
{
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    return nullptr;
}

// Accepts a decimal number from lo to hi inclusive and leaves out unchanged on failure. Null fails
// too, so passing the result of Attr directly makes an attribute mandatory; optional ones are
// tested with Attr first.
bool ParseInt(const char* text, int lo, int hi, int& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The end pointer must reach the terminator, so "12px" is refused because strtol stops at the
    // "p".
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
    // A leading "#" selects the numeric form whatever the length: "#12" gives 12, while "#abc" is
    // refused rather than read as four characters.
    if (text[0] == '#') {
        int v = 0;
        if (!ParseInt(text + 1, 0, 2147483647, v))
            return false;
        out = UInt32(v);
        return true;
    }
    if (std::strlen(text) != 4)
        return false;
    // Packs the characters with the first in the highest byte: "quit" becomes 0x71756974. On a bad
    // character out is left partly filled, so callers must not use it after a failure.
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (static_cast<unsigned char>(text[i]) < 32 || static_cast<unsigned char>(text[i]) > 126)
            return false;
        out = (out << 8) | static_cast<unsigned char>(text[i]);
    }
    return true;
}

// Expat calls this for each opening tag. The tests run from the outermost context inwards, and a
// branch that accepts the element returns, so reaching the end means the name is unknown at this
// place. An element is checked in full before it joins the model.
void XMLCALL Start(void* data, const char* name, const char** attrs)
{
    auto* r = static_cast<Reader*>(data);
    // Both counters include the root. The depth goes up even for an element that is then refused,
    // which matches the unconditional decrement in End.
    if (++r->depth > kMaxDepth || ++r->elements > kMaxElements)
        return r->Fail("the document is too deep or too large");
    const std::string element = name;
    if (!r->seenRoot) {
        if (element != "nib")
            return r->Fail("the document element must be <nib>");
        r->seenRoot = true;
        return;
    }
    // Handled ahead of the control branch. A <menu> is refused while a window is open, so it
    // cannot turn up within a <control> either.
    if (element == "menu") {
        const char* n = Attr(attrs, "name");
        const char* t = Attr(attrs, "title");
        if (r->window)
            return r->Fail("<menu> inside a <window>");
        // With no menu open this is a top-level menu, which needs a name because FindMenu looks it
        // up by that. Otherwise it becomes the submenu of the last item in the innermost open
        // menu, where the name is optional.
        if (r->menus.empty()) {
            if (!n || !*n)
                return r->Fail("a top-level <menu> needs a name");
            r->nib->menus.push_back(std::make_unique<NibMenu>());
            r->menus.push_back(r->nib->menus.back().get());
        } else {
            NibMenu* parent = r->menus.back();
            // The last item must exist, must not be a separator and must not have a submenu yet;
            // replacing one would destroy a menu already built.
            if (parent->items.empty() || parent->items.back().submenu || parent->items.back().separator)
                return r->Fail("a submenu <menu> must be the only child of an <item>");
            parent->items.back().submenu = std::make_unique<NibMenu>();
            r->menus.push_back(parent->items.back().submenu.get());
        }
        r->menus.back()->name = n ? n : "";
        r->menus.back()->title = t ? t : "";
        return;
    }
    // While a control is open, this block accepts pop-up items, separators and list columns and
    // refuses everything else. No path falls through to the window and control branches below,
    // which keeps r->control pointing at a live element.
    if (r->control) {
        NibControl& c = *r->control;
        if (element == "item" && c.kind == "popup") {
            NibItem item;
            const char* t = Attr(attrs, "title");
            const char* cmd = Attr(attrs, "command");
            item.title = t ? t : "";
            if (cmd && !ParseCommand(cmd, item.command))
                return r->Fail(std::string("bad command \"") + cmd + "\"");
            if (c.items.size() >= 1000)
                return r->Fail("a pop-up holds at most 1000 items");
            c.items.push_back(std::move(item));
            return;
        }
        if (element == "separator" && c.kind == "popup") {
            NibItem item;
            item.separator = true;
            c.items.push_back(std::move(item));
            return;
        }
        if (element == "column" && c.kind == "list") {
            NibColumn column;
            const char* p = Attr(attrs, "property");
            // ParseCommand would also accept the "#" form, so that is ruled out separately: a
            // property has to be four characters.
            if (!p || !ParseCommand(p, column.property) || p[0] == '#')
                return r->Fail("a <column> needs a four-character property");
            if (const char* t = Attr(attrs, "title"))
                column.title = t;
            // The width may be missing and is then 0. The upper limit of 16384 lets MakeControl
            // narrow it to UInt16 without loss.
            if (Attr(attrs, "width") && !ParseInt(Attr(attrs, "width"), 0, 16384, column.width))
                return r->Fail("bad column width");
            if (c.columns.size() >= 64)
                return r->Fail("a list holds at most 64 columns");
            c.columns.push_back(std::move(column));
            return;
        }
        return r->Fail("<" + element + "> is not allowed in a " + c.kind + " <control>");
    }
    if (element == "item" || element == "separator") {
        // Menus cannot be open inside a window, so this also refuses an <item> placed directly in
        // a <window>.
        if (r->menus.empty())
            return r->Fail("<" + element + "> outside a <menu>");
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
                // The length is counted in bytes, so a character that takes several bytes in UTF-8
                // is refused here as well. A missing key leaves 0, which MakeMenu reads as no
                // shortcut.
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
        // Size is mandatory, because ParseInt fails on a missing attribute. The position below is
        // optional and defaults to 0, 0.
        if (!ParseInt(Attr(attrs, "width"), 1, 16384, w.width) || !ParseInt(Attr(attrs, "height"), 1, 16384, w.height))
            return r->Fail("a <window> needs a width and a height of 1 to 16384");
        if (Attr(attrs, "x") && !ParseInt(Attr(attrs, "x"), -16384, 16384, w.x))
            return r->Fail("bad x");
        if (Attr(attrs, "y") && !ParseInt(Attr(attrs, "y"), -16384, 16384, w.y))
            return r->Fail("bad y");
        // A list of words separated by white space, such as "close resize", whose bits are
        // combined. One unknown word refuses the whole document instead of being skipped.
        if (const char* a = Attr(attrs, "attributes")) {
            std::istringstream words(a);
            std::string word;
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
        // The pointer must be taken after the push, since w is a local that has just been moved
        // from. Controls that follow are added through it until End resets it.
        r->window = &r->nib->windows.back();
        return;
    }
    if (element == "control") {
        if (!r->window)
            return r->Fail("<control> outside a <window>");
        NibControl c;
        const char* sig = Attr(attrs, "signature");
        // As with column properties, the numeric "#" form is refused. The signature and the id
        // together make up the ControlID set in CreateWindowFromNib.
        if (!sig || !ParseCommand(sig, c.signature) || sig[0] == '#')
            return r->Fail("a <control> needs a four-character signature");
        if (!ParseInt(Attr(attrs, "id"), -2147483647, 2147483647, c.id))
            return r->Fail("a <control> needs a numeric id");
        if (!ParseInt(Attr(attrs, "x"), -16384, 16384, c.x) || !ParseInt(Attr(attrs, "y"), -16384, 16384, c.y) ||
            !ParseInt(Attr(attrs, "width"), 0, 16384, c.width) || !ParseInt(Attr(attrs, "height"), 0, 16384, c.height))
            return r->Fail("a <control> needs x, y, width and height");
        if (const char* k = Attr(attrs, "kind")) {
            c.kind = k;
            // The names here, apart from "view", match the branches of MakeControl. A kind added
            // here without a branch there would silently become a plain view.
            static const char* const kinds[] = {"view",   "push", "static", "edit",  "check", "radio",
                                                "slider", "icon", "image",  "popup", "list"};
            if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* known) { return c.kind == known; }))
                return r->Fail("unknown control kind \"" + c.kind + "\"");
        }
        if (const char* t = Attr(attrs, "title"))
            c.title = t;
        if (const char* t = Attr(attrs, "text"))
            c.text = t;
        if (const char* cmd = Attr(attrs, "command"); cmd && !ParseCommand(cmd, c.command))
            return r->Fail(std::string("bad command \"") + cmd + "\"");
        // Optional numbers, written straight into the fields of c through pointers, which is fine
        // because c is moved only at the end. The first entry spells out its pair type so that the
        // type of the list can be deduced.
        for (const auto& [name, field] : {std::pair<const char*, int*>{"value", &c.value}, {"min", &c.minimum},
                                          {"max", &c.maximum}})
            if (Attr(attrs, name) && !ParseInt(Attr(attrs, name), -2147483647, 2147483647, *field))
                return r->Fail(std::string("bad ") + name);
        if (const char* role = Attr(attrs, "role")) {
            c.role = role;
            if (c.role != "default" && c.role != "cancel")
                return r->Fail("a role is \"default\" or \"cancel\"");
        }
        if (const char* icon = Attr(attrs, "icon")) {
            c.icon = icon;
            // MakeControl reads four characters of this string by index. A new icon name must
            // therefore have at least four characters, and those four must be the code of the
            // icon.
            if (c.icon != "stop" && c.icon != "note" && c.icon != "caut")
                return r->Fail("an icon is \"stop\", \"note\" or \"caut\"");
        }
        if (const char* f = Attr(attrs, "font")) {
            const std::string font = f;
            c.style.flags |= kControlUseFontMask;
            if (font == "small")
                c.style.font = kControlFontSmallSystemFont;
            else if (font == "smallbold")
                c.style.font = kControlFontSmallBoldSystemFont;
            else
                return r->Fail("a font is \"small\" or \"smallbold\"");
        }
        if (const char* f = Attr(attrs, "face")) {
            std::istringstream words(f);
            std::string word;
            // The flag is set before the words are read, so an empty face still counts as an
            // explicit choice with no style bits, unlike a missing attribute.
            c.style.flags |= kControlUseFaceMask;
            while (words >> word) {
                if (word == "bold")
                    c.style.style |= bold;
                else if (word == "italic")
                    c.style.style |= italic;
                else if (word == "underline")
                    c.style.style |= underline;
                else
                    return r->Fail("unknown face \"" + word + "\"");
            }
        }
        if (const char* j = Attr(attrs, "justify")) {
            const std::string just = j;
            c.style.flags |= kControlUseJustMask;
            if (just == "left")
                c.style.just = teFlushLeft;
            else if (just == "center")
                c.style.just = teCenter;
            else if (just == "right")
                c.style.just = teFlushRight;
            else
                return r->Fail("a justification is \"left\", \"center\" or \"right\"");
        }
        for (const auto& [name, field] : {std::pair<const char*, bool*>{"hidden", &c.hidden}, {"disabled", &c.disabled},
                                          {"password", &c.password}})
            if (const char* v = Attr(attrs, name)) {
                // Only the exact words are accepted; "1", "yes" or "True" refuse the document. A
                // missing attribute leaves the field false.
                if (std::strcmp(v, "true") != 0 && std::strcmp(v, "false") != 0)
                    return r->Fail(std::string("\"") + name + "\" is true or false");
                *field = std::strcmp(v, "true") == 0;
            }
        if (r->window->controls.size() >= 1000)
            return r->Fail("a window holds at most 1000 controls");
        r->window->controls.push_back(std::move(c));
        // Set for an empty <control/> too; Expat reports its end straight afterwards, and End
        // clears this again.
        r->control = &r->window->controls.back();
        return;
    }
    r->Fail("unknown element <" + element + ">");
}

// Expat has already checked that tags match, so closing a <menu> pops the one opened last. The
// emptiness test matters after a refusal: an empty <menu/> that was never pushed can still get its
// end callback.
void XMLCALL End(void* data, const char* name)
{
    auto* r = static_cast<Reader*>(data);
    --r->depth;
    const std::string element = name;
    if (element == "menu" && !r->menus.empty())
        r->menus.pop_back();
    else if (element == "window")
        r->window = nullptr;
    else if (element == "control")
        r->control = nullptr;
}

// Lets the white space used for indentation through and refuses other character data. Expat may
// deliver one run of text in several pieces, which does no harm because each byte is judged alone.
void XMLCALL Text(void* data, const char* s, int len)
{
    auto* r = static_cast<Reader*>(data);
    for (int i = 0; i < len; ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r')
            return r->Fail("text is not allowed here");
}

// Searches the top-level menus, not submenus, and returns the first match if a name occurs twice.
// The result points into the nib and is valid until DisposeNibReference. A null nib or name gives
// null, just like an unknown name.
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

// Builds the menu in document order and calls itself for submenus. The caller owns the returned
// reference and must release it.
MenuRef MakeMenu(const NibMenu& model)
{
    MenuRef menu = nullptr;
    CreateNewMenu(0, 0, &menu);
    for (const NibItem& item : model.items) {
        CFStringRef text = CFStringCreateWithCString(nullptr, item.title.c_str(), kCFStringEncodingUTF8);
        MenuItemIndex index = 0;
        // The index received here is what ties the shortcut and the submenu below to the item just
        // appended.
        AppendMenuItemTextWithCFString(menu, text, item.separator ? MenuItemAttributes(kMenuItemAttrSeparator) : 0u, item.command, &index);
        if (text)
            CFRelease(text);
        if (item.key)
            SetMenuItemCommandKey(menu, index, false, item.key);
        if (item.submenu) {
            MenuRef sub = MakeMenu(*item.submenu);
            SetMenuItemHierarchicalMenu(menu, index, sub);
            // Gives up the reference that the recursive call returned, now that the submenu is
            // attached to its item.
            CFRelease(sub);
        }
    }
    return menu;
}

// One control of a NIB window, its state filled from the model; null when it cannot be made.
ControlRef MakeControl(WindowRef w, const NibControl& c)
{
    ControlRef view = nullptr;
    // A Rect lists top, left, bottom, right, so a control 200 wide and 20 high gives {0, 0, 20,
    // 200}. The origin is left at zero because CreateWindowFromNib sets the real position with
    // HIViewSetFrame.
    const Rect bounds{0, 0, SInt16(c.height), SInt16(c.width)};
    CFStringRef title = CFStringCreateWithCString(nullptr, c.title.c_str(), kCFStringEncodingUTF8);
    CFStringRef text = CFStringCreateWithCString(nullptr, c.text.c_str(), kCFStringEncodingUTF8);
    const ControlFontStyleRec* style = c.style.flags ? &c.style : nullptr;
    if (c.kind == "push") {
        CreatePushButtonControl(w, &bounds, title, &view);
    } else if (c.kind == "static") {
        CreateStaticTextControl(w, &bounds, text, style, &view);
    } else if (c.kind == "edit") {
        CreateEditUnicodeTextControl(w, &bounds, text, c.password, style, &view);
    } else if (c.kind == "check") {
        CreateCheckBoxControl(w, &bounds, title, c.value, true, &view);
    } else if (c.kind == "radio") {
        CreateRadioButtonControl(w, &bounds, title, c.value, true, &view);
    } else if (c.kind == "slider") {
        CreateSliderControl(w, &bounds, c.value, c.minimum, c.maximum, kControlSliderPointsDownOrRight, 0, true,
                            nullptr, &view);
    } else if (c.kind == "icon") {
        // Starts out zeroed, so an icon control with no icon name, or whose icon lookup fails, is
        // still created, just without an icon reference in its content.
        ControlButtonContentInfo content{};
        IconRef icon = nullptr;
        if (!c.icon.empty() &&
            GetIconRef(kOnSystemDisk, kSystemIconsCreator, FourCC({c.icon[0], c.icon[1], c.icon[2], c.icon[3], 0}),
                       &icon) == noErr) {
            content.contentType = kControlContentIconRef;
            content.u.iconRef = icon;
        }
        CreateIconControl(w, &bounds, &content, true, &view);
        // The reference obtained for the lookup is released after the control has been created
        // from it, not before.
        if (icon)
            ReleaseIconRef(icon);
    } else if (c.kind == "image") {
        HIImageViewCreate(nullptr, &view);
    } else if (c.kind == "popup") {
        CreatePopupButtonControl(w, &bounds, title, -12345, false, 0, 0, 0, &view);
        if (view) {
            NibMenu model;
            // Copies title, command and separator, the fields the reader fills in for pop-up
            // items. Shortcuts and submenus are not carried over, so supporting them in pop-ups
            // needs a change here as well as in Start.
            for (const NibItem& item : c.items) {
                NibItem copy;
                copy.title = item.title;
                copy.command = item.command;
                copy.separator = item.separator;
                model.items.push_back(std::move(copy));
            }
            MenuRef menu = MakeMenu(model);
            SetControlPopupMenuHandle(view, menu);
            CFRelease(menu);
            // The range is set before the value, so that the value is applied to the final range.
            // Values count from 1: with three items the range is 1 to 3, and a value of 0 or less
            // in the document selects item 1.
            SetControl32BitMaximum(view, SInt32(c.items.size()));
            SetControl32BitMinimum(view, c.items.empty() ? 0 : 1);
            SetControl32BitValue(view, c.value > 0 ? c.value : 1);
        }
    } else if (c.kind == "list") {
        CreateDataBrowserControl(w, &bounds, kDataBrowserListView, &view);
        // Testing view in the loop condition skips the columns when the list could not be created;
        // the null is then dealt with after the strings are released.
        for (size_t i = 0; view && i < c.columns.size(); ++i) {
            DataBrowserListViewColumnDesc desc{};
            desc.propertyDesc.propertyID = c.columns[i].property;
            desc.propertyDesc.propertyType = kDataBrowserTextType;
            // Minimum and maximum get the same number, which gives the column a fixed width.
            desc.headerBtnDesc.minimumWidth = UInt16(c.columns[i].width);
            desc.headerBtnDesc.maximumWidth = UInt16(c.columns[i].width);
            desc.headerBtnDesc.titleString =
                CFStringCreateWithCString(nullptr, c.columns[i].title.c_str(), kCFStringEncodingUTF8);
            AddDataBrowserListViewColumn(view, &desc, UInt32(i));
            if (desc.headerBtnDesc.titleString)
                CFRelease(desc.headerBtnDesc.titleString);
        }
    } else {
        HIObjectCreate(kHIViewClassID, nullptr, &view);
    }
    if (title)
        CFRelease(title);
    if (text)
        CFRelease(text);
    // Checked after the two strings are released, so a failed creation does not leak them.
    if (!view)
        return nullptr;
    // 0 stands for no command, so writing "#0" in a document has the same effect as leaving the
    // attribute out.
    if (c.command)
        SetControlCommandID(view, c.command);
    return view;
}

}  // namespace

// Parses a whole document held in memory. On success the caller owns *out and frees it with
// DisposeNibReference; on failure *out is null and the partial model goes away with the
// unique_ptr. The error string is optional and is written on failure only.
OSStatus NibCreateFromData(const char* data, size_t size, IBNibRef* out, std::string* error)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    if (size > kMaxBytes) {
        if (error)
            *error = "the document is larger than 1 MiB";
        return kIBCarbonRuntimeCantFindNibFile;
    }
    auto nib = std::make_unique<OpaqueIBNibRef>();
    Reader r;
    r.nib = nib.get();
    // Naming the encoding here overrides whatever the XML declaration states, so the input is read
    // as UTF-8.
    r.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, Start, End);
    XML_SetCharacterDataHandler(r.parser, Text);
    // XML_TRUE marks this as the last piece, so a document that breaks off early is reported as an
    // error instead of waiting for more.
    const bool parsed = XML_Parse(r.parser, data, int(size), XML_TRUE) == XML_STATUS_OK;
    // Covers errors found by Expat itself. After Fail the reason is already set and must not be
    // replaced by Expat's message about the stopped parse. The parser is queried here, so this has
    // to come before XML_ParserFree.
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

namespace {

std::string lastError;  // why the last NIB could not be opened (UI thread)

// Stores the reason for NibLastError and returns the status, so that a failing path can do both in
// one return statement.
OSStatus Refuse(const std::string& why)
{
    lastError = why;
    return kIBCarbonRuntimeCantFindNibFile;
}

}  // namespace

// Returns a copy. It is empty after a successful CreateNibReferenceWithCFBundle, which clears it
// at the start; calling NibCreateFromData directly does not touch it.
std::string NibLastError() { return lastError; }

// Opens <name>.nib directly in the bundle folder, reads it whole and hands the bytes to
// NibCreateFromData. Except for a null out, each failure goes through Refuse and leaves a message
// for NibLastError.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* out)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    lastError.clear();
    std::string name;
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    UInt8 folder[4096];
    // The chain stops at the first failure, so a null name is not converted. A name with a slash,
    // such as "../Main", is refused, which keeps the lookup to entries of the bundle folder
    // itself.
    const bool ok = url && CFURLGetFileSystemRepresentation(url, true, folder, sizeof folder) && nibName &&
                    CFStringCopyUtf8(nibName, name) && name.find('/') == std::string::npos;
    if (url)
        CFRelease(url);
    if (!ok)
        return Refuse("no NIB \"" + name + "\" in the bundle");
    const std::string path = std::string(reinterpret_cast<const char*>(folder)) + "/" + name + ".nib";
    // Never blocks on a FIFO or a device, and never reads more than the bound:
    // only a regular file is read, and its size is known first.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refuse(path + ": " + std::strerror(errno));
    struct stat st {};
    std::string text;
    const char* problem = nullptr;
    // Asks about the open descriptor rather than the path, so the answer holds for the very file
    // that is read below even if the name is replaced in the meantime.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (size_t(st.st_size) > kMaxBytes) {
        problem = "larger than 1 MiB";
    } else {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        // One read may return less than asked, so this goes on until the size is reached, the file
        // ends or an error occurs. An interrupted read is repeated. The buffer size is set
        // beforehand, so data appended later is not picked up.
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                problem = "cannot be read";
            if (n <= 0)
                break;
            got += size_t(n);
        }
        text.resize(got);  // a file cut short meanwhile is parsed as it stands
    }
    // Comes before the test of problem so that the descriptor is closed on the failing paths too.
    close(fd);
    if (problem)
        return Refuse(path + ": " + problem);
    std::string error;
    const OSStatus status = NibCreateFromData(text.data(), text.size(), out, &error);
    if (status != noErr)
        return Refuse(path + ": " + error);
    return noErr;
}

// Frees the model with its menus, submenus and windows. Null is allowed, as delete ignores it.
void DisposeNibReference(IBNibRef nib) { delete nib; }

// The bar is an ordinary top-level menu of the document, built by MakeMenu; the menus that open
// from it are the submenus of its items. A null nib or name reports "can't find object" here, not
// paramErr.
OSStatus SetMenuBarFromNib(IBNibRef nib, CFStringRef name)
{
    const NibMenu* model = FindMenu(nib, name);
    if (!model)
        return kIBCarbonRuntimeCantFindObject;
    MenuRef bar = MakeMenu(*model);
    HIToolboxSetMenuBar(bar);
    CFRelease(bar);
    return noErr;
}

// The caller receives the reference made by MakeMenu and must release it. When the name is not
// found, *out is left as it was.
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

// Builds the first window whose name matches, then its controls in document order. *out is written
// only once the last control is in place, so a caller never sees a half-built window.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* out)
{
    std::string n;
    if (!nib || !out || !name || !CFStringCopyUtf8(name, n))
        return paramErr;
    for (const NibWindow& model : nib->windows) {
        if (model.name != n)
            continue;
        // The order is top, left, bottom, right: x 100, y 50, width 400 and height 300 give {50,
        // 100, 350, 500}.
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
            ControlRef view = MakeControl(w, c);
            // A single control that cannot be made abandons the window. Disposing of it is enough
            // cleanup, since the references to earlier controls have already been released.
            if (!view) {
                DisposeWindow(w);
                return kIBCarbonRuntimeObjectNotOfRequestedType;
            }
            const ControlID id{c.signature, c.id};
            SetControlID(view, &id);
            const HIRect frame = CGRectMake(c.x, c.y, c.width, c.height);
            // Gives the view its real place, relative to the root view. Image views and plain
            // views depend on this for their size as well, because MakeControl creates them
            // without bounds.
            HIViewSetFrame(view, &frame);
            HIViewAddSubview(root, view);
            if (c.role == "default")
                SetWindowDefaultButton(w, view);
            else if (c.role == "cancel")
                SetWindowCancelButton(w, view);
            if (c.hidden)
                HIViewSetVisible(view, false);
            if (c.disabled)
                DisableControl(view);
            // Drops the creation reference once the view belongs to the root view. It has to stay
            // last in the loop, after the other calls that use view.
            CFRelease(view);
        }
        *out = w;
        return noErr;
    }
    return kIBCarbonRuntimeCantFindObject;
}

// Lists the names in document order, repeats included, although CreateWindowFromNib can reach only
// the first of several equal names. A null nib gives an empty list.
std::vector<std::string> NibWindowNames(IBNibRef nib)
{
    std::vector<std::string> names;
    if (nib)
        for (const NibWindow& w : nib->windows)
            names.push_back(w.name);
    return names;
}
