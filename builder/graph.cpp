// The patch graph: nodes, slots, wires, names and the type tables.
#include "builder/graph.h"

#include "builder/section_reader.h"
#include "database/plx_db.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_names.h"
#include "modular/engine_limits.h"
#include "synth/type_repository.h"

#include <algorithm>

namespace {

// The longest instance name the builder makes: the engine reads names of
// kInstanceNameMax characters, and a voice copy adds up to "_31".
constexpr size_t kMadeNameMax = 60;
// A made name of 60 characters plus "_31" is 63, so the build stops if the engine's limit ever
// drops below that.
static_assert(kMadeNameMax + 3 <= size_t(kInstanceNameMax));

std::string lower_ascii(std::string text)
{
    KytToLowerAscii(text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- type tables

const std::vector<MetaType*>& MetaTypeTable::Types() const
{
    // The full table is built on the first call and returned as it stands afterwards. Until then
    // inOrder is empty, because types made by Find are entered in byName only.
    if (complete || !repository)
        return inOrder;
    complete = true;
    for (int i = 0; i < repository->GetModuleTypeCount(); ++i) {
        CModuleType* type = repository->GetModuleType(unsigned(i));
        if (!type)
            continue;
        auto& slot = byName[type->GetTypeName()];
        // One made by Find stays: its address may be held already.
        if (slot && slot->GetModuleType() == type) {
            inOrder.push_back(slot.get());
            continue;
        }
        auto meta = std::make_unique<MetaType>(type);
        MetaType* raw = meta.get();
        // When two repository types share a name, the later one takes the earlier one's place: A,
        // B and a second A give the second A, then B. The list must be changed before the slot is
        // reassigned, since that destroys the earlier MetaType and would leave its pointer in the
        // list.
        if (slot && std::find(inOrder.begin(), inOrder.end(), slot.get()) != inOrder.end())
            std::replace(inOrder.begin(), inOrder.end(), slot.get(), raw);
        else
            inOrder.push_back(raw);
        slot = std::move(meta);
    }
    return inOrder;
}

MetaType* MetaTypeTable::Find(const std::string& name) const
{
    if (const auto it = byName.find(name); it != byName.end())
        return it->second.get();
    // A name with a NUL names no type (the repository's names are C strings).
    if (complete || !repository || name.find('\0') != std::string::npos)
        return nullptr;
    CModuleType* type = repository->FindModuleType(name.c_str());
    if (!type)
        return nullptr;
    // Made on demand without filling the whole table. Types later adopts this same object, so a
    // pointer returned here survives that call when the repository lists the same module type.
    auto& slot = byName[name];
    slot = std::make_unique<MetaType>(type);
    return slot.get();
}

bool UserMetaTypeCache::Load(const std::string& name)
{
    if (!library || !library->treeTable || !library->patchTable)
        return false;
    PlxDbTreeTable::NodeList rows;
    library->treeTable->GetByTypeAndName(PlxDbTree::Library, name, rows);
    // The name must be unique in the library: no row and several rows both fail. This is tested
    // before the cache, so a cached name fails too once its row is no longer unique.
    if (rows.size() != 1)
        return false;
    const std::string key = lower_ascii(name);
    // An entry already cached is kept rather than rebuilt, because nodes may point to it.
    if (types.count(key))
        return true;
    TKytRowRef<PlxDbPatch> patch = library->patchTable->GetRow(rows.front()->item);
    if (!patch)
        return false;
    std::string patchName, comment;
    patch->GetName(patchName);
    patch->GetComment(comment);
    auto type = std::make_unique<UserMetaType>(patchName, comment, patch->nombre_entrees, patch->nombre_sorties,
                                               patch->id);
    std::vector<std::string> inputs, outputs;
    patch->GetPortHelpTexts(inputs, outputs);
    // The port count comes from the row, not from the help lists. With 3 inputs and 2 help texts
    // the third input gets an empty text; surplus texts are ignored.
    for (int i = 0; i < type->GetInputCount(); ++i)
        type->SetInputHelp(i, i < int(inputs.size()) ? inputs[size_t(i)] : std::string());
    for (int j = 0; j < type->GetOutputCount(); ++j)
        type->SetOutputHelp(j, j < int(outputs.size()) ? outputs[size_t(j)] : std::string());
    types.emplace(key, std::move(type));
    return true;
}

UserMetaType* UserMetaTypeCache::Find(const std::string& name) const
{
    const auto it = types.find(lower_ascii(name));
    return it == types.end() ? nullptr : it->second.get();
}

// Ownership passes to the caller while the object keeps its address. Nodes that use the type stay
// valid only as long as the caller keeps it alive.
std::unique_ptr<UserMetaType> UserMetaTypeCache::Take(const std::string& name)
{
    const auto it = types.find(lower_ascii(name));
    if (it == types.end())
        return nullptr;
    std::unique_ptr<UserMetaType> type = std::move(it->second);
    types.erase(it);
    return type;
}

void UserMetaTypeCache::Put(const std::string& name, std::unique_ptr<UserMetaType> type)
{
    // An entry already under this key is destroyed, so a type still in use has to be taken out
    // first, as CBuilder::Update does on a rename.
    types[lower_ascii(name)] = std::move(type);
}

// ---------------------------------------------------------------- slots

InputSlot::InputSlot(const KytPoint& at, int i, Node* node) : Slot(at, KytPoint(5, 5), KytPoint(13, 5), i, node) {}

void InputSlot::Move(const KytPoint& offset, DamageList* damage)
{
    // The slot's own shift adds no damage, since Node::Move passes the damage list along with the
    // whole node's rectangle. Only the attached wire adds its own.
    GZoneRectTool::Move(offset, nullptr);
    anchor = Int16(anchor + offset);
    if (wire)
        wire->FollowEnd(offset, damage);
}

std::ostream& InputSlot::Write(std::ostream& out) const
{
    return out << (wire ? "Connected" : "Not connected") << '\n';
}

OutputSlot::OutputSlot(const KytPoint& at, int i, Node* node) : Slot(at, KytPoint(12, 5), KytPoint(5, 5), i, node) {}

void OutputSlot::Move(const KytPoint& offset, DamageList* damage)
{
    GZoneRectTool::Move(offset, nullptr);
    anchor = Int16(anchor + offset);
    for (Wire* wire : wires)
        wire->FollowStart(offset, damage);
}

std::ostream& OutputSlot::Write(std::ostream& out) const
{
    if (count == 0)
        return out << "Not connected\n";
    if (count == 1)
        return out << "1 wire connected\n";
    return out << count << " wires connected\n";
}

void OutputSlot::AttachWire(Wire* wire)
{
    wires.push_back(wire);
    ++count;
}

void OutputSlot::DetachWire(Wire* wire)
{
    const auto it = std::find(wires.begin(), wires.end(), wire);
    // A wire that is not attached changes nothing, which keeps count equal to the length of the
    // list.
    if (it == wires.end())
        return;
    wires.erase(it);
    --count;
}

// ---------------------------------------------------------------- nodes

Node::Node(const KytPoint& p, _MetaType* t, const std::string& instanceName, int* nextId)
    : GRectWnd(p, DefaultModuleSize(*t)), id(nextId ? (*nextId)++ : 0), type(t), idCounter(nextId)
{
    // Inlets and outlets ignore the instance name given. The fixed names cannot clash with each
    // other, because AddNode accepts only one of each in a patch.
    name = t->IsInlet() ? "in" : t->IsOutlet() ? "out" : instanceName;
    BuildArgumentList(arguments, *t);
    commit = t->HasPanel() ? 1 : 0;
    KytPoint anchor = p + KytPoint(1, 0);
    const std::vector<int16_t>& in = t->GetInputOffsets();
    // Wires keep the addresses of these slots, so neither vector may grow once the node is in use.
    inputs.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Each offset is a step from the slot before, not from the node's top. A node at y 100
        // with offsets 10, 15 and 15 has its slots at 110, 125 and 140.
        anchor.y += in[i];
        inputs.emplace_back(anchor, int(i), this);
    }
    anchor = p + KytPoint(corner2.x - corner1.x - 2, 0);
    const std::vector<int16_t>& out = t->GetOutputOffsets();
    outputs.reserve(out.size());
    for (size_t j = 0; j < out.size(); ++j) {
        anchor.y += out[j];
        outputs.emplace_back(anchor, int(j), this);
    }
}

Node::Node(const Node& other)
    : GRectWnd(other), id(other.id), name(other.name), type(other.type), arguments(other.arguments),
      commit(other.commit), idCounter(other.idCounter), inputs(other.inputs), outputs(other.outputs)
{
    // The copied slots still name the original as their owner, so they are pointed at this node.
    // The id is copied as well; a copy draws no new number from the counter.
    for (InputSlot& slot : inputs)
        slot.owner = this;
    for (OutputSlot& slot : outputs)
        slot.owner = this;
}

void Node::Move(const KytPoint& offset, DamageList* damage)
{
    GZoneRectTool::Move(offset, damage);
    for (InputSlot& slot : inputs)
        slot.Move(offset, damage);
    for (OutputSlot& slot : outputs)
        slot.Move(offset, damage);
}

int Node::FindInputAt(const GZoneRect& probe) const
{
    for (const InputSlot& slot : inputs)
        if (slot.Intersects(probe))
            return slot.index;
    return -1;
}

int Node::FindOutputAt(const GZoneRect& probe) const
{
    for (const OutputSlot& slot : outputs)
        if (slot.Intersects(probe))
            return slot.index;
    return -1;
}

bool Node::BodyContains(const GZoneRect& probe) const
{
    // The strips of 5 units along the left and right edges belong to the slots. For a node from x
    // 100 to 180 the body runs from 105 to 175.
    return GZoneRect(corner1 + KytPoint(5, 0), corner2 - KytPoint(5, 0)).Intersects(probe);
}

bool Node::Probe(const GZoneRect& probe) const
{
    // A probe inside the rectangle can still miss: in a side strip between two slots it touches
    // neither a slot nor the body.
    return Intersects(probe) && (FindInputAt(probe) >= 0 || FindOutputAt(probe) >= 0 || BodyContains(probe));
}

bool Node::ProbeDetail(NodeHit& hit) const
{
    hit.onNode = hit.onBody = hit.onInput = hit.onOutput = false;
    if (!Intersects(hit.probe))
        return false;
    hit.onNode = true;
    // Slots win over the body where a probe touches both, and inputs win over outputs. In a side
    // strip between slots the result is false although onNode is already set, so callers can tell
    // that case from a complete miss.
    if ((hit.slot = FindInputAt(hit.probe)) >= 0) {
        hit.onInput = true;
        return true;
    }
    if ((hit.slot = FindOutputAt(hit.probe)) >= 0) {
        hit.onOutput = true;
        return true;
    }
    hit.slot = 0;
    hit.onBody = BodyContains(hit.probe);
    return hit.onBody;
}

GZoneRect Node::GetBodyRect() const
{
    // The picture's area leaves room for the slots, and more where the node has any. With inputs
    // and outputs, a node from (100, 50) to (180, 120) gives (113, 55) to (168, 115).
    KytPoint low = corner1 + KytPoint(8, 0), high = corner2 - KytPoint(7, 0);
    if (!inputs.empty())
        low += KytPoint(5, 5);
    if (!outputs.empty())
        high -= KytPoint(5, 5);
    return GZoneRect(low, high);
}

int Node::AttachToBench(const std::string& bitmapName, KytActiveRect* bench)
{
    // Each node has a block of 64 control ids. Node 3 starts at 192: its picture is 193, its
    // inputs count from 194 and its outputs from 225. That leaves room for 31 inputs and 31
    // outputs before the ids run into the next range.
    const int base = 64 * id;
    SetBitmap(bitmapName, bench, base + 1, GetBodyRect());
    for (InputSlot& slot : inputs)
        slot.Attach(bench, base + 2 + slot.index);
    for (OutputSlot& slot : outputs)
        slot.Attach(bench, base + 33 + slot.index);
    return 0;
}

// ---------------------------------------------------------------- wires

void Wire::SplitStraightPath()
{
    // A straight wire gets a bend at its middle, so that moving one end shifts only the half next
    // to it. From (0, 0) to (100, 40) the bend is at (50, 20). A path that already has bends is
    // left as it is.
    if (path.SegmentCount() != 1)
        return;
    GZoneLine::PSegment segment(path, 0);
    const GZoneRect extent(segment.corner1, segment.corner2);
    path.SplitAfter(segment, extent.corner1 + Halve(extent.corner2 - extent.corner1));
}

void Wire::FollowStart(const KytPoint& offset, DamageList* damage)
{
    // When both ends are selected, both nodes move by the same offset. The whole path is then
    // moved once, here, and FollowEnd does nothing, or the wire would travel twice as far.
    if (BothEndsSelected()) {
        path.Move(offset, damage);
        return;
    }
    SplitStraightPath();
    GZoneLine::PPoint(path, 0).Move(offset, damage);
}

void Wire::FollowEnd(const KytPoint& offset, DamageList* damage)
{
    if (BothEndsSelected())
        return;
    SplitStraightPath();
    // A path of n segments has n + 1 points, so the segment count is the index of the last one.
    GZoneLine::PPoint(path, path.SegmentCount()).Move(offset, damage);
}

// ---------------------------------------------------------------- the graph

Graph::Graph(const std::string& name, MetaTypeTable& meta, UserMetaTypeCache& user, MissingTypeList& missing)
    : ownType(name, "", 0, 0, 0), reserved(KytReservedWords()), metaTypes(meta), userTypes(user),
      missingTypes(missing)
{
}

Graph::~Graph()
{
    // Wires point to slots inside the nodes, so they are dropped first, here and in Clear.
    wires.clear();
    nodes.clear();
}

bool Graph::AddNode(const Node& node)
{
    // A patch has at most one inlet and one outlet module, also when a
    // [UserType] section has set the counts back to 0 under one.
    auto hasNodeLike = [this](bool (_MetaType::*is)() const) {
        return std::any_of(nodes.begin(), nodes.end(), [is](const Node& n) { return (n.type->*is)(); });
    };
    if ((node.type->IsInlet() && (ownType.GetInputCount() != 0 || hasNodeLike(&_MetaType::IsInlet))) ||
        (node.type->IsOutlet() && (ownType.GetOutputCount() != 0 || hasNodeLike(&_MetaType::IsOutlet))))
        return false;
    // The directions swap because the inlet is seen from inside the patch: an inlet module with 3
    // outputs gives the patch 3 inputs.
    if (node.type->IsInlet())
        ownType.SetPatchInputCount(node.type->GetOutputCount());
    if (node.type->IsOutlet())
        ownType.SetPatchOutputCount(node.type->GetInputCount());
    // The graph stores a copy, so the caller's node is not the one to connect or remove. List
    // elements keep their addresses, and wires and callers can hold pointers to them.
    nodes.emplace_back(node);
    modified = true;
    return true;
}

void Graph::RemoveNode(Node* node)
{
    // The wires go before the node because they point to its slots, and the slots at their other
    // ends must forget them too.
    for (int i = node->GetInputCount() - 1; i >= 0; --i)
        RemoveInputWire(node->GetInput(i));
    for (int j = node->GetOutputCount() - 1; j >= 0; --j)
        RemoveOutputWires(node->GetOutput(j));
    if (node->type->IsInlet())
        ownType.SetPatchInputCount(0);
    if (node->type->IsOutlet())
        ownType.SetPatchOutputCount(0);
    // Compared by address rather than by id, since copies of a node share its id. The pointer is
    // invalid after this line.
    nodes.remove_if([node](const Node& n) { return &n == node; });
    modified = true;
}

Wire* Graph::Connect(Node* from, int output, Node* to, int input)
{
    wires.emplace_front(&from->GetOutput(output), &to->GetInput(input));
    Wire* wire = &wires.front();
    // Both slots record the wire, so that moving a node can drag it along and removing the node
    // can find it.
    wire->to->AttachWire(wire);
    wire->from->AttachWire(wire);
    modified = true;
    return wire;
}

void Graph::RemoveWire(Wire* wire)
{
    // The slots must let go of the wire while it still exists; remove_if destroys it.
    wire->to->DetachWire(wire);
    wire->from->DetachWire(wire);
    wires.remove_if([wire](const Wire& w) { return &w == wire; });
    modified = true;
}

void Graph::RemoveInputWire(InputSlot& input)
{
    if (Wire* wire = input.GetWire())
        RemoveWire(wire);
}

void Graph::RemoveOutputWires(OutputSlot& output)
{
    // A copy is needed because each RemoveWire erases an entry from the slot's own list, which
    // would break a loop running over that list.
    const std::list<Wire*> attached = output.Wires();
    RemoveWires(attached);
}

void Graph::RemoveWires(const std::list<Wire*>& list)
{
    for (Wire* wire : list)
        RemoveWire(wire);
}

void Graph::Clear()
{
    wires.clear();
    nodes.clear();
    // Each setter names the picture as the patch's own, counts or not.
    ownType.SetPatchInputCount(0);
    ownType.SetPatchOutputCount(0);
    // Numbering starts again at 0, which is possible only because no nodes are left; control ids
    // are derived from these numbers.
    nextId = 0;
    modified = false;
}

Node* Graph::FindNode(int id)
{
    for (Node& node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

Node* Graph::FindNodeByName(const std::string& name)
{
    for (Node& node : nodes)
        if (NameMatchesNode(name, node.name))
            return &node;
    return nullptr;
}

int Graph::CountNodesOfType(const _MetaType& type) const
{
    return int(std::count_if(nodes.begin(), nodes.end(), [&](const Node& n) { return SameTypeName(*n.type, type); }));
}

bool Graph::IsNameTaken(const std::string& name) const
{
    for (const Node& node : nodes)
        if (NameMatchesNode(name, node.name))
            return true;
    // Reserved words are compared with the name as cut by CutToFixedText, while the patch's own
    // name below must match in full.
    const std::string fixed = CutToFixedText(name);
    if (std::find(reserved.begin(), reserved.end(), fixed) != reserved.end())
        return true;
    return name == ownType.GetName();
}

void Graph::MakeUniqueName(const _MetaType& type, std::string& name) const
{
    const std::string prefix = KytMakeUniquePrefix();
    // An instance name is a MOM identifier, whatever the sub-patch is called.
    std::string typeName = type.GetName();
    KytMakeIdentifier(typeName);
    // The count is only a starting guess. With two nodes of the type the first number tried is 3,
    // and the loop goes on to 4 and beyond while the name is taken, as can happen after a node was
    // removed.
    for (int n = CountNodesOfType(type) + 1;; ++n) {
        const std::string number = "_" + IntToText(n);
        // The type name gives way to the number: the whole name (prefix
        // included) stays within what the engine reads apart.
        const size_t room = kMadeNameMax > prefix.size() + number.size() ? kMadeNameMax - prefix.size() - number.size() : 0;
        // With a prefix of 4 characters and the number "_12", the type name is cut to 53, giving
        // 60 in all. The number is never cut, so each round tries a different name.
        const std::string candidate = prefix + typeName.substr(0, room) + number;
        if (!IsNameTaken(candidate)) {
            name = candidate;
            return;
        }
    }
}

void Graph::UpdateAudioOutputFlag()
{
    // The flag needs exactly one audio output module; a patch with none or with two does not get
    // it.
    const auto outputs = std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.type->IsAudioOutput(); });
    ownType.SetAudioOutput(outputs == 1);
}
