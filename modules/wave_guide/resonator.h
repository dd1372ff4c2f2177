// Wave-guide networks: plane pressure waves travelling sample by sample
// through cylindrical tube sections (elements) joined at nodes, terminated by
// endings, driven by inputs and heard through outputs. The tube, tube4,
// reverb, resonator, flute and organ modules carry one network each.
//
// Building a network (UI thread, before the audio thread can reach it):
//   1. allocate the arrays with resonator_alloc_* and fill each record's
//      names, kind, side, radii and length as its comment says;
//   2. call, in array order, create_cylinder / create_chimney for every
//      element, then for every node its `construct` function (create_node)
//      right after filling its branches, then create_radiation /
//      create_closed, create_input, create_output;
//   3. for notes: fill every note's name list (add_name_list) or pipe name,
//      then create_note_links_chimney or create_note_links_pipe;
//   4. resonator_network_ready: collects what attached into the run lists.
// A construction operation that answers false ran out of memory (reported):
// the creator frees the network and returns no module. Look-up failures and
// inconsistent data are reported as warnings and construction goes on; the
// record that could not attach stays out of the run lists.
//
// Running it (audio thread), once per sample in this order: the note timing
// (resonator_note_timing) where the module has notes, then
// resonator_step_elements, the inputs, resonator_step_nodes,
// resonator_step_endings and the outputs. Steps never allocate or report.
#pragma once
#include "modules/wave_guide/flute_common.h"

// Speed of sound (m/s) and the inverse of air's characteristic impedance
// rho c = 412.24802 (rho = 1.2 kg/m^3).
constexpr float kSoundSpeed = 343.54f;
constexpr float kAirImpedance = 412.24802f;
constexpr float kAirAdmittance = 0.0024257242f;
constexpr double kWaveGuidePi = 3.141592653589793;

struct t_resonator;
struct t_node;

enum t_element_kind : int { element_cylinder = 0, element_chimney = 1 };
enum t_end_side : int { side_left = 0, side_right = 1 };
enum t_ending_kind : int { ending_radiating = 0, ending_closed = 1 };
enum t_source_kind : int { source_pressure = 0, source_flow = 1 };
// Branch orientation: left = the element lies to the left of the node (the
// node is at the element's right end); right = the element lies to its right.
enum t_branch_orientation : int { branch_left = 0, branch_right = 1 };
enum t_node_kind : int { node_n_branch = 0, node_two_branch = 1, node_keyhole = 2 };

// A tube section (cylinder) or a tone-hole side branch (chimney).
struct t_resonator_element {
    void (*step)(t_resonator_element* e, float damping);  // cylinder_step or chimney_step
    void (*destroy)(t_resonator_element* e);              // element_destroy
    char* name;               // owned; unique within the network
    int kind;                 // t_element_kind
    float left_admittance;    // pi r^2 * 0.0024257242 from the left radius (cylinders)
    float right_admittance;   // the same value (both come from the left radius)
    float left_radius;        // m
    float right_radius;       // m
    float length;             // m
    t_node* left_node;        // node at the left end, null while that end is free
    t_node* right_node;
    t_chained_list_float* delay_line;   // cylinders: the section's ring
    t_chained_list_float* open_line;    // chimneys: the open part of the hole
    t_chained_list_float* closed_line;  // chimneys: the closed part
};

// A termination at a free end of an element.
struct t_ending {
    char* name;                      // owned; the element it terminates
    void (*step)(t_ending* e);       // radiation_step or closed_step
    void (*destroy)(t_ending* e);    // ending_destroy
    int kind;                        // t_ending_kind
    int side;                        // t_end_side
    float A, B;                      // radiation filter: y = (x + x1 + 1e-7) A - y1 B
    float previous_input;            // x1
    float previous_output;           // y1
    t_chained_list_float* line;      // the element's ring
    t_cell_float* read;              // the wave arriving at the end
    t_cell_float* write;             // the wave leaving it
    int live;                        // attached: stepped per sample
};

// A source at an end of an element or, through that end, at a node.
struct t_input {
    void (*step)(t_input* in, float sample);  // end_input_step or node_input_store
    void (*destroy)(t_input* in);             // input_destroy
    int side;                 // t_end_side
    int source_kind;          // t_source_kind
    char* name;               // owned; the element it drives
    float Z;                  // 131.22261916622443 / r^2: 412.24802 / (pi r^2)
    float admittance;         // 1 / Z
    t_node* node;             // the node at that end, or null
    t_chained_list_float* line;
    t_cell_float* read;
    t_cell_float* write;
    int port;                 // the network input (buffer) number it reads, 0-based
    int live;
};

// A listening point at an end of an element.
struct t_output {
    float (*step)(t_output* out);   // output_pressure_step or output_wave_step
    void (*destroy)(t_output* out); // output_destroy
    char* name;               // owned; the element it listens to
    int side;                 // t_end_side
    t_chained_list_float* line;
    t_cell_float* read;
    t_cell_float* write;
    int port;                 // the network output (buffer) number it writes, 0-based
    int live;
};

// One branch of a node: the element joined and the cells at its end.
struct t_branch {
    char* name;               // owned; the element the branch connects
    int orientation;          // t_branch_orientation
    t_cell_float* write;
    t_cell_float* read;
    float scattering;         // 2 Y / sum Y
    t_resonator_element* element;   // null when the element was not found
    t_chained_list_float* line;
};

// A junction of elements: N-branch scattering junction, two-branch junction
// (one reflection coefficient) or keyhole (two bore sections and a chimney
// whose hole moves between open and closed).
struct t_node {
    bool (*construct)(t_resonator* r, t_node* n);   // create_node
    void (*step)(t_node* n);
    void (*destroy)(t_node* n);                      // node_destroy
    int kind;                 // t_node_kind
    char* chimney_name;       // owned copy (keyholes), else null
    int n_branches;           // declared by the creator, with the two below
    int n_right_branches;
    int n_left_branches;
    int n_live_branches;      // branches whose element was found: they come first
    float source;             // the current sample of an input at the node
    float coefficient;        // two-branch: k; keyhole: g = 2 / (S_L + S_R + A)
    float source_scale;       // 1 / (sum Y * Z) of a flow input
    float sum_admittance;     // sum Y
    float inverse_sum_admittance;
    float input_admittance;   // 1 / Z of the input at the node
    float right_impedance;    // two-branch: 412.24802 / S_R
    float left_impedance;     // two-branch: 412.24802 / S_L
    float chimney_radius;     // keyhole, m
    float chimney_area;       // keyhole: A = pi r^2
    float left_area;          // S_L
    float right_area;         // S_R
    float open_area;          // A_open; A_open + A_closed = A
    float closed_area;        // A_closed
    float open_fraction;      // A_open / A
    float closed_fraction;    // A_closed / A
    float left_coefficient;   // g S_L
    float right_coefficient;  // g S_R
    float open_coefficient;   // g A_open
    float closed_coefficient; // g A_closed
    float radiation_A;        // the chimney's open far end
    float radiation_B;
    float scaled_radiation_A; // times the open fraction
    float scaled_radiation_B;
    float previous_input;
    float previous_output;
    t_branch* branches;       // owned, n_branches entries
    t_cell_float* left_read;
    t_cell_float* left_write;
    t_cell_float* right_read;
    t_cell_float* right_write;
    t_cell_float* open_read;         // chimney open part, node side
    t_cell_float* open_write;
    t_cell_float* open_far_write;    // its far end; the far-end read is this cell's previous
    t_cell_float* closed_read;
    t_cell_float* closed_write;
    t_cell_float* closed_far_write;
    int live;                 // stepped per sample
};

// Entry of a note's name list.
struct t_name {
    char* name;               // owned
    t_name* next;
    t_name* previous;
};

// One MIDI note of a network: the keyholes closed for it (chimney
// instruments) or the single pipe that sounds it (pipe instruments).
struct t_note {
    int number;               // 1..128 (record k holds note k + 1)
    int n_names;              // entries of the name list
    int n_cells;              // pipe instruments: the pipe's ring size
    t_cell_float* first;      // pipe positions, moved by the organ's step
    t_cell_float* last;
    t_cell_float* before_middle;
    t_ending* ending;         // the pipe's ending, or null
    t_resonator_element* element;   // the pipe, or null
    t_name* names;            // head of the name list (owned)
    t_node** keyholes;        // owned; the keyholes found for the names, or null
    int n_keyholes;           // entries of keyholes (unknown names are left out)
    char* name;               // owned; the pipe's name (pipe instruments)
};

// The network.
struct t_resonator {
    int block_size;
    int n_elements, n_nodes, n_notes, n_inputs, n_outputs, n_endings;
    int current_note;         // 0 until the first note
    int n_current_keyholes;   // entries of current_keyholes
    int n_opening, n_closing; // entries of the running transition's lists
    int transition_active;
    int transition_length;    // samples; recorded by the flute (512)
    int transition_steps;     // recorded by the flute (128)
    int period;               // samples per transition step
    int step_counter;
    float sample_rate;        // Hz
    float damping;            // damping_coef: each left-going wave is multiplied once per pass
    float step_fraction;      // share of a hole's area moved per transition step
    t_node* nodes;            // arrays of n_... records, owned
    t_note* notes;
    t_node* closing[128];     // keyholes closing in the running transition
    t_node* opening[128];     // keyholes opening
    t_input* inputs;
    t_output* outputs;
    t_ending* endings;
    t_resonator_element* elements;
    const float** input_buffers;   // one per network input: its block of samples
    float** output_buffers;        // one per network output
    t_node** current_keyholes;     // the current note's keyhole list (not owned)
    // Run lists (resonator_network_ready): the records that attached, in array order.
    t_node** run_nodes;
    int n_run_nodes;
    t_ending** run_endings;
    int n_run_endings;
    t_input** run_inputs;
    int n_run_inputs;
    t_output** run_outputs;
    int n_run_outputs;
};

// Construction ------------------------------------------------------------

// Any thread. A section's area pi r^2, computed in double, as a float.
inline float section_area(float radius)
{
    return static_cast<float>(kWaveGuidePi * (static_cast<double>(radius) * static_cast<double>(radius)));
}
// Any thread. The open end's reflection filter for radius r (m): w = 343.54 / r,
// T = 1 / rate, A = -wT / (wT + 2), B = (wT - 2) / (wT + 2), in float; the
// bilinear transform of a reflection that is -1 at low frequencies and falls
// off above w.
void radiation_coefficients(float radius, float sample_rate, float* A, float* B);

// UI thread. Allocate a network's arrays of count zeroed records (count may
// be 0: the array stays null) and set its count. False, reported with the
// caller's text and source, when memory runs out.
bool resonator_alloc_elements(t_resonator* r, int count, const char* source, const char* text);
bool resonator_alloc_nodes(t_resonator* r, int count, const char* source, const char* text);
bool resonator_alloc_endings(t_resonator* r, int count, const char* source, const char* text);
bool resonator_alloc_inputs(t_resonator* r, int count, const char* source, const char* text);
bool resonator_alloc_outputs(t_resonator* r, int count, const char* source, const char* text);
// 128 notes numbered 1..128 with empty name lists.
bool resonator_alloc_notes(t_resonator* r, const char* source, const char* text);
// A node's branch array (n_branches entries, zeroed).
bool resonator_alloc_branches(t_node* n, int n_branches, const char* source, const char* text);
// A record's name: a copy of text, false (reported) when memory runs out.
bool resonator_set_name(char** field, const char* text, const char* source, const char* message);

// UI thread. The first element, in element order, named exactly name; null
// (with the warning "find_resonator_element(): Element %s does not exist!")
// when there is none.
t_resonator_element* find_resonator_element(t_resonator* r, const char* name);

// UI thread. Size and create the rings of an element whose kind, step,
// radii and length are filled in: a cylinder gets N = 2 trunc(length / d) + 2
// cells (d = 343.54 / rate; a warning at N = 2) and its admittances; a
// chimney the same N, at least 4, for each of its two parts. False when
// memory runs out.
bool create_cylinder(t_resonator* r, t_resonator_element* e);
bool create_chimney(t_resonator* r, t_resonator_element* e);

// UI thread. Attach an ending whose name, side, kind and step are filled in.
// Radiation: A = -wT / (wT + 2), B = (wT - 2) / (wT + 2), w = 343.54 / r.
void create_closed(t_ending* ending, t_resonator* r);
void create_radiation(t_ending* ending, t_resonator* r);
// UI thread. Attach an input whose name, side, source kind and step are
// filled in; at a node it turns the node into a driven junction.
void create_input(t_input* input, t_resonator* r);
// UI thread. Attach an output whose name, side and step are filled in.
void create_output(t_output* output, t_resonator* r);

// UI thread. The construction function every node stores in `construct`:
// called once its branch list and the three branch counts are filled. A
// node with a chimney branch becomes a keyhole (create_keyhole); one that
// declares exactly one left and one right branch a two-branch junction; any
// other an N-branch junction. False when memory runs out.
bool create_node(t_resonator* r, t_node* n);
bool create_keyhole(t_resonator* r, t_node* n);

// UI thread. Appends a name to a note's list (n_names grows). False, with
// the report "add_name_list(): can't allocate memory for a t_name
// structure", when memory runs out.
bool add_name_list(t_note* note, const char* name);
// UI thread. Resolve every note's name list into its keyholes (chimney
// instruments: an unknown name is reported and left out, a name given twice
// is listed once) or into its pipe (pipe instruments: element, ending, ring
// size and positions). False when memory runs out.
bool create_note_links_chimney(t_resonator* r);
bool create_note_links_pipe(t_resonator* r);

// UI thread. Builds the run lists from the records that attached. False
// (reported with the caller's text and source) when memory runs out.
bool resonator_network_ready(t_resonator* r, const char* source, const char* text);

// Any thread but the audio thread. Frees everything the network owns and
// clears its arrays and counts, so the record can be built again (the flute
// and the organ rebuild the generic resonator's network). Safe on a network
// that is half built or already freed.
void resonator_network_free(t_resonator* r);

// Destroy hooks stored in the records.
void element_destroy(t_resonator_element* e);
void ending_destroy(t_ending* e);
void input_destroy(t_input* in);
void output_destroy(t_output* out);
void node_destroy(t_node* n);

// Per-sample steps (audio thread) -----------------------------------------
// Each reads its cells, writes its results and moves every position it
// holds to the previous cell.

// Multiplies the value the left end reads this sample by the damping
// coefficient and moves the ring's own `last` and `before_middle`.
inline void cylinder_step(t_resonator_element* e, float damping)
{
    t_chained_list_float* line = e->delay_line;
    line->last->value *= damping;
    line->last = line->last->previous;
    line->before_middle = line->before_middle->previous;
}

inline void chimney_step(t_resonator_element*, float) {}

// The open end's reflection of the arriving wave x: a first-order filter,
// -1 at low frequencies; x1 and y1 are its previous input and output.
inline float radiation_reflect(float x, float& x1, float& y1, float A, float B)
{
    const float y = (x + x1 + 1e-7f) * A - y1 * B;
    y1 = y;
    x1 = x;
    return y;
}

// The closed end's reflection: 0.99 times the arriving wave (a double product).
inline float closed_reflect(float x)
{
    return static_cast<float>(static_cast<double>(x) * 0.99);
}

inline void radiation_step(t_ending* e)
{
    e->write->value = radiation_reflect(e->read->value, e->previous_input, e->previous_output, e->A, e->B);
    e->read = e->read->previous;
    e->write = e->write->previous;
}

inline void closed_step(t_ending* e)
{
    e->write->value = closed_reflect(e->read->value);
    e->read = e->read->previous;
    e->write = e->write->previous;
}

// An ideal pressure source at a free end: writes the sample minus the arriving wave.
inline void end_input_step(t_input* in, float s)
{
    in->write->value = s - in->read->value;
    in->read = in->read->previous;
    in->write = in->write->previous;
}

// An input at a node only hands its sample to the node's step.
inline void node_input_store(t_input* in, float s)
{
    in->node->source = s;
}

// Total pressure at the end: arriving plus leaving wave.
inline float output_pressure_step(t_output* out)
{
    const float p = out->read->value + out->write->value;
    out->read = out->read->previous;
    out->write = out->write->previous;
    return p;
}

// The wave leaving the end into the element.
inline float output_wave_step(t_output* out)
{
    const float p = out->write->value;
    out->read = out->read->previous;
    out->write = out->write->previous;
    return p;
}

// Node steps (s = the node's source value); see resonator_nodes.cpp.
void node_step(t_node* n);
void node_pressure_input_step(t_node* n);
void node_flow_input_step(t_node* n);
void junction_step(t_node* n);
void junction_pressure_input_step(t_node* n);
void junction_flow_input_step(t_node* n);

// The keyhole: the bore sections on either side, the open part of the
// chimney (radiating at its far end) and the closed part (reflecting 0.99).
// Each of its ends reads the cell just before the one it writes, so a step
// moves every write position onto the cell its read position held and only
// the read positions follow `previous`. Inline: the flute's loop calls it
// for every node of its network without going through the record.
inline void keyhole_step(t_node* n)
{
    t_cell_float* const left = n->left_read;
    t_cell_float* const right = n->right_read;
    t_cell_float* const open = n->open_read;
    t_cell_float* const closed = n->closed_read;
    t_cell_float* const open_far = n->open_far_write->previous;
    t_cell_float* const closed_far = n->closed_far_write->previous;
    const float a = left->value;
    const float b = right->value;
    const float c = open->value;
    const float d = closed->value;
    const float e = b * n->right_coefficient + a * n->left_coefficient + c * n->open_coefficient + d * n->closed_coefficient;
    n->left_write->value = e - a;
    n->right_write->value = e - b;
    n->open_write->value = (e - c) * n->open_fraction;
    n->closed_write->value = (e - d) * n->closed_fraction;
    const float x = open_far->value;
    const float y = (n->previous_input + x) * n->scaled_radiation_A - n->previous_output * n->scaled_radiation_B;
    n->open_far_write->value = y;
    n->previous_output = y;
    n->previous_input = x;
    n->closed_far_write->value = closed_far->value * 0.99f;
    n->left_write = left;
    n->left_read = left->previous;
    n->right_write = right;
    n->right_read = right->previous;
    n->open_write = open;
    n->open_read = open->previous;
    n->closed_write = closed;
    n->closed_read = closed->previous;
    n->open_far_write = open_far;
    n->closed_far_write = closed_far;
}

// A network whose run list holds keyholes only (the flute's).
inline bool resonator_only_keyholes(const t_resonator* r)
{
    for (int k = 0; k < r->n_run_nodes; ++k)
        if (r->run_nodes[k]->step != keyhole_step)
            return false;
    return true;
}

// The steps that every element, node and ending of the run lists takes.
inline void resonator_step_elements(t_resonator* r, float damping)
{
    for (int k = 0; k < r->n_elements; ++k)
        r->elements[k].step(&r->elements[k], damping);
}
inline void resonator_step_nodes(t_resonator* r)
{
    for (int k = 0; k < r->n_run_nodes; ++k)
        r->run_nodes[k]->step(r->run_nodes[k]);
}
// The radiating ends, by far the most common, are stepped in line.
inline void resonator_step_endings(t_resonator* r)
{
    for (int k = 0; k < r->n_run_endings; ++k) {
        t_ending* e = r->run_endings[k];
        if (e->step == radiation_step)
            radiation_step(e);
        else
            e->step(e);
    }
}
// Sample i of every input's buffer into its input; every output's step into
// sample i of its buffer. An output that did not attach gets 0.
inline void resonator_step_inputs(t_resonator* r, int i)
{
    for (int k = 0; k < r->n_run_inputs; ++k) {
        t_input* in = r->run_inputs[k];
        in->step(in, r->input_buffers[in->port][i]);
    }
}
inline void resonator_step_outputs(t_resonator* r, int i)
{
    for (int k = 0; k < r->n_run_outputs; ++k) {
        t_output* out = r->run_outputs[k];
        r->output_buffers[out->port][i] = out->step(out);
    }
}
// Audio thread. Fills the n first samples of the buffers of outputs that did
// not attach with 0 (nothing when all attached).
void resonator_clear_dead_outputs(t_resonator* r, int n);

// Notes and keyhole transitions (audio thread) ----------------------------

// Switches to note k (1..n_notes; others and the current note do nothing):
// the keyholes of the new list that are not closed start closing, the others
// that are not open start opening, and the step counter is set to the period
// so the first step runs at this sample.
void resonator_set_note(t_resonator* r, int k);
// Moves every keyhole of the transition by step fraction x its area toward
// what the current note needs; the transition ends when all have arrived.
void resonator_transition_step(t_resonator* r);
// The transition timing of one sample: when active, a step runs when the
// counter equals the period (the counter becomes 0), then the counter grows.
inline void resonator_note_timing(t_resonator* r)
{
    if (!r->transition_active)
        return;
    if (r->step_counter == r->period) {
        resonator_transition_step(r);
        r->step_counter = 0;
    }
    ++r->step_counter;
}
