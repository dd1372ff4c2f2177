// Polyphony analysis: voice counts from the polyphonic sources along the
// wires, stopped by voice mixers, and the three wirings the engine cannot run.
#include "builder/graph.h"

#include "synth/module_type.h"

#include <cstring>

namespace {

// Works out how many voices each node carries and marks nodes whose wiring is refused.
// CheckPolyphony clears the nodes, then calls Analyse on them; Analyse climbs the wires through
// AnalyseInputs, so a node's sources are visited before its own count is set. Results live in
// polyState, voiceCount and error, and a state other than kPolyUnknown keeps a node from being
// worked out twice. SetVoiceCount changes the source arguments and checks again, because the old
// results no longer fit.
constexpr const char* kVoices = "Number of Voices";
constexpr int kDefaultSourceVoices = 4;

const char kPolyphonicAudioOutput[] = "An audio output can't be polyphonic; you must use a Polymixer before it.";
const char kPolyphonicSink[] =
    "A module with no output pins can't be polyphonic; you must use a Polymixer before it.";
const char kMixedVoiceCounts[] =
    "This module has at least two inputs that originate from polyphonic modules with a different number of voices.";

}  // namespace

ArgumentValue* Node::FindArgument(const char* parameterName)
{
    for (ArgumentValue& value : arguments) {
        const char* name = value.parameter ? value.parameter->GetName() : nullptr;
        if (name && std::strcmp(name, parameterName) == 0)
            return &value;
    }
    return nullptr;
}

void Node::ResetPolyphony()
{
    polyState = kPolyUnknown;
    voiceCount = 0;
    error.reset();
}

void Node::SetError(const char* message)
{
    polyState = kPolyError;
    voiceCount = 0;
    error = std::make_unique<_connection_error>(message);
}

void Node::Analyse()
{
    if (polyState != kPolyUnknown)
        return;
    if (type->IsPolyphonicSource()) {
        int voices = kDefaultSourceVoices;
        if (ArgumentValue* value = FindArgument(kVoices))
            GetIntArgument(*value, voices);
        voiceCount = voices > 0 ? voices : 0;
        // A count of 4 is polyphonic, 1 is monophonic, and 0 or -2 is invalid with 0 stored.
        polyState = voices <= 0 ? kPolyInvalid : voices == 1 ? kPolyMonophonic : kPolyPolyphonic;
        return;
    }
    if (type->IsVoiceMixer()) {
        AnalyseInputs();
        // Must run before voiceCount becomes 1: the argument takes the number of voices arriving,
        // such as 4. A count of 0 is written as 1.
        if (ArgumentValue* value = FindArgument(kVoices))
            SetIntArgument(*value, voiceCount == 0 ? 1 : voiceCount);
        voiceCount = 1;
        if (!IsInError())
            polyState = kPolyMonophonic;
        return;
    }
    AnalyseInputs();
    if (IsInError() || voiceCount <= 1)
        return;
    if (type->IsAudioOutput())
        SetError(kPolyphonicAudioOutput);
    else if (type->GetOutputCount() == 0)
        SetError(kPolyphonicSink);
}

void Node::AnalyseInputs()
{
    // Marks the node as part of the current walk, so a wire leading back here is seen as a loop
    // instead of recursing without end.
    polyState = kPolyAnalysing;
    voiceCount = 1;
    bool allInLoop = true, anyConnected = false, ended = false;
    int common = 1;
    for (InputSlot& input : inputs) {
        if (!input.IsConnected())
            continue;
        Node* source = input.GetWire()->GetSource();
        if (source->polyState == kPolyAnalysing) {
            anyConnected = true;
            continue;
        }
        source->Analyse();
        // Tested before the count, because a node reset inside a loop also has count 0. It adds no
        // voices.
        if (source->polyState == kPolyUnknown) {
            allInLoop = false;
            anyConnected = true;
        } else if (source->voiceCount == 0) {
            voiceCount = 0;
            if (!IsInError())
                polyState = kPolyInvalid;
            ended = true;
            break;
        } else if (source->polyState == kPolyPolyphonic) {
            // A common of 1 means no polyphonic input so far. Inputs of 4, 1 and 4 voices give 4;
            // 4 and then 2 is an error.
            if (source->voiceCount == common || common == 1) {
                common = source->voiceCount;
                allInLoop = false;
                anyConnected = true;
            } else {
                SetError(kMixedVoiceCounts);
                ended = true;
                break;
            }
        } else {
            allInLoop = false;
            anyConnected = true;
        }
    }
    // With loop inputs alone there is no count to take, so the node returns to unknown and a later
    // Analyse may settle it. A node without wires fails anyConnected and becomes monophonic.
    if (!ended && allInLoop && anyConnected) {
        ResetPolyphony();
        return;
    }
    if (IsInError())
        return;
    voiceCount = common;
    polyState = common > 1 ? kPolyPolyphonic : kPolyMonophonic;
}

bool Graph::CheckPolyphony()
{
    // Needs its own loop: Analyse also reaches nodes further down the list, and resetting them
    // later would wipe their results.
    for (Node& node : nodes)
        node.ResetPolyphony();
    for (Node& node : nodes)
        node.Analyse();
    bool ok = true;
    for (const Node& node : nodes)
        ok = ok && !node.IsInError();
    polyphonyError = !ok;
    return ok;
}

bool Graph::HasPolyphonicSource() const
{
    for (const Node& node : nodes)
        if (node.type->IsPolyphonicSource())
            return true;
    return false;
}

int Graph::GetVoiceCount()
{
    int count = -1;
    for (Node& node : nodes) {
        if (!node.type->IsPolyphonicSource())
            continue;
        ArgumentValue* value = node.FindArgument(kVoices);
        int voices = 0;
        if (!value || !GetIntArgument(*value, voices))
            continue;
        // Sources that disagree, such as 4 and 8, answer 0, which SetVoiceCount takes as leaving
        // the arguments alone.
        if (count >= 0 && voices != count)
            return 0;
        count = voices;
    }
    return count < 0 ? 1 : count;
}

bool Graph::SetVoiceCount(int n)
{
    if (n != 0)
        for (Node& node : nodes)
            if (node.type->IsPolyphonicSource())
                if (ArgumentValue* value = node.FindArgument(kVoices))
                    SetIntArgument(*value, n);
    return CheckPolyphony();
}
