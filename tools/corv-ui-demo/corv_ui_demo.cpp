// corv-ui-demo: a scripted session of the toolkit, headless on the virtual clock.
//   corv-ui-demo (--nib main | --fixture NAME) [--script FILE] [--log FILE] [--no-tooltips]
//                [--library FILE] (the library file of the "browser" fixture)
//                [--present [--parent XID]]  (shown on $DISPLAY, driven by real input, until quit)
//                [--types T,...] (the module types of the "panels" fixture)
//                [--instrument FILE.mom] (the instrument of the "player" fixture)
//                [--state FILE] (a state text the "player" fixture's synth reads)
// A bad script line ends the run with its line named on stderr (exit 2).
// Script lines (coordinates in the main window's content; '#' starts a comment):
//   click X Y [left|right|middle] [MODS]   dclick X Y [MODS]   drag X1 Y1 X2 Y2 [STEPS] [MODS]
//   move X Y [MODS]   wheel X Y DELTA [x|y]   key KEY [MODS]   menu CMD   tick N (50 ms each)
//   set ID VALUE (a control's SetValue)   glide ID VALUE (its SetTargetValue, no notification)
//   send ID CODE [A] [B-ID] (the view sends {itself, CODE, A, view B-ID} to its parent; CODE in hex)
//   text ID TEXT (a string control's SetText; the rest of the line)   show ID... (logs each control's value)
//   shot FILE.png [front]   close (the close box)      MODS: any of cmd,opt,shift,ctrl joined by '+'
//   wclick X Y (a click in the front window, a dialog's content)   type TEXT (UTF-8, a key per character)
//   choose N (the N-th item of the pop-up menu shown now)   do ACTION [ARGUMENTS] (a fixture's named action)
//   press X Y [MODS]   release X Y [MODS] (the two halves of a left click: a menu a press pops up takes its choice in between)
//   menubar (after a status pass to the user focus, each menu's items: text, code, "off" when disabled, "+" when marked)
//   dump (the main window's view tree, a line per view in creation order: "dump DEPTH CLASS id ID at X,Y
//        size W,H sprite N|stretch N|- max M|- name "NAME" shown 0|1"; sprites by their number in the
//        player's sprite table, a panel's by its frame's stretch number)
// KEY is a character or one of escape, clear, return, enter, tab, space, backspace, delete,
// left, right, up, down, home, end, pageup, pagedown, help.
// The log has one line per notification, cursor change, help-tag change, command and menu choice.
#include "demo.h"

#include "framework/kyt_registry.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "toolkit/kyt_string_control.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"
#include "platform/ui/x11_presenter.h"
#include "framework/kyt_command_line_help.h"

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

void DemoReleaseViews();
void DemoCloseBrowserLibrary();

namespace {

FILE* logFile = nullptr;
KytWindow* mainWindow = nullptr;
std::string libraryPath;
std::string types;
std::string instrumentPath;
std::string statePath;

// The product's registry: program changes and the default name performances.
class DemoRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

std::string FourChars(UInt32 c)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((c >> shift) & 0xFF);
    return s;
}

class DemoApplication : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return window; }
    void OnExit() override { DemoLog("exit"); }
    KytWindow* window = nullptr;
};

struct Failure {
    std::string message;
};

void LogMenuBar(bool status);

UInt32 Modifiers(const std::string& text)
{
    UInt32 m = 0;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '+')) {
        if (part == "cmd")
            m |= cmdKey;
        else if (part == "opt")
            m |= optionKey;
        else if (part == "shift")
            m |= shiftKey;
        else if (part == "ctrl")
            m |= controlKey;
        else if (!part.empty())
            throw Failure{"unknown modifier \"" + part + "\""};
    }
    return m;
}

CGPoint Global(double x, double y) { return HIToolboxGlobalPoint(mainWindow->GetWindowRef(), CGPoint{x, y}); }

void Post(UIInput::Kind kind, CGPoint where, UInt32 mods, UInt16 button = 1, UInt32 count = 1)
{
    UIInput in;
    in.kind = kind;
    in.where = where;
    in.modifiers = mods;
    in.button = button;
    in.clickCount = count;
    UIQueuePost(in);
}

void PostCall(std::function<void()> call)
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = std::move(call);
    UIQueuePost(in);
}

void Key(const std::string& name, UInt32 mods)
{
    struct Named {
        const char* name;
        unsigned char c;
        UInt32 code;
    };
    static const Named keys[] = {{"escape", 27, 53}, {"clear", 27, 71},   {"return", 13, 36}, {"enter", 3, 76},
                                 {"tab", 9, 48},     {"space", 32, 49},   {"backspace", 8, 51}, {"delete", 127, 117},
                                 {"left", 28, 123},  {"right", 29, 124},  {"up", 30, 126},  {"down", 31, 125},
                                 {"home", 1, 115},   {"end", 4, 119},     {"pageup", 11, 116}, {"pagedown", 12, 121},
                                 {"help", 5, 114}};
    UIInput in;
    in.modifiers = mods;
    if (name.size() == 1) {
        in.charCode = static_cast<unsigned char>(name[0]);
    } else {
        bool found = false;
        for (const Named& k : keys)
            if (name == k.name) {
                in.charCode = k.c;
                in.keyCode = k.code;
                found = true;
            }
        if (!found)
            throw Failure{"unknown key \"" + name + "\""};
    }
    in.kind = UIInput::kKeyDown;
    UIQueuePost(in);
    in.kind = UIInput::kKeyUp;
    UIQueuePost(in);
}

// The view of an id in the main window's tree (depth first), or null.
KytActiveRect* FindView(KytActiveRect* root, int id)
{
    for (int i = 0; root && i < root->GetChildCount(); ++i) {
        KytActiveRect* child = root->GetChild(i);
        if (child->GetId() == id)
            return child;
        if (KytActiveRect* found = FindView(child, id))
            return found;
    }
    return nullptr;
}

template <typename T>
T* FindOrFail(int id)
{
    auto* view = dynamic_cast<T*>(FindView(mainWindow, id));
    if (!view)
        DemoLog("no view %d of that kind", id);
    return view;
}

std::string ClassName(const KytActiveRect* view)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*view).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(*view).name();
    std::free(name);
    return out;
}

void DumpTree(const KytActiveRect* view, int depth)
{
    std::string art = "-";
    if (const auto* panel = dynamic_cast<const CorvModule*>(view)) {
        if (panel->GetFrameNumber() >= 0)
            art = "stretch " + std::to_string(panel->GetFrameNumber());
    } else if (view->GetSprite() == KytActiveRect::kToolbarBackground ||
               view->GetSprite() == KytActiveRect::kDocumentWindowBackground) {
        art = "background";  // a marker for a drawn background, no sprite
    } else if (CorvSprites* sprites = CorvSprites::GetInstance()) {
        const int n = sprites->FindSpriteNumber(view->GetSprite());
        if (n >= 0)
            art = "sprite " + std::to_string(n);
    }
    const auto* control = dynamic_cast<const KytControl*>(view);
    const std::string maximum = control ? std::to_string(control->GetMaxValue()) : "-";
    DemoLog("dump %d %s id %d at %d,%d size %d,%d %s max %s name \"%s\" shown %d", depth, ClassName(view).c_str(),
            view->GetId(), view->GetPosition().x, view->GetPosition().y, view->GetSize().width,
            view->GetSize().height, art.c_str(), maximum.c_str(), view->GetName() ? view->GetName() : "",
            view->IsShown() ? 1 : 0);
    for (int i = view->GetChildCount() - 1; i >= 0; --i)  // children are kept newest first
        DumpTree(view->GetChild(i), depth + 1);
}

// Queues one script line's input.
void Run(const std::string& line)
{
    std::istringstream in(line);
    std::string op;
    in >> op;
    auto Number = [&](const char* what) {
        double v;
        if (!(in >> v))
            throw Failure{std::string("missing ") + what};
        return v;
    };
    auto Rest = [&] {
        std::string s;
        in >> s;
        return s;
    };
    if (op == "click") {
        const double x = Number("x"), y = Number("y");
        std::string b = Rest();
        UInt16 button = 1;
        std::string mods;
        if (b == "right")
            button = 2;
        else if (b == "middle")
            button = 3;
        else if (b != "left")
            mods = b;
        if (mods.empty())
            mods = Rest();
        Post(UIInput::kMouseDown, Global(x, y), Modifiers(mods), button);
        Post(UIInput::kMouseUp, Global(x, y), Modifiers(mods), button);
    } else if (op == "press" || op == "release") {
        const double x = Number("x"), y = Number("y");
        Post(op == "press" ? UIInput::kMouseDown : UIInput::kMouseUp, Global(x, y), Modifiers(Rest()), 1);
    } else if (op == "dclick") {
        const double x = Number("x"), y = Number("y");
        const UInt32 m = Modifiers(Rest());
        Post(UIInput::kMouseDown, Global(x, y), m, 1, 1);
        Post(UIInput::kMouseUp, Global(x, y), m, 1, 1);
        Post(UIInput::kMouseDown, Global(x, y), m, 1, 2);
        Post(UIInput::kMouseUp, Global(x, y), m, 1, 2);
    } else if (op == "drag") {
        const double x1 = Number("x1"), y1 = Number("y1"), x2 = Number("x2"), y2 = Number("y2");
        std::string s = Rest();
        int steps = 4;
        UInt32 m = 0;
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
            steps = std::max(1, std::atoi(s.c_str()));
            m = Modifiers(Rest());
        } else {
            m = Modifiers(s);
        }
        Post(UIInput::kMouseDown, Global(x1, y1), m);
        for (int i = 1; i <= steps; ++i)
            Post(UIInput::kMouseMoved, Global(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps), m);
        Post(UIInput::kMouseUp, Global(x2, y2), m);
    } else if (op == "move") {
        const double x = Number("x"), y = Number("y");
        Post(UIInput::kMouseMoved, Global(x, y), Modifiers(Rest()));
    } else if (op == "wheel") {
        UIInput w;
        w.kind = UIInput::kWheel;
        const double x = Number("x"), y = Number("y");
        w.where = Global(x, y);
        w.wheelDelta = SInt32(Number("delta"));
        w.wheelAxis = Rest() == "x" ? kEventMouseWheelAxisX : kEventMouseWheelAxisY;
        UIQueuePost(w);
    } else if (op == "key") {
        const std::string k = Rest();
        if (k.empty())
            throw Failure{"missing key"};
        Key(k, Modifiers(Rest()));
    } else if (op == "menu") {
        std::string c;
        std::getline(in >> std::ws, c);
        if (c.size() < 4)
            c.resize(4, ' ');
        if (c.size() != 4)
            throw Failure{"a menu command has four characters"};
        UIInput m;
        m.kind = UIInput::kMenuChoice;
        m.commandID = FourCC({c[0], c[1], c[2], c[3], 0});
        PostCall([c] { DemoLog("menu %s", c.c_str()); });
        UIQueuePost(m);
    } else if (op == "menubar") {
        PostCall([] { LogMenuBar(true); });
    } else if (op == "tick") {
        const int n = int(Number("count"));
        PostCall([n] {
            for (int i = 0; i < n; ++i)
                MainLoopAdvance(0.05);
        });
    } else if (op == "shot") {
        const std::string file = Rest();
        if (file.empty())
            throw Failure{"missing file"};
        const std::string which = Rest();
        if (!which.empty() && which != "front")
            throw Failure{"a shot is of the main window or \"front\""};
        const bool front = which == "front";
        PostCall([file, front] {
            HIToolboxRedraw();
            WindowRef w = mainWindow->GetWindowRef();
            if (front)
                for (WindowRef candidate : HIToolboxWindows())
                    if (IsWindowVisible(candidate)) {
                        w = candidate;
                        break;
                    }
            if (!HIToolboxWriteWindowPNG(w, file.c_str()))
                DemoLog("shot %s: cannot write", file.c_str());
        });
    } else if (op == "set" || op == "glide") {
        const int id = int(Number("id")), v = int(Number("value"));
        const bool glide = op == "glide";
        PostCall([id, v, glide] {
            if (auto* c = FindOrFail<KytControl>(id))
                glide ? c->SetTargetValue(v, false) : c->SetValue(v);
        });
    } else if (op == "send") {
        const int id = int(Number("id"));
        std::string code;
        in >> code;
        if (code.empty())
            throw Failure{"missing code"};
        const int c = int(std::stol(code, nullptr, 16));
        long a = 0;
        int other = -1;
        if (in >> a)
            in >> other;
        PostCall([id, c, a, other] {
            KytActiveRect* sender = FindOrFail<KytActiveRect>(id);
            KytActiveRect* b = other >= 0 ? FindOrFail<KytActiveRect>(other) : nullptr;
            KytNotification n{sender, c, a, reinterpret_cast<intptr_t>(b)};
            if (sender)
                sender->NotifyParent(&n);
        });
    } else if (op == "show") {
        std::vector<int> ids;
        for (int id; in >> id;)
            ids.push_back(id);
        PostCall([ids] {
            for (int id : ids)
                if (auto* c = FindOrFail<KytControl>(id))
                    DemoLog("show %d %s %d", id, c->GetName(), c->GetValue());
        });
    } else if (op == "text") {
        const int id = int(Number("id"));
        std::string t;
        std::getline(in >> std::ws, t);
        PostCall([id, t] {
            if (auto* c = FindOrFail<KytStringControl>(id))
                c->SetText(t.c_str());
        });
    } else if (op == "wclick") {
        const double x = Number("x"), y = Number("y");
        const UInt32 m = Modifiers(Rest());
        PostCall([x, y, m] {  // the front window when the click comes due, not when the script is read
            WindowRef w = mainWindow->GetWindowRef();
            for (WindowRef candidate : HIToolboxWindows())
                if (IsWindowVisible(candidate)) {
                    w = candidate;
                    break;
                }
            const CGPoint at = HIToolboxGlobalPoint(w, CGPoint{x, y});
            // in front of the input still queued
            std::vector<UIInput> rest;
            for (UIInput in; UIQueueTake(in);)
                rest.push_back(std::move(in));
            Post(UIInput::kMouseDown, at, m);
            Post(UIInput::kMouseUp, at, m);
            for (UIInput& in : rest)
                UIQueuePost(in);
        });
    } else if (op == "type") {
        std::string text;
        std::getline(in >> std::ws, text);
        text.erase(text.find_last_not_of(" \t\r") + 1);  // the blanks before a comment
        if (text.empty())
            throw Failure{"missing text"};
        for (size_t i = 0; i < text.size();) {
            size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            UIInput k;
            k.kind = UIInput::kKeyDown;
            k.text = text.substr(i, n);
            k.charCode = n == 1 ? static_cast<unsigned char>(text[i]) : 0;
            UIQueuePost(k);
            k.kind = UIInput::kKeyUp;
            UIQueuePost(k);
            i += n;
        }
    } else if (op == "choose") {
        const int n = int(Number("item"));
        if (n < 1 || n > 65535)
            throw Failure{"an item number is 1 to 65535"};
        UIInput m;
        m.kind = UIInput::kMenuChoice;
        m.menuItem = UInt16(n);
        UIQueuePost(m);
    } else if (op == "do") {
        const std::string name = Rest();
        std::string arguments;
        std::getline(in >> std::ws, arguments);
        arguments.erase(arguments.find_last_not_of(" \t\r") + 1);
        if (const auto with = DemoArgumentActions().find(name); with != DemoArgumentActions().end()) {
            PostCall([call = with->second, arguments] { call(arguments); });
            return;
        }
        const auto action = DemoActions().find(name);
        if (action == DemoActions().end())
            throw Failure{"the fixture has no action \"" + name + "\""};
        PostCall(action->second);
    } else if (op == "dump") {
        PostCall([] {
            for (int i = mainWindow->GetChildCount() - 1; i >= 0; --i)
                DumpTree(mainWindow->GetChild(i), 0);
        });
    } else if (op == "close") {
        const CGPoint at = Global(14, 11 - kWindowTitleBarHeight);
        Post(UIInput::kMouseDown, at, 0);
        Post(UIInput::kMouseUp, at, 0);
    } else {
        throw Failure{"unknown command \"" + op + "\""};
    }
}

// The menu bar's menus, one line each; with status, after the status pass
// the user focus answers, with each item's state.
void LogMenuBar(bool status)
{
    MenuRef bar = HIToolboxGetMenuBar();
    for (MenuItemIndex i = 1; i <= CountMenuItems(bar); ++i) {
        MenuRef sub = nullptr;
        GetMenuItemHierarchicalMenu(bar, i, &sub);
        if (status)
            HIToolboxMenuStatusPass(sub, HIToolboxMenuFocusTarget());
        const std::vector<MenuItemLook> look = HIToolboxMenuLook(sub);
        std::string line = "menubar " + HIToolboxMenuItemText(bar, i) + ":";
        for (MenuItemIndex j = 1; sub && j <= CountMenuItems(sub); ++j) {
            MenuItemAttributes a = 0;
            MenuCommand c = 0;
            GetMenuItemAttributes(sub, j, &a);
            GetMenuItemCommandID(sub, j, &c);
            if (a & kMenuItemAttrSeparator) {
                line += " | -";
                continue;
            }
            line += " | " + HIToolboxMenuItemText(sub, j) + " '" + FourChars(c) + "'";
            if (status && !look[j - 1].enabled)
                line += " off";
            if (status && look[j - 1].checked)
                line += " +";
        }
        DemoLog("%s", line.c_str());
    }
}

}  // namespace

const std::string& DemoLibraryPath() { return libraryPath; }
const std::string& DemoTypes() { return types; }
const std::string& DemoInstrumentPath() { return instrumentPath; }
const std::string& DemoStatePath() { return statePath; }

void DemoLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile ? logFile : stdout, format, args);
    va_end(args);
    std::fputc('\n', logFile ? logFile : stdout);
    std::fflush(logFile ? logFile : stdout);  // a line is seen as it happens, and kept if the run dies
}

void DemoLogNotification(const char* receiver, const KytNotification* n)
{
    const char* sender = n->sender ? n->sender->GetName() : "-";
    if (n->code == kKytNotifyPress || n->code == kKytNotifyDrag) {
        const auto* p = reinterpret_cast<const KytPoint*>(n->a);
        DemoLog("notify %s <- %s 0x%X %d,%d %ld", receiver, sender, n->code, p ? p->x : 0, p ? p->y : 0, long(n->b));
        return;
    }
    if (n->code == 0x4000 || n->code == 0x4006) {  // b names the control a group gesture passed over
        const auto* over = reinterpret_cast<const KytActiveRect*>(n->b);
        DemoLog("notify %s <- %s 0x%X %ld %s", receiver, sender, n->code, long(n->a), over ? over->GetName() : "-");
        return;
    }
    DemoLog("notify %s <- %s 0x%X %ld %ld", receiver, sender, n->code, long(n->a), long(n->b));
}

bool DemoWindow::ProcessCommand(unsigned id)
{
    DemoLog("command '%s'", FourChars(id).c_str());
    if (id == FourCC("quit")) {
        QuitIfMainWindow();
        return true;
    }
    return id == FourCC("abou") || id == FourCC("pref") || KytWindow::ProcessCommand(id);
}

bool DemoWindow::GetCommandStatus(unsigned id, std::string& text, bool& usesMark, bool& checked)
{
    if (id == FourCC("undo")) {
        text = "Can't Undo";
        return false;
    }
    return id != FourCC("past") || KytWindow::GetCommandStatus(id, text, usesMark, checked);
}

bool DemoWindow::OnResize(bool)
{
    const KytSize now = GetSize();
    if (laidOut.width <= 0 || (now.width == laidOut.width && now.height == laidOut.height))
        return true;
    const int dw = now.width - laidOut.width, dh = now.height - laidOut.height;
    for (int i = 0; i < GetChildCount(); ++i) {
        KytActiveRect* child = GetChild(i);
        const KytSize s = child->GetSize();
        child->SetSize(KytSize(std::max(1, s.width + dw), std::max(1, s.height + dh)));
    }
    laidOut = now;
    DemoLog("resized %d %d", now.width, now.height);
    return true;
}

bool DemoWindow::QueryQuit()
{
    DemoLog("query quit");
    return false;
}

// The usage and the fixtures --fixture takes.
void DemoUsage(FILE* out)
{
    std::fprintf(out, "usage: corv-ui-demo (--nib main | --fixture NAME) [--script FILE] [--log FILE] "
                      "[--no-tooltips] [--library FILE] [--types T,...] [--present [--parent XID]]\nfixtures:");
    for (const auto& fixture : DemoFixtures())
        std::fprintf(out, " %s", fixture.first.c_str());
    for (const auto& fixture : DemoWindowFixtures())
        std::fprintf(out, " %s", fixture.first.c_str());
    std::fprintf(out, "\n");
}

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        DemoUsage(stdout);
        return std::fflush(stdout) != 0;
    }
    std::string fixture, script, logPath;
    bool tooltips = true;
    bool present = false;
    unsigned long parent = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--nib" || a == "--fixture") && i + 1 < argc)
            fixture = argv[++i];
        else if (a == "--script" && i + 1 < argc)
            script = argv[++i];
        else if (a == "--log" && i + 1 < argc)
            logPath = argv[++i];
        else if (a == "--library" && i + 1 < argc)
            libraryPath = argv[++i];
        else if (a == "--types" && i + 1 < argc)
            types = argv[++i];
        else if (a == "--instrument" && i + 1 < argc)
            instrumentPath = argv[++i];
        else if (a == "--state" && i + 1 < argc)
            statePath = argv[++i];
        else if (a == "--no-tooltips")
            tooltips = false;
        else if (a == "--present")
            present = true;
        else if (a == "--parent" && i + 1 < argc)
            parent = std::strtoul(argv[++i], nullptr, 0);
        else {
            DemoUsage(stderr);
            return 2;
        }
    }
    auto found = DemoFixtures().find(fixture);
    if (found == DemoFixtures().end() && !DemoWindowFixtures().count(fixture)) {
        std::fprintf(stderr, "corv-ui-demo: no fixture \"%s\"\n", fixture.c_str());
        return 2;
    }
    std::vector<std::string> lines;
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "corv-ui-demo: %s: cannot read the script\n", script.c_str());
            return 1;
        }
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
    }
    DemoRegistry registry;
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.demo", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
    registry.SetBool(false, "Tooltip_Enable", tooltips);  // each run says, so no earlier run's choice lingers
    if (!logPath.empty() && !(logFile = std::fopen(logPath.c_str(), "w"))) {
        std::fprintf(stderr, "corv-ui-demo: %s: cannot write the log\n", logPath.c_str());
        return 1;
    }
    MainLoopUseVirtualClock(!present);
    HIToolboxSetObservers([](ThemeCursor c) { DemoLog("cursor %u", unsigned(c)); },
                          [](const std::string& tag) { DemoLog("tag %s", tag.empty() ? "-" : tag.c_str()); });
    DemoApplication app;
    const auto own = DemoWindowFixtures().find(fixture);
    KytWindow* window = nullptr;
    int status = 0;
    if (own != DemoWindowFixtures().end()) {
        window = own->second.make(&app);
        mainWindow = window;
        if (!window) {
            std::fprintf(stderr, "corv-ui-demo: the fixture \"%s\" cannot be built\n", fixture.c_str());
            status = 1;
        }
    } else {
        auto* demo = new DemoWindow(&app);
        window = mainWindow = demo;
        if (!demo->CreateFromNib("Corvane 4", KytPoint(40, 60), KytSize(560, 240), 0, 1,
                                 KytActiveRect::kDocumentWindowBackground)) {
            std::fprintf(stderr, "corv-ui-demo: the main window cannot be made from the NIB\n");
            status = 1;
        } else if (!found->second(*demo)) {
            std::fprintf(stderr, "corv-ui-demo: the fixture \"%s\" cannot be built\n", fixture.c_str());
            status = 1;
        } else {
            demo->laidOut = demo->GetSize();
        }
    }
    if (status == 0) {
        app.window = window;
        LogMenuBar(false);
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string l = lines[n].substr(0, lines[n].find('#'));
            if (l.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            try {
                Run(l);
            } catch (const Failure& f) {
                std::fprintf(stderr, "%s:%zu: %s\n", script.c_str(), n + 1, f.message.c_str());
                status = 2;
                break;
            } catch (const std::exception&) {  // a number that does not parse
                std::fprintf(stderr, "%s:%zu: a bad number in \"%s\"\n", script.c_str(), n + 1, l.c_str());
                status = 2;
                break;
            }
        }
        if (status == 0 && present && !X11PresenterStart(nullptr, parent)) {
            std::fprintf(stderr, "corv-ui-demo: no X display to present on\n");
            status = 1;
        }
        if (status == 0)
            app.Init(nullptr);
        X11PresenterStop();
    }
    app.window = nullptr;
    DemoReleaseViews();
    DemoCloseBrowserLibrary();
    if (window) {
        window->Detach();
        delete window;
    }
    if (own != DemoWindowFixtures().end() && own->second.end)
        own->second.end();
    HIToolboxSetObservers(nullptr, nullptr);
    if (logFile && std::fclose(logFile) != 0)
        status = 1;
    return status;
}
