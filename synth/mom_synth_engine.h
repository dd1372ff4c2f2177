// The MOM machine's engine for a real build: modules, containers, wires,
// clones and links go into the module tree, index table and link table of
// the synth being built, and every module reports through that synth's
// interface writer.
#pragma once
#include "mom/mom_vm.h"

class Synth;

class MomSynthEngine : public MomEngine {
public:
    // The synth's tables and interface writer must exist (after Synth::Init
    // has created them, while BuildInstrument runs). Not owned.
    explicit MomSynthEngine(Synth& synth);

    int SampleRate() override;
    int BlockSize() override;
    t_module* CreateContainer(const char* spec) override;
    const char* InstanceName(t_module* m) override;
    void AddChild(t_module* container, t_module* m) override;
    void Adopt(t_module* m, int commit) override;
    void FreeTree(t_module* root) override;
    int Connect(t_module* a, int output, t_module* b, int input) override;
    int ConnectInlet(t_module* container, int inlet, t_module* b, int input) override;
    int ConnectOutlet(t_module* a, int output, t_module* container, int outlet) override;
    void LinkClone(t_module* master, t_module* clone) override;
    void AddMidiLink(t_module* m, int parameter, int row, int controller, float minimum, float maximum) override;

private:
    Synth& synth_;
};
