// The MOM text of a graph: what the compiler builds the instrument or
// sub-patch from, with the layout in a trailing comment.
#include "builder/graph.h"

#include "builder/section_reader.h"
#include "framework/kyt_names.h"
#include "modular/engine_limits.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

const char kPolyphonyError[] =
    "An error has been detected in the polyphony. To correct the problem, make sure you did not forgetto use a "
    "polymixer with a polyphonic keyboard and that modules marked with an exclamation pointin the builder are not "
    "connected to two polyphonic keyboards.\nPolyphony will be disabled in the player.";
const char kLoopError[] = "Loop detected. Modules will not be sorted.";
const char kMonoInputError[] = "Error while connecting a polyphonic input to a monophonic output.";

// Placement order: further right first, then lower first (16-bit views).
struct PositionOrder {
    bool operator()(const Node* a, const Node* b) const
    {
        const KytPoint pa = Int16(a->corner1), pb = Int16(b->corner1);
        if (pa.x != pb.x)
            return pa.x > pb.x;
        return pa.y > pb.y;
    }
};

void keep_first(BuilderError& result, BuilderError error)
{
    if (error && !result)
        result = std::move(error);
}

std::string voice_name(const Node& node, int voice) { return node.name + "_" + IntToText(voice); }

bool is_voiced(const Node& node) { return node.voiceCount > 1 && !node.type->IsPolyphonicSource(); }

std::string wire_line(const std::string& from, int pin, const std::string& to, int input)
{
    return "  wire(" + from + "," + IntToText(pin) + ", " + to + "," + IntToText(input) + ");\n";
}

}  // namespace

int Node::CountWiresToUnsorted() const
{
    int count = 0;
    for (const OutputSlot& output : outputs)
        for (const Wire* wire : output.Wires())
            count += wire->GetDestination()->depth == kUnsorted;
    return count;
}

namespace {

void write_instance(std::ostream& out, const Node& node, const std::string& name, int row)
{
    out << "  " << node.type->GetMomName() << '\t' << name << '(' << IntToText(row) << ")(";
    for (size_t i = 0; i < node.arguments.size(); ++i) {
        if (i)
            out << ',';
        WriteArgument(out, node.arguments[i]);
    }
    out << ");\n";
}

}  // namespace

BuilderError Node::WriteInstance(std::ostream& out) const
{
    write_instance(out, *this, name, commit);
    return nullptr;
}

BuilderError Node::WriteVoiceInstances(std::ostream& out) const
{
    if (!is_voiced(*this))
        return WriteInstance(out);
    for (int i = 0; i < voiceCount; ++i)
        write_instance(out, *this, voice_name(*this, i), i == 0 ? commit : 0);
    return nullptr;
}

void Wire::WriteMom(std::ostream& out) const
{
    out << wire_line(GetSource()->name, from->index + 1, GetDestination()->name, to->index + 1);
}

BuilderError Wire::WritePolyphonicMom(std::ostream& out) const
{
    const Node& source = *GetSource();
    const Node& destination = *GetDestination();
    const int f = source.voiceCount, t = destination.voiceCount;
    const int a = to->index, b = from->index;
    const bool sourceIsKeyboard = source.type->IsPolyphonicSource();
    const int outputs = source.type->GetOutputCount(), inputs = destination.type->GetInputCount();
    if (f < 2 && t < 2) {
        WriteMom(out);
    } else if (f < 2) {
        if (destination.type->IsPolyphonicSource())
            WriteMom(out);
        else
            for (int i = 0; i < t; ++i)
                out << wire_line(source.name, b + 1, voice_name(destination, i), a + 1);
    } else if (t >= 2) {
        for (int i = 0; i < f; ++i)
            out << (sourceIsKeyboard ? wire_line(source.name, b + i * outputs + 1, voice_name(destination, i), a + 1)
                                     : wire_line(voice_name(source, i), b + 1, voice_name(destination, i), a + 1));
    } else if (!destination.type->IsVoiceMixer()) {
        return std::make_unique<_connection_error>(kMonoInputError);
    } else {
        for (int i = 0; i < f; ++i)
            out << (sourceIsKeyboard ? wire_line(source.name, b + i * outputs + 1, destination.name, a + i * inputs + 1)
                                     : wire_line(voice_name(source, i), b + 1, destination.name, a + i * inputs + 1));
    }
    return nullptr;
}

void Graph::ResetDepths()
{
    for (Node& node : nodes)
        node.depth = Node::kUnsorted;
}

bool Graph::SortNodes(std::list<Node*>& list)
{
    std::set<Node*, PositionOrder> all, ready;
    for (Node& node : nodes)
        all.insert(&node);
    int sequence = 0;
    bool result = true;
    while (list.size() < nodes.size()) {
        for (Node& node : nodes)
            if (node.depth == Node::kUnsorted && node.CountWiresToUnsorted() == 0)
                ready.insert(&node);
        if (ready.empty()) {
            // A cycle: broken at the first unsorted node in position order.
            result = false;
            while (!all.empty() && (*all.begin())->depth != Node::kUnsorted)
                all.erase(all.begin());
            if (all.empty())
                return false;
            ready.insert(*all.begin());
        }
        Node* next = *ready.begin();
        ready.erase(ready.begin());
        next->depth = sequence++;
        list.push_back(next);
    }
    return result;
}

BuilderError Graph::WriteMom(std::ostream& out, const std::string& version, const std::string& date)
{
    BuilderError result;
    if (!CheckPolyphony())
        result = std::make_unique<_connection_error>(kPolyphonyError);
    const bool voiced = !polyphonyError;

    out << "/* Corvane MOM file automatically generated by */\n";
    out << "/* Corvbuilder v." << version << "                           */\n";
    out << "/* DO NOT EDIT MANUALLY                        */\n\n";
    out << "/* Version compiled on " << (date.empty() ? std::string(__DATE__) : date) << " */\n";
    out << "/* $Revision: 1.73 $ */\n\n\n";

    std::vector<const _MetaType*> included;
    for (const Node& node : nodes)
        if (node.type->IsUserType() && std::find(included.begin(), included.end(), node.type) == included.end()) {
            included.push_back(node.type);
            out << "#include \"" << node.type->GetMomName() << "\"\n";
        }
    out << "\n\n";

    if (ownType.GetInputCount() != 0 || ownType.GetOutputCount() != 0)
        out << "module " << ownType.GetMomName() << '(' << IntToText(ownType.GetInputCount()) << " in, "
            << IntToText(ownType.GetOutputCount()) << " out) (int dummy) {\n";
    else
        out << "module main(0 in, 0 out) (" << KytMakeUniquePrefix() << ") {\n";

    ResetDepths();
    std::list<Node*> sorted;
    SortNodes(sorted);
    std::vector<const Node*> order;
    if (sorted.size() == nodes.size()) {
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            order.push_back(*it);
    } else {
        out << "/* Warning: a loop has been detected.\n   Modules will not be sorted. */\n\n";
        keep_first(result, std::make_unique<_connection_error>(kLoopError));
        for (const Node& node : nodes)
            order.push_back(&node);
    }
    for (const Node* node : order) {
        if (node->type->IsInlet() || node->type->IsOutlet())
            continue;
        keep_first(result, voiced ? node->WriteVoiceInstances(out) : node->WriteInstance(out));
    }
    out << '\n';
    for (const Wire& wire : wires) {
        if (voiced)
            keep_first(result, wire.WritePolyphonicMom(out));
        else
            wire.WriteMom(out);
    }
    out << '\n';
    if (voiced) {
        for (const Node& node : nodes)
            if (is_voiced(node))
                for (int i = 1; i < node.voiceCount; ++i)
                    out << "  enslave(" << voice_name(node, 0) << ", " << voice_name(node, i) << ");\n";
        out << '\n';
    }
    out << "}\n\n\n";
    out << "/* Corvbuilder information \n";
    WriteLayout(out);
    out << "End of Corvbuilder */\n";

    // Names the engine reads only in part (instances, their voice copies and
    // type names): the text is written, and the first is reported.
    for (const Node& node : nodes) {
        const std::string longest = voiced && is_voiced(node) ? voice_name(node, node.voiceCount - 1) : node.name;
        for (const std::string& name : {longest, node.type->GetMomName()})
            if (int(name.size()) > kInstanceNameMax)
                keep_first(result, std::make_unique<_class_error>(
                                       "The name " + name + " is longer than 63 characters; the sound engine cannot "
                                       "tell it apart."));
    }
    return result;
}
