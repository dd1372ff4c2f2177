// The bench and its undoable commands over the real catalogue, in a headless
// window: every command's snapshot exchange, the selection it restores, and
// the gestures, nudges, pastes and drops that build the commands.
#include "builder/bench_window.h"
#include "builder/builder_commands.h"
#include "builder/builder_frame.h"
#include "builder/section_reader.h"
#include "catalogue/module_catalogue.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "platform/cf_preferences.h"
#include "platform/standard_alert.h"
#include "app/plx_browser.h"
#include "synth/type_repository.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_scroll_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

namespace {

using P = KytPoint;

// The shared built-in repository comes back by reference, so the metaTypes table of each test is
// built over the same catalogue and nothing here owns or frees it.
CTypeRepository& Repository() { return builtin_type_repository(); }

// A frame that keeps the warnings it is handed.
class RecordingFrame : public CBuilder {
public:
    // The report arrives by value and ends with this call, so its text is copied into warnings. A
    // null error adds nothing, so tests can compare the whole vector, in order, with the messages
    // they expect.
    void ReportWarning(BuilderError error) override
    {
        if (error)
            warnings.push_back(error->GetText());
    }
    std::vector<std::string> warnings;
};

// Drag data of exchange-file items, one text per item.
class DragItems : public KytDataObject {
public:
    // The texts are taken by value and moved in, so the object owns them for as long as a command
    // holds a pointer to it. HalfXml inherits this constructor further down.
    explicit DragItems(std::vector<std::string> texts) : items(std::move(texts)) {}
    int GetItemCount() override { return int(items.size()); }
    bool HasFormat(int item, const KytDataFormat& format) override
    {
        // Only the type field of the format is compared. The bounds test on item also protects the
        // index in GetString: -1 or an item equal to GetItemCount() answers false.
        return format.type == kBuilderDropFormat.type && item >= 0 && item < GetItemCount();
    }
    bool GetString(int item, const KytDataFormat& format, std::string& out) override
    {
        // HasFormat is virtual, so a subclass that refuses an item there makes this read fail too.
        // On failure out keeps its old content.
        if (!HasFormat(item, format))
            return false;
        out = items[size_t(item)];
        return true;
    }
    // Raw data is refused both ways, which leaves GetString as the one way to read these items.
    bool GetData(int, const KytDataFormat&, Size, Handle*) override { return false; }
    bool SetData(int, const KytDataFormat&, const void*, Size) override { return false; }
    std::vector<std::string> items;
};

// Wraps one module element per name in a complete exchange document. The names go in unescaped, so
// they must be plain XML text. The elements share the id "Module 1" and differ by name alone, and
// an empty list gives a document with no module.
std::string ExchangeModules(const std::vector<std::string>& types)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<corvane-exchange-file version=\"2\">\n";
    for (const std::string& t : types)
        text += "<module name=\"" + t + "\" id=\"Module 1\"><presets></presets></module>\n";
    return text + "</corvane-exchange-file>\n";
}

// What another program leaves on the clipboard.
void OtherProgramCopies(OSType type, const std::string& bytes)
{
    ScrapRef scrap = nullptr;
    // Clearing comes first because it empties the scrap and yields the reference that the next
    // call writes to. The byte count is passed explicitly, so data with NUL bytes in it arrives
    // whole. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(ClearScrap(&scrap), noErr);
    ASSERT_EQ(PutScrapFlavor(scrap, type, 0, Size(bytes.size()), bytes.data()), noErr);
}

// A BLDR item: a 32-bit length (the text's + 4) in machine order, then the text.
std::string BuilderItem(const std::string& text, uint32_t length)
{
    // The length is the caller's claim and is not checked against the text, which lets tests build
    // broken items. For a text of 10 bytes the matching length is 14, and 15 would claim one byte
    // more than the item has.
    std::string item(4, '\0');
    std::memcpy(item.data(), &length, 4);
    return item + text;
}

// A command that restores a snapshot it is given.
class SnapshotProbe : public BuilderCmd::Command {
public:
    // The probe is never submitted. It lives on the test's stack, its Perform does nothing, and
    // Restore passes a hand-filled snapshot straight to the RestoreSnapshot that the real commands
    // inherit.
    explicit SnapshotProbe(CBenchWnd* bench) : Command("Probe", bench, false) {}
    void Restore(const BuilderCmd::BuilderSnapshot& s) { RestoreSnapshot(s); }

private:
    void Perform() override {}
};

// Fixture with one bench of 400 by 300 in the test window. The type tables and the recording frame
// are members, so a second bench built with Make shares them with the first. The helpers drive the
// bench by direct calls: Press, DragTo and Release stand for a mouse gesture and must come in that
// order, Submit runs a command, and Layout and SelectedNames turn state into values that can be
// compared after nodes have been replaced.
class BenchTest : public ViewsTest {
public:  // the command table's makers reach in
    void SetUp() override
    {
        // The base set-up has to run first, since Make needs the window it provides as the parent.
        ViewsTest::SetUp();
        bench = Make<CBenchWnd>(window.get());
        ASSERT_TRUE(bench != nullptr);
    }

    // T only sets the return type; the object built is a CBenchWnd whatever T is. It is put into
    // views before Create runs, and tests keep just the plain pointer. The last bench made is the
    // last entry of views, which a test relies on when it drops its own bench with pop_back.
    template <typename T>
    T* Make(KytActiveRect* parent)
    {
        auto* b = new CBenchWnd(&frame, metaTypes, userTypes, missing);
        views.emplace_back(b);
        b->Create(parent, P(0, 0), KytSize(400, 300), nullptr);
        return b;
    }

    MetaType* Type(const char* name)
    {
        // A name that is not found fails the test with that name in the message, but the null is
        // still returned and the test goes on.
        MetaType* type = metaTypes.Find(name);
        EXPECT_NE(type, nullptr) << name;
        return type;
    }
    // Puts a module on the bench without a command, so the undo count stays as it was. The node
    // passed in is a temporary, so the stored one is taken from the end of the list and only that
    // one is attached with its picture. Returns null when the bench refuses the node.
    Node* Add(const char* type, const char* name, P at)
    {
        if (!bench->AddNode(Node(at, Type(type), name, bench->NextIdCounter())))
            return nullptr;
        Node* node = &bench->Nodes().back();
        node->AttachToBench(node->type->GetPicture(), bench);
        return node;
    }
    // a.out 0 → b.in 0 along five segments.
    Wire* Wire5(Node* a, Node* b)
    {
        // The qualified call runs the graph's own Connect. It adds no undo step, which is why
        // tests can count steps from zero after this set-up.
        Wire* w = bench->Graph::Connect(a, 0, b, 0);
        w->path = GLine(a->GetOutputAnchor(0));
        const KytPoint o = a->GetOutputAnchor(0), e = b->GetInputAnchor(0);
        // The deltas alternate horizontal and vertical, starting horizontal. The horizontals 40 +
        // 60 + (dx - 100) add up to dx and the verticals 100 + (dy - 100) to dy, so the path ends
        // on the input pin for whatever positions the modules have. With dy = 50 the fourth delta
        // is -50 and the wire turns back up.
        for (int d : {40, 100, 60, e.y - o.y - 100, e.x - o.x - 100})
            w->path.path.push_back(int16_t(d));
        // The end point is stored beside the deltas and does not follow them, so it has to be set
        // again whenever the path is edited by hand.
        w->path.end = w->path.LastVertex();
        EXPECT_EQ(w->path.end, e);
        return w;
    }
    // The written layout serves as a fingerprint of the bench: two states count as equal when
    // their texts match byte for byte.
    std::string Layout()
    {
        std::ostringstream out;
        bench->WriteLayout(out);
        return out.str();
    }
    // Lists the names in selection order, which has the newest first: selecting b and then a gives
    // a, b. Names are used because undo can replace the nodes, and pointers kept from before would
    // be worthless.
    std::vector<std::string> SelectedNames()
    {
        std::vector<std::string> names;
        for (const Node* n : bench->GetSelection())
            names.push_back(n->name);
        return names;
    }
    void Press(P p, int mods = 0) { bench->OnLeftMouseDown(p, mods); }
    void DragTo(P p) { bench->OnMouseDrag(p, 0); }
    void Release(P p) { bench->OnLeftMouseUp(p, 0); }
    // The command is allocated by the caller and handed over; no test deletes one after submitting
    // it.
    void Submit(KytCustomCommand* c) { ASSERT_TRUE(bench->SubmitCommand(c)); }
    int Undos() { return bench->GetUndoHandler().GetUndoCount(); }

    MetaTypeTable metaTypes{&Repository()};
    UserMetaTypeCache userTypes{nullptr};
    MissingTypeList missing;
    RecordingFrame frame;
    // A plain pointer set by SetUp. The bench itself is held through views.
    CBenchWnd* bench = nullptr;
};

}  // namespace

// Every command: one do, undo, redo, undo. The layout text alternates between
// the two states byte for byte, each step marks the instrument changed, and
// the module selection comes back by name.
TEST_F(BenchTest, EveryCommandExchangesTwoSnapshotsAndRestoresTheSelection)
{
    // The command is built by a function, not stored ready-made, because it needs the modules and
    // the selection that the loop below sets up afresh for its case.
    struct Case {
        const char* name;
        std::function<KytCustomCommand*(BenchTest&)> make;
    };
    // These two stay in the test body because the makers pass their addresses to commands that are
    // undone and redone after the maker has returned.
    std::vector<std::string> helps{"left in", "right in"};
    ArgumentList values;
    const std::vector<Case> cases = {
        {"Inlet/Outlet Module Settings",
         [&](BenchTest& t) {
             return new BuilderCmd::LetModuleSettings(t.bench, &t.bench->OwnType(), t.Type("inlet_2"), &helps);
         }},
        {"Set Module Row", [](BenchTest& t) { return new BuilderCmd::ModulesCommitRow(t.bench, &t.bench->GetSelection(), 7); }},
        {"Module Settings",
         [&](BenchTest& t) {
             Node* a = t.bench->FindNodeByName("a");
             values = a->arguments;
             return new BuilderCmd::ModuleSettings(t.bench, a, "renamed", 3, &values, a->type);
         }},
        {"Duplicate", [](BenchTest& t) { return new BuilderCmd::Duplicate(t.bench); }},
        {"Simplify Wire", [](BenchTest& t) { return new BuilderCmd::SimplifyWire(t.bench); }},
        {"Split Wire", [](BenchTest& t) { return new BuilderCmd::SplitWire(t.bench, P(190, 180)); }},
        {"Move Wire", [](BenchTest& t) { return new BuilderCmd::MoveWire(t.bench, P(200, 200), P(7, 0)); }},
        {"Move", [](BenchTest& t) { return new BuilderCmd::MoveModule(t.bench, P(150, 150), P(20, 5), false); }},
        {"Align", [](BenchTest& t) { return new BuilderCmd::Align(t.bench, 0, true); }},
        {"Drop",
         [](BenchTest& t) {
             // Static, so that the pointer given to the command still points at a live object once
             // this function has returned.
             static DragItems drag({ExchangeModules({"vco"})});
             return new BuilderCmd::Drop(t.bench, P(60, 260), &drag);
         }},
        {"Paste",
         [](BenchTest& t) {
             // Fills the clipboard from the selected modules first; the paste has nothing of its
             // own to insert.
             t.bench->Copy();
             return new BuilderCmd::Paste(t.bench);
         }},
        {"Clear", [](BenchTest& t) { return new BuilderCmd::DeleteWire(t.bench); }},
        {"Cut", [](BenchTest& t) { return new BuilderCmd::DeleteModule(t.bench, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with an empty history. Otherwise the steps of earlier cases would be
        // part of the count of 1 checked below.
        bench->GetUndoHandler().Clear();
        bench->Reset(true);
        Node* a = Add("vco", "a", P(100, 100));  // with a panel, so that rows apply
        Node* b = Add("vco", "b", P(300, 150));
        Add("inlet_2", "", P(10, 10));
        Wire* w = Wire5(a, b);
        // Picks the set-up by the command's name. The three names with "Wire" match the search;
        // "Clear" has to be added by hand, because here it builds a DeleteWire and so also needs a
        // selected wire.
        const bool wireCommand = std::string(c.name).find("Wire") != std::string::npos || std::string(c.name) == "Clear";
        if (wireCommand) {
            // The second segment stands 40 units right of a's output pin, so x = 186 meets it when
            // the pin is at about x = 146. A real click is used because it sets both the selected
            // wire and the grabbed segment, and the wire commands work on those.
            Press(P(186, 180));  // the middle (vertical) segment
            Release(P(186, 180));
            ASSERT_EQ(bench->GetSelectedWires().size(), 1u);
            ASSERT_EQ(bench->GetSelectedWires().front(), w);
        } else {
            // The last one selected comes first in the list, so this order yields a, b.
            bench->SelectNode(b);
            bench->SelectNode(a);
        }
        const std::string before = Layout();
        const std::vector<std::string> selectedBefore = SelectedNames();
        // Read after the set-up, so that only marks made by the command and its undo and redo are
        // counted.
        const int marks = frame.GetDirtyMarks();
        Submit(c.make(*this));
        Release(P(0, 0));  // a drag's command ends with the button
        ASSERT_EQ(Undos(), 1);
        std::string text;
        // The case name doubles as the command's label. A label changed in the command without the
        // table is caught here.
        bench->GetUndoHandler().GetUndoText(text);
        EXPECT_EQ(text, std::string("Undo ") + c.name);
        const std::string after = Layout();
        const std::vector<std::string> selectedAfter = SelectedNames();
        // Align and Split Wire are excused from having to change the text. The steps below still
        // demand that undo and redo bring back exactly the texts recorded here.
        if (std::string(c.name) != "Align" && std::string(c.name) != "Split Wire") {
            EXPECT_NE(after, before);
        }
        EXPECT_EQ(frame.GetDirtyMarks(), marks + 1);
        bench->Undo();
        EXPECT_EQ(Layout(), before);
        EXPECT_EQ(SelectedNames(), selectedBefore);
        if (wireCommand) {
            ASSERT_EQ(bench->GetSelectedWires().size(), 1u);
            // The wire is identified by its destination's name, since the restored wire need not
            // be the object that was clicked. The grabbed segment comes back as index 0, although
            // the click had taken the second one.
            EXPECT_EQ(bench->GetSelectedWires().front()->GetDestination()->name, "b");
            ASSERT_TRUE(bench->GrabbedSegment());
            EXPECT_EQ(bench->GrabbedSegment()->Index(), 0);
        }
        bench->Redo();
        EXPECT_EQ(Layout(), after);
        EXPECT_EQ(SelectedNames(), selectedAfter);
        bench->Undo();
        EXPECT_EQ(Layout(), before);
        // One mark each for the do, the undo, the redo and the second undo. Undo counts as a
        // change, so the bench stays modified even though the layout is back to where it started.
        EXPECT_EQ(frame.GetDirtyMarks(), marks + 4);
        EXPECT_TRUE(bench->IsModified());
        EXPECT_EQ(bench->GetState(), kBenchIdle);
    }
}

TEST_F(BenchTest, AWireIsReselectedByItsDestinationOnlyWhileThatInputHasAWire)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 150));
    Wire5(a, b);
    SnapshotProbe probe(bench);
    // Filled by hand: the layout text is the same for each case below, and only the wire's key, a
    // module name with an input number, changes.
    BuilderCmd::BuilderSnapshot s;
    {
        std::ostringstream out;
        bench->WriteLayout(out);
        s.layout = out.str();
    }
    struct Case {
        const char* module;
        uint16_t input;
        bool selected;
    };
    // The only wire runs into input 0 of b, so just the first case finds one. The others name an
    // input without a wire, a high input number, a module that does not exist, and the wire's
    // source, whose own input is free. Each must restore quietly with nothing selected and no
    // grabbed segment.
    for (const Case& c : {Case{"b", 0, true}, Case{"b", 1, false}, Case{"b", 5, false}, Case{"gone", 0, false},
                          Case{"a", 0, false}}) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.input));
        s.wireModule = c.module;
        s.wireInput = c.input;
        probe.Restore(s);
        EXPECT_EQ(bench->GetSelectedWires().size(), c.selected ? 1u : 0u);
        EXPECT_EQ(bool(bench->GrabbedSegment()), c.selected);
    }
    // With the wire's name cleared, the module names take their turn. The unknown "nobody" is
    // skipped without ending the walk. The expected order is that of the list; calling SelectNode
    // on b and then a would have given a, b instead.
    s.wireModule.clear();
    s.selectedModules = {"b", "nobody", "a"};
    probe.Restore(s);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "a"}));  // in the saved order
}

// Whatever takes nodes or wires off the bench takes them out of its
// selection first: nothing selected names what is gone.
TEST_F(BenchTest, RemovedModulesAndWiresLeaveTheSelection)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 150));
    Node* c = Add("vca", "c", P(500, 150));
    Wire5(a, b);
    Wire* wire = b->GetInput(0).GetWire();
    ASSERT_NE(wire, nullptr);
    bench->SelectNode(a);
    bench->SelectNode(c);
    // Selects the wire by hand, with the grabbed segment a click would also have set. The segment
    // is built on the wire's own path, so it must go together with the wire.
    bench->GetSelectedWires().push_back(wire);
    bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(wire->path, 0);
    bench->RemoveNode(b);  // and its wire
    EXPECT_TRUE(bench->GetSelectedWires().empty());
    EXPECT_FALSE(bench->GrabbedSegment());
    // a and c were not touched by the removal and stay selected, newest first.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"c", "a"}));
    bench->RemoveNode(c);
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"a"});
    bench->Clear();
    EXPECT_TRUE(bench->GetSelection().empty());
    // After Clear the node pointers a, b and c are dead, so this call passes only if the selection
    // kept none of them.
    bench->DeselectAll();  // reads nothing that is gone
}

TEST_F(BenchTest, ARunOfNudgesIsOneStepAndDoesNotScroll)
{
    Node* a = Add("vca", "a", P(300, 300));
    // Scrolled on purpose. With the origin at (200, 200) the point (0, 0) lies left of and above
    // the view, so a nudge that treated its (0, 0) as a pointer position would start the edge
    // scrolling.
    bench->SetScrollPosition(P(200, 200));
    ASSERT_EQ(bench->GetScrollOrigin(), P(200, 200));
    bench->SelectNode(a);
    for (int key : {0x270000, 0x270000, 0x280000})
        EXPECT_TRUE(bench->HandleKeyDown(key, 0));
    // Two presses of one key add 2 to x and the press of the other adds 1 to y. All three are
    // merged into a single step, so the one undo below goes back to (300, 300).
    EXPECT_EQ(a->corner1, P(302, 301));
    EXPECT_EQ(Undos(), 1);
    EXPECT_FALSE(bench->IsEdgeScrolling());  // the nudge's (0, 0) is no pointer past the edge
    bench->Undo();
    // Looked up again because undo restores a snapshot; the pointer from before must not be used.
    a = bench->FindNodeByName("a");
    EXPECT_EQ(a->corner1, P(300, 300));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"a"});
    // A nudge after another command starts a step of its own.
    Submit(new BuilderCmd::Align(bench, 0, true));
    bench->HandleKeyDown(0x250000, 0);
    bench->HandleKeyDown(0x250000, 0);
    // The undo above brought the count back to 0. Align makes it 1, and the two nudges after it
    // share the second step, moving x from 300 to 298.
    EXPECT_EQ(Undos(), 2);
    EXPECT_EQ(bench->FindNodeByName("a")->corner1, P(298, 300));
}

TEST_F(BenchTest, PastesOfOneContentStepBy16AndACopyStartsAgain)
{
    Node* a = Add("vco", "a", P(100, 100));
    bench->SelectNode(a);
    bench->Copy();
    std::vector<P> placed;
    for (int i = 0; i < 3; ++i) {
        // Each paste leaves its new module as the whole selection, so the front of the selection
        // is the one just placed.
        bench->ProcessCommand(FourCC("past"));
        ASSERT_EQ(bench->GetSelection().size(), 1u);
        placed.push_back(bench->GetSelection().front()->corner1);
    }
    EXPECT_EQ(placed, (std::vector<P>{P(116, 116), P(132, 132), P(148, 148)}));
    // The selection is now the third paste, at 148, and copying it starts the offset again at one
    // step: 148 + 16 = 164. Had the count of pastes run on, the fourth would be 64 away, at 212.
    bench->Copy();
    bench->ProcessCommand(FourCC("past"));
    EXPECT_EQ(bench->GetSelection().front()->corner1, P(164, 164));  // the copy of the third paste, 16 away
    // The original and four pastes, with one undo step for each paste.
    EXPECT_EQ(bench->Nodes().size(), 5u);
    EXPECT_EQ(Undos(), 4);
}

TEST_F(BenchTest, OnlyAWellFormedBuilderItemPastes)
{
    Node* a = Add("vco", "a", P(100, 100));
    std::ostringstream out;
    // Takes the text the bench itself writes for one module, so the "valid" case differs from the
    // broken ones only in its length field.
    bench->WriteSelection(out, {a});
    const std::string text = out.str();
    const uint32_t whole = uint32_t(text.size() + 4);
    struct Case {
        const char* name;
        std::string bytes;
        bool pastes;
    };
    // The length counts its own 4 bytes, so the accepted range runs from 4 to the item's full
    // size. Items too short to hold a length, lengths below 4 and lengths past the end are
    // refused. The largest 32-bit value is there to catch arithmetic that wraps round.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"one byte", "\x01", false},
        {"three bytes", std::string("\x07\x00\x00", 3), false},
        {"length 3", BuilderItem(text, 3), false},
        {"length past the item", BuilderItem(text, whole + 1), false},
        {"length 0xFFFFFFFF", BuilderItem(text, 0xFFFFFFFFu), false},
        {"length 4", BuilderItem(text, 4), true},  // an empty text: nothing new
        {"valid", BuilderItem(text, whole), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProgramCopies(FourCC("BLDR"), c.bytes);
        // Counted anew for each case, because a case that pastes leaves its module on the bench.
        const size_t nodes = bench->Nodes().size();
        std::list<Node*> added;
        EXPECT_EQ(bench->PasteFrom(0, KytClipboard::Instance().BeginRead(), added), c.pastes);
        // A true result does not mean that something was added: length 4 is accepted and brings no
        // module. The number added is therefore checked on its own.
        const size_t expected = std::string(c.name) == "valid" ? 1u : 0u;
        EXPECT_EQ(added.size(), expected);
        EXPECT_EQ(bench->Nodes().size(), nodes + expected);
    }
}

TEST_F(BenchTest, EdgeCasesOfTheCommands)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 150));
    Wire* w = Wire5(a, b);

    // Align with one module: nothing moves, yet it is a step that marks the instrument.
    bench->SelectNode(a);
    const std::string before = Layout();
    const int marks = frame.GetDirtyMarks();
    Submit(new BuilderCmd::Align(bench, 2, false));
    EXPECT_EQ(Layout(), before);
    EXPECT_EQ(Undos(), 1);
    EXPECT_EQ(frame.GetDirtyMarks(), marks + 1);

    // Simplify: 5 segments become 3, the ends in place.
    bench->DeselectAll();
    Press(P(186, 180));
    Release(P(186, 180));
    // Copied by value, because the command replaces the path and the wire is fetched again after
    // it.
    const KytPoint start = w->path.origin, end = w->path.end;
    Submit(new BuilderCmd::SimplifyWire(bench));
    w = &bench->Wires().front();
    EXPECT_EQ(w->path.SegmentCount(), 3);
    EXPECT_EQ(w->path.origin, start);
    EXPECT_EQ(w->path.LastVertex(), end);
    // Three segments stay three.
    const std::string three = Layout();
    Submit(new BuilderCmd::SimplifyWire(bench));
    EXPECT_EQ(Layout(), three);

    // Split on a wire of one segment: no change, one more step.
    bench->Reset(true);
    bench->GetUndoHandler().Clear();
    Node* c = Add("vca", "c", P(100, 100));
    Node* d = Add("vca", "d", P(300, 100));
    Wire* straight = bench->Graph::Connect(c, 0, d, 0);
    // Both modules stand at y = 100, so their pins are level and a single horizontal segment
    // reaches from one to the other. The assertion below guards that, since the case needs a wire
    // with no corner.
    straight->path = GLine(c->GetOutputAnchor(0));
    straight->path.ExtendTo(d->GetInputAnchor(0));
    ASSERT_EQ(straight->path.SegmentCount(), 1);
    // The selection is set directly here, so the case does not depend on a click hitting the line.
    bench->GetSelectedWires().push_back(straight);
    bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(straight->path, 0);
    const std::string one = Layout();
    Submit(new BuilderCmd::SplitWire(bench, P(200, 124)));
    EXPECT_EQ(Layout(), one);
    EXPECT_EQ(Undos(), 1);
}

TEST_F(BenchTest, ADropPlacesEachKnownTypeAndAdvancesForEveryType)
{
    // Three kinds of item in one drag: a known type after an unknown one, text that is no exchange
    // file, and another known type. The text that cannot be read must not stop the items after it.
    DragItems drag({ExchangeModules({"no_such_type", "vco"}), "not exchange text", ExchangeModules({"vca"})});
    Submit(new BuilderCmd::Drop(bench, P(200, 200), &drag));
    ASSERT_EQ(bench->Nodes().size(), 2u);
    const Node& vco = bench->Nodes().front();
    EXPECT_EQ(vco.type->GetName(), "vco");
    // Each type takes one place, 16 further on, and is centred by subtracting 23. The unknown type
    // uses up 200, so vco gets 216 - 23 = 193 and vca 232 - 23 = 209. The unreadable item takes no
    // place.
    EXPECT_EQ(vco.corner1, P(200 + 16 - 23, 200 + 16 - 23));
    const Node& vca = bench->Nodes().back();
    EXPECT_EQ(vca.corner1, P(200 + 32 - 23, 200 + 32 - 23));  // the point goes on across items
    EXPECT_EQ(bench->GetSelection().size(), 2u);
}

TEST_F(BenchTest, AddModuleAtRefusesWhatTheCompilerCannotBuild)
{
    std::list<Node*> added;
    // The limit is on inlets as such, not on one type: inlet_2 is refused because inlet_1 is
    // already there. Eight calls give three modules, the first inlet, the first outlet and vco,
    // and five warnings in the order of the calls.
    bench->AddModuleAt(P(100, 100), Type("inlet_1"), added);
    bench->AddModuleAt(P(200, 100), Type("inlet_2"), added);
    bench->AddModuleAt(P(100, 200), Type("outlet_1"), added);
    bench->AddModuleAt(P(200, 200), Type("outlet_1"), added);
    for (const char* unbuildable : {"mover", "mult", "audio_send"})
        bench->AddModuleAt(P(300, 300), Type(unbuildable), added);
    bench->AddModuleAt(P(300, 300), Type("vco"), added);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added.front()->corner1, P(77, 77));
    EXPECT_EQ(frame.warnings, (std::vector<std::string>{"There can be at most one Inlet per sub-patch.",
                                                        "There can be at most one Outlet per sub-patch.",
                                                        "Can not map the module.", "Can not map the module.",
                                                        "Can not map the module."}));
}

TEST_F(BenchTest, ADrawnWireEntersItsPinHorizontally)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 200));
    Node* c = Add("vca", "c", P(300, 400));
    // Press on the output, one bend, press on the input: an odd count, whose
    // last (horizontal) segment is stretched to the pin.
    Press(a->GetOutputAnchor(0));
    // The release does not end the drawing. A wire is drawn over several clicks, and the state
    // stays kBenchWiring until it meets an input or is discarded.
    Release(a->GetOutputAnchor(0));
    ASSERT_EQ(bench->GetState(), kBenchWiring);
    Press(P(200, 150));
    Release(P(200, 150));
    DragTo(P(250, 210));
    Press(b->GetInputAnchor(0));
    EXPECT_EQ(bench->GetState(), kBenchIdle);
    ASSERT_EQ(bench->Wires().size(), 1u);
    const GLine& first = bench->Wires().front().path;
    // Segments alternate starting with a horizontal one, so an odd count ends horizontally and can
    // run straight into the pin. An even count ends vertically and needs one more segment.
    EXPECT_EQ(first.SegmentCount(), 3);
    EXPECT_EQ(first.end, b->GetInputAnchor(0));
    EXPECT_EQ(first.LastVertex(), b->GetInputAnchor(0));
    // Two bends: an even count gets a last segment of 10 units.
    Press(a->GetOutputAnchor(0));
    Press(P(200, 150));
    Press(P(220, 420));
    DragTo(P(250, 430));
    Press(c->GetInputAnchor(0));
    ASSERT_EQ(bench->Wires().size(), 2u);
    // New wires go to the front of the list, so front() is the one just drawn.
    const GLine& second = bench->Wires().front().path;
    EXPECT_EQ(second.SegmentCount(), 5);
    EXPECT_EQ(second.LastVertex(), c->GetInputAnchor(0));
    EXPECT_EQ(second.end, c->GetInputAnchor(0));
    EXPECT_EQ(second.path.back(), 10);
    EXPECT_EQ(Undos(), 2);
    // Bends placed by clicks alone leave the free end off the pointer; the
    // wire still ends on the pin.
    Node* d = Add("vca", "d", P(500, 300));
    Press(a->GetOutputAnchor(0));
    Press(P(230, 300));
    Press(P(260, 320));
    Press(d->GetInputAnchor(0));
    ASSERT_EQ(bench->Wires().size(), 3u);
    EXPECT_EQ(bench->Wires().front().path.LastVertex(), d->GetInputAnchor(0));
    EXPECT_EQ(bench->Wires().front().path.path.back(), 10);
    // A wired input ends the drawing silently.
    Press(a->GetOutputAnchor(0));
    // This input already took the second wire. Drawing ends, no wire is added, and the count stays
    // at the 3 steps of the three finished wires.
    Press(c->GetInputAnchor(0));
    EXPECT_EQ(bench->GetState(), kBenchIdle);
    EXPECT_FALSE(bench->RubberWire());
    EXPECT_EQ(Undos(), 3);
    // Escape discards a wire being drawn.
    Press(a->GetOutputAnchor(0));
    bench->HandleKeyDown(0x3D0000, 0);
    EXPECT_EQ(bench->GetState(), kBenchIdle);
    EXPECT_FALSE(bench->RubberWire());
}

TEST_F(BenchTest, OneDragIsOneStepAndSelectionMovesClampToTheBench)
{
    Node* a = Add("vca", "a", P(3, 100));
    Node* b = Add("vca", "b", P(200, 100));
    bench->SelectNode(a);
    bench->SelectNode(b);
    // Regression: the toolkit reports a click's release point as a drag too,
    // and every click on a selected module added an empty "Move" step.
    Press(P(220, 124));
    DragTo(P(220, 124));
    Release(P(220, 124));
    EXPECT_EQ(Undos(), 0);
    Press(P(220, 124));  // on b's body: both stay selected
    // Eight moves from 225 to 260 form one gesture and therefore one step. The distance is 260 -
    // 220 = 40, which takes b from 200 to 240 and a from 3 to 43.
    for (int x = 225; x <= 260; x += 5)
        DragTo(P(x, 124));
    Release(P(260, 124));
    EXPECT_EQ(Undos(), 1);
    EXPECT_EQ(bench->FindNodeByName("b")->corner1, P(240, 100));
    // a stands at 43, so a move of -100 stops after 43 units, at the left edge. The move of 5000
    // is stopped in the same way when the right side of b reaches the bench's width.
    bench->MoveSelectionBy(P(-100, 0), true);
    EXPECT_EQ(bench->FindNodeByName("a")->corner1, P(0, 100));
    bench->MoveSelectionBy(P(5000, 0), true);
    EXPECT_EQ(bench->FindNodeByName("b")->corner2.x, kBenchWidth);
}

TEST_F(BenchTest, ARubberBandSelectsWhatItOverlapsAndAShiftBandToggles)
{
    Add("vca", "a", P(60, 150));   // overlapped
    Add("vca", "b", P(200, 150));  // outside
    Add("vca", "c", P(60, 400));   // below
    // Drawn from right to left, so the band has to put its corners in order before testing. It
    // ends up covering x 50 to 100 and y 100 to 300, which meets a and leaves out b and c.
    Press(P(100, 100));
    DragTo(P(80, 200));
    DragTo(P(50, 300));
    Release(P(50, 300));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(bench->GetState(), kBenchIdle);
    EXPECT_TRUE(bench->GetBand().corner1 == bench->GetBand().corner2);
    // This band covers x 40 to 120 and y 140 to 460 and so touches both a and c. With shift held
    // they are toggled against the selection of a left by the first band.
    Press(P(40, 140), kKytModShift);
    DragTo(P(120, 460));
    Release(P(120, 460));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"c"});  // a toggled off, c on
}

TEST_F(BenchTest, EdgeScrollingStepsAtMost10AndStopsAtTheEnd)
{
    Node* a = Add("vca", "a", P(100, 100));
    Press(P(110, 124));
    DragTo(P(120, 124));
    const int width = bench->GetClientSize().width;
    // The point is 30 units outside the view. The scrolling is driven by the window's ticks, not
    // by further mouse moves, so the loop below needs no more drags.
    DragTo(P(width + 30, 124));  // past the right edge
    ASSERT_TRUE(bench->IsEdgeScrolling());
    int last = bench->GetScrollOrigin().x, ticks = 0;
    // The limit of 1000 ticks only keeps the test from hanging if the scrolling never stops.
    while (bench->IsEdgeScrolling() && ticks < 1000) {
        window->Tick();
        const int now = bench->GetScrollOrigin().x;
        EXPECT_LE(now - last, 10);
        last = now;
        ++ticks;
    }
    EXPECT_EQ(bench->GetScrollOrigin().x, kBenchWidth - width);
    EXPECT_EQ(a->corner2.x, kBenchWidth);  // the drag went on with the scroll, held at the end
    Release(P(width + 30, 124));
    EXPECT_EQ(Undos(), 1);
}

TEST_F(BenchTest, TheUndoAndRedoRowsNameTheCommandInTheIdleStateOnly)
{
    Node* a = Add("vca", "a", P(100, 100));
    // The word is a marker that shows whether the call wrote the text at all. While idle the text
    // is replaced even for a disabled row; while wiring it must be left alone.
    std::string text = "untouched";
    bool mark = false, checked = false;
    EXPECT_FALSE(bench->GetCommandStatus(FourCC("undo"), text, mark, checked));
    EXPECT_EQ(text, "Can't Undo");
    bench->SelectNode(a);
    bench->HandleKeyDown(0x260000, 0);
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("undo"), text, mark, checked));
    EXPECT_EQ(text, "Undo Move");
    bench->ProcessCommand(FourCC("undo"));
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("redo"), text, mark, checked));
    EXPECT_EQ(text, "Redo Move");
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("sall"), text, mark, checked));
    bench->ProcessCommand(FourCC("sall"));
    EXPECT_EQ(bench->GetSelection().size(), 1u);
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("clea"), text, mark, checked));
    Press(bench->FindNodeByName("a")->GetOutputAnchor(0));  // wiring
    text = "untouched";
    EXPECT_FALSE(bench->GetCommandStatus(FourCC("redo"), text, mark, checked));
    EXPECT_EQ(text, "untouched");
    EXPECT_FALSE(bench->GetCommandStatus(FourCC("clea"), text, mark, checked));
    OtherProgramCopies(FourCC("TEXT"), "x");
    // Wiring is ended before the paste row is asked, so its refusal comes from the clipboard
    // holding only "TEXT" and not from the state.
    bench->HandleKeyDown(0x3D0000, 0);
    EXPECT_FALSE(bench->GetCommandStatus(FourCC("past"), text, mark, checked));
    // An item with an empty text is enough to enable the row.
    OtherProgramCopies(FourCC("BLDR"), BuilderItem("", 4));
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("past"), text, mark, checked));
}

TEST_F(BenchTest, ARestoredHistoryActsOnTheNewBench)
{
    Node* a = Add("vca", "a", P(100, 100));
    bench->SelectNode(a);
    Submit(new BuilderCmd::MoveModule(bench, P(0, 0), P(10, 0), false));
    BenchViewState saved;
    bench->SaveViewState(saved);
    // Saving moves the history out of the first bench, so its count falls to 0 and only the bench
    // that takes the state can undo the move.
    EXPECT_EQ(Undos(), 0);
    std::ostringstream out;
    bench->WriteLayout(out);
    CBenchWnd* second = Make<CBenchWnd>(window.get());
    std::istringstream in(out.str());
    // The layout has to be in place before the history is handed over, since the undo below acts
    // on the module named a in the second bench.
    second->RestoreLayout(in);
    ASSERT_TRUE(second->RestoreViewState(saved));
    EXPECT_EQ(second->GetUndoHandler().GetUndoCount(), 1);
    second->Undo();
    EXPECT_EQ(second->FindNodeByName("a")->corner1, P(100, 100));
    EXPECT_EQ(bench->FindNodeByName("a")->corner1, P(110, 100));  // the first bench is left alone
}

TEST_F(BenchTest, ModuleSettingsKeepOrMakeAUsableName)
{
    Node* a = Add("vca", "a", P(100, 100));
    Add("vca", "b", P(300, 100));
    // A copy, because the node it comes from may be replaced by the first undo while the later
    // commands still need the values.
    ArgumentList values = a->arguments;
    struct Case {
        const char* asked;
        std::string expect;  // "" : a fresh name of the type
    };
    // An empty request keeps the old name, a free identifier is taken as it is, and the rest get a
    // new name: "b" is in use by the other module, "two words" has a blank and "9lives" starts
    // with a digit. The undo at the end of each round brings back "a" for the next.
    for (const Case& c : {Case{"", "a"}, Case{"a", "a"}, Case{"lead", "lead"}, Case{"b", ""}, Case{"two words", ""},
                          Case{"9lives", ""}}) {
        SCOPED_TRACE(c.asked);
        Node* node = &bench->Nodes().front();
        const std::string old = node->name;
        Submit(new BuilderCmd::ModuleSettings(bench, node, c.asked, 2, &values, node->type));
        node = &bench->Nodes().front();
        if (c.expect.empty()) {
            // The stored name may carry a prefix, so it is stripped before the comparison. The
            // fresh name itself is not fixed here; it only has to be an identifier and neither the
            // taken nor the refused name.
            EXPECT_TRUE(KytIsIdentifier(KytStripUniquePrefix(node->name))) << node->name;
            EXPECT_NE(KytStripUniquePrefix(node->name), "b");
            EXPECT_NE(KytStripUniquePrefix(node->name), c.asked);
        } else {
            EXPECT_EQ(KytStripUniquePrefix(node->name), c.expect);
        }
        bench->Undo();
        EXPECT_EQ(bench->Nodes().front().name, old);
    }
}

TEST_F(BenchTest, AWiderViewMovesTheOriginSoThatTheViewEndsAt2049)
{
    // At this origin a view 600 wide would reach past 2049. The origin is moved back so that the
    // view ends there: a client width of 585, for instance, would give 2049 - 585 = 1464.
    ASSERT_TRUE(bench->SetScrollPosition(P(1600, 1300)));
    bench->SetSize(KytSize(600, 400));
    const KytSize view = bench->GetClientSize();
    EXPECT_EQ(bench->GetScrollOrigin(), P(2049 - view.width, 1561 - view.height));
    EXPECT_EQ(bench->GetHorizontalBar()->GetPage(), view.width);
    EXPECT_EQ(bench->GetVerticalBar()->GetPage(), view.height);
    // A view that fits keeps its origin.
    bench->SetSize(KytSize(300, 200));
    // view still holds the size of the wider window, so this checks that making the window smaller
    // left the origin exactly where it was.
    EXPECT_EQ(bench->GetScrollOrigin(), P(2049 - view.width, 1561 - view.height));
}

// Every bench code against the selection and the state: 0, 1 and 2 modules
// selected while idle, and one selected while a wire is drawn. Codes the bench
// leaves to the super-handler ("open" and "Loca" without their selection) get
// the test window's yes.
TEST_F(BenchTest, TheCommandStatusTable)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 150));
    // An empty builder item makes the clipboard acceptable, so the paste row depends only on the
    // state.
    OtherProgramCopies(FourCC("BLDR"), BuilderItem("", 4));
    struct Row {
        OSType code;
        std::array<bool, 4> enabled;  // none, one, two selected; wiring
    };
    const Row table[] = {
        {FourCC("AlLE"), {0, 0, 1, 0}}, {FourCC("AlTE"), {0, 0, 1, 0}}, {FourCC("AlCH"), {0, 0, 1, 0}},
        {FourCC("AlCV"), {0, 0, 1, 0}}, {FourCC("AlRE"), {0, 0, 1, 0}}, {FourCC("AlBE"), {0, 0, 1, 0}},
        {FourCC("Dupl"), {0, 1, 1, 0}}, {FourCC("copy"), {0, 1, 1, 0}}, {FourCC("cut "), {0, 1, 1, 0}},
        {FourCC("clea"), {0, 1, 1, 0}}, {FourCC("sall"), {1, 1, 1, 0}}, {FourCC("past"), {1, 1, 1, 0}},
        {FourCC("undo"), {0, 0, 0, 0}}, {FourCC("redo"), {0, 0, 0, 0}}, {FourCC("MoSe"), {0, 1, 0, 0}},
        {FourCC("open"), {1, 0, 1, 1}}, {FourCC("Loca"), {1, 1, 0, 0}}, {FourCC("Row0"), {0, 1, 1, 0}},
        {FourCC("Row9"), {0, 1, 1, 0}}, {FourCC("Ro10"), {0, 1, 1, 0}}, {FourCC("Ro16"), {0, 1, 1, 0}},
        {FourCC("RoMe"), {0, 1, 1, 0}}, {FourCC("SiWi"), {0, 0, 0, 0}},
    };
    // The set-ups build on one another and must run in this order: the third adds b to the a
    // selected by the second, and the fourth starts a wire.
    const std::function<void()> setups[] = {
        [&] { bench->DeselectAll(); },
        [&] { bench->SelectNode(a); },
        [&] { bench->SelectNode(b); },
        [&] { Press(a->GetOutputAnchor(0)); },
    };
    for (int column = 0; column < 4; ++column) {
        setups[column]();
        for (const Row& row : table) {
            // Set anew for each row, so text written for one code cannot pass for text written for
            // the next.
            std::string text = "untouched";
            bool mark = false, checked = false;
            EXPECT_EQ(bench->GetCommandStatus(row.code, text, mark, checked), row.enabled[size_t(column)])
                << std::string(reinterpret_cast<const char*>(&row.code), 4) << " in column " << column;
            // This row gets its text in all four columns, also where it is disabled.
            if (row.code == FourCC("MoSe")) {
                EXPECT_EQ(text, "Module Settings");
            }
            if (row.code == FourCC("open")) {
                EXPECT_EQ(text, column == 1 ? "Open" : "untouched");
            }
        }
    }
    // The last column left the bench wiring. It has to be ended before a wire can be selected
    // below.
    EXPECT_EQ(bench->GetState(), 1);
    bench->HandleKeyDown(0x3D0000, 0);

    // A selected wire of five segments can be simplified, one of three cannot.
    Wire* w = Wire5(a, b);
    bench->DeselectAll();
    bench->GetSelectedWires().push_back(w);
    bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(w->path, 1);
    std::string text;
    bool mark = false, checked = false;
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("SiWi"), text, mark, checked));
    EXPECT_TRUE(bench->GetCommandStatus(FourCC("clea"), text, mark, checked));
    EXPECT_TRUE(bench->ProcessCommand(FourCC("SiWi")));
    EXPECT_EQ(bench->Wires().front().path.SegmentCount(), 3);
    // The first command has cut the wire to three segments, which is as short as it gets, so the
    // same row is now disabled.
    EXPECT_FALSE(bench->GetCommandStatus(FourCC("SiWi"), text, mark, checked));
}

// The codes that act: alignment, rows, duplicate, copy (an inlet is never
// copied; the item is length + text with no NUL), cut.
TEST_F(BenchTest, TheCommandsActOnTheSelection)
{
    Node* a = Add("vco", "a", P(100, 100));  // with a panel, so that rows apply
    Node* b = Add("vco", "b", P(300, 150));
    bench->SelectNode(a);
    bench->SelectNode(b);
    EXPECT_TRUE(bench->ProcessCommand(FourCC("AlRE")));
    EXPECT_EQ(CBenchWnd::BodyRect(*a).corner2.x, CBenchWnd::BodyRect(*b).corner2.x);
    EXPECT_EQ(Undos(), 1);
    EXPECT_TRUE(bench->ProcessCommand(FourCC("Ro12")));
    for (const Node& n : bench->Nodes())
        EXPECT_EQ(n.commit, 12);
    EXPECT_EQ(Undos(), 2);
    EXPECT_TRUE(bench->ProcessCommand(FourCC("Dupl")));
    EXPECT_EQ(bench->Nodes().size(), 4u);
    // The selection is now the two copies, not the modules they were made from.
    EXPECT_EQ(bench->GetSelection().size(), 2u);
    // Throws away the calls recorded so far, so the comparison below sees only the one passed on
    // to the window.
    TakeCalls();
    bench->ProcessCommand(FourCC("RoMe"));  // the submenu is the super-handler's
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"window command " + std::to_string(FourCC("RoMe"))});

    // Takes the two copies off again, so that "a" is the original when it is looked up by name.
    bench->ProcessCommand(FourCC("undo"));
    Node* in = Add("inlet_2", "", P(500, 100));
    ASSERT_NE(in, nullptr);
    bench->DeselectAll();
    bench->SelectNode(bench->FindNodeByName("a"));
    // The inlet is selected together with a, so its absence from the text shows that copying
    // filtered it out.
    bench->SelectNode(in);
    EXPECT_TRUE(bench->ProcessCommand(FourCC("copy")));
    std::string item;
    KytDataObject* clip = KytClipboard::Instance().BeginRead();
    ASSERT_TRUE(clip->GetString(0, kKytFormatBuilder, item));
    ASSERT_GE(item.size(), 4u);
    uint32_t length = 0;
    std::memcpy(&length, item.data(), 4);
    // The stored length includes its own 4 bytes and so equals the size of the whole item. A
    // terminating NUL on the text would show up in the search below.
    EXPECT_EQ(length, item.size());
    const std::string text = item.substr(4);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("vco"), std::string::npos) << text;
    EXPECT_EQ(text.find("inlet"), std::string::npos) << text;

    const int before = Undos();
    EXPECT_TRUE(bench->ProcessCommand(FourCC("cut ")));
    EXPECT_EQ(Undos(), before + 1);
    EXPECT_EQ(bench->FindNodeByName("a"), nullptr);
    std::string name;
    EXPECT_TRUE(bench->GetUndoHandler().GetUndoText(name));
    EXPECT_EQ(name, "Undo Cut");
}

namespace {

// Wraps a ready-made body, so a case can hold folders, presets or patches as well as modules.
std::string Exchange(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<corvane-exchange-file version=\"2\">\n" + body +
           "</corvane-exchange-file>\n";
}

// The flag is what separates a sub-patch from an instrument; the rest of the element is the same.
// The inside text goes in after the source, which is where a case puts its presets.
std::string Patch(bool subPatch, const std::string& inside = "")
{
    return std::string("<patch name=\"P\" id=\"Instrument 1\" is-subpatch=\"") + (subPatch ? "true" : "false") +
           "\"><source>p</source>" + inside + "</patch>\n";
}

const char* const kPreset = "<preset name=\"S\" id=\"Preset 1\"><source>s</source></preset>\n";

}  // namespace

// The right click: none while wiring; on a module it selects that module
// unless several are selected; on the bench it clears the selection; the
// eleven codes in order.
TEST_F(BenchTest, TheContextMenu)
{
    Node* a = Add("vca", "a", P(100, 100));
    Node* b = Add("vca", "b", P(300, 150));
    Node* c = Add("vca", "c", P(500, 150));
    const std::vector<UInt32> expected = {FourCC("MoSe"), FourCC("open"), FourCC("Loca"), 0,
                                          FourCC("undo"), FourCC("redo"), FourCC("cut "), FourCC("copy"),
                                          FourCC("past"), FourCC("clea"), FourCC("sall")};
    const P onA = CBenchWnd::BodyRect(*a).corner1 + P(10, 10);
    std::vector<UInt32> commands;
    bench->SelectNode(b);
    bench->SelectNode(c);
    // a is not part of the selection of two, yet the right click on it leaves that selection
    // alone.
    EXPECT_TRUE(bench->HasContextMenu(onA));
    ASSERT_TRUE(bench->GetContextMenuCommands(onA, commands));
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"c", "b"}));

    // With only b left selected, the same click now moves the selection to a and shows the help of
    // its type.
    bench->DeselectNode(c);
    commands.clear();
    ASSERT_TRUE(bench->GetContextMenuCommands(onA, commands));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(frame.GetHelpText(), a->type->GetHelp());

    commands.clear();
    ASSERT_TRUE(bench->GetContextMenuCommands(P(900, 900), commands));
    EXPECT_EQ(commands, expected);
    EXPECT_TRUE(bench->GetSelection().empty());

    Press(a->GetOutputAnchor(0));
    ASSERT_EQ(bench->GetState(), 1);
    EXPECT_FALSE(bench->HasContextMenu(onA));
    commands.clear();
    // A refusal must leave the list empty as well as answer false.
    EXPECT_FALSE(bench->GetContextMenuCommands(onA, commands));
    EXPECT_TRUE(commands.empty());
}

// Help tags: the body gives the long name, a pin its help; cut to the buffer.
TEST_F(BenchTest, HelpTagsNameTheModuleOrThePin)
{
    Node* a = Add("vca", "a", P(100, 100));
    char buffer[2048];
    KytRectangle area;
    EXPECT_FALSE(bench->GetHelpTag(P(900, 900), buffer, sizeof buffer, &area));
    const GZoneRect body = CBenchWnd::BodyRect(*a);
    ASSERT_TRUE(bench->GetHelpTag(body.corner1 + P(10, 10), buffer, sizeof buffer, &area));
    EXPECT_EQ(std::string(buffer), a->type->GetLongName());
    EXPECT_EQ(area.left, body.corner1.x);
    EXPECT_EQ(area.bottom, body.corner2.y);
    ASSERT_TRUE(bench->GetHelpTag(a->GetInputAnchor(0), buffer, sizeof buffer, &area));
    EXPECT_EQ(std::string(buffer), a->type->GetInputHelp(0));
    ASSERT_TRUE(bench->GetHelpTag(a->GetOutputAnchor(0), buffer, sizeof buffer, &area));
    EXPECT_EQ(std::string(buffer), a->type->GetOutputHelp(0));
    // Makes sure the text is too long for the small buffer, so that the next check really sees it
    // cut: 4 bytes hold 3 characters and the terminating NUL.
    ASSERT_GT(a->type->GetOutputHelp(0).size(), 3u);
    char small[4];
    ASSERT_TRUE(bench->GetHelpTag(a->GetOutputAnchor(0), small, sizeof small, &area));
    EXPECT_EQ(std::string(small), a->type->GetOutputHelp(0).substr(0, 3));
}

// What a drag may carry: sub-patches and module types at the top level, and
// nothing else; every item must carry exchange text.
TEST_F(BenchTest, TheDragAcceptanceTable)
{
    // A module element without the file around it, so that it can be combined with patches or with
    // a second module in one document.
    const std::string module = "<module name=\"vca\" id=\"Module 1\"><presets></presets></module>\n";
    const struct {
        const char* what;
        std::vector<std::string> items;
        int answer;
    } table[] = {
        {"no item", {}, 1},
        {"a folder", {Exchange("<folder name=\"F\" id=\"Folder 1\" type=\"PatchFolder\"></folder>\n")}, 1},
        {"a preset", {Exchange(kPreset)}, 1},
        {"a MIDI link", {Exchange("<midilink name=\"M\" id=\"MidiLink 1\"><source>m</source></midilink>\n")}, 1},
        {"an instrument", {Exchange(Patch(false))}, 1},
        {"a sub-patch and a module", {Exchange(Patch(true) + module)}, 2},
        {"a sub-patch with presets", {Exchange(Patch(true, std::string("<presets>") + kPreset + "</presets>"))}, 2},
        {"a module type", {Exchange(module)}, 2},
        {"nothing inside", {Exchange("")}, 1},
        {"a module then an instrument", {Exchange(module), Exchange(Patch(false))}, 1},
    };
    // The answer 2 means that the drag is taken and 1 that it is not, as the comparison for
    // OnDragWithin shows. One unsuitable item spoils the whole drag, as with the module followed
    // by an instrument, while a preset nested in a sub-patch does no harm.
    for (const auto& row : table) {
        DragItems drag(row.items);
        EXPECT_EQ(bench->OnDragEnter(P(200, 200), &drag), row.answer) << row.what;
        EXPECT_EQ(bench->OnDragWithin(P(200, 200), &drag), row.answer == 2) << row.what;
    }
    // A second item without exchange text.
    class HalfXml : public DragItems {
    public:
        using DragItems::DragItems;
        // The item count is still two, but only the first can be read. Both questions are
        // overridden so that they agree about the second.
        bool HasFormat(int item, const KytDataFormat& f) override { return item == 0 && DragItems::HasFormat(item, f); }
        bool GetString(int item, const KytDataFormat& f, std::string& out) override
        {
            return item == 0 && DragItems::GetString(item, f, out);
        }
    } half({Exchange(module), Exchange(module)});
    EXPECT_EQ(bench->OnDragEnter(P(200, 200), &half), 1);
    EXPECT_FALSE(bench->OnDragReceive(P(200, 200), &half));
    EXPECT_EQ(Undos(), 0);

    // Two types land at +0 and +16 as one "Drop" step.
    DragItems two({Exchange(module + "<module name=\"vco\" id=\"Module 2\"><presets></presets></module>\n")});
    EXPECT_TRUE(bench->OnDragReceive(P(200, 200), &two));
    ASSERT_EQ(bench->Nodes().size(), 2u);
    EXPECT_EQ(bench->Nodes().front().corner1, P(200 - 23, 200 - 23));
    EXPECT_EQ(bench->Nodes().back().corner1, P(216 - 23, 216 - 23));
    EXPECT_EQ(Undos(), 1);

    // An inlet dropped where there is one already: the warning, nothing added.
    Add("inlet_2", "", P(600, 100));
    DragItems inlet({Exchange("<module name=\"inlet_2\" id=\"Module 3\"><presets></presets></module>\n")});
    // The drop counts as received although nothing is placed. The 3 modules are the two from the
    // drop before and the inlet added by hand.
    EXPECT_TRUE(bench->OnDragReceive(P(400, 400), &inlet));
    EXPECT_EQ(bench->Nodes().size(), 3u);
    EXPECT_EQ(frame.warnings, std::vector<std::string>{"There can be at most one Inlet per sub-patch."});
}

namespace {

// The document side of the frame: its modified flag.
class FlagDocument : public BuilderDocument {
public:
    bool IsInstrumentModified() const override { return modified; }
    void SetInstrumentModified(bool flag) override { modified = flag; }
    bool modified = false;
};

}  // namespace

// The frame's reports show the text itself, never as a format.
TEST_F(BenchTest, TheFrameReportsTextsVerbatim)
{
    ScriptedAlertService alerts;
    AlertService* before = SetAlertService(&alerts);
    // A plain frame, because the fixture's frame keeps warnings to itself and would never reach
    // the alert service.
    CBuilder plain;
    EXPECT_TRUE(plain.Report(nullptr));
    EXPECT_FALSE(plain.Report(std::make_unique<_logical_error>("%s%n %d")));
    EXPECT_FALSE(plain.Report(std::make_unique<_class_warning>("There can be at most one Inlet per sub-patch.")));
    // Put back before the first ASSERT, which could leave the test early and have the program
    // still pointing at the local alerts.
    SetAlertService(before);
    const auto shown = alerts.Shown();
    // Two alerts for three reports: the null report means no error, returns true and shows
    // nothing.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "%s%n %d");
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[1].message, "There can be at most one Inlet per sub-patch.");
}

// Load and write for the document: the own type is "no_name" after a load
// and the written name with blanks as '_'; a sub-patch without a name writes
// nothing; the flag is the document's.
TEST_F(BenchTest, TheFrameLoadsAndWritesTheBench)
{
    FlagDocument document;
    frame.SetBench(bench);
    frame.SetDocument(&document);
    Add("vco", "a", P(100, 100));
    Add("inlet_2", "", P(10, 10));
    ASSERT_TRUE(bench->IsSubPatch());
    document.modified = true;
    std::ostringstream none;
    // Without a name nothing is written, and the modified flag must survive, because the changes
    // have not been saved anywhere.
    frame.WriteMom(none, "", true);
    EXPECT_EQ(none.str(), "");
    EXPECT_TRUE(frame.IsInstrumentDirty());

    std::ostringstream named;
    frame.WriteMom(named, "My Sub Patch", true);
    EXPECT_FALSE(document.modified);
    // The type keeps the capitals, while the written module name is in lower case.
    EXPECT_EQ(bench->OwnType().GetName(), "My_Sub_Patch");
    EXPECT_NE(named.str().find("module my_sub_patch("), std::string::npos) << named.str();

    std::istringstream in(named.str());
    frame.LoadPatch(in);
    EXPECT_EQ(bench->OwnType().GetName(), "no_name");
    EXPECT_FALSE(bench->IsModified());
    EXPECT_EQ(bench->Nodes().size(), 2u);
    // The document is local to this test and the frame is not, so the link is cut before the
    // document goes.
    frame.SetDocument(nullptr);
}

// A view-state round trip keeps the bench and its undo history, also for a
// sub-patch that has no name yet (its bench was emptied).
TEST_F(BenchTest, AViewStateRoundTripKeepsTheBenchAndItsHistory)
{
    frame.SetBench(bench);
    Node* a = Add("vco", "a", P(100, 100));
    Add("inlet_2", "", P(10, 10));
    bench->SelectNode(a);
    // Moves a down by one unit, which gives the history the single step that has to survive the
    // round trip.
    bench->HandleKeyDown(0x280000, 0);
    const std::string moved = Layout();
    BuilderViewState state;
    EXPECT_EQ(state.helpHeight, 100);
    frame.SaveViewState("", state);
    EXPECT_FALSE(state.patchText.empty());
    // Empties the bench, so the two modules and the step found below can only have come from the
    // saved state.
    bench->Reset(true);
    frame.RestoreViewState(state);
    ASSERT_EQ(bench->Nodes().size(), 2u);
    EXPECT_EQ(Undos(), 1);
    bench->ProcessCommand(FourCC("undo"));
    EXPECT_EQ(bench->FindNodeByName("a")->corner1, P(100, 100));
    bench->ProcessCommand(FourCC("redo"));
    EXPECT_EQ(bench->FindNodeByName("a")->corner1, P(100, 101));
}

// The browser's selection fills the help pane; a sub-patch renamed in the
// library renames its type on the bench, and only a type displaced from the
// new name marks the instrument.
TEST_F(BenchTest, TheFrameFollowsTheBrowserAndLibraryRenames)
{
    frame.SetBench(bench);
    BrowserSelChangedMsg module(PlxDbTree::Module, "vco", "");
    frame.Update(&module);
    EXPECT_EQ(frame.GetHelpText(), Type("vco")->GetHelp());
    BrowserSelChangedMsg unknown(PlxDbTree::Module, "no_such_type", "");
    // An unknown type leaves the pane as it was, still showing the help for vco.
    frame.Update(&unknown);
    EXPECT_EQ(frame.GetHelpText(), Type("vco")->GetHelp());
    BrowserSelChangedMsg subPatch(PlxDbTree::Library, "Bass", "A comment");
    frame.Update(&subPatch);
    EXPECT_EQ(frame.GetHelpText(), "Bass\nA comment");

    UserMetaTypeCache& cache = bench->GetUserTypes();
    cache.Put("Bass", std::make_unique<UserMetaType>("Bass", "", 1, 1, 7));
    cache.Put("Lead", std::make_unique<UserMetaType>("Lead", "", 1, 1, 8));
    // The lookup ignores case, so "bass" finds the type stored as "Bass".
    UserMetaType* bass = cache.Find("bass");
    ASSERT_TRUE(bench->AddNode(Node(P(100, 100), bass, "b", bench->NextIdCounter())));
    const int marks = frame.GetDirtyMarks();
    // The names match but the id is 99 and not 7, so this is some other entry and the type must
    // stay unchanged.
    PlxDbRenameMsg otherId("Bass", "Deep Bass", "Bass", "Deep Bass", PlxDbTree::Library, 1, 99);
    frame.Update(&otherId);
    EXPECT_EQ(bass->GetName(), "Bass");
    // The id matches. The same object moves to the new key, so the node's pointer to it stays
    // valid, and its own name gets '_' for the blank. The instrument is not marked.
    PlxDbRenameMsg rename("Bass", "Deep Bass", "Bass", "Deep Bass", PlxDbTree::Library, 1, 7);
    frame.Update(&rename);
    EXPECT_EQ(cache.Find("deep bass"), bass);
    EXPECT_EQ(cache.Find("bass"), nullptr);
    EXPECT_EQ(bass->GetName(), "Deep_Bass");
    EXPECT_EQ(bench->Nodes().front().type, bass);
    EXPECT_EQ(frame.GetDirtyMarks(), marks);

    // The new name belongs to the type with id 8. That type is pushed out to the list of missing
    // types, which is the one case here that adds a mark.
    PlxDbRenameMsg onto("Deep Bass", "Lead", "Deep Bass", "Lead", PlxDbTree::Library, 1, 7);
    frame.Update(&onto);
    EXPECT_EQ(cache.Find("lead"), bass);
    EXPECT_EQ(bench->GetMissingTypes().size(), 1u);
    EXPECT_EQ(frame.GetDirtyMarks(), marks + 1);
    // Old and new name lead to the same key. The type must still be found under it afterwards and
    // take the new spelling.
    PlxDbRenameMsg caseOnly("Lead", "LEAD", "Lead", "LEAD", PlxDbTree::Library, 1, 7);
    frame.Update(&caseOnly);
    EXPECT_EQ(cache.Find("lead"), bass);
    EXPECT_EQ(bass->GetName(), "LEAD");
}

// The frame's panes: the help pane 100 high without a "HSplitter" key;
// "ShHe" hides it and brings its height back, also across a view state.
TEST_F(BenchTest, TheFramePanesAndTheDescriptionToggle)
{
    CBuilder panes;
    // Declared after the frame it refers to, so it is destroyed before it.
    std::unique_ptr<CBenchWnd> own(new CBenchWnd(&panes, metaTypes, userTypes, missing));
    panes.SetBench(own.get());
    ASSERT_TRUE(panes.CreatePanes(window.get()));
    ASSERT_NE(panes.GetSplitter(), nullptr);
    EXPECT_EQ(panes.GetSplitter()->GetSplitPosition(), 100);
    std::string text;
    bool mark = false, checked = false;
    EXPECT_TRUE(panes.GetCommandStatus(FourCC("ShHe"), text, mark, checked));
    EXPECT_EQ(text, "Hide Description");
    // A height other than the default, to show that the toggle brings back the last one used and
    // not 100.
    panes.GetSplitter()->SetPosition(120, false);
    EXPECT_TRUE(panes.ProcessCommand(FourCC("ShHe")));
    EXPECT_TRUE(panes.GetCommandStatus(FourCC("ShHe"), text, mark, checked));
    EXPECT_EQ(text, "Show Description");

    BuilderViewState state;
    panes.SaveViewState("Piano", state);
    // Disturbs the height after saving. The restored state must hide the pane again and remember
    // 120, not this 200.
    panes.GetSplitter()->SetPosition(200, false);
    panes.RestoreViewState(state);
    EXPECT_TRUE(panes.GetCommandStatus(FourCC("ShHe"), text, mark, checked));
    EXPECT_EQ(text, "Show Description");
    panes.ProcessCommand(FourCC("ShHe"));
    EXPECT_EQ(panes.GetSplitter()->GetSplitPosition(), 120);
    EXPECT_TRUE(panes.GetCommandStatus(FourCC("ShHe"), text, mark, checked));
    EXPECT_EQ(text, "Hide Description");
    panes.ShowTitledHelp("Bass", "low");
    EXPECT_EQ(panes.GetHelpText(), "Bass\nlow");
    panes.Detach();
}

namespace {

// The program's registry, which holds the builder's keys.
class FrameRegistry : public BuilderRegistry {};

}  // namespace

// The bar dragged from 100 to 150 stores 150 under "HSplitter" in the
// preferences file when the drag ends; a new frame starts there.
TEST_F(BenchTest, ADraggedBarStoresItsPlaceUnderHSplitter)
{
    // The fixture's registry is dropped and the cached domains discarded before the new one is
    // built, so the position read below comes from a fresh start.
    registry.reset();
    CFPreferencesDiscardDomains();
    registry = std::make_unique<FrameRegistry>();
    ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                  "corvane-exchange-file"));
    CBuilder panes;
    std::unique_ptr<CBenchWnd> own(new CBenchWnd(&panes, metaTypes, userTypes, missing));
    panes.SetBench(own.get());
    ASSERT_TRUE(panes.CreatePanes(window.get()));
    ASSERT_EQ(panes.GetSplitter()->GetSplitPosition(), 100);
    // The bar is centred on the boundary at 100.
    Input(UIInput::kMouseDown, 200, 100);
    Input(UIInput::kMouseMoved, 200, 130);
    Input(UIInput::kMouseMoved, 200, 150);
    Input(UIInput::kMouseUp, 200, 150);
    // The input is only queued until now; the drag takes effect when the events are run.
    Pump();
    EXPECT_EQ(panes.GetSplitter()->GetSplitPosition(), 150);
    const std::string file = home.root + "/config/com.kytmark.corvane4.test.plist";
    int status = -1;
    // Reads the value that follows the key in the file itself, independently of the program's own
    // reader. Error output is joined in, so a failure of the tool appears in the compared text.
    EXPECT_EQ(TempHome::Run("xmllint --xpath '//key[.=\"HSplitter\"]/following-sibling::*[1]' '" + file + "' 2>&1",
                            &status),
              "<integer>150</integer>\n");
    EXPECT_EQ(status, 0);
    panes.Detach();
    BuilderViewState state;
    // A new view state takes its default height from the stored key, which is 150 now and 100 when
    // no key exists.
    EXPECT_EQ(state.helpHeight, 150);
}

namespace {

// A parent that keeps the names of the reveal requests it is sent.
class RevealCatcher : public KytActiveRect {
public:
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        // The name is copied out before the command is deleted below. Commands of other kinds are
        // taken and deleted as well, without being recorded.
        if (auto* reveal = dynamic_cast<PlxRevealTypeName*>(command))
            names.push_back(reveal->name);
        delete command;  // a handler that takes a command owns it
        return true;
    }
    std::vector<std::string> names;
};

}  // namespace

// "Loca" sends the built-in type's internal name up the chain, for one
// module only; without a selection the super-handler answers.
TEST_F(BenchTest, LocateSendsTheTypeNameUpTheChain)
{
    RevealCatcher catcher;
    const P origin(0, 0);
    const KytSize size(400, 300);
    // The catcher stands between the window and the inner bench, so a command passed up by the
    // bench meets it first.
    catcher.Create(window.get(), &origin, &size, nullptr, nullptr, -1, "catcher", nullptr);
    CBenchWnd* inner = Make<CBenchWnd>(&catcher);
    ASSERT_TRUE(inner->AddNode(Node(P(100, 100), Type("vco"), "a", inner->NextIdCounter())));
    ASSERT_TRUE(inner->AddNode(Node(P(300, 100), Type("vca"), "b", inner->NextIdCounter())));
    inner->SelectNode(&inner->Nodes().front());
    EXPECT_TRUE(inner->ProcessCommand(FourCC("Loca")));
    EXPECT_EQ(catcher.names, std::vector<std::string>{"vco"});
    // Adds to the selection instead of replacing it, which makes two selected modules.
    inner->SelectNode(&inner->Nodes().back());
    EXPECT_TRUE(inner->ProcessCommand(FourCC("Loca")));  // two selected: handled, nothing sent
    EXPECT_EQ(catcher.names.size(), 1u);
    // The inner bench is taken out and dropped before its parent, which is local to this test. It
    // is the last entry of views because it was the last one made.
    inner->Detach();
    views.pop_back();
    catcher.Detach();
}

// Regression: after a module was moved and the move undone and redone, its
// outlet wire no longer left the pin though the sound went through it. A
// wire read without a "path" line was invisible and could not be clicked.
TEST_F(BenchTest, WiresStayOnTheirPinsThroughUndoAndRedoAndAPathlessWireIsDrawn)
{
    // The paths with 0 and 1 segments do not reach the input pin, because b stands 60 lower than
    // a. The move and the steps through the history have to bring them onto both pins all the
    // same.
    for (int segments : {0, 1, 3, 5}) {
        SCOPED_TRACE(segments);
        bench->Clear();
        bench->GetUndoHandler().Clear();
        Node* a = Add("vca", "a", P(40, 100));
        Node* b = Add("vca", "b", P(240, 160));
        Wire* w = segments == 5 ? Wire5(a, b) : bench->Graph::Connect(a, 0, b, 0);
        if (segments != 5) {
            w->path = GLine(a->GetOutputAnchor(0));
            const KytPoint o = a->GetOutputAnchor(0), e = b->GetInputAnchor(0);
            if (segments == 0)
                w->path.path.clear();
            else if (segments == 1)
                w->path.path = {int16_t(e.x - o.x)};
            else
                w->path.path = {int16_t((e.x - o.x) / 2), int16_t(e.y - o.y), int16_t(e.x - o.x - (e.x - o.x) / 2)};
            w->path.end = w->path.LastVertex();
        }
        bench->SelectNode(a);
        Press(P(60, 120));
        for (int x = 65; x <= 90; x += 5)
            DragTo(P(x, 120 + (x - 60)));
        Release(P(90, 150));
        ASSERT_EQ(Undos(), 1);
        // Runs undo, redo, undo, redo. The wire is fetched again in each round, since both
        // directions restore a snapshot.
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            if (step % 2 == 0)
                bench->Undo();
            else
                bench->Redo();
            ASSERT_EQ(bench->Wires().size(), 1u);
            const Wire& wire = bench->Wires().front();
            EXPECT_EQ(wire.path.origin, wire.GetSource()->GetOutputAnchor(0));
            EXPECT_EQ(wire.path.LastVertex(), wire.GetDestination()->GetInputAnchor(0));
            EXPECT_EQ(wire.path.end, wire.GetDestination()->GetInputAnchor(0));
        }
    }

    // A layout wire without "path": drawn from pin to pin, found by a click
    // on it, and around the module c that stands between a and b, on the
    // straight line and on every jog the gap offers.
    for (const char* between : {"", "[Node]\nname=c\nid_number=2\npos=(140, 60)\ntype=vca\n\n"
                                    "[Node]\nname=d\nid_number=3\npos=(140, 112)\ntype=vca\n\n"}) {
        SCOPED_TRACE(between);
        bench->Clear();
        std::istringstream layout(std::string("[Node]\nname=a\nid_number=0\npos=(40, 100)\ntype=vca\n\n"
                                              "[Node]\nname=b\nid_number=1\npos=(240, 100)\ntype=vca\n\n") +
                                  between +
                                  "[Connection]\norigin=(0, 0)\nend=(0, 0)\nin_node=0\nin_slot=0\nout_node=1\n"
                                  "out_slot=0\n\n");
        bench->LoadLayout(layout);
        ASSERT_EQ(bench->Wires().size(), 1u);
        const Wire& wire = bench->Wires().front();
        // The loader has to invent a path of at least three segments, even when the two pins are
        // level and nothing stands between them.
        EXPECT_GE(wire.path.SegmentCount(), 3);
        EXPECT_EQ(wire.path.origin, wire.GetSource()->GetOutputAnchor(0));
        EXPECT_EQ(wire.path.LastVertex(), wire.GetDestination()->GetInputAnchor(0));
        EXPECT_TRUE(wire.path.HitTest(wire.path.origin + KytPoint(4, 0), 2));
        // Every point of the path, a pixel at a time, outside the other boxes.
        KytPoint at = wire.path.origin;
        bool horizontal = true;
        // Walks the deltas in turn, changing direction after each. A delta of 0 adds no point but
        // still changes the direction, which keeps the walk in step with the path.
        for (int16_t d : wire.path.path) {
            for (int k = 0; k < std::abs(int(d)); ++k) {
                at = horizontal ? KytPoint(at.x + (d > 0 ? 1 : -1), at.y) : KytPoint(at.x, at.y + (d > 0 ? 1 : -1));
                for (const Node& node : bench->Nodes()) {
                    // The wire's own two modules are left out, because it has to touch them at its
                    // pins.
                    if (&node == wire.GetSource() || &node == wire.GetDestination())
                        continue;
                    // The limits are inclusive, so a wire that merely runs along the edge of a
                    // module already fails.
                    ASSERT_FALSE(at.x >= node.corner1.x && at.x <= node.corner2.x && at.y >= node.corner1.y &&
                                 at.y <= node.corner2.y)
                        << node.name << " at " << at.x << "," << at.y;
                }
            }
            horizontal = !horizontal;
        }
    }
}
