// Building a creator's wave-guide network with its own reports.
#include "modules/wave_guide/network_builder.h"

#include "framework/kyt_report.h"

#include <cstdio>

namespace {
// Fills a t_resonator step by step: a plural call allocates an array, the singular call of the
// same name then fills one record, sets its functions and runs the matching create function. Later
// records find their element by name, so elements come first; create_input also looks at the node
// held at an element's end, so nodes come before inputs. Ready goes last, because it gathers the
// records that attached. The state lives in the network, and the builder holds only pointers to it
// and to the creator's names.
constexpr const char* kElementText = "%s() : can't allocate memory for a t_resonator_element\n";
constexpr const char* kNameText = "%s(): I was not able to allocate memory for this name";
constexpr const char* kNodeText = "%s(): Can't allocate memory for a t_node structure\n";
constexpr const char* kBranchText = "%s(): Can't allocate memory for a t_branch structure\n";
constexpr const char* kEndingText = "%s(): Can't allocate memory for a t_ending structure\n";
constexpr const char* kInputText = "%s(): Can't allocate memory for a t_input structure\n";
constexpr const char* kOutputText = "%s(): Can't allocate memory for a t_output structure\n";
constexpr const char* kNotesText = "%s(): Can't allocate memory for t_note structures\n";
constexpr const char* kBuffersText = "%s() : can't allocate memory for a float ** \n";

// The report text of a pattern for who.
struct t_report_text {
    // A result longer than 159 characters is cut but stays terminated. Callers pass the text of a
    // temporary, which lives until the end of the full expression, so the called function must not
    // keep the pointer.
    char text[160];
    t_report_text(const char* pattern, const char* who) { snprintf(text, sizeof text, pattern, who); }
};
}  // namespace

NetworkBuilder::NetworkBuilder(t_resonator* network, const char* source_path, const char* creator)
    : r(network), source(source_path), who(creator)
{
}

bool NetworkBuilder::Fail(const char* pattern)
{
    // The finished text goes through "%s", so a percent sign inside it is not taken for a
    // conversion.
    KytReportError(nullptr, source, __LINE__, "%s", t_report_text(pattern, who).text);
    return false;
}

bool NetworkBuilder::Name(char** field, const char* text, const char* pattern)
{
    // The record owns the resulting string, and its destroy function frees it; the field must hold
    // null or a string that may be freed.
    return resonator_set_name(field, text, source, t_report_text(pattern, who).text);
}

bool NetworkBuilder::Cylinders(int n, const float* radii, const float* lengths)
{
    // With n of 0 or less this succeeds with an empty array and the loop does not run.
    if (!Elements(n))
        return false;
    char name[32];
    for (int k = 0; k < n; ++k) {
        // Numbering starts at 1: index 0 becomes "init1", the name by which nodes, endings, inputs
        // and outputs must refer to it.
        snprintf(name, sizeof name, "init%d", k + 1);
        if (!Element(k, name, element_cylinder, radii[k], lengths[k]))
            return false;
    }
    return true;
}

bool NetworkBuilder::Elements(int n)
{
    return resonator_alloc_elements(r, n, source, t_report_text(kElementText, who).text);
}

bool NetworkBuilder::Element(int k, const char* name, int kind, float radius, float length)
{
    // k is not checked, so Elements must have been called with a count above k.
    t_resonator_element* e = &r->elements[k];
    if (!Name(&e->name, name, kNameText))
        return false;
    // Set before the rings are created, so that releasing the network also frees a chimney whose
    // second ring failed.
    e->destroy = element_destroy;
    e->kind = kind;
    e->left_radius = e->right_radius = radius;
    e->length = length;
    // A kind other than chimney is built as a cylinder.
    if (kind == element_chimney) {
        e->step = chimney_step;
        return create_chimney(r, e);
    }
    e->step = cylinder_step;
    return create_cylinder(r, e);
}

bool NetworkBuilder::Notes()
{
    return resonator_alloc_notes(r, source, t_report_text(kNotesText, who).text);
}

bool NetworkBuilder::Nodes(int n)
{
    return resonator_alloc_nodes(r, n, source, t_report_text(kNodeText, who).text);
}

bool NetworkBuilder::Node(int k, std::initializer_list<t_branch_spec> branches)
{
    t_node* node = &r->nodes[k];
    node->construct = create_node;
    // Set before the branches are allocated, so a node that fails halfway is still handed to
    // node_destroy.
    node->destroy = node_destroy;
    if (!resonator_alloc_branches(node, static_cast<int>(branches.size()), source, t_report_text(kBranchText, who).text))
        return false;
    int j = 0;
    for (const t_branch_spec& spec : branches) {
        t_branch& b = node->branches[j++];
        if (!Name(&b.name, spec.name, kNameText))
            return false;
        b.orientation = spec.orientation;
        // An orientation other than branch_left counts as right.
        if (spec.orientation == branch_left) {
            ++node->n_left_branches;
            KytLog(source, __LINE__, "%s(): %s : orientation of branch is left\n", who, spec.name);
        } else {
            ++node->n_right_branches;
            KytLog(source, __LINE__, "%s(): %s : orientation of branch is right\n", who, spec.name);
        }
    }
    // Runs last, once the names, orientations and both branch counts are complete.
    return node->construct(r, node);
}

bool NetworkBuilder::Endings(int n)
{
    return resonator_alloc_endings(r, n, source, t_report_text(kEndingText, who).text);
}

bool NetworkBuilder::Ending(int k, const char* element, int side, int kind)
{
    t_ending* e = &r->endings[k];
    if (!Name(&e->name, element, kNameText))
        return false;
    // Kind and side must be in place before the create call, which reads the side to choose the
    // cells.
    e->destroy = ending_destroy;
    e->kind = kind;
    e->side = side;
    if (kind == ending_radiating) {
        e->step = radiation_step;
        create_radiation(e, r);
    } else {
        e->step = closed_step;
        create_closed(e, r);
    }
    // True even when the element was not found: the ending then stays not live and is left out of
    // the run list.
    return true;
}

bool NetworkBuilder::Inputs(int n)
{
    return resonator_alloc_inputs(r, n, source, t_report_text(kInputText, who).text);
}

bool NetworkBuilder::Input(int k, const char* element, int side, int source_kind)
{
    t_input* in = &r->inputs[k];
    if (!Name(&in->name, element, input_name_message ? input_name_message : kNameText))
        return false;
    in->destroy = input_destroy;
    in->side = side;
    in->source_kind = source_kind;
    // This is the step for a free end; create_input replaces it when a node holds that end, so it
    // must be set first.
    in->step = end_input_step;
    create_input(in, r);
    return true;
}

bool NetworkBuilder::Outputs(int n)
{
    return resonator_alloc_outputs(r, n, source, t_report_text(kOutputText, who).text);
}

bool NetworkBuilder::Output(int k, const char* element, int side, float (*step)(t_output*))
{
    t_output* out = &r->outputs[k];
    if (!Name(&out->name, element, kNameText))
        return false;
    out->destroy = output_destroy;
    out->side = side;
    out->step = step;
    create_output(out, r);
    return true;
}

bool NetworkBuilder::Ready()
{
    if (!resonator_network_ready(r, source, t_report_text(kBuffersText, who).text))
        return false;
    // Lists unattached inputs too, numbered from 1 although their ports count from 0.
    for (int k = 0; k < r->n_inputs; ++k)
        KytLog(source, __LINE__, "input %i is %s\n", k + 1, r->inputs[k].name ? r->inputs[k].name : "");
    for (int k = 0; k < r->n_outputs; ++k)
        KytLog(source, __LINE__, "output %i is %s\n", k + 1, r->outputs[k].name ? r->outputs[k].name : "");
    return true;
}
