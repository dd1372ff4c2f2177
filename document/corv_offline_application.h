// The application object as tools, tests and benchmarks run documents on it:
// the built-in module types and a MIDI state, no ports, no library of its own,
// and parameter sets whose interface writer is a plain queue drained by the
// caller.
#pragma once
#include "framework/kyt_queue.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"

// A parameter set with a plain interface queue.
class CorvOfflineParameterSet : public PlxParameterSet {
public:
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &gui; }
    // UI thread. Pops every record: text copies freed, deferred calls run.
    void Drain();

    KytSimpleGuiQueueWriter gui;
};

// A document interface's parameter-set interface that takes no control
// changes from views and drains its set's interface queue on every tick.
class CorvOfflineParameterSetUi : public PlxParameterSetUI {
public:
    explicit CorvOfflineParameterSetUi(CorvOfflineParameterSet* set) : PlxParameterSetUI(set), set(set) {}
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey&, int32_t) override {}
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override
    {
        if (set)
            set->Drain();
    }

private:
    CorvOfflineParameterSet* set;
};

class CorvOfflineApplication : public Plx {
public:
    // Registers the module types and makes the MIDI state; opens nothing.
    CorvOfflineApplication();
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override;
    PlxParameterSet* CreateParameterSet() override { return new CorvOfflineParameterSet(); }
};
