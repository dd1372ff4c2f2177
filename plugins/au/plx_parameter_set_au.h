// The Audio Unit build's parameter set: the document's parameters marked for
// the host get dense host ids in the order they are added; the host reads
// and sets them through the adapter; edits made in the editor reach the host
// as parameter events (begin gesture, value, end gesture) through the host's
// functions; host changes reach the editor through the split queue.
//
// Threads: parameters are added on the main thread; the host's get and set
// may come from any thread (its render thread among them), and read the host
// index (HostParameterIndex) without ever seeing it grow.
#pragma once
#include "framework/kyt_queue.h"
#include "platform/au_types.h"
#include "platform/cf_string.h"
#include "plugins/common/host_parameter_index.h"
#include "plugins/common/plugin_parameter_set_ui.h"
#include "app/plx_parameter_set.h"

#include <vector>

class AUCarbonViewBase;

class PlxParameterSetAu : public PlxParameterSet, public KytSplitGuiQueueWriter {
public:
    struct HostParameter {
        AuParameterRecord record;                         // {instance, host id, 0, 0}
        const PlxParameterDescription* entry = nullptr;   // the set's own description
        CFStringRef name = nullptr;                       // owned by the set
    };
    static constexpr size_t kNameBytes = 256;

    explicit PlxParameterSetAu(AudioComponentInstance instance);
    ~PlxParameterSetAu() override;

    KytGuiQueueWriter* GetGuiQueueWriter() override { return this; }
    // Main thread. A parameter with both its host and automatable flags set
    // takes the next host id; its name is the first alternative that fits
    // 256 bytes.
    void OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description) override;

    // Any thread.
    UInt32 GetHostCount();
    // The name of id n, retained for the caller; null outside the list.
    CFStringRef CopyHostName(UInt32 n);
    // The description of id n (copied); false outside the list.
    bool GetHostEntry(UInt32 n, PlxParameterDescription& out);
    // The parameter-info record of id n: -10878 outside the list.
    OSStatus GetInfo(UInt32 n, AuParameterInfo& info);
    // The synth's value of id n; 0 outside the list.
    float GetHostValue(UInt32 n);
    // The value truncated toward zero to the synth, and (to open editors) a
    // kind 1 message; nothing outside the list or for a parameter that is not
    // automatable.
    void SetHostValue(UInt32 n, float value);

    // Main thread, from the editor. To the synth; for a host parameter also to
    // the host (begin, value, end when no gesture is open; the value only inside one).
    void SetValueFromUi(const ParameterKey& key, int32_t value);
    // Main thread. Nothing without a view; for a host parameter the host's
    // view listener hears mouse down (up), then the host's listeners a begin
    // (end) gesture event.
    void BeginGesture(const ParameterKey& key, AUCarbonViewBase* view);
    void EndGesture(const ParameterKey& key, AUCarbonViewBase* view);

    bool IsGestureOpen() const { return gestureOpen; }
    AudioComponentInstance GetInstance() const { return instance; }
    // The key's host entry (copied); false when it is not a host parameter.
    bool FindHost(const ParameterKey& key, HostParameter& out);

private:
    void Notify(UInt32 type, const AuParameterRecord& record);
    void Gesture(const ParameterKey& key, AUCarbonViewBase* view, bool begin);

    AudioComponentInstance instance;
    HostParameterIndex<HostParameter> hosts;   // host id n: number n
    std::vector<CFStringRef> ownedNames;     // every name made, released by the destructor
    bool gestureOpen = false;                // main thread
};

// The editor's side: edits go through the host, host changes reach the
// view on the window's ticks.
class PlxParameterSetUIAu : public PluginParameterSetUI<PlxParameterSetAu> {
public:
    // set must be a PlxParameterSetAu (std::bad_cast otherwise); view may be null.
    PlxParameterSetUIAu(PlxParameterSet* set, AUCarbonViewBase* view) : PluginParameterSetUI(set), view(view) {}

    void BeginParameterEdit(const ParameterKey& key) override { pluginSet->BeginGesture(key, view); }
    void SetParameter(const ParameterKey& key, int32_t value) override { pluginSet->SetValueFromUi(key, value); }
    void EndParameterEdit(const ParameterKey& key) override { pluginSet->EndGesture(key, view); }

    AUCarbonViewBase* GetView() const { return view; }

private:
    AUCarbonViewBase* view;
};
