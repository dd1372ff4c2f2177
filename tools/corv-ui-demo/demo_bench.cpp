// The "bench" fixture: a builder bench over the real catalogue, a library in
// memory and the built module bitmaps, filling a 640 × 480 window. Actions:
//   do clip FILE   puts the layout text of FILE on the clipboard as "BLDR", as another program would
//   do dump FILE   writes the bench's state (see BenchDump) to FILE
//   do mom FILE    writes the patch as MOM text to FILE
//   do autodump    from now on writes a dump after every release, key and menu command (event-NNN.dump)
// Closing the window writes the same dump into the log. Each pop-up menu is
// logged as it opens ("popup" and its items, "|" apart, a disabled one in
// parentheses, a separator as "-").
#include "demo.h"

#include "builder/bench_window.h"
#include "builder/builder_frame.h"
#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "synth/type_repository.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"
#include "platform/ui/scrap_manager.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

void DemoKeep(KytActiveRect* view);

namespace {

// Names without their random unique prefixes, so that two runs compare.
std::string MaskPrefixes(const std::string& text)
{
    static const std::regex prefix("_[0-9A-F]{8}_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{12}");
    return std::regex_replace(text, prefix, "_P_");
}

// The layout (prefixes masked), the state, the scroll origin, the selection, the selected
// wire's destination, the undo and redo counts and the menu texts of both.
std::string BenchDump(CBenchWnd& bench)
{
    std::ostringstream out;
    bench.WriteLayout(out);
    std::string selection;
    for (const Node* node : bench.GetSelection())
        selection += " " + node->name;
    out << "state " << bench.GetState() << "\norigin " << bench.GetScrollOrigin().x << " " << bench.GetScrollOrigin().y
        << "\nselection" << selection << "\nwire";
    if (!bench.GetSelectedWires().empty())
        out << " " << bench.GetSelectedWires().front()->GetDestination()->name << " "
            << bench.GetSelectedWires().front()->to->index;
    std::string undoText, redoText;
    bench.GetUndoHandler().GetUndoText(undoText);
    bench.GetUndoHandler().GetRedoText(redoText);
    out << "\nundo " << bench.GetUndoHandler().GetUndoCount() << " redo " << bench.GetUndoHandler().GetRedoCount()
        << "\n" << undoText << "\n" << redoText << "\n";
    return MaskPrefixes(out.str());
}

// The catalogue, the library and the tables the bench borrows, for the run.
struct BenchWorld {
    PlxDb library{PlxDb::InMemory{}};
    MetaTypeTable metaTypes{&builtin_type_repository()};
    UserMetaTypeCache userTypes{&library};
    MissingTypeList missing;
    CBuilder frame;
};

bool WriteFile(const std::string& path, const std::string& text);

// The bench, which logs its dump as the window closes and, once "do
// autodump" has run, writes one after every release, key and menu command
// it takes (event-001.dump, ...): a session driven by real input can be
// compared step by step with a scripted one.
class DemoBench : public CBenchWnd {
public:
    using CBenchWnd::CBenchWnd;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override
    {
        const bool handled = CBenchWnd::OnLeftMouseUp(point, modifiers);
        AutoDump();
        return handled;
    }
    bool HandleKeyDown(int key, int modifiers) override
    {
        const bool handled = CBenchWnd::HandleKeyDown(key, modifiers);
        AutoDump();
        return handled;
    }
    bool ProcessCommand(unsigned commandId) override
    {
        const bool handled = CBenchWnd::ProcessCommand(commandId);
        AutoDump();
        return handled;
    }
    // Logs where edge scrolling ends, so that a session driven in real time
    // can wait for it.
    void OnTimer() override
    {
        const bool scrolling = IsEdgeScrolling();
        CBenchWnd::OnTimer();
        if (scrolling && !IsEdgeScrolling())
            DemoLog("edge scroll stopped at %d %d", GetScrollOrigin().x, GetScrollOrigin().y);
    }
    void AutoDump()
    {
        if (autoDumps < 0)
            return;
        char name[32];
        std::snprintf(name, sizeof name, "event-%03d.dump", ++autoDumps);
        WriteFile(name, BenchDump(*this));
    }
    int autoDumps = -1;  // off
    void Detach() override
    {
        if (GetWindow()) {
            std::istringstream lines(BenchDump(*this));
            for (std::string line; std::getline(lines, line);)
                DemoLog("bench %s", line.c_str());
        }
        CBenchWnd::Detach();
    }
};

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return bool(out);
}

bool BenchFixture(DemoWindow& w)
{
    static BenchWorld* world = new BenchWorld;  // lives until the process ends, after every view
    DemoLogAlerts();
    DemoSizeWindow(w, 640, 480);
    auto* bench = new DemoBench(&world->frame, world->metaTypes, world->userTypes, world->missing);
    DemoKeep(bench);
    if (!bench->Create(&w, KytPoint(0, 0), KytSize(640, 480), nullptr))
        return false;
    bench->SetFocus();
    w.Install(50);  // the main window's 50 ms tick, which edge scrolling runs on

    HIToolboxSetPopUpObserver([](MenuRef menu) {
        std::string items;
        for (const MenuItemLook& item : HIToolboxMenuLook(menu)) {
            items += items.empty() ? " " : "|";
            items += item.separator ? "-" : item.enabled ? item.text : "(" + item.text + ")";
        }
        DemoLog("popup%s", items.c_str());
    });
    DemoActions()["autodump"] = [bench] { bench->autoDumps = 0; };
    DemoArgumentActions()["clip"] = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            DemoLog("clip %s: cannot read", file.c_str());
            return;
        }
        std::ostringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        const uint32_t length = uint32_t(body.size() + 4);
        std::string item(4, '\0');
        std::memcpy(item.data(), &length, 4);
        item += body;
        ScrapRef scrap = nullptr;
        ClearScrap(&scrap);
        PutScrapFlavor(scrap, FourCC("BLDR"), 0, Size(item.size()), item.data());
        DemoLog("clip %zu bytes", item.size());
    };
    DemoArgumentActions()["dump"] = [bench](const std::string& file) {
        if (!WriteFile(file, BenchDump(*bench)))
            DemoLog("dump %s: cannot write", file.c_str());
    };
    DemoArgumentActions()["mom"] = [bench](const std::string& file) {
        std::ostringstream out;
        if (BuilderError error = bench->WriteMom(out, "4.0", "Dec 18 2026"))
            DemoLog("mom: %s", error->GetText().c_str());
        if (!WriteFile(file, out.str()))
            DemoLog("mom %s: cannot write", file.c_str());
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["bench"] = BenchFixture;
    return true;
}();

}  // namespace
