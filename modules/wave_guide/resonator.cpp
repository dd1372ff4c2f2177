// Wave-guide networks: the elements, endings, inputs and outputs, their
// construction, the run lists and the release of a network.
#include "modules/wave_guide/resonator.h"

#include "framework/kyt_report.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Allocates the record arrays of a wave-guide network, ties the records to cells of the elements'
// delay rings, and releases it all. An element owns its rings; endings, inputs and outputs look
// their element up by name and borrow pointers into its ring, so elements must be built first. A
// record that finds its place is marked live, the others only cause a warning.
// resonator_network_ready then gathers the live records into run lists, and resonator_network_free
// returns the network to an empty state.
static const char* const kSource = "modules/wave_guide/resonator";

// Arrays ------------------------------------------------------------------

template <class T>
static bool alloc_array(T** field, int* count, int n, const char* source, const char* text)
{
    *field = nullptr;
    *count = 0;
    // An empty array is a success: the field stays null and the count 0, so loops over it do
    // nothing. The old pointer was overwritten, not freed, so each array is allocated once per
    // network.
    if (n <= 0)
        return true;
    *field = static_cast<T*>(wave_guide_calloc(static_cast<size_t>(n), sizeof(T)));
    // The count is still 0 here, so a release after the failure does not walk a null array.
    if (!*field) {
        KytReportError(nullptr, source, __LINE__, "%s", text);
        return false;
    }
    *count = n;
    return true;
}

bool resonator_alloc_elements(t_resonator* r, int count, const char* source, const char* text)
{
    return alloc_array(&r->elements, &r->n_elements, count, source, text);
}

bool resonator_alloc_nodes(t_resonator* r, int count, const char* source, const char* text)
{
    return alloc_array(&r->nodes, &r->n_nodes, count, source, text);
}

bool resonator_alloc_endings(t_resonator* r, int count, const char* source, const char* text)
{
    return alloc_array(&r->endings, &r->n_endings, count, source, text);
}

bool resonator_alloc_inputs(t_resonator* r, int count, const char* source, const char* text)
{
    return alloc_array(&r->inputs, &r->n_inputs, count, source, text);
}

bool resonator_alloc_outputs(t_resonator* r, int count, const char* source, const char* text)
{
    return alloc_array(&r->outputs, &r->n_outputs, count, source, text);
}

bool resonator_alloc_notes(t_resonator* r, const char* source, const char* text)
{
    if (!alloc_array(&r->notes, &r->n_notes, kWaveGuideNotes, source, text))
        return false;
    // Numbers run from 1 while indexes run from 0: notes[59] is note 60.
    for (int k = 0; k < r->n_notes; ++k)
        r->notes[k].number = k + 1;
    return true;
}

bool resonator_alloc_branches(t_node* n, int n_branches, const char* source, const char* text)
{
    // The branches belong to the node, and their count is kept in the node, not in the network.
    return alloc_array(&n->branches, &n->n_branches, n_branches, source, text);
}

bool resonator_set_name(char** field, const char* text, const char* source, const char* message)
{
    // The old string goes first, so text must not point into the field's present value. After a
    // failed copy the field is null.
    free(*field);
    *field = wave_guide_strdup(text);
    if (!*field) {
        KytReportError(nullptr, source, __LINE__, "%s", message);
        return false;
    }
    return true;
}

t_resonator_element* find_resonator_element(t_resonator* r, const char* name)
{
    // Exact, case-sensitive comparison from the front: of two elements with the same name the
    // first wins. A null name skips the loop and ends in the warning with an empty name.
    for (int k = 0; name && k < r->n_elements; ++k) {
        if (r->elements[k].name && strcmp(r->elements[k].name, name) == 0)
            return &r->elements[k];
    }
    KytReportWarning(nullptr, kSource, __LINE__, "find_resonator_element(): Element %s does not exist!\n",
                     name ? name : "");
    return nullptr;
}

// Elements ----------------------------------------------------------------

// 2 trunc(length / d) + 2 cells, d = 343.54 / rate; 0 (reported) when the
// geometry cannot give a ring within the limits.
static int ring_cells(t_resonator* r, const t_resonator_element* e, const char* who)
{
    // d is the distance sound travels in one sample. At 44100 Hz it is about 0.00779 m, so a 0.59
    // m element has a = 75.7 and gets 2 x 75 + 2 = 152 cells.
    const float d = kSoundSpeed / r->sample_rate;
    const float a = e->length / d;
    // The negated comparisons also reject NaN. Testing the float before the cast matters, since
    // converting a value beyond the range of int is undefined.
    if (!(a >= 0.0f) || !(a < static_cast<float>((kWaveGuideMaxCells - 2) / 2))) {
        KytReportError(nullptr, kSource, __LINE__, "%s(): element %s of length %g m needs more than %d cells\n", who,
                       e->name ? e->name : "", static_cast<double>(e->length), kWaveGuideMaxCells);
        return 0;
    }
    // Even and at least 2, so the ring splits into two equal halves, and 0 is free to mean
    // failure.
    return 2 * static_cast<int>(a) + 2;
}

bool create_cylinder(t_resonator* r, t_resonator_element* e)
{
    const int n = ring_cells(r, e, "create_cylinder");
    if (n == 0)
        return false;
    KytLog(kSource, __LINE__, "create_cylinder(): Number of tube cells: %i\n", n);
    // Happens when the length is shorter than d. The cylinder is still built, longer than asked.
    if (n == 2)
        KytReportWarning(nullptr, kSource, __LINE__,
                         "create_cylinder(): cylinder too small, number of tube cells is equal to two\n");
    e->delay_line = create_chained_list_float(n);
    if (!e->delay_line)
        return false;
    // Only the left radius is read, and both ends get its admittance, so a cylinder must carry the
    // same radius on both sides.
    const float y = section_area(e->left_radius) * kAirAdmittance;
    e->left_admittance = y;
    e->right_admittance = y;
    return true;
}

bool create_chimney(t_resonator* r, t_resonator_element* e)
{
    int n = ring_cells(r, e, "create_chimney");
    if (n == 0)
        return false;
    KytLog(kSource, __LINE__, "create_chimney(): Number of tube cells: %i\n", n);
    // Two cells are raised to four, and both rings below use the corrected count.
    if (n == 2) {
        KytLog(kSource, __LINE__, "create_chimney(): chimney too small, two cells were added for a total of four cells\n");
        n = 4;
    }
    // A chimney gets two rings of equal length and no delay_line, which is why end_cells refuses
    // to attach anything to it.
    e->open_line = create_chained_list_float(n);
    if (!e->open_line)
        return false;
    e->closed_line = create_chained_list_float(n);
    // If this ring fails, the first one stays in open_line for element_destroy to free.
    return e->closed_line != nullptr;
}

void element_destroy(t_resonator_element* e)
{
    free(e->name);
    e->name = nullptr;
    // A cylinder fills the first ring and a chimney the other two. Endings, inputs and outputs
    // still point into these cells, so they must not be stepped afterwards.
    free_chained_list_float(e->delay_line);
    free_chained_list_float(e->open_line);
    free_chained_list_float(e->closed_line);
    e->delay_line = e->open_line = e->closed_line = nullptr;
}

// Ends of elements --------------------------------------------------------

// Where a record at an end of an element reads and writes.
struct t_end_cells {
    t_resonator_element* element;   // null: the record stays unattached
    // Both cells are borrowed from the element's ring.
    t_cell_float* read;
    t_cell_float* write;
};

// The cells of element e (null: not found, already reported) at side. who
// names the operation in the warnings; warn_node reports an end that a node
// already holds.
static t_end_cells end_cells(t_resonator_element* e, int side, const char* who, bool warn_node)
{
    // Starts out all null, so each early return reports an unattached end.
    t_end_cells c{};
    if (!e)
        return c;
    if (side != side_left && side != side_right) {
        KytReportWarning(nullptr, kSource, __LINE__, "%s(): Problem with orientation\n", who);
        return c;
    }
    // Only a warning: the attachment goes ahead even when a node holds this end.
    if (warn_node && side == side_left && e->left_node)
        KytReportWarning(nullptr, kSource, __LINE__, "%s(): resonator element %s already connected on the left\n", who,
                         e->name);
    if (warn_node && side == side_right && e->right_node)
        KytReportWarning(nullptr, kSource, __LINE__, "%s(): resonator element %s already connected on the right\n", who,
                         e->name);
    if (!e->delay_line) {
        // A chimney carries no ring of its own at its ends.
        KytReportWarning(nullptr, kSource, __LINE__, "%s(): resonator element %s has no delay line\n", who, e->name);
        return c;
    }
    c.element = e;
    // One half of the ring runs from first to before_middle, the other from middle to last. What
    // the left end writes at first is read by the right end at before_middle; what the right end
    // writes at middle comes back to the left end at last.
    c.read = side == side_left ? e->delay_line->last : e->delay_line->before_middle;
    c.write = side == side_left ? e->delay_line->first : e->delay_line->middle;
    return c;
}

// The element the ending attached to, or null (it stays out of the run list).
static t_resonator_element* attach_ending(t_ending* ending, t_resonator* r, const char* who)
{
    // Cleared first, so that each failure below leaves the ending out of the run list.
    ending->live = 0;
    const t_end_cells c = end_cells(find_resonator_element(r, ending->name), ending->side, who, true);
    if (!c.element)
        return nullptr;
    ending->line = c.element->delay_line;
    ending->read = c.read;
    ending->write = c.write;
    ending->live = 1;
    return c.element;
}

void create_closed(t_ending* ending, t_resonator* r)
{
    // The result is not needed: a closed end has no coefficients that depend on the element.
    attach_ending(ending, r, "create_closed");
}

void radiation_coefficients(float radius, float sample_rate, float* A, float* B)
{
    // These are the coefficients that the bilinear transform gives for the low-pass -w / (s + w).
    // For a radius of 0.01 m at 44100 Hz, w is 34354 and wT about 0.779, so A = -0.779 / 2.779 =
    // -0.280 and B = -1.221 / 2.779 = -0.439. Radius and rate must be above zero.
    const float w = kSoundSpeed / radius;
    const float T = 1.0f / sample_rate;
    const float wT = w * T;
    *A = -wT / (wT + 2.0f);
    *B = (wT - 2.0f) / (wT + 2.0f);
}

void create_radiation(t_ending* ending, t_resonator* r)
{
    const t_resonator_element* e = attach_ending(ending, r, "create_radiation");
    // The filter memory is cleared before the null test, so an unattached ending also has defined
    // values.
    ending->previous_input = 0.0f;
    ending->previous_output = 0.0f;
    if (!e)
        return;
    const float radius = ending->side == side_left ? e->left_radius : e->right_radius;
    radiation_coefficients(radius, r->sample_rate, &ending->A, &ending->B);
}

void ending_destroy(t_ending* e)
{
    // Only the name is owned; line, read and write belong to the element.
    free(e->name);
    e->name = nullptr;
}

// Inputs and outputs ------------------------------------------------------

void create_input(t_input* input, t_resonator* r)
{
    input->live = 0;
    t_resonator_element* e = find_resonator_element(r, input->name);
    if (!e)
        return;
    if (e->kind == element_chimney) {
        KytReportWarning(nullptr, kSource, __LINE__, "create_input(): can not create an input at a chimney\n");
        return;
    }
    // No warning about a node here, since an input at a node's end is a normal case handled below.
    const t_end_cells c = end_cells(e, input->side, "create_input", false);
    if (!c.element)
        return;
    const float radius = input->side == side_left ? e->left_radius : e->right_radius;
    // Z falls with the square of the radius: 0.01 m gives about 1312226, and 0.02 m a quarter of
    // that. The radius must not be zero.
    const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
    input->Z = static_cast<float>(131.22261916622443 / r2);
    input->admittance = 1.0f / input->Z;
    input->line = e->delay_line;
    input->read = c.read;
    input->write = c.write;
    // Set before the node is looked at, so an input whose node or source kind is refused below
    // still enters the run list.
    input->live = 1;
    t_node* node = input->side == side_left ? e->left_node : e->right_node;
    input->node = node;
    // At a free end the step chosen by the caller stays in force.
    if (!node)
        return;
    // At a node the source enters through the node's own step, so the input's step is exchanged
    // and the node's is picked below to match. The node must therefore have been built before the
    // input.
    input->step = node_input_store;
    node->input_admittance = input->admittance;
    const bool two_branch = node->kind == node_two_branch;
    if (node->kind == node_keyhole || (input->source_kind != source_pressure && input->source_kind != source_flow)) {
        KytReportWarning(nullptr, kSource, __LINE__, "create_input(): Problem with node or source type\n");
        return;
    }
    if (two_branch) {
        if (input->source_kind == source_pressure) {
            node->step = junction_pressure_input_step;
        } else {
            node->step = junction_flow_input_step;
            // This is the input's admittance divided by the node's sum: where the sum is twice the
            // input's admittance, the scale is 0.5. It needs sum_admittance to be final.
            node->source_scale = 1.0f / (node->sum_admittance * input->Z);
        }
        return;
    }
    // The source kind can only be pressure or flow here, as others have returned above.
    node->step = input->source_kind == source_pressure ? node_pressure_input_step : node_flow_input_step;
    bool found = false;
    // This search only decides on the warning; the node's step is already changed and stays so.
    for (int k = 0; k < node->n_branches && !found; ++k)
        found = node->branches[k].name && strcmp(node->branches[k].name, input->name) == 0;
    if (!found)
        KytReportWarning(nullptr, kSource, __LINE__, "create_input(): input %s not in node branch list\n", input->name);
}

void input_destroy(t_input* in)
{
    free(in->name);
    in->name = nullptr;
}

void create_output(t_output* output, t_resonator* r)
{
    // An output that stays at 0 is not stepped; resonator_clear_dead_outputs keeps its buffer
    // silent.
    output->live = 0;
    const t_end_cells c = end_cells(find_resonator_element(r, output->name), output->side, "create_output", false);
    if (!c.element)
        return;
    output->line = c.element->delay_line;
    output->read = c.read;
    output->write = c.write;
    output->live = 1;
}

void output_destroy(t_output* out)
{
    free(out->name);
    out->name = nullptr;
}

// Run lists ---------------------------------------------------------------

template <class T>
static bool collect(T* records, int count, T*** list, int* n_list, const char* source, const char* text)
{
    // Dropping the old list lets the gathering be repeated on the same network.
    free(*list);
    *list = nullptr;
    *n_list = 0;
    if (count <= 0)
        return true;
    *list = static_cast<T**>(wave_guide_calloc(static_cast<size_t>(count), sizeof(T*)));
    if (!*list) {
        KytReportError(nullptr, source, __LINE__, "%s", text);
        return false;
    }
    // The list has room for all records but holds only live ones, in array order: of three endings
    // with the second not live, it points to the first and third and n_list is 2. It points into
    // the array, which must not move afterwards.
    for (int k = 0; k < count; ++k) {
        if (records[k].live)
            (*list)[(*n_list)++] = &records[k];
    }
    return true;
}

bool resonator_network_ready(t_resonator* r, const char* source, const char* text)
{
    // A port is the index in the full array, not in the run list, so a record that failed to
    // attach does not shift the ports after it.
    for (int k = 0; k < r->n_inputs; ++k)
        r->inputs[k].port = k;
    for (int k = 0; k < r->n_outputs; ++k)
        r->outputs[k].port = k;
    // These arrays hold only pointers to sample buffers; freeing them leaves the samples alone.
    free(r->input_buffers);
    free(r->output_buffers);
    r->input_buffers = nullptr;
    r->output_buffers = nullptr;
    if (r->n_inputs > 0) {
        r->input_buffers = static_cast<const float**>(wave_guide_calloc(static_cast<size_t>(r->n_inputs), sizeof(float*)));
        if (!r->input_buffers) {
            KytReportError(nullptr, source, __LINE__, "%s", text);
            return false;
        }
    }
    if (r->n_outputs > 0) {
        r->output_buffers = static_cast<float**>(wave_guide_calloc(static_cast<size_t>(r->n_outputs), sizeof(float*)));
        if (!r->output_buffers) {
            KytReportError(nullptr, source, __LINE__, "%s", text);
            return false;
        }
    }
    // Stops at the first list that cannot be allocated, after which the network is not fit to run.
    return collect(r->nodes, r->n_nodes, &r->run_nodes, &r->n_run_nodes, source, text) &&
           collect(r->endings, r->n_endings, &r->run_endings, &r->n_run_endings, source, text) &&
           collect(r->inputs, r->n_inputs, &r->run_inputs, &r->n_run_inputs, source, text) &&
           collect(r->outputs, r->n_outputs, &r->run_outputs, &r->n_run_outputs, source, text);
}

void resonator_clear_dead_outputs(t_resonator* r, int n)
{
    // The run list holds just the live outputs, so equal counts mean there is nothing to clear.
    if (r->n_run_outputs == r->n_outputs)
        return;
    for (int k = 0; k < r->n_outputs; ++k) {
        // No step writes to such an output, so without this its buffer would pass on whatever it
        // held before. A null buffer is skipped.
        if (!r->outputs[k].live && r->output_buffers[k])
            memset(r->output_buffers[k], 0, sizeof(float) * static_cast<size_t>(n));
    }
}

// Release -----------------------------------------------------------------

template <class T>
static void free_records(T** records, int* count)
{
    if (*records) {
        for (int k = 0; k < *count; ++k) {
            // A record whose filling stopped before its destroy function was set is passed over;
            // the array itself is freed in any case.
            if ((*records)[k].destroy)
                (*records)[k].destroy(&(*records)[k]);
        }
    }
    free(*records);
    *records = nullptr;
    *count = 0;
}

void resonator_network_free(t_resonator* r)
{
    // Elements can go before endings, inputs and outputs, whose destroy functions free only names
    // and do not touch the rings.
    free_records(&r->elements, &r->n_elements);
    free_records(&r->nodes, &r->n_nodes);
    free_records(&r->endings, &r->n_endings);
    free_records(&r->inputs, &r->n_inputs);
    free_records(&r->outputs, &r->n_outputs);
    // Notes have no destroy function, so their contents are freed here. The null test covers a
    // network that failed before its notes were made.
    for (int k = 0; r->notes && k < r->n_notes; ++k) {
        t_note* note = &r->notes[k];
        for (t_name* entry = note->names; entry;) {
            // Read before the entry is freed, as it cannot be read afterwards.
            t_name* next = entry->next;
            free(entry->name);
            free(entry);
            entry = next;
        }
        free(note->keyholes);
        free(note->name);
    }
    free(r->notes);
    r->notes = nullptr;
    r->n_notes = 0;
    // The run lists only pointed at records released above, so the lists alone are freed.
    free(r->run_nodes);
    free(r->run_endings);
    free(r->run_inputs);
    free(r->run_outputs);
    free(r->input_buffers);
    free(r->output_buffers);
    r->run_nodes = nullptr;
    r->run_endings = nullptr;
    r->run_inputs = nullptr;
    r->run_outputs = nullptr;
    r->input_buffers = nullptr;
    r->output_buffers = nullptr;
    // With counts at zero and pointers null, a second release finds nothing left to free. The
    // t_resonator itself is not freed, since its owner holds it.
    r->n_run_nodes = r->n_run_endings = r->n_run_inputs = r->n_run_outputs = 0;
    r->current_note = 0;
    r->current_keyholes = nullptr;
    r->n_current_keyholes = 0;
    r->n_opening = r->n_closing = 0;
    r->transition_active = 0;
}
