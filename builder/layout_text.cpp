// The graph's layout text: the writer, the whole-layout reader and paste.
#include "builder/graph.h"

#include "builder/section_reader.h"
#include "builder/wire_route.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"

#include <charconv>
#include <map>
#include <iterator>
#include <sstream>

namespace {

// A whole decimal number of the value, or false.
bool read_int(const std::string* value, int& out)
{
    // A null pointer stands for an absent key, so callers pass the result of Find straight in. On
    // failure out keeps its old value, which lets a caller's default stand.
    if (!value)
        return false;
    int n = 0;
    const char* end = value->data() + value->size();
    const auto [ptr, error] = std::from_chars(value->data(), end, n);
    // The whole text must be the number: "12x" stops before the x and is refused, as are an empty
    // value, a leading blank or plus, and a number too large for int. "-3" passes, so callers
    // check the sign themselves.
    if (error != std::errc() || ptr != end)
        return false;
    out = n;
    return true;
}

// Ids a node may carry: a text's larger ones would overflow the next id and the tags.
constexpr int kIdMax = 16777215;

// Pin modules are written ahead of the graph's own type in WriteLayout and are left out of copied
// selections.
bool is_pin_module(const Node& node) { return node.type->IsInlet() || node.type->IsOutlet(); }

void write_node(std::ostream& out, const Node& node)
{
    out << "[Node]\n";
    node.WriteFields(out);
    out << '\n';
}

void write_wire(std::ostream& out, const Wire& wire)
{
    out << "[Connection]\n";
    wire.Write(out);
    out << '\n';
}

// A section with one key's value replaced, as a text the reader can take again.
class EditedSection {
public:
    // Copies the name and entries, so the section can be changed while the reader stays as it is.
    explicit EditedSection(const SectionReader& section) : name(section.Name()), entries(section.Entries()) {}
    void Erase(const std::string& key) { entries.erase(key); }
    void Set(const std::string& key, const std::string& value)
    {
        // The multimap may hold a key several times. Erasing them all first leaves the new value
        // as the sole one, so a lookup cannot meet the old one.
        entries.erase(key);
        entries.emplace(key, value);
    }
    std::string Text() const
    {
        // Entries come out in key order, not in the order of the source text. The readers look
        // fields up by key, so this does no harm.
        std::string text = "[" + name + "]\n";
        for (const auto& [key, value] : entries)
            text += key + "=" + value + "\n";
        return text;
    }

private:
    std::string name;
    std::multimap<std::string, std::string> entries;
};

}  // namespace

std::ostream& Node::WriteFields(std::ostream& out) const
{
    if (!name.empty())
        out << "name=" << name << '\n';
    out << "id_number=" << IntToText(id) << '\n';
    out << "pos=";
    WritePoint(out, corner1) << '\n';
    out << "type=" << type->GetMomName() << '\n';
    // Pin modules end here: their section has no commit, argument or depth lines.
    if (type->IsInlet() || type->IsOutlet())
        return out;
    out << "commit=" << IntToText(commit) << '\n';
    if (type->GetParameterCount() > 0)
        WriteArgumentList(arguments, out);
    // An unsorted node gets no depth line, and ReadNode then leaves the depth of the new node
    // alone.
    if (depth != kUnsorted)
        out << "depth=" << IntToText(depth) << '\n';
    return out;
}

std::ostream& Wire::Write(std::ostream& out) const
{
    // The "in" keys name the end where the wire starts, the "out" keys the end where it arrives. A
    // wire from output 1 of node 3 to input 0 of node 7 gives in_node=3, in_slot=1, out_node=7,
    // out_slot=0.
    path.WriteFields(out);
    out << "in_node=" << IntToText(GetSource()->id) << '\n';
    out << "in_slot=" << IntToText(from->index) << '\n';
    out << "out_node=" << IntToText(GetDestination()->id) << '\n';
    out << "out_slot=" << IntToText(to->index) << '\n';
    return out;
}

std::ostream& Graph::WriteLayout(std::ostream& out)
{
    for (const Node& node : nodes)
        if (is_pin_module(node))
            write_node(out, node);
    UpdateAudioOutputFlag();
    out << "[UserType]\n";
    out << "changed_state=" << (modified ? "1" : "0") << '\n';
    ownType.WriteFields(out);
    out << '\n';
    for (const Node& node : nodes)
        if (!is_pin_module(node))
            write_node(out, node);
    // Wires come after all nodes because ReadWire looks both ends up among the nodes already read.
    for (const Wire& wire : wires)
        write_wire(out, wire);
    return out;
}

bool Graph::WriteSelection(std::ostream& out, const std::list<Node*>& selection)
{
    // A wire is copied when both its ends were written. With A and B selected from a chain A to B
    // to C, the text holds the wire A to B and drops B to C.
    std::list<const Node*> written;
    for (const Node* node : selection)
        if (!is_pin_module(*node)) {
            write_node(out, *node);
            written.push_back(node);
        }
    auto isWritten = [&](const Node* n) { return std::find(written.begin(), written.end(), n) != written.end(); };
    for (const Wire& wire : wires)
        if (isWritten(wire.GetSource()) && isWritten(wire.GetDestination()))
            write_wire(out, wire);
    return true;
}

BuilderError Graph::LoadLayout(std::istream& in)
{
    SectionReader reader(in);
    const size_t wiresBefore = wires.size();
    while (reader.NextSection()) {
        if (reader.Name() == "Node") {
            // Names are not checked against the other nodes here. A node that cannot be built is
            // passed over, and its wires then normally end as logged skips.
            ReadNode(reader, false);
        } else if (reader.Name() == "Connection") {
            // A wire the text cannot hold is left out; the rest of the patch loads.
            if (BuilderError error = ReadWire(reader))
                KytLog(__FILE__, __LINE__, "Builder: layout wire skipped: %s", error->GetText().c_str());
        } else if (reader.Name() == "UserType") {
            ReadUserType(reader);
        }
    }
    // Connect puts each wire in front: the new ones are relinked into the
    // text's order, so that a layout written again reads the same.
    std::list<Wire> added;
    // With an old wire o and w1, w2, w3 read in that order, the list is w3, w2, w1, o. The first
    // three are cut out, reversed and put back in front: w1, w2, w3, o. Splicing moves the list
    // elements without copying, so pointers to wires stay valid.
    added.splice(added.begin(), wires, wires.begin(), std::next(wires.begin(), long(wires.size() - wiresBefore)));
    added.reverse();
    wires.splice(wires.begin(), added);
    // Cleared after the nodes and wires have gone in, so a graph just loaded counts as unchanged.
    modified = false;
    return nullptr;
}

BuilderError Graph::Paste(std::istream& in, std::list<Node*>& newNodes)
{
    SectionReader reader(in);
    // Maps a node number in the pasted text to the number its copy received, or to -1 when the
    // copy could not be made.
    std::map<int, int> newIds;
    BuilderError first;
    while (reader.NextSection()) {
        if (reader.Name() == "Node") {
            int oldId = -1;
            if (!read_int(reader.Find("id_number"), oldId) || oldId < 0 || oldId > kIdMax)
                continue;
            EditedSection edited(reader);
            // Without its number the node keeps the fresh one ReadNode gives it. Left in, the old
            // number could be taken over whenever no node of the graph holds it.
            edited.Erase("id_number");
            std::istringstream text(edited.Text());
            SectionReader section(text);
            // The reader must be advanced once before it stands on the section.
            section.NextSection();
            Node* node = ReadNode(section, true);
            if (node)
                newNodes.push_back(node);
            // A wire to a failed node is rewritten to -1 and still goes to ReadWire, whereas a
            // wire to a node the text does not hold is dropped without an error.
            newIds[oldId] = node ? node->id : -1;
        } else if (reader.Name() == "Connection") {
            EditedSection edited(reader);
            bool skip = false;
            for (const char* key : {"in_node", "out_node"}) {
                const std::string* value = reader.Find(key);
                // An absent key is left for ReadWire, which reports it as a missing field.
                if (!value)
                    continue;
                int oldId = 0;
                const auto found = read_int(value, oldId) ? newIds.find(oldId) : newIds.end();
                if (found == newIds.end()) {
                    skip = true;
                    break;
                }
                // If node 4 was pasted as 12, in_node=4 becomes in_node=12, so the wire joins the
                // copies and not the originals.
                edited.Set(key, IntToText(found->second));
            }
            if (skip)
                continue;
            std::istringstream text(edited.Text());
            SectionReader section(text);
            section.NextSection();
            BuilderError error = ReadWire(section);
            // The first error is kept for the caller, and the remaining sections are still pasted.
            if (error && !first)
                first = std::move(error);
        }
    }
    return first;
}

_MetaType* Graph::TypeForName(const std::string& typeName)
{
    // The exact built-in name is tried first, then its MOM form, then a sub-patch, and last a
    // placeholder, so the result is never null.
    if (MetaType* builtIn = metaTypes.Find(typeName))
        return builtIn;
    // The writer writes a type's MOM name: read that back as the type it names.
    std::string momName = typeName;
    // GetMomName makes its names with these same two calls in the same order. Changing one side
    // alone would leave written layouts with types that are not found again.
    KytMakeIdentifier(momName);
    KytToLowerAscii(momName);
    if (MetaType* builtIn = metaTypes.Find(momName))
        return builtIn;
    std::string subPatch = typeName;
    KytUnderscoresToSpaces(subPatch);
    // The outcome of the load is judged by the lookup that follows.
    userTypes.Load(subPatch);
    if (UserMetaType* cached = userTypes.Find(subPatch))
        return cached;
    // The placeholder declares no pins but carries the sub-patch's name, so the node stays in the
    // graph. The graph owns it through a unique_ptr, so the returned address holds while the
    // container grows.
    missingTypes.push_back(std::make_unique<UserMetaType>(subPatch, "Missing sub-patch", 0, 0, 0));
    return missingTypes.back().get();
}

Node* Graph::ReadNode(const SectionReader& section, bool checkNames)
{
    const std::string* typeName = section.Find("type");
    if (!typeName)
        return nullptr;  // nothing to build a node from
    KytPoint position;
    if (const std::string* pos = section.Find("pos"))
        ReadPoint(position, *pos);
    _MetaType* type = TypeForName(*typeName);
    const std::string* given = section.Find("name");
    std::string name = given ? *given : std::string();
    // A name that is no identifier is replaced even on a plain load; a name already taken is
    // replaced when checkNames is set, as Paste does.
    if (!KytIsIdentifier(name) || (checkNames && IsNameTaken(name)))
        MakeUniqueName(*type, name);
    // The node first takes a number from nextId. The number in the text is applied further down,
    // once the node is in the graph.
    if (!AddNode(Node(Int16(position), type, name, &nextId)))
        return nullptr;
    Node& node = nodes.back();

    int value = 0;
    // A number another node of the graph holds already stays with that node
    // (this one keeps its new number): two nodes of one number made wires
    // land on either of them, another one at each load. The new number is
    // above every other, so only a lower one is looked for (files number
    // their nodes upwards, so a load seldom searches).
    if (read_int(section.Find("id_number"), value) && value >= 0 && value <= kIdMax &&
        (value >= node.id || !FindNode(value))) {
        // nextId must stay above the numbers in use. A node numbered 40 by the text moves it from,
        // say, 6 to 41; the limit kIdMax keeps that step from overflowing.
        node.id = value;
        if (value >= nextId)
            nextId = value + 1;
    }
    if (read_int(section.Find("depth"), value))
        node.depth = value;
    // Held to 0..16, so 40 becomes 16 and -2 becomes 0. The depth above is taken as it stands.
    if (read_int(section.Find("commit"), value))
        node.commit = int16_t(std::clamp(value, 0, 16));
    ReadArgumentList(node.arguments, section);

    // Old layouts counted MIDI channels from 1 with 1 meaning "any": channel
    // 1 becomes 0 ("any") under the new handling.
    ArgumentValue* handling = node.FindArgument("New MIDI Channel Handling");
    int flag = 0;
    // The flag marks a node as converted. With flag 0, channel 1 becomes 0 and the flag 1; at the
    // next load the flag stops the step, so a channel 1 chosen since then is kept.
    if (handling && GetIntArgument(*handling, flag) && flag != 1) {
        ArgumentValue* channel = node.FindArgument("MIDI Channel");
        int n = 0;
        if (channel && GetIntArgument(*channel, n) && n == 1)
            SetIntArgument(*channel, 0);
        SetIntArgument(*handling, 1);
    }
    return &node;
}

BuilderError Graph::ReadWire(const SectionReader& section)
{
    int inNode = 0, outNode = 0, inSlot = 0, outSlot = 0;
    const std::string* inText = section.Find("in_node");
    if (!inText)
        return std::make_unique<_logical_error>("Missing [in_node] field while loading a wire. Patch file corrupted.");
    // A number that cannot be read is reported like an unknown node.
    Node* from = read_int(inText, inNode) ? FindNode(inNode) : nullptr;
    if (!from)
        return std::make_unique<_connection_error>("Unknown input node while adding a wire. Patch file corrupted.");
    const std::string* outText = section.Find("out_node");
    if (!outText)
        return std::make_unique<_logical_error>("Missing [out_node] field while loading a wire. Patch file corrupted.");
    Node* to = read_int(outText, outNode) ? FindNode(outNode) : nullptr;
    if (!to)
        return std::make_unique<_connection_error>("Unknown output node while adding a wire. Patch file corrupted.");
    const std::string* inSlotText = section.Find("in_slot");
    // An absent slot line means slot 0, but one that is present and unreadable refuses the wire.
    const bool inSlotOk = !inSlotText || read_int(inSlotText, inSlot);
    if (!inSlotOk || inSlot < 0 || inSlot >= from->GetOutputCount())
        return std::make_unique<_connection_error>(
            "Can not connect wire on the input of a node. Patch file corrupted.");
    const std::string* outSlotText = section.Find("out_slot");
    const bool outSlotOk = !outSlotText || read_int(outSlotText, outSlot);
    if (!outSlotOk || outSlot < 0 || outSlot >= to->GetInputCount())
        return std::make_unique<_connection_error>(
            "Can not connect wire on the output of a node. Patch file corrupted.");
    // An input holds one wire, so a second one, or a repeated section, is refused. An output has
    // no such test and may feed several inputs.
    if (to->GetInput(outSlot).IsConnected())
        return std::make_unique<_connection_error>("Output already connected. Patch file corrupted.");
    // All refusals come before this call, so a wire that is turned down leaves the graph
    // unchanged.
    Wire* wire = Connect(from, inSlot, to, outSlot);
    wire->path.Read(section);
    if (wire->path.SegmentCount() == 0) {
        // No drawn path: the wire would be invisible and out of reach. It gets a path of its
        // own, around the modules where a way exists.
        RouteWire(*wire);
        return nullptr;
    }
    // The ends of a drawn path are set to the present pin anchors, so they meet the pins even if
    // the stored points lie elsewhere.
    wire->path.SetEnds(from->GetOutputAnchor(inSlot), to->GetInputAnchor(outSlot));
    return nullptr;
}

void Graph::RouteWire(Wire& wire)
{
    std::vector<WireBox> boxes;
    int source = -1, destination = -1;
    for (const Node& node : nodes) {
        // The two tests are separate, since a node wired to itself is both source and destination.
        // The indexes point into boxes, which follows the order of nodes.
        if (&node == wire.GetSource())
            source = int(boxes.size());
        if (&node == wire.GetDestination())
            destination = int(boxes.size());
        boxes.push_back({Int16(node.corner1), Int16(node.corner2)});
    }
    std::vector<WireSegment> drawn;
    // The wire being routed is left out, or its own former path would count among the lines
    // already drawn.
    for (const Wire& other : wires)
        if (&other != &wire) {
            const std::vector<WireSegment> segments = PathSegments(other.path);
            drawn.insert(drawn.end(), segments.begin(), segments.end());
        }
    const KytPoint a = wire.from->GetAnchor(), b = wire.to->GetAnchor();
    wire.path.origin = a;
    wire.path.path = RouteAroundBoxes(a, b, boxes, source, destination, drawn);
    // Taken last, when the origin and the new segments are in place.
    wire.path.end = wire.path.LastVertex();
}

void Graph::ReadUserType(const SectionReader& section) { ownType.ReadFields(section); }
