// Builds a wave-guide network for one creator: the arrays, elements, nodes,
// endings, inputs and outputs, in the order of resonator.h, with the
// creator's own allocation reports ("<who>(): Can't allocate memory for a
// t_ending structure" ...). Every call answers false once memory has run
// out (reported); the creator then frees the network and returns no module.
#pragma once
#include "modules/wave_guide/resonator.h"

#include <initializer_list>

// One branch of a node as a creator declares it.
struct t_branch_spec {
    const char* name;   // the element
    int orientation;    // t_branch_orientation
};

class NetworkBuilder {
public:
    // UI thread. source: the creator's source path; who: its name as the
    // reports give it ("create_tube").
    NetworkBuilder(t_resonator* network, const char* source, const char* who);

    // Cylinders "init1".."init<n>", radii (both ends) and lengths in metres.
    bool Cylinders(int n, const float* radii, const float* lengths);
    // n elements, then element k: a cylinder or a chimney (t_element_kind)
    // of this radius (both ends) and length, its rings created.
    bool Elements(int n);
    bool Element(int k, const char* name, int kind, float radius, float length);
    // The 128 notes, their name lists empty.
    bool Notes();
    // N-branch nodes, each built right after its branches are filled.
    bool Nodes(int n);
    bool Node(int k, std::initializer_list<t_branch_spec> branches);
    bool Endings(int n);
    bool Ending(int k, const char* element, int side, int kind);
    bool Inputs(int n);
    bool Input(int k, const char* element, int side, int source_kind);
    bool Outputs(int n);
    bool Output(int k, const char* element, int side, float (*step)(t_output*));
    // The run lists and buffer arrays; logs "input %i is %s" and
    // "output %i is %s".
    bool Ready();

    // The report of an input name that cannot be copied, when it differs
    // from the other names' ("%s(): I was not able to allocate memory for
    // this name").
    const char* input_name_message = nullptr;

private:
    bool Fail(const char* pattern);
    bool Name(char** field, const char* text, const char* pattern);

    t_resonator* r;
    const char* source;
    const char* who;
};
