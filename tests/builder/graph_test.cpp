// The patch graph, its layout text and its polyphony analysis over the real
// catalogue. Messages are compared as whole strings.
#include "builder/graph.h"

#include "builder/section_reader.h"
#include "catalogue/module_catalogue.h"
#include "framework/kyt_names.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using P = KytPoint;

CTypeRepository& Repository() { return builtin_type_repository(); }

// A new fixture object is made for each test, so ids start at 0 and the missing list is empty. The
// null library means that no sub-patch name can be resolved.
class GraphTest : public testing::Test {
protected:
    GraphTest() : metaTypes(&Repository()), userTypes(nullptr), graph("my_patch", metaTypes, userTypes, missing) {}

    // The ASSERT macros need a function that returns void, so an unknown type is recorded as a
    // failure and null is handed back.
    MetaType* Type(const char* name)
    {
        MetaType* type = metaTypes.Find(name);
        EXPECT_NE(type, nullptr) << name;
        return type;
    }
    // Null means that the graph refused the node. Otherwise the new node is the last in the list,
    // and tests keep its pointer while adding more, so the container must not move its elements.
    Node* Add(const char* type, const char* name, P at = P(0, 0))
    {
        if (!graph.AddNode(Node(at, Type(type), name, graph.NextIdCounter())))
            return nullptr;
        return &graph.Nodes().back();
    }
    // The tests drop the returned error and check the graph that results, since a bad section does
    // not undo the good ones.
    BuilderError Load(const std::string& text)
    {
        std::istringstream in(text);
        return graph.LoadLayout(in);
    }
    std::string Layout()
    {
        std::ostringstream out;
        graph.WriteLayout(out);
        return out.str();
    }
    // Every slot's wire pointer is a wire of the graph.
    void ExpectSlotsPointIntoTheWireList()
    {
        // Wires are compared by address, not by content: a slot left pointing at a removed wire is
        // what this has to catch.
        auto known = [&](const Wire* w) {
            return std::any_of(graph.Wires().begin(), graph.Wires().end(), [w](const Wire& x) { return &x == w; });
        };
        for (Node& node : graph.Nodes()) {
            for (int i = 0; i < node.GetInputCount(); ++i) {
                if (node.GetInput(i).GetWire()) {
                    EXPECT_TRUE(known(node.GetInput(i).GetWire())) << node.name << " input " << i;
                }
            }
            for (int j = 0; j < node.GetOutputCount(); ++j) {
                // The count and the list are two views of the same output and have to agree after
                // each connection or removal.
                EXPECT_EQ(int(node.GetOutput(j).Wires().size()), node.GetOutput(j).WireCount());
                for (const Wire* w : node.GetOutput(j).Wires())
                    EXPECT_TRUE(known(w)) << node.name << " output " << j;
            }
        }
    }

    // Members are built in this order and destroyed in reverse. The graph is given the other three
    // and fills missing during a load, so it has to stay last.
    MetaTypeTable metaTypes;
    UserMetaTypeCache userTypes;
    MissingTypeList missing;
    Graph graph;
};

// 37 characters: an underscore before each of five hexadecimal groups of 8, 4, 4, 4 and 12 digits.
// Name comparisons skip such a prefix.
const std::string kPrefix = "_0123ABCD_0123_4567_89AB_0123456789AB";

}  // namespace

TEST_F(GraphTest, ANewGraphAndItsNames)
{
    EXPECT_EQ(graph.OwnType().GetInputCount(), 0);
    EXPECT_EQ(graph.OwnType().GetOutputCount(), 0);
    EXPECT_TRUE(graph.Wires().empty());
    EXPECT_EQ(graph.NextId(), 0);
    EXPECT_FALSE(graph.IsModified());
    // These words are taken in an empty graph too, because a node's name ends up as an identifier
    // in the written program.
    for (const char* word : {"print", "if", "else", "while", "return", "int", "float", "complex", "struct", "typedef",
                             "main", "module", "proto_hom", "resonator", "power", "in", "out", "wire", "enslave",
                             "link_module_ctrl"})
        EXPECT_TRUE(graph.IsNameTaken(word)) << word;
    EXPECT_FALSE(graph.IsNameTaken("Print"));  // the graph compares exactly
    EXPECT_TRUE(graph.IsNameTaken("my_patch"));
    // The table has one entry for each type of the repository, and the first entries agree as
    // well.
    EXPECT_EQ(metaTypes.Types().size(), size_t(Repository().GetModuleTypeCount()));
    EXPECT_EQ(metaTypes.Types().front()->GetName(), Repository().GetModuleType(0)->GetTypeName());

    ASSERT_NE(Add("polymixer", "mixer_a"), nullptr);
    std::string name;
    // The number comes from counting nodes of the type, not from their names: one polymixer
    // exists, though it is called mixer_a, so the proposal is polymixer_2.
    graph.MakeUniqueName(*Type("polymixer"), name);
    EXPECT_TRUE(KytHasUniquePrefix(name));
    EXPECT_EQ(KytStripUniquePrefix(name), "polymixer_2");
    ASSERT_NE(Add("polymixer", (kPrefix + "polymixer_2").c_str()), nullptr);
    graph.MakeUniqueName(*Type("polymixer"), name);
    EXPECT_EQ(KytStripUniquePrefix(name), "polymixer_3");
    // Names that differ only in their prefixes are one name.
    EXPECT_TRUE(graph.IsNameTaken("polymixer_2"));
    // The lookup uses a different prefix from the stored one and still finds the node, since just
    // the part after the prefix counts.
    EXPECT_EQ(graph.FindNodeByName("_FFFFFFFF_0123_4567_89AB_0123456789ABpolymixer_2"), &graph.Nodes().back());

    // A made name stays within 60 characters, however long the type name.
    UserMetaType longType(std::string(70, 'x'), "", 1, 1, 0);
    graph.MakeUniqueName(longType, name);
    // The limit covers the whole string. What is cut is the type's name and not the number at the
    // end, without which two shortened names could be equal.
    EXPECT_EQ(name.size(), 60u);
    EXPECT_EQ(name.substr(name.size() - 2), "_1");
}

TEST_F(GraphTest, InletsOutletsWiresAndRemoval)
{
    Node* in = Add("inlet_2", "whatever");
    ASSERT_NE(in, nullptr);
    // The name passed in is ignored for inlets and outlets, which are called "in" and "out".
    EXPECT_EQ(in->name, "in");
    EXPECT_EQ(graph.OwnType().GetInputCount(), 2);
    // The patch's own type follows its inlet: two pins there become two inputs of the type, and
    // its picture name is made again from the counts.
    EXPECT_EQ(graph.OwnType().GetPicture(), "_Mod_2input.0output");
    EXPECT_EQ(Add("inlet_1", "x"), nullptr);  // a second inlet is refused
    EXPECT_EQ(graph.Nodes().size(), 1u);
    Node* out = Add("outlet_1", "y");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->name, "out");
    Node* vca = Add("vca", "vca_1", P(100, 0));
    Node* mix = Add("mix2", "mix_1", P(200, 0));

    // Wires are put at the front, so after five calls the list runs from the newest, vca to
    // outlet, to the oldest. That places third at position 2 and first at the back.
    Wire* first = graph.Connect(in, 0, vca, 0);
    Wire* second = graph.Connect(in, 1, vca, 1);
    Wire* third = graph.Connect(vca, 0, mix, 0);
    graph.Connect(vca, 0, mix, 1);
    graph.Connect(vca, 0, out, 0);
    EXPECT_EQ(&graph.Wires().back(), first);  // the newest wire first
    EXPECT_EQ(&*std::next(graph.Wires().begin(), 2), third);
    EXPECT_EQ(second->GetDestination(), vca);
    // Output 0 of the vca feeds both mixer inputs and the outlet, giving 3 wires. One wire takes
    // the singular, and an input says just whether it is connected.
    std::ostringstream describe;
    vca->GetOutput(0).Write(describe);
    in->GetOutput(0).Write(describe);
    mix->GetOutput(0).Write(describe);
    vca->GetInput(1).Write(describe);
    mix->GetInput(0).Write(describe);
    EXPECT_EQ(describe.str(), "3 wires connected\n1 wire connected\nNot connected\nConnected\nConnected\n");

    // All five wires touch the vca, so the list must end up empty, and the slots at their far ends
    // must let go of them too.
    graph.RemoveNode(vca);
    EXPECT_TRUE(graph.Wires().empty());
    EXPECT_FALSE(mix->GetInput(0).IsConnected());
    EXPECT_FALSE(in->GetOutput(0).IsConnected());
    ExpectSlotsPointIntoTheWireList();

    // Removing the inlet gives back its pins and its place, so another inlet is accepted where the
    // second one was refused before.
    graph.RemoveNode(in);
    EXPECT_EQ(graph.OwnType().GetInputCount(), 0);
    EXPECT_NE(Add("inlet_1", "again"), nullptr);
    EXPECT_EQ(graph.OwnType().GetInputCount(), 1);
    graph.Clear();
    EXPECT_TRUE(graph.Nodes().empty());
    EXPECT_EQ(graph.OwnType().GetInputCount(), 0);
    EXPECT_EQ(graph.NextId(), 0);
    EXPECT_FALSE(graph.IsModified());
}

TEST_F(GraphTest, ProbesAndPinGeometry)
{
    // vca at (100, 50): inputs at (101, 63) and (101, 85), output at (146, 74).
    Node* vca = Add("vca", "vca_1", P(100, 50));
    Node* level = Add("level", "level_1", P(300, 50));  // one input, no output
    EXPECT_EQ(vca->GetInputAnchor(0), P(101, 63));
    EXPECT_EQ(vca->GetInputAnchor(1), P(101, 85));
    EXPECT_EQ(vca->GetOutputAnchor(0), P(146, 74));
    // A node has no depth until one is set or loaded.
    EXPECT_EQ(vca->depth, Node::kUnsorted);
    // The result is true for a hit on the body or on a pin. onNode is wider and also covers the
    // margins, so a point can be on the node and still give false.
    const struct {
        Node* node;
        P at;
        bool result, onNode, onBody, onInput, onOutput;
        int slot;
    } cases[] = {
        {vca, P(100, 63), true, true, false, true, false, 0},    // left pin area, also on the box
        {vca, P(113, 89), true, true, false, true, false, 1},    // the slot reaches 13 right of its anchor
        {vca, P(147, 74), true, true, false, false, true, 0},
        {vca, P(120, 60), true, true, true, false, false, 0},
        {vca, P(100, 52), false, true, false, false, false, 0},  // the left margin, no pin there
        {vca, P(147, 95), false, true, false, false, false, 0},  // the right margin
        {vca, P(99, 60), false, false, false, false, false, 0},
        {level, P(347, 60), false, true, false, false, false, 0},  // no output pin on that margin
        {level, P(345, 60), false, true, false, false, false, 0},
        {level, P(342, 60), true, true, true, false, false, 0},
    };
    for (const auto& c : cases) {
        // Each point gets a fresh NodeHit, so no flag is carried over from the case before.
        NodeHit hit(c.at);
        EXPECT_EQ(c.node->ProbeDetail(hit), c.result) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.onNode, c.onNode) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.onBody, c.onBody) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.onInput, c.onInput) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.onOutput, c.onOutput) << c.at.x << "," << c.at.y;
        // The slot is compared for pin hits alone; elsewhere its value has no meaning.
        if (c.onInput || c.onOutput) {
            EXPECT_EQ(hit.slot, c.slot) << c.at.x << "," << c.at.y;
        }
        EXPECT_EQ(c.node->Probe(hit.probe), c.result) << c.at.x << "," << c.at.y;
    }
    // The body's left edge is x = 113, where the second case reports a pin and not the body: the
    // pin goes first where the two meet.
    EXPECT_EQ(vca->GetBodyRect(), GZoneRect(P(113, 55), P(136, 93)));
}

TEST_F(GraphTest, WiresFollowMovedNodes)
{
    Node* a = Add("vca", "a", P(0, 0));
    Node* b = Add("vca", "b", P(200, 100));
    Wire* wire = graph.Connect(a, 0, b, 0);
    // The route is laid by hand from the anchors: a's output at (46, 24), across to x = 100, down
    // to y = 113, then to b's input at (201, 113).
    wire->path = GLine(a->GetOutputAnchor(0));
    wire->path.ExtendTo(P(100, 24));
    wire->path.ExtendTo(P(100, 113));
    wire->path.ExtendTo(b->GetInputAnchor(0));
    // The stored numbers must not change when the whole wire moves, which works because they do
    // not include the origin.
    const std::vector<int16_t> before(wire->path.path.begin(), wire->path.path.end());
    // Both selected: the whole path moves once.
    a->selected = b->selected = true;
    // Each end's node is moved separately, yet the path may shift once. Shifted twice, it would
    // end 10 right of and 5 below b's input.
    a->Move(P(10, 5), nullptr);
    b->Move(P(10, 5), nullptr);
    EXPECT_EQ(wire->path.origin, a->GetOutputAnchor(0));
    EXPECT_EQ(wire->path.end, b->GetInputAnchor(0));
    EXPECT_EQ(std::vector<int16_t>(wire->path.path.begin(), wire->path.path.end()), before);
    // Only the destination: its end vertex follows, the route bends.
    a->selected = false;
    // b goes from (210, 105) to (210, 125), so its input, and with it the end of the wire, comes
    // to (211, 138). The origin stays at a's output.
    b->Move(P(0, 20), nullptr);
    EXPECT_EQ(wire->path.end, b->GetInputAnchor(0));
    EXPECT_EQ(wire->path.LastVertex(), wire->path.end);
    EXPECT_EQ(wire->path.origin, a->GetOutputAnchor(0));
    // A straight wire is split at its middle before one end moves.
    Node* c = Add("vca", "c", P(0, 300));
    // The height 311 puts d's input at y = 324, level with c's output, so the wire is a single
    // horizontal segment.
    Node* d = Add("vca", "d", P(200, 311));
    Wire* straight = graph.Connect(c, 0, d, 0);
    straight->path = GLine(c->GetOutputAnchor(0));
    straight->path.ExtendTo(d->GetInputAnchor(0));
    ASSERT_EQ(straight->path.SegmentCount(), 1);
    d->Move(P(0, 30), nullptr);
    // One segment cannot join two heights. Split, it becomes a horizontal, a vertical and a
    // horizontal part, which makes three.
    EXPECT_EQ(straight->path.SegmentCount(), 3);
    EXPECT_EQ(straight->path.end, d->GetInputAnchor(0));
    EXPECT_EQ(straight->path.LastVertex(), straight->path.end);
}

TEST_F(GraphTest, LayoutWritesAndLoadsBack)
{
    Node* in = Add("inlet_2", "", P(0, 0));
    Node* k = Add("polyvkey", "K", P(40, 60));
    Node* seq = Add("sequencer", "S", P(40, 200));
    Node* vco = Add("vco", (kPrefix + "O").c_str(), P(160, 60));
    // Depth, commit and voices are set away from their defaults so that a value lost in writing or
    // loading shows. The second inlet's help is left alone to show the default "inlet #2".
    seq->depth = 3;
    k->commit = 7;
    SetIntArgument(*k->FindArgument("Number of Voices"), 5);
    graph.OwnType().SetInputHelp(0, "audio in");
    Wire* w = graph.Connect(k, 1, vco, 0);
    w->path = GLine(k->GetOutputAnchor(1));
    // Even steps go 3 to the right and odd steps 2 down. The direction changes each time, so no
    // two steps merge: 60 segments, and the last one to the vco makes the 61 expected after
    // loading.
    for (int i = 0; i < 60; ++i)  // a wire of 60 bends
        w->path.ExtendTo(w->path.end + P(i % 2 ? 0 : 3, i % 2 ? 2 : 0));
    w->path.ExtendTo(vco->GetInputAnchor(0));
    w->path.SetEnds(k->GetOutputAnchor(1), vco->GetInputAnchor(0));  // as loading fits it
    // Drawn as the bench draws it: a wire read without a path gets one.
    graph.RouteWire(*graph.Connect(in, 0, vco, 1));
    const std::string first = Layout();
    EXPECT_EQ(first.substr(0, first.find("[UserType]")), "[Node]\nname=in\nid_number=0\npos=(0, 0)\ntype=inlet_2\n\n");
    EXPECT_NE(first.find("[UserType]\nchanged_state=1\nnb_in_slot=2\nnb_out_slot=0\nin_help_0=audio in\n"
                         "in_help_1=inlet #2\n\n"),
              std::string::npos);
    // A blank line follows the arguments directly: K has no depth, so no depth key is written. The
    // sequencer below, with depth 3, has one.
    EXPECT_NE(first.find("name=K\nid_number=1\npos=(40, 60)\ntype=polyvkey\ncommit=7\nargs=44100,1,1.000000,0,5\n\n"),
              std::string::npos);
    EXPECT_NE(first.find("type=sequencer\ncommit=1\nargs=44100,1024\ndepth=3\n"), std::string::npos);
    // Newest wire first: the inlet's wire, then K's.
    EXPECT_LT(first.find("in_node=0\nin_slot=0\nout_node=3\nout_slot=1\n"), first.find("in_node=1\nin_slot=1\n"));

    graph.Clear();
    Load(first);
    EXPECT_FALSE(graph.IsModified());
    EXPECT_EQ(graph.Nodes().size(), 4u);
    // The bare name finds the node, while the prefix it was saved with is still part of its name.
    EXPECT_EQ(graph.FindNodeByName("O")->name, kPrefix + "O");
    EXPECT_EQ(graph.FindNode(1)->commit, 7);
    EXPECT_EQ(graph.FindNode(2)->depth, 3);
    EXPECT_EQ(graph.OwnType().GetInputHelp(0), "audio in");
    ASSERT_EQ(graph.Wires().size(), 2u);
    EXPECT_EQ(graph.Wires().front().GetSource()->id, 0);  // in the text's order: the inlet's wire first
    EXPECT_EQ(graph.Wires().back().path.SegmentCount(), 61);
    // The next id is one past the highest id loaded, which is 3.
    EXPECT_EQ(graph.NextId(), 4);
    // Regression: loading reversed the wires, so every undo of the bench
    // changed the layout text. Loaded, the text writes the same.
    EXPECT_EQ(Layout(), first.substr(0, first.find("changed_state=1")) + "changed_state=0" +
                            first.substr(first.find("changed_state=1") + 15));
}

TEST_F(GraphTest, LayoutEdgeCases)
{
    // "print" stays on load; pasted, it is replaced.
    Load("[Node]\nname=print\nid_number=4\npos=(5, 6)\ntype=vca\n\n[Node]\nid_number=57\ntype=vca\n\n");
    ASSERT_EQ(graph.Nodes().size(), 2u);
    EXPECT_EQ(graph.Nodes().front().name, "print");
    EXPECT_EQ(graph.Nodes().front().corner1, P(5, 6));
    Node& unnamed = graph.Nodes().back();
    EXPECT_EQ(KytStripUniquePrefix(unnamed.name), "vca_2");  // one vca before it
    EXPECT_EQ(unnamed.corner1, P(0, 0));
    // The counter jumps past the highest id in the text, 57, even though there are just two nodes.
    // A new node can therefore not collide with a loaded one.
    EXPECT_EQ(graph.NextId(), 58);
    Add("vca", "next");
    EXPECT_EQ(graph.Nodes().back().id, 58);

    std::list<Node*> pasted;
    std::istringstream paste("[Node]\nname=print\nid_number=4\ntype=vca\n\n[Node]\nname=free\ntype=vca\n\n"
                             "[Connection]\nin_node=4\nin_slot=5\nout_node=4\nout_slot=0\n\n");
    // The wire names node 4 of the pasted text, not the node 4 already in the graph. A vca has no
    // output 5, so the wire is refused, but the node pasted before it stays.
    BuilderError error = graph.Paste(paste, pasted);
    ASSERT_EQ(pasted.size(), 1u);  // the section without id_number makes no node
    EXPECT_NE(pasted.front()->name, "print");
    // A pasted node takes a new id from the graph, where 58 has just been used.
    EXPECT_EQ(pasted.front()->id, 59);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetText(), "Can not connect wire on the input of a node. Patch file corrupted.");

    // The wire checks, in order, letter for letter.
    graph.Clear();
    Load("[Node]\nname=a\nid_number=1\ntype=vca\n\n[Node]\nname=b\nid_number=2\ntype=vca\n\n");
    // The cases share one graph and run in order. The last needs the wire made by the one before
    // it: an input takes a single wire, so the same slot is refused the second time. Slots that
    // are left out count as 0.
    const struct {
        const char* keys;
        const char* message;
    } wires[] = {
        {"out_node=2\n", "Missing [in_node] field while loading a wire. Patch file corrupted."},
        {"in_node=9\nout_node=2\n", "Unknown input node while adding a wire. Patch file corrupted."},
        {"in_node=1\n", "Missing [out_node] field while loading a wire. Patch file corrupted."},
        {"in_node=1\nout_node=9\n", "Unknown output node while adding a wire. Patch file corrupted."},
        {"in_node=1\nin_slot=5\nout_node=2\n", "Can not connect wire on the input of a node. Patch file corrupted."},
        {"in_node=1\nout_node=2\nout_slot=-1\n", "Can not connect wire on the output of a node. Patch file corrupted."},
        {"in_node=1\nout_node=2\nout_slot=1\n", nullptr},
        {"in_node=1\nout_node=2\nout_slot=1\n", "Output already connected. Patch file corrupted."},
    };
    for (const auto& c : wires) {
        std::istringstream text(std::string("[Connection]\n") + c.keys);
        SectionReader section(text);
        // ReadWire works on the section the reader stands on, so the reader has to be moved to the
        // first one beforehand.
        ASSERT_TRUE(section.NextSection());
        BuilderError e = graph.ReadWire(section);
        if (c.message) {
            ASSERT_NE(e, nullptr) << c.keys;
            EXPECT_EQ(e->GetText(), c.message);
        } else {
            EXPECT_EQ(e, nullptr) << c.keys;
        }
    }
    EXPECT_EQ(graph.Wires().size(), 1u);  // the first wire stays

    // Rows clamp; the MIDI channel convention is upgraded.
    graph.Clear();
    Load("[Node]\nname=a\ntype=vca\ncommit=40\n\n[Node]\nname=b\ntype=vca\ncommit=-3\n\n"
         "[Node]\nname=k\ntype=vkeyboard\nargs=44100,0,1.0,1\n\n[Node]\nname=l\ntype=vkeyboard\nargs=44100,0,1.0,5\n\n"
         "[Node]\nname=m\ntype=vkeyboard\nargs=44100,1,1.0,1\n\n[Node]\nname=bad\nid_number=99999999999\ntype=vca\n\n");
    std::vector<Node*> n;
    for (Node& node : graph.Nodes())
        n.push_back(&node);
    ASSERT_EQ(n.size(), 6u);
    // commit is held within 0 to 16: 40 becomes 16 and -3 becomes 0.
    EXPECT_EQ(n[0]->commit, 16);
    EXPECT_EQ(n[1]->commit, 0);
    auto value = [](Node* node, const char* name) { return node->FindArgument(name)->value.i; };
    // The second argument tells the old handling, 0, from the new, 1. Under the old one, channel 1
    // turns into 0 and channel 5 stays; both nodes are then marked as new, so a second load does
    // not convert them again.
    EXPECT_EQ(value(n[2], "MIDI Channel"), 0);
    EXPECT_EQ(value(n[2], "New MIDI Channel Handling"), 1);
    EXPECT_EQ(value(n[3], "MIDI Channel"), 5);
    EXPECT_EQ(value(n[3], "New MIDI Channel Handling"), 1);
    EXPECT_EQ(value(n[4], "MIDI Channel"), 1);  // already the new handling
    EXPECT_EQ(n[5]->id, 5);                      // an id beyond 16,777,215 counts as missing

    // [UserType] before the inlet's [Node] loses the inlet.
    graph.Clear();
    Load("[UserType]\nnb_in_slot=2\n\n[Node]\ntype=inlet_2\n\n[Node]\nname=x\ntype=no_such_sub_patch\n\n"
         "[Node]\nname=y\ntype=no_such_sub_patch\n\n[Node]\nname=z\n\n");
    ASSERT_EQ(graph.Nodes().size(), 2u);  // no inlet, no node without a type
    EXPECT_EQ(graph.Nodes().front().type->GetHelp(), "Missing sub-patch");
    // Both sections name the same unknown type, but each gets its own placeholder, so a change to
    // one cannot reach the other.
    EXPECT_NE(graph.Nodes().front().type, graph.Nodes().back().type);  // one placeholder per section
    EXPECT_EQ(missing.size(), 2u);

    // Copying a selection with the inlet copies neither it nor its wires.
    graph.Clear();
    // Clear has set the ids back, so the inlet is 0, a is 1 and b is 2, as the searches below
    // expect.
    Node* in = Add("inlet_1", "");
    Node* a = Add("vca", "a");
    Node* b = Add("vca", "b");
    graph.Connect(in, 0, a, 0);
    graph.Connect(a, 0, b, 0);
    std::ostringstream copy;
    EXPECT_TRUE(graph.WriteSelection(copy, {in, a, b}));
    EXPECT_EQ(copy.str().find("type=inlet_1"), std::string::npos);
    EXPECT_EQ(copy.str().find("in_node=0"), std::string::npos);
    // A wire is copied when both its ends are. The one from a to b qualifies; the inlet's wire
    // would name a node that is not in the copy.
    EXPECT_NE(copy.str().find("in_node=1\nin_slot=0\nout_node=2\n"), std::string::npos);
}

TEST_F(GraphTest, PolyphonyCases)
{
    // The states are written as numbers: 5 is polyphonic, 4 monophonic, 2 the node in error, and 1
    // a node behind an error that could not be decided. The last two have 0 voices.
    struct Case {
        const char* name;
        std::string layout;
        bool passes;
        const char* states;  // per node in list order: state and voices
        const char* message; // of the first node in error, or ""
    };
    // A keyboard of 8 voices and an oscillator, not yet wired: each layout that starts with it
    // adds its own wires.
    const std::string chain = "[Node]\nname=K\nid_number=0\ntype=polyvkey\nargs=44100,1,1.0,0,8\n\n"
                              "[Node]\nname=O\nid_number=1\ntype=vco\n\n";
    const Case cases[] = {
        {"keyboard, oscillator, mixer, output",
         (chain + "[Node]\nname=M\nid_number=2\ntype=polymixer\n\n[Node]\nname=A\nid_number=3\ntype=audio_out\n\n"
                  "[Connection]\nin_node=0\nin_slot=1\nout_node=1\n\n[Connection]\nin_node=1\nout_node=2\n\n"
                  "[Connection]\nin_node=2\nout_node=3\n\n"),
         true, "5/8 5/8 4/1 4/1", ""},
        {"no mixer before the output",
         (chain + "[Node]\nname=A\nid_number=3\ntype=audio_out\n\n"
                  "[Connection]\nin_node=0\nin_slot=1\nout_node=1\n\n[Connection]\nin_node=1\nout_node=3\n\n"),
         false, "5/8 5/8 2/0", "An audio output can't be polyphonic; you must use a Polymixer before it."},
        {"4 and 6 voices into one filter",
         "[Node]\nname=K4\nid_number=0\ntype=polyvkey\nargs=44100,1,1.0,0,4\n\n"
         "[Node]\nname=K6\nid_number=1\ntype=polyvkey\nargs=44100,1,1.0,0,6\n\n"
         "[Node]\nname=V\nid_number=2\ntype=vca\n\n[Node]\nname=L\nid_number=3\ntype=lowpass2\n\n"
         "[Connection]\nin_node=0\nout_node=2\nout_slot=0\n\n[Connection]\nin_node=1\nout_node=2\nout_slot=1\n\n"
         "[Connection]\nin_node=2\nout_node=3\n\n",
         false, "5/4 5/6 2/0 1/0",
         "This module has at least two inputs that originate from polyphonic modules with a different number of "
         "voices."},
        {"4 and 4 voices into one filter",
         "[Node]\nname=K4\nid_number=0\ntype=polyvkey\nargs=44100,1,1.0,0,4\n\n"
         "[Node]\nname=K6\nid_number=1\ntype=polyvkey\nargs=44100,1,1.0,0,4\n\n"
         "[Node]\nname=V\nid_number=2\ntype=vca\n\n"
         "[Connection]\nin_node=0\nout_node=2\nout_slot=0\n\n[Connection]\nin_node=1\nout_node=2\nout_slot=1\n\n",
         true, "5/4 5/4 5/4", ""},
        {"a polyphonic chain into a module without outputs",
         (chain + "[Node]\nname=L\nid_number=2\ntype=level\n\n"
                  "[Connection]\nin_node=0\nin_slot=1\nout_node=1\n\n[Connection]\nin_node=1\nout_node=2\n\n"),
         false, "5/8 5/8 2/0", "A module with no output pins can't be polyphonic; you must use a Polymixer before it."},
        {"a monophonic ring",
         "[Node]\nname=A\nid_number=0\ntype=vca\n\n[Node]\nname=B\nid_number=1\ntype=vca\n\n"
         "[Connection]\nin_node=0\nout_node=1\n\n[Connection]\nin_node=1\nout_node=0\n\n",
         true, "4/1 4/1", ""},  // B, left unknown inside A's walk, is analysed again
        {"nothing connected", "[Node]\nname=A\nid_number=0\ntype=vca\n\n", true, "4/1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layouts use the same ids, so the graph has to be emptied between cases.
        graph.Clear();
        Load(c.layout);
        EXPECT_EQ(graph.CheckPolyphony(), c.passes);
        // The stored result must agree with the one just returned.
        EXPECT_EQ(graph.HasPolyphonyError(), !c.passes);
        std::string states, message;
        for (const Node& node : graph.Nodes()) {
            // The cast prints the state's number, so renumbering the states breaks these strings
            // even if the analysis is unchanged.
            states += (states.empty() ? "" : " ") + std::to_string(int(node.polyState)) + "/" +
                      std::to_string(node.voiceCount);
            if (node.error && message.empty())
                message = node.error->GetText();
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(message, c.message);
    }
    // The mixer takes its inputs' count.
    graph.Clear();
    Load(cases[0].layout);
    // The check also writes to the graph: the mixer was loaded without arguments and gets its
    // number of voices, 8, from the oscillator feeding it.
    graph.CheckPolyphony();
    EXPECT_EQ(graph.FindNode(2)->FindArgument("Number of Voices")->value.i, 8);
    // Voice counts: sources that disagree give 0, none gives 1; 0 changes nothing.
    graph.Clear();
    Load(cases[2].layout);
    // The keyboards have 4 and 6 voices, so there is no common count and 0 is reported. Passing
    // that 0 back to SetVoiceCount must not overwrite either of them.
    EXPECT_EQ(graph.GetVoiceCount(), 0);
    EXPECT_FALSE(graph.SetVoiceCount(0));
    EXPECT_EQ(graph.FindNode(1)->FindArgument("Number of Voices")->value.i, 6);
    graph.Clear();
    Load(cases[5].layout);
    // The ring of two vcas has no polyphonic source and counts as one voice.
    EXPECT_EQ(graph.GetVoiceCount(), 1);
    EXPECT_FALSE(graph.HasPolyphonicSource());
    // A count outside the keyboard's 2..32 keeps the old one.
    graph.Clear();
    Load("[Node]\nname=K\ntype=polyvkey\nargs=44100,1,1.0,0,3\n\n");
    // 40 is above the limit of 32, so the keyboard keeps its 3 voices and is not set to the
    // nearest allowed value. The 12 that follows is within the range and is taken.
    graph.SetVoiceCount(40);
    EXPECT_EQ(graph.GetVoiceCount(), 3);
    graph.SetVoiceCount(12);
    EXPECT_EQ(graph.GetVoiceCount(), 12);
}
