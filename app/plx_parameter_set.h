// A document's parameter set: the host-visible parameter descriptions keyed
// by (module id, parameter index), the way control values reach the
// document's synth, and the interface-to-engine queue. The standalone and
// plug-in builds subclass it with their engine-to-interface queue and their
// host automation.
//
// Threads: the table and the synth calls are the UI thread's; the queue is
// written there and read by the synth on the audio thread.
#pragma once
#include "framework/kyt_queue.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

class Synth;

// A parameter as hosts know it; ordered by module id, then parameter index.
struct ParameterKey {
    int32_t module = 0;
    int32_t parameter = 0;
    auto operator<=>(const ParameterKey&) const = default;
};

// What the set keeps of one parameter.
struct PlxParameterDescription {
    int32_t kind = 0;        // for hosts: 2 stepped integer, 3 switch, other values continuous
    bool flagA = false;      // carried for the hosts' descriptions
    bool flagB = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    int32_t defaultValue = 0;
    float range = 0.0f;      // maximum - minimum
    std::string name;        // alternatives of decreasing length, separated by newlines
    std::vector<std::string> optionLabels;   // the steps' labels; empty in every description made here
};

// Thrown for a key the set has no description of.
class ParamNotFoundException : public std::exception {
public:
    const char* what() const noexcept override { return "parameter not found"; }
};

class PlxParameterSet {
public:
    // The key of the placeholder every set holds, named "Unused".
    static constexpr ParameterKey kUnusedKey{-1, -1};

    // An empty table with the placeholder, no synth, the queue made.
    PlxParameterSet();
    virtual ~PlxParameterSet();
    PlxParameterSet(const PlxParameterSet&) = delete;
    PlxParameterSet& operator=(const PlxParameterSet&) = delete;

    // The engine-to-interface writer of the build.
    virtual KytGuiQueueWriter* GetGuiQueueWriter() = 0;
    // After a definition that asks for it (never for one made without
    // notify); the base does nothing. The plug-ins' hook for host-visible
    // parameters.
    virtual void OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description);

    // Makes the description and inserts it; a key that has one keeps it (the
    // first definition wins). With notify, OnParameterDefined follows with the
    // description the key keeps.
    void DefineParameter(int32_t module, int32_t parameter, int32_t kind, bool flagA, bool flagB, float minimum,
                         float maximum, int32_t defaultValue, const std::string& name, bool notify);
    // The application core's name for DefineParameter.
    void AddParameter(const ParameterKey& key, int32_t kind, bool flagA, bool flagB, float minimum, float maximum,
                      int32_t defaultValue, const std::string& name, bool notify)
    {
        DefineParameter(key.module, key.parameter, kind, flagA, flagB, minimum, maximum, defaultValue, name, notify);
    }

    // Copies the name into buffer, which holds length + 1 characters: the
    // first newline-separated alternative of at most length characters, else
    // the last one cut to length. Throws ParamNotFoundException for an
    // unknown key.
    void GetParameterName(const ParameterKey& key, char* buffer, size_t length) const;
    // The description, or null.
    const PlxParameterDescription* Find(const ParameterKey& key) const;
    size_t Count() const { return table.size(); }

    // Sends a position to the synth's parameter; nothing without a synth.
    void SetSynthParameter(const ParameterKey& key, int32_t value);
    // The synth's current value of the parameter (Synth::GetParameterValue);
    // 0 without a synth. The plug-ins answer their hosts' value requests with it.
    float GetParameterValue(const ParameterKey& key) const;
    void SetSynth(Synth* s) { synth = s; }
    Synth* GetSynth() const { return synth; }

    KytSimpleSynthQueue& SynthQueue() { return queue; }

private:
    Synth* synth = nullptr;   // not owned
    std::map<ParameterKey, PlxParameterDescription> table;
    KytSimpleSynthQueue queue;
};

// What receives the engine-to-interface messages a parameter-set UI drains
// (the player view).
class PlxEngineMessageTarget {
public:
    // UI thread. One drained message; a kind 3 text copy is the target's to free.
    virtual void HandleEngineMessage(const t_message& message) = 0;

protected:
    ~PlxEngineMessageTarget() = default;
};

// The interface side of a document's parameter set, made by the main window
// for each document: the document's views send values and messages through
// it, and the build's subclass hands the engine's messages to the owner on
// each timer tick. UI thread.
class PlxParameterSetUI {
public:
    // No owner; set is not owned.
    explicit PlxParameterSetUI(PlxParameterSet* set) : parameterSet(set) {}
    virtual ~PlxParameterSetUI() = default;
    PlxParameterSetUI(const PlxParameterSetUI&) = delete;
    PlxParameterSetUI& operator=(const PlxParameterSetUI&) = delete;

    // The host hears that the user grabbed a control (empty in the standalone build).
    virtual void BeginParameterEdit(const ParameterKey& key) = 0;
    // A position for the synth's parameter (the standalone build: SetSynthParameter).
    virtual void SetParameter(const ParameterKey& key, int32_t value) = 0;
    // The host hears that the user let go (empty in the standalone build).
    virtual void EndParameterEdit(const ParameterKey& key) = 0;
    // Writes the message into the set's interface-to-engine queue; false, and
    // the message lost without a report, when the queue's pool is exhausted.
    virtual bool SendToSynth(const t_message& message);
    // Timer tick: hands every waiting engine message to the owner.
    virtual void ProcessGuiQueue() = 0;

    // The other builds' names for the slots above.
    void SetParameterValue(const ParameterKey& key, int32_t value) { SetParameter(key, value); }
    bool PostToSynth(const t_message& message) { return SendToSynth(message); }
    void BeginEdit(const ParameterKey& key) { BeginParameterEdit(key); }
    void SetValue(const ParameterKey& key, int32_t value) { SetParameter(key, value); }
    void EndEdit(const ParameterKey& key) { EndParameterEdit(key); }
    bool PostMessage(const t_message& message) { return SendToSynth(message); }
    void FlushToInterface() { ProcessGuiQueue(); }

    void SetOwner(PlxEngineMessageTarget* target) { owner = target; }
    PlxEngineMessageTarget* GetOwner() const { return owner; }
    PlxParameterSet* GetParameterSet() const { return parameterSet; }

protected:
    PlxEngineMessageTarget* owner = nullptr;   // not owned; null until the player view registers
    PlxParameterSet* parameterSet;             // not owned
};
