// The plug-in builds' interface side of a parameter set: each open editor
// reads the engine's messages from its own split queue on the set's writer,
// and hands them to the owner on the editor's ticks.
#pragma once
#include "framework/kyt_queue.h"
#include "app/plx_parameter_set.h"

#include <typeinfo>

// Every waiting message to owner; without one, a text copy is freed.
void PluginDrainGuiQueue(KytSplitGuiQueueReader& reader, PlxEngineMessageTarget* owner);

// Set: the build's parameter set (a PlxParameterSet and KytSplitGuiQueueWriter).
template <class Set>
class PluginParameterSetUI : public PlxParameterSetUI {
public:
    // set must be a Set (std::bad_cast otherwise).
    explicit PluginParameterSetUI(PlxParameterSet* set)
        : PlxParameterSetUI(set), pluginSet(Checked(set)), reader(pluginSet->GetGuiQueueWriter())
    {
    }
    void ProcessGuiQueue() override { PluginDrainGuiQueue(reader, owner); }

protected:
    Set* pluginSet;

private:
    static Set* Checked(PlxParameterSet* set)
    {
        auto* checked = dynamic_cast<Set*>(set);
        if (!checked)
            throw std::bad_cast();
        return checked;
    }

    KytSplitGuiQueueReader reader;
};
