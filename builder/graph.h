// The patch graph: the modules placed on the bench (nodes), their pins
// (slots) and the wires between them, with the patch's own type; the tables
// of built-in and sub-patch meta types it uses; its layout text and its
// polyphony analysis. Built with or without a bench window. Nodes and wires
// never move in memory while they are in the graph: slots, wires and the
// selection keep pointers to them. UI thread only.
#pragma once
#include "builder/argument_value.h"
#include "builder/meta_type.h"
#include "builder/rect_tool.h"
#include "builder/wire_path.h"

#include <climits>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class CTypeRepository;
class PlxDb;
class SectionReader;
class Node;
class Wire;

// ---------------------------------------------------------------- errors

// What a graph operation reports: the message, whole.
class _class_error {
public:
    explicit _class_error(std::string text) : message(std::move(text)) {}
    virtual ~_class_error() = default;
    const std::string& GetText() const { return message; }

private:
    std::string message;
};
// A required key is missing.
class _logical_error : public _class_error {
public:
    using _class_error::_class_error;
};
// Wiring, polyphony and loop errors.
class _connection_error : public _class_error {
public:
    using _class_error::_class_error;
};
// A refusal the bench reports as a warning (a module it cannot place).
class _class_warning : public _class_error {
public:
    using _class_error::_class_error;
};
using BuilderError = std::unique_ptr<_class_error>;

// ---------------------------------------------------------------- type tables

// One MetaType per type of the repository, by internal name (exact).
// A MetaType is made when it is first asked for: a graph read from text to
// count its voices names a handful of the repository's types, and making
// them all was most of that read. The repository is filled before any table
// is made and then only read (synth/type_repository.h).
class MetaTypeTable {
public:
    // No repository gives an empty table.
    explicit MetaTypeTable(CTypeRepository* repository) : repository(repository) {}
    MetaType* Find(const std::string& name) const;
    // In the repository's index order.
    const std::vector<MetaType*>& Types() const;

private:
    CTypeRepository* repository;
    mutable std::map<std::string, std::unique_ptr<MetaType>> byName;
    mutable std::vector<MetaType*> inOrder;
    mutable bool complete = false;   // every type made and inOrder filled
};

// Sub-patch types loaded from the library, by name with ASCII letters lowered.
class UserMetaTypeCache {
public:
    // library may be null: nothing loads.
    explicit UserMetaTypeCache(PlxDb* library) : library(library) {}
    // True when the library has exactly one sub-patch of that name (compared
    // as the library compares names); the type is then cached.
    bool Load(const std::string& name);
    UserMetaType* Find(const std::string& name) const;
    void Clear() { types.clear(); }
    size_t size() const { return types.size(); }
    // Removes the type under the name (compared in ASCII lower case) and hands it over; none when absent.
    std::unique_ptr<UserMetaType> Take(const std::string& name);
    // Keeps the type under the name, replacing any type there.
    void Put(const std::string& name, std::unique_ptr<UserMetaType> type);

private:
    PlxDb* library;
    std::map<std::string, std::unique_ptr<UserMetaType>> types;
};

// Placeholder types for sub-patches the library lacks; owned by the list's holder.
using MissingTypeList = std::list<std::unique_ptr<UserMetaType>>;

// ---------------------------------------------------------------- slots

class Slot : public GRectTool {
public:
    Slot(const KytPoint& anchor, const KytPoint& low, const KytPoint& high, int index, Node* owner)
        : GRectTool(anchor - low, anchor + high), index(int16_t(index)), owner(owner), anchor(anchor)
    {
    }
    virtual void AttachWire(Wire* wire) = 0;
    virtual void DetachWire(Wire* wire) = 0;
    const KytPoint& GetAnchor() const { return anchor; }

    int16_t index;
    Node* owner;

protected:
    KytPoint anchor;
};

class InputSlot : public Slot {
public:
    InputSlot(const KytPoint& anchor, int index, Node* owner);

    // The slot, then the anchor, then the wire's end follow.
    void Move(const KytPoint& offset, DamageList* damage) override;
    // "Connected" or "Not connected", and a line end.
    std::ostream& Write(std::ostream& out) const override;
    void AttachWire(Wire* w) override { wire = w; }
    void DetachWire(Wire*) override { wire = nullptr; }

    bool IsConnected() const { return wire != nullptr; }
    Wire* GetWire() const { return wire; }

private:
    Wire* wire = nullptr;
};

class OutputSlot : public Slot {
public:
    OutputSlot(const KytPoint& anchor, int index, Node* owner);

    void Move(const KytPoint& offset, DamageList* damage) override;
    // "Not connected", "1 wire connected" or "<n> wires connected", and a line end.
    std::ostream& Write(std::ostream& out) const override;
    void AttachWire(Wire* wire) override;
    void DetachWire(Wire* wire) override;

    bool IsConnected() const { return count > 0; }
    const std::list<Wire*>& Wires() const { return wires; }
    int WireCount() const { return count; }

private:
    std::list<Wire*> wires;  // in attach order
    int count = 0;
};

// ---------------------------------------------------------------- nodes and wires

// Polyphony states of a node.
enum PolyphonyState {
    kPolyUnknown = 0,     // not analysed, or fed only from a loop
    kPolyInvalid = 1,     // upstream error, or a source of 0 voices
    kPolyError = 2,       // an error at this node
    kPolyAnalysing = 3,   // on the current path
    kPolyMonophonic = 4,
    kPolyPolyphonic = 5,
};

// What a probe found on a node.
struct NodeHit {
    explicit NodeHit(const KytPoint& p) : probe(p, p + KytPoint(1, 1)) {}
    GZoneRect probe;
    bool onNode = false, onBody = false, onInput = false, onOutput = false;
    int slot = 0;
};

class Node : public GRectWnd {
public:
    static constexpr int kUnsorted = INT_MAX;

    // A 48 × 48 box at position with the type's pins; the id is the graph's
    // next id (then incremented). Inlets are named "in", outlets "out".
    Node(const KytPoint& position, _MetaType* type, const std::string& name, int* nextId);
    // Id, name, type, values, row, slots (their wires kept) and counter are
    // copied; depth, polyphony and selection start afresh.
    Node(const Node& other);
    Node& operator=(const Node&) = delete;

    // The box and its help zone, then every input and output with its wires.
    void Move(const KytPoint& offset, DamageList* damage) override;
    // The "[Node]" keys (no header).
    std::ostream& WriteFields(std::ostream& out) const override;
    std::ostream& Write(std::ostream& out) const override { return WriteFields(out); }

    int GetInputCount() const { return int(inputs.size()); }
    int GetOutputCount() const { return int(outputs.size()); }
    InputSlot& GetInput(int i) { return inputs[size_t(i)]; }
    OutputSlot& GetOutput(int i) { return outputs[size_t(i)]; }
    const InputSlot& GetInput(int i) const { return inputs[size_t(i)]; }
    const OutputSlot& GetOutput(int i) const { return outputs[size_t(i)]; }
    KytPoint GetInputAnchor(int i) const { return inputs[size_t(i)].GetAnchor(); }
    KytPoint GetOutputAnchor(int i) const { return outputs[size_t(i)].GetAnchor(); }

    // First slot overlapping the probe, or -1.
    int FindInputAt(const GZoneRect& probe) const;
    int FindOutputAt(const GZoneRect& probe) const;
    // The box inset by 5 left and right overlaps the probe.
    bool BodyContains(const GZoneRect& probe) const;
    bool Probe(const GZoneRect& probe) const;
    // Inputs, then outputs, then the body; false with onNode set when none is hit.
    bool ProbeDetail(NodeHit& hit) const;
    GZoneRect GetBodyRect() const;
    // The bitmap, the tags (64 × id + 1 the box, + 2 + i input i, + 33 + j
    // output j) and the help zones. Answers 0.
    int AttachToBench(const std::string& bitmapName, KytActiveRect* bench);

    // MOM text: wires to nodes not placed yet; the instance line; one per
    // voice for a polyphonic module (the row on voice 0 only).
    int CountWiresToUnsorted() const;
    BuilderError WriteInstance(std::ostream& out) const;
    BuilderError WriteVoiceInstances(std::ostream& out) const;

    // Polyphony (the analysis of the graph).
    void ResetPolyphony();
    void Analyse();
    void AnalyseInputs();
    bool IsInError() const { return polyState == kPolyInvalid || polyState == kPolyError; }
    // The "Number of Voices" value, when the type has one.
    ArgumentValue* FindArgument(const char* parameterName);

    int depth = kUnsorted;
    int id = 0;
    std::string name;
    _MetaType* type;  // not owned
    ArgumentList arguments;
    int16_t commit = 0;
    PolyphonyState polyState = kPolyUnknown;
    int voiceCount = 0;
    std::unique_ptr<_connection_error> error;
    int* idCounter;
    bool selected = false;

private:
    void SetError(const char* message);

    std::vector<InputSlot> inputs;
    std::vector<OutputSlot> outputs;
};

class Wire {
public:
    Wire(OutputSlot* from, InputSlot* to) : from(from), to(to) {}

    Node* GetSource() const { return from->owner; }
    Node* GetDestination() const { return to->owner; }
    // The path follows a moved output (its first vertex) or input (its last);
    // with both end nodes selected the whole path moves once, with the output.
    void FollowStart(const KytPoint& offset, DamageList* damage);
    void FollowEnd(const KytPoint& offset, DamageList* damage);
    // The "[Connection]" keys (no header).
    std::ostream& Write(std::ostream& out) const;
    // The plain wire line; the lines of one wire by the voice counts of its ends.
    void WriteMom(std::ostream& out) const;
    BuilderError WritePolyphonicMom(std::ostream& out) const;

    OutputSlot* from;
    InputSlot* to;
    GLine path;

private:
    bool BothEndsSelected() const { return GetSource()->selected && GetDestination()->selected; }
    // A one-segment path gets a zero jog at its middle first, so one end can move alone.
    void SplitStraightPath();
};

// ---------------------------------------------------------------- the graph

class Graph {
public:
    Graph(const std::string& name, MetaTypeTable& metaTypes, UserMetaTypeCache& userTypes, MissingTypeList& missing);
    virtual ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Appends a copy of the node (pointers then go to the copy); false, and
    // nothing added, for a second inlet or outlet.
    bool AddNode(const Node& node);
    // Its wires (inputs last to first, then outputs), then the node. A view
    // of the graph first lets go of what points at them (the bench's selection).
    virtual void RemoveNode(Node* node);
    // A new wire at the front of the list; nothing is checked.
    Wire* Connect(Node* from, int output, Node* to, int input);
    virtual void RemoveWire(Wire* wire);
    void RemoveInputWire(InputSlot& input);
    void RemoveOutputWires(OutputSlot& output);
    void RemoveWires(const std::list<Wire*>& list);
    virtual void Clear();

    Node* FindNode(int id);
    Node* FindNodeByName(const std::string& name);
    int CountNodesOfType(const _MetaType& type) const;
    // A node's name (prefix-less), a reserved word (exact) or the patch's own name.
    bool IsNameTaken(const std::string& name) const;
    // A fresh prefix, the type name (shortened so that the whole name stays
    // within 60 characters), "_" and the first free number from the count of
    // that type + 1.
    void MakeUniqueName(const _MetaType& type, std::string& name) const;
    void UpdateAudioOutputFlag();
    // The modules (names as the MOM text has them) whose settings dialog
    // changed their values since the last take: a rebuilt player starts them
    // from those values instead of the state it carries over. Undo keeps
    // the names, so an undone change starts from the restored values too.
    void NoteSettingsChanged(const std::string& name) { settingsChanged.push_back(name); }
    std::vector<std::string> TakeSettingsChanged() { return std::exchange(settingsChanged, {}); }

    // Layout text.
    std::ostream& WriteLayout(std::ostream& out);
    bool WriteSelection(std::ostream& out, const std::list<Node*>& selection);
    // Adds a whole layout's sections; a failing section is logged and skipped. Always none.
    BuilderError LoadLayout(std::istream& in);
    BuilderError RestoreLayout(std::istream& in) { return LoadLayout(in); }
    // Adds a selection with fresh ids and names; the first error met.
    BuilderError Paste(std::istream& in, std::list<Node*>& newNodes);
    // Builds and adds one node; the node added, or null.
    Node* ReadNode(const SectionReader& section, bool checkNames);
    BuilderError ReadWire(const SectionReader& section);
    void ReadUserType(const SectionReader& section);
    // Gives the wire a new drawn path from its outlet to its inlet, around
    // the modules where a way exists.
    void RouteWire(Wire& wire);

    // MOM text: the whole file (header, includes, head, instances in
    // dependency order, wires, voice bindings, the layout comment); the first
    // error met, the text written whole in any case. date is the build date
    // the header shows ("Mmm dd yyyy"); empty for this build's.
    BuilderError WriteMom(std::ostream& out, const std::string& version, const std::string& date = std::string());
    void ResetDepths();
    // Every node, sinks first; false when a cycle had to be broken (the list
    // may then be incomplete).
    bool SortNodes(std::list<Node*>& list);

    // Polyphony.
    bool CheckPolyphony();
    bool HasPolyphonicSource() const;
    int GetVoiceCount();
    bool SetVoiceCount(int n);

    std::list<Node>& Nodes() { return nodes; }
    const std::list<Node>& Nodes() const { return nodes; }
    std::list<Wire>& Wires() { return wires; }
    const std::list<Wire>& Wires() const { return wires; }
    UserMetaType& OwnType() { return ownType; }
    const UserMetaType& OwnType() const { return ownType; }
    MetaTypeTable& GetMetaTypes() { return metaTypes; }
    UserMetaTypeCache& GetUserTypes() { return userTypes; }
    MissingTypeList& GetMissingTypes() { return missingTypes; }
    bool IsModified() const { return modified; }
    void SetModified(bool flag) { modified = flag; }
    bool HasPolyphonyError() const { return polyphonyError; }
    int NextId() const { return nextId; }
    int* NextIdCounter() { return &nextId; }

private:
    // The type a "type" value names: built-in, a cached sub-patch, or a new placeholder.
    _MetaType* TypeForName(const std::string& typeName);

    std::list<Node> nodes;
    std::list<Wire> wires;
    std::vector<std::string> settingsChanged;
    UserMetaType ownType;
    std::vector<std::string> reserved;
    bool modified = false;
    bool polyphonyError = false;
    MetaTypeTable& metaTypes;
    UserMetaTypeCache& userTypes;
    MissingTypeList& missingTypes;
    int nextId = 0;
};
