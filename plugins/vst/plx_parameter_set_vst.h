// The VST plug-in's parameter set: the document's host-visible parameters get
// dense VST indices in the order they are defined, values travel between
// their own units and the host's 0..1, engine changes are reported to the host
// as automation, and the user's edits go through the host (begin, values, end).
//
// Threads: parameters are defined on the UI thread; the host's parameter
// calls may come from any thread (hosts automate from their audio thread),
// and read the index (HostParameterIndex) without ever seeing it grow. Write
// runs where the engine reports values.
#pragma once
#include "framework/kyt_queue.h"
#include "plugins/common/host_parameter_index.h"
#include "plugins/common/plugin_parameter_set_ui.h"
#include "app/plx_parameter_set.h"

#include <atomic>
#include <cstdint>
#include <memory>

// What the parameter set asks of the effect (PlxAudioEffect).
class PlxVstParameterHost {
public:
    // Reports a value to the host (audioMasterAutomate) after setting it;
    // nothing while a program or a chunk is being loaded.
    virtual void NotifyParameterChanged(int32_t index, float value) = 0;
    // The effect has an editor (the SDK's getEditor).
    virtual bool HasEditor() = 0;
    // audioMasterBeginEdit / audioMasterEndEdit.
    virtual void BeginHostEdit(int32_t index) = 0;
    virtual void EndHostEdit(int32_t index) = 0;

protected:
    ~PlxVstParameterHost() = default;
};

// Value conversions between a parameter's own units and the host's 0..1.
// Kinds: 2 list of options, 3 switch, others continuous.
namespace PlxVstValues {
// The nearest integer, halves away from zero.
int32_t Nearest(double y);
// v in 0..1; 0 when the range is empty.
float Normalise(const PlxParameterDescription& entry, float v);
// x in 0..1 to the integer position it names (see the .cpp for the rule).
int32_t Denormalise(const PlxParameterDescription& entry, float x);
}  // namespace PlxVstValues

class PlxParameterSetVst : public PlxParameterSet, public KytSplitGuiQueueWriter {
public:
    struct HostParameter {
        int32_t index = 0;                                // the VST index
        std::shared_ptr<std::atomic<bool>> userEditing;   // between the user's grab and release
        const PlxParameterDescription* entry = nullptr;   // the set's own description
    };

    explicit PlxParameterSetVst(PlxVstParameterHost* effect);
    ~PlxParameterSetVst() override;

    KytGuiQueueWriter* GetGuiQueueWriter() override { return this; }
    // UI thread. A defined, automatable parameter takes the next VST index.
    void OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description) override;

    // Any thread: the effect's parameter calls. Out-of-range indices (negative
    // ones included) are ignored or answered with 0, false or nothing.
    void SetHostValue(int32_t index, float x);
    float GetHostValue(int32_t index);
    bool CanAutomate(int32_t index);
    bool IsSwitch(int32_t index);
    // text holds 24 bytes.
    void GetName(int32_t index, char* text);
    void GetDisplayText(int32_t index, char* text);
    int32_t GetHostCount();

    // The engine's value message: reported to the host when host-mapped, then
    // queued for the interface.
    bool Push(const t_message& message) override;
    bool Write(const t_message& message) { return Push(message); }
    // The writer's own queueing (to every open editor), without the report.
    bool PushToInterface(const t_message& message) { return KytSplitGuiQueueWriter::Push(message); }

    // For the interface side: the key's host entry (copied), false when not mapped.
    bool FindHost(const ParameterKey& key, HostParameter& out);
    PlxVstParameterHost* GetEffect() const { return effect; }

private:
    // read(key, host) for VST index i; false outside the list.
    template <class Read>
    bool ReadIndex(int32_t i, Read&& read)
    {
        return i >= 0 && hosts.ReadAt(size_t(i), read);
    }

    PlxVstParameterHost* effect;
    HostParameterIndex<HostParameter> hosts;   // VST index i: number i
};

// The interface side: the user's grabs and edits go through the host, and the
// engine's queued messages reach the view on the UI thread's ticks.
class PlxParameterSetUIVst : public PluginParameterSetUI<PlxParameterSetVst> {
public:
    // set must be a PlxParameterSetVst (std::bad_cast otherwise).
    explicit PlxParameterSetUIVst(PlxParameterSet* set) : PluginParameterSetUI(set) {}

    void BeginParameterEdit(const ParameterKey& key) override;
    void SetParameter(const ParameterKey& key, int32_t value) override;
    void EndParameterEdit(const ParameterKey& key) override;
};
