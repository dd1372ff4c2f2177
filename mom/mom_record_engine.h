// An engine for the MOM machine that builds a tree of plain records (creators
// are not called) and writes down every operation: the developer tool shows what a text builds
// with it, and tests and the fuzzer run MOM code without the real engine.
#pragma once
#include <string>
#include <vector>

#include "mom/mom_vm.h"

class MomRecordEngine : public MomEngine {
public:
    struct Node {
        std::string type;  // creator's type name, or the container's type
        std::string name;  // instance name: the last word of the creation text
        std::string spec;  // the creation text as the creator received it
        int commit = 0;
        int index = 0;
        Node* parent = nullptr;
        std::vector<Node*> children;
    };

    int rate = 44100;
    int block = 1024;
    std::vector<std::string> calls;  // one line per operation, in order
    int live = 0;                    // nodes not yet freed

    // Frees every tree it still holds.

    ~MomRecordEngine() override;

    int SampleRate() override { return rate; }
    int BlockSize() override { return block; }
    t_module* CreateModule(const MomCreator& creator, const char* spec) override;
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

    static Node* NodeOf(t_module* m) { return reinterpret_cast<Node*>(m); }
    // The tree below root, one module a line, indented two blanks per level:
    // "type name commit=N index=N spec=[...]".
    static std::string Tree(t_module* root);

private:
    Node* Make(const std::string& type, const char* spec);
    std::string Name(t_module* m);
    std::vector<Node*> orphans_;  // made but not yet in a tree
    int next_index_ = 1;
};
