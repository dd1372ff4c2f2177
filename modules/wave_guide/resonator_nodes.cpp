// Wave-guide networks: junctions (N-branch, two-branch, keyholes), their
// per-sample steps, notes and the keyhole transitions of note changes.
#include "modules/wave_guide/resonator.h"

#include "framework/kyt_report.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <cstdlib>
#include <cstring>

// Builds the junctions of a wave-guide network, ties notes to them and runs their per-sample
// steps. A node keeps raw pointers into the delay-line cells of its elements; the steps defined
// here read the arriving waves, write the leaving ones and move the pointers on to the previous
// cells. Nodes must be created before the notes are linked, because the links look up live
// keyholes by chimney name. A note change then sorts keyholes into an opening and a closing list,
// and the transition step shifts their areas a fraction at a time until nothing moves.
static const char* const kSource = "modules/wave_guide/resonator";

static const char* name_or_empty(const char* name)
{
    // note->name can still be null when its element is reported as missing, and a null pointer
    // must not reach a %s conversion.
    return name ? name : "";
}

// Construction ------------------------------------------------------------

// Puts the branches whose element was found and whose orientation is known
// first, in their order: the node steps walk only those.
static void keep_live_branches_first(t_node* n)
{
    // Slots 0 to live - 1 hold the live branches found so far, in their original order.
    int live = 0;
    for (int k = 0; k < n->n_branches; ++k) {
        const t_branch& b = n->branches[k];
        if (!b.element || !b.line || (b.orientation != branch_left && b.orientation != branch_right))
            continue;
        if (k != live) {
            // The copy is needed because b refers to slot k, which the memmove overwrites. With
            // slots A B C D where B and D are live, B moves to the front (B A C D), then D goes to
            // slot 1 (B D A C). No slot is lost, so node_destroy can still free the names of all
            // n_branches.
            const t_branch kept = n->branches[k];
            memmove(&n->branches[live + 1], &n->branches[live], sizeof(t_branch) * static_cast<size_t>(k - live));
            n->branches[live] = kept;
        }
        ++live;
    }
    n->n_live_branches = live;
}

// The node takes the end of e that the orientation names: the right end for
// a left branch, the left end for a right branch (an end another node holds
// is reported and taken all the same). True for the right end.
static bool take_element_end(t_node* n, t_resonator_element* e, int orientation)
{
    // A left branch lies to the left of the node, so it is its right end that meets the node.
    const bool at_right = orientation == branch_left;
    // A reference to the element's own pointer, so that the assignment below is stored in the
    // element.
    t_node*& end = at_right ? e->right_node : e->left_node;
    if (end)
        KytReportWarning(nullptr, kSource, __LINE__, "create_node(): resonator element %s already connected on the %s\n",
                         e->name, at_right ? "right" : "left");
    end = n;
    return at_right;
}

// Resolves the branch names first, since one chimney among them turns the whole node over to
// create_keyhole. Otherwise it takes the element ends, computes the admittance weights and, for
// one left and one right branch, replaces the general step by the two-branch one. A missing
// element or orientation does not make it fail: the branch is skipped and the answer stays true.
// False means that memory ran out or that create_keyhole refused.
bool create_node(t_resonator* r, t_node* n)
{
    KytLog(kSource, __LINE__, "CREATE NODE\n");
    n->kind = node_n_branch;
    // Stays 0 until the node is complete, so that a failed node is neither counted by
    // keyhole_count nor handed out by find_keyhole.
    n->live = 0;
    bool has_chimney = false;
    for (int k = 0; k < n->n_branches; ++k) {
        t_branch& b = n->branches[k];
        b.element = find_resonator_element(r, b.name);
        if (b.element && b.element->kind == element_chimney) {
            n->kind = node_keyhole;
            has_chimney = true;
            // The name must be null or heap-allocated on entry. With several chimneys the last one
            // gives the node its name.
            free(n->chimney_name);
            n->chimney_name = wave_guide_strdup(b.name);
            if (!n->chimney_name) {
                KytReportError(nullptr, kSource, __LINE__, "create_node(): I was not able to allocate memory for this name");
                return false;
            }
            KytLog(kSource, __LINE__, "create_node(): resonator element %s is a chimney\n", b.name);
        }
    }
    // Keyholes leave here, before b.line, the scattering weights and n_live_branches are set; they
    // use their own left, right, open and closed pointers instead.
    if (has_chimney)
        return create_keyhole(r, n);

    // find_keyhole matches on this name, so a node without a chimney must not keep one from
    // earlier.
    free(n->chimney_name);
    n->chimney_name = nullptr;
    for (int k = 0; k < n->n_branches; ++k) {
        t_branch& b = n->branches[k];
        t_resonator_element* e = b.element;
        if (!e)
            continue;
        if (b.orientation != branch_left && b.orientation != branch_right) {
            KytReportWarning(nullptr, kSource, __LINE__, "create_node(): Branch with no orientation\n");
            continue;
        }
        const bool at_right = take_element_end(n, e, b.orientation);
        KytLog(kSource, __LINE__, "create_node(): %s, found corresponding delay line\n", e->name);
        b.line = e->delay_line;
        // At an element's right end the node writes at middle and reads at before_middle; at the
        // left end it writes at first and reads at last. Both pointers later move by one cell per
        // step, so the distance between them, and with it the delay, stays as set here.
        b.write = at_right ? e->delay_line->middle : e->delay_line->first;
        b.read = at_right ? e->delay_line->before_middle : e->delay_line->last;
    }

    n->step = node_step;
    n->left_read = n->left_write = n->right_read = n->right_write = nullptr;
    n->left_impedance = n->right_impedance = 0.0f;

    // The admittance that counts is the one at the end touching the node: the right end of a left
    // branch, the left end of a right branch.
    float sum = 0.0f;
    for (int k = 0; k < n->n_branches; ++k) {
        const t_branch& b = n->branches[k];
        if (!b.element)
            continue;
        if (b.orientation == branch_left) {
            sum += b.element->right_admittance;
            KytLog(kSource, __LINE__, "create_node(): %s, orientation left, adm: %.12f\n", b.element->name,
                   static_cast<double>(b.element->right_admittance));
        } else if (b.orientation == branch_right) {
            sum += b.element->left_admittance;
            KytLog(kSource, __LINE__, "create_node(): %s, orientation right, adm: %.12f\n", b.element->name,
                   static_cast<double>(b.element->left_admittance));
        } else {
            KytReportWarning(nullptr, kSource, __LINE__, "create_node(): Branch with no orientation\n");
        }
    }
    n->sum_admittance = sum;
    // With no usable branch the sum is 0 and the inverse is infinite, but the loop below then
    // skips every branch and does not use it.
    n->inverse_sum_admittance = 1.0f / sum;
    KytLog(kSource, __LINE__, "sum_admittance = %.12f\n", static_cast<double>(sum));
    for (int k = 0; k < n->n_branches; ++k) {
        t_branch& b = n->branches[k];
        if (!b.element || (b.orientation != branch_left && b.orientation != branch_right))
            continue;
        const float y = b.orientation == branch_left ? b.element->right_admittance : b.element->left_admittance;
        // The weights add up to 2. Admittances 1, 1 and 2 give a sum of 4 and weights 0.5, 0.5 and
        // 1; if a wave of 1 arrives on all three, the pressure is 2 and each branch gets back 2 -
        // 1 = 1.
        b.scattering = 2.0f * y * n->inverse_sum_admittance;
        KytLog(kSource, __LINE__, "create_node(): %s, scattering cst: %f\n", b.name, static_cast<double>(b.scattering));
    }

    // Comes after the weights are stored, since whole branches move with their scattering value,
    // and before the two-branch loop, which looks at the first two slots.
    keep_live_branches_first(n);
    n->live = 1;
    // These are the declared counts, not the branches actually found, so a junction with a missing
    // section also passes; the live test at the end sorts it out.
    if (n->n_right_branches != 1 || n->n_left_branches != 1)
        return true;

    // Two-branch junction: one reflection coefficient from the two areas.
    n->kind = node_two_branch;
    n->step = junction_step;
    n->left_area = n->right_area = 0.0f;
    for (int k = 0; k < 2 && k < n->n_branches; ++k) {
        const t_branch& b = n->branches[k];
        if (b.element && b.line && b.orientation == branch_left) {
            KytLog(kSource, __LINE__, "create_node(): %s: The branch orientation is left\n", b.name);
            n->left_read = b.line->before_middle;
            n->left_write = b.line->middle;
            n->left_area = section_area(b.element->right_radius);
            n->left_impedance = kAirImpedance / n->left_area;
            KytLog(kSource, __LINE__, "radius left = %f\n", static_cast<double>(b.element->right_radius));
        } else if (b.element && b.line && b.orientation == branch_right) {
            KytLog(kSource, __LINE__, "create_node(): %s: branch orientation is right\n", b.name);
            n->right_read = b.line->last;
            n->right_write = b.line->first;
            n->right_area = section_area(b.element->left_radius);
            n->right_impedance = kAirImpedance / n->right_area;
            KytLog(kSource, __LINE__, "radius right = %f\n", static_cast<double>(b.element->left_radius));
        } else {
            KytReportWarning(nullptr, kSource, __LINE__, "create_node(): At junction, branch with no orientation\n");
        }
    }
    // Areas 3 (left) and 1 (right) give 0.5. A wave of 1 arriving from the left then sends 0 + 0.5
    // = 0.5 back and 1 + 0.5 = 1.5 onward, the same as a node pressure of 1.5 with weights in the
    // ratio 3 to 1.
    n->coefficient = (n->left_area - n->right_area) / (n->left_area + n->right_area);
    KytLog(kSource, __LINE__, "create_node(): scattering cst %f\n", static_cast<double>(n->coefficient));
    // Without both of its sections the junction has nothing to join.
    n->live = n->left_read && n->right_read;
    return true;
}

static int keyhole_count(const t_resonator* r)
{
    int count = 0;
    // The keyhole being created has live 0 at this point and does not count itself.
    for (int k = 0; k < r->n_nodes; ++k)
        count += r->nodes[k].kind == node_keyhole && r->nodes[k].live;
    return count;
}

bool create_keyhole(t_resonator* r, t_node* n)
{
    // The three shape checks below only warn. Whether the keyhole can run is decided at the end,
    // from the pointers that were filled in.
    n->live = 0;
    if (n->n_branches != 3)
        KytReportWarning(nullptr, kSource, __LINE__, "create_keyhole(): This chimney node does note have three branches");
    if (n->n_left_branches != 1)
        KytReportWarning(nullptr, kSource, __LINE__, "create_keyhole(): This chimney node does note have one branch on the left");
    for (int k = 0; k < n->n_branches; ++k) {
        const t_branch& b = n->branches[k];
        if (b.element && b.element->kind == element_chimney && b.orientation == branch_left)
            KytReportWarning(nullptr, kSource, __LINE__, "create_keyhole(): A chimney can not be located on the left");
    }
    // resonator_set_note collects keyholes in a local array of kWaveGuideMaxKeyholes entries, each
    // live keyhole at most once, so this limit is what keeps that array from overflowing.
    if (keyhole_count(r) >= kWaveGuideMaxKeyholes) {
        KytReportError(nullptr, kSource, __LINE__, "create_keyhole(): more than %d keyholes in one network\n",
                       kWaveGuideMaxKeyholes);
        return false;
    }

    // Cleared first because the final live test takes a null read pointer to mean that the section
    // is missing.
    n->left_read = n->left_write = n->right_read = n->right_write = nullptr;
    n->open_read = n->open_write = n->open_far_write = nullptr;
    n->closed_read = n->closed_write = n->closed_far_write = nullptr;
    n->left_area = n->right_area = n->chimney_area = 0.0f;
    for (int k = 0; k < n->n_branches; ++k) {
        const t_branch& b = n->branches[k];
        t_resonator_element* e = b.element;
        if (!e)
            continue;
        if (b.orientation == branch_left) {
            if (e->kind == element_chimney)
                continue;   // reported above: a chimney cannot be the left section
            take_element_end(n, e, branch_left);
            n->left_read = e->delay_line->before_middle;
            n->left_write = e->delay_line->middle;
            n->left_area = section_area(e->right_radius);
        } else if (b.orientation == branch_right) {
            take_element_end(n, e, branch_right);
            if (e->kind == element_chimney) {
                // A chimney element has two delay lines, one for its open and one for its closed
                // state, and the node is attached to both at once; the areas decide how much each
                // one weighs.
                n->open_read = e->open_line->last;
                n->open_write = e->open_line->first;
                n->open_far_write = e->open_line->middle;
                n->closed_read = e->closed_line->last;
                n->closed_write = e->closed_line->first;
                n->closed_far_write = e->closed_line->middle;
                n->chimney_radius = e->left_radius;
                n->chimney_area = section_area(e->left_radius);
                // A keyhole starts fully open. From here on open_area and closed_area add up to
                // chimney_area, a rule keyhole_move keeps.
                n->open_area = n->chimney_area;
                n->closed_area = 0.0f;
                radiation_coefficients(e->left_radius, r->sample_rate, &n->radiation_A, &n->radiation_B);
                // The unscaled pair is kept as the reference; the scaled pair is recomputed from
                // it with the open fraction, which is 1 here.
                n->scaled_radiation_A = n->radiation_A;
                n->scaled_radiation_B = n->radiation_B;
                n->previous_input = 0.0f;
                n->previous_output = 0.0f;
            } else {
                n->right_read = e->delay_line->last;
                n->right_write = e->delay_line->first;
                n->right_area = section_area(e->left_radius);
            }
        } else {
            KytReportWarning(nullptr, kSource, __LINE__, "create_node(): Branch with no orientation\n");
        }
    }
    // Areas 2 (left), 1 (right) and 1 (chimney) give g = 0.5 and coefficients 1, 0.5, 0.5 (open)
    // and 0 (closed), which add up to 2. Since the open and closed areas together remain the
    // chimney area, g holds for every keyhole position and is not recomputed during a transition.
    const float g = 2.0f / (n->left_area + n->right_area + n->chimney_area);
    n->coefficient = g;
    n->left_coefficient = g * n->left_area;
    n->right_coefficient = g * n->right_area;
    n->open_coefficient = g * n->open_area;
    n->closed_coefficient = g * n->closed_area;
    n->open_fraction = 1.0f;
    n->closed_fraction = 0.0f;
    n->step = keyhole_step;
    // A keyhole steps only with both bore sections and its chimney.
    n->live = n->left_read && n->right_read && n->open_read;
    return true;
}

void node_destroy(t_node* n)
{
    // The node owns its chimney name, its branch array and the branch names, but not the elements
    // or cells they point to. Pointers and counts are cleared, so a second call finds nothing to
    // free.
    free(n->chimney_name);
    n->chimney_name = nullptr;
    for (int k = 0; n->branches && k < n->n_branches; ++k)
        free(n->branches[k].name);
    free(n->branches);
    n->branches = nullptr;
    n->n_branches = 0;
    n->n_live_branches = 0;
}

// Notes -------------------------------------------------------------------

bool add_name_list(t_note* note, const char* name)
{
    auto* entry = static_cast<t_name*>(wave_guide_calloc(1, sizeof(t_name)));
    if (entry)
        entry->name = wave_guide_strdup(name);
    // On failure the note's list is left untouched. If the entry exists, its name is the part that
    // failed, so freeing the entry is enough.
    if (!entry || !entry->name) {
        free(entry);
        KytReportError(nullptr, kSource, __LINE__, "add_name_list(): can't allocate memory for a t_name structure \n");
        return false;
    }
    // tail is the address of the link to fill, so an empty list and a longer one are handled
    // alike. Appending keeps the order in which names were added, which later becomes the order of
    // the keyhole lists.
    t_name** tail = &note->names;
    t_name* previous = nullptr;
    while (*tail) {
        previous = *tail;
        tail = &(*tail)->next;
    }
    entry->previous = previous;
    *tail = entry;
    ++note->n_names;
    return true;
}

static t_node* find_keyhole(t_resonator* r, const char* name)
{
    // The first node bearing the name decides: if it is not live the answer is null, even if a
    // later node has the same name.
    for (int k = 0; k < r->n_nodes; ++k) {
        t_node* n = &r->nodes[k];
        if (n->chimney_name && strcmp(n->chimney_name, name) == 0)
            return n->live ? n : nullptr;
    }
    return nullptr;
}

static bool listed(t_node* const* list, int count, const t_node* n)
{
    // With a count of 0 the list is not read, so the null keyhole list of a note without keyholes
    // may be passed.
    for (int k = 0; k < count; ++k) {
        if (list[k] == n)
            return true;
    }
    return false;
}

bool create_note_links_chimney(t_resonator* r)
{
    // Needs the nodes to be created already. Numbers start at 1, matching resonator_set_note,
    // which takes note k from slot k - 1.
    for (int k = 0; k < r->n_notes; ++k) {
        t_note* note = &r->notes[k];
        note->number = k + 1;
        // resonator_set_note keeps a pointer to this very array in current_keyholes, so relinking
        // has to come before a note of the network is selected.
        free(note->keyholes);
        note->keyholes = nullptr;
        note->n_keyholes = 0;
        if (note->n_names <= 0)
            continue;
        // The number of names is the upper limit; unknown and repeated names leave the tail of the
        // array unused.
        note->keyholes = static_cast<t_node**>(wave_guide_calloc(static_cast<size_t>(note->n_names), sizeof(t_node*)));
        if (!note->keyholes) {
            KytReportError(nullptr, kSource, __LINE__, "create_note_links_chimney() : Can't allocate memory for the node list\n");
            return false;
        }
        for (t_name* entry = note->names; entry; entry = entry->next) {
            t_node* n = find_keyhole(r, entry->name);
            if (!n) {
                KytReportWarning(nullptr, kSource, __LINE__, "create_note_links_chimney(): chimney_node %s does not exist\n",
                                 entry->name);
                continue;
            }
            // A keyhole named twice is listed once: it moves once per step.
            if (!listed(note->keyholes, note->n_keyholes, n))
                note->keyholes[note->n_keyholes++] = n;
        }
        // When no name matched, the note takes the same form as one without names: a null list and
        // a count of 0.
        if (note->n_keyholes == 0) {
            free(note->keyholes);
            note->keyholes = nullptr;
        }
    }
    return true;
}

// Ties each named note to one element and copies the cell pointers of its delay line, so the
// elements and endings must exist before the call. An unknown element leaves the note unlinked and
// the work goes on; false is returned only when the name cannot be copied.
bool create_note_links_pipe(t_resonator* r)
{
    for (int k = 0; k < r->n_notes; ++k) {
        t_note* note = &r->notes[k];
        note->number = k + 1;
        note->element = nullptr;
        note->ending = nullptr;
        note->n_cells = 0;
        note->first = note->last = note->before_middle = nullptr;
        if (note->n_names == 0)
            continue;
        if (note->n_names != 1)
            KytReportWarning(nullptr, kSource, __LINE__,
                             "create_note_links_pipe() : There should be only one resonator input per note\n");
        // The first name of the list is used; further names only cause the warning above.
        if (note->names && !resonator_set_name(&note->name, note->names->name, kSource,
                                               "create_note_links_pipe(): I was not able to allocate memory for this name"))
            return false;
        t_resonator_element* e = note->name ? find_resonator_element(r, note->name) : nullptr;
        if (!e || !e->delay_line) {
            KytReportWarning(nullptr, kSource, __LINE__, "create_note_links(): element %s does not exist\n",
                             name_or_empty(note->name));
            continue;
        }
        note->element = e;
        note->n_cells = e->delay_line->n_cells;
        note->first = e->delay_line->first;
        note->last = e->delay_line->last;
        note->before_middle = e->delay_line->before_middle;
        // The first live ending with the element's name is taken. If there is none, ending stays
        // null and the note remains linked to its element.
        for (int j = 0; j < r->n_endings && !note->ending; ++j) {
            t_ending* ending = &r->endings[j];
            if (ending->live && ending->name && strcmp(ending->name, note->name) == 0)
                note->ending = ending;
        }
        if (!note->ending)
            KytReportWarning(nullptr, kSource, __LINE__, "create_note_links_pipe(): element %s does have an ending\n",
                             note->name);
    }
    return true;
}

// Node steps --------------------------------------------------------------

// The junction pressure: the branches' arriving waves weighted by their
// scattering coefficients, summed in branch order.
static inline float node_pressure(const t_node* n)
{
    // Only the front slots are walked, which is why keep_live_branches_first must have run: their
    // read pointers need no null test here.
    float p = 0.0f;
    for (int k = 0; k < n->n_live_branches; ++k)
        p += n->branches[k].read->value * n->branches[k].scattering;
    return p;
}

// Every branch receives base minus its arriving wave; the positions move on.
static inline void node_send(t_node* n, float base)
{
    t_branch* b = n->branches;
    for (int k = 0; k < n->n_live_branches; ++k) {
        // The pressure at a branch is its arriving plus its leaving wave, so base minus the
        // arriving wave makes every live branch agree on base.
        b[k].write->value = base - b[k].read->value;
        b[k].read = b[k].read->previous;
        b[k].write = b[k].write->previous;
    }
}

void node_step(t_node* n)
{
    // The pressure is complete before the first write, so all branches are answered from the same
    // sample.
    node_send(n, node_pressure(n));
}

void node_pressure_input_step(t_node* n)
{
    // The source replaces the junction pressure: arriving waves no longer add to it and are sent
    // back with their sign inverted, on top of the source.
    node_send(n, n->source);
}

void node_flow_input_step(t_node* n)
{
    // The source is subtracted from the pressure as it stands; the two-branch version below
    // multiplies it by source_scale first.
    node_send(n, node_pressure(n) - n->source);
}

static inline void junction_move(t_node* n)
{
    // All four pointers move together; moving one alone would change the delay of that section.
    n->left_read = n->left_read->previous;
    n->left_write = n->left_write->previous;
    n->right_read = n->right_read->previous;
    n->right_write = n->right_write->previous;
}

void junction_step(t_node* n)
{
    // Both arriving waves are read before anything is written. The sums on the two sides are then
    // equal: a + (b + c) on the left and b + (a + c) on the right.
    const float a = n->left_read->value;
    const float b = n->right_read->value;
    const float c = (a - b) * n->coefficient;
    n->left_write->value = b + c;
    n->right_write->value = a + c;
    junction_move(n);
}

void junction_pressure_input_step(t_node* n)
{
    // Arriving plus leaving wave equals s on both sides, whatever the two areas are, so the
    // coefficient is not needed.
    const float s = n->source;
    n->left_write->value = s - n->left_read->value;
    n->right_write->value = s - n->right_read->value;
    junction_move(n);
}

void junction_flow_input_step(t_node* n)
{
    const float a = n->left_read->value;
    const float b = n->right_read->value;
    // The source term is part of c and so enters both leaving waves alike, which keeps the
    // pressure equal on the two sides.
    const float c = (a - b) * n->coefficient - n->source_scale * n->source;
    n->left_write->value = b + c;
    n->right_write->value = a + c;
    junction_move(n);
}

// Note changes and transitions --------------------------------------------

void resonator_set_note(t_resonator* r, int k)
{
    // Note 0 (no note) and numbers out of range leave the current note in place, and repeating the
    // current note does not restart its transition.
    if (k < 1 || k > r->n_notes || k == r->current_note)
        return;
    const t_note* note = &r->notes[k - 1];
    t_node* const* next = note->keyholes;
    const int n_next = note->n_keyholes;
    t_node* const* old = r->current_keyholes;
    const int n_old = r->n_current_keyholes;

    // Closing: the new list's keyholes (in its order) that are not closed.
    int n_closing = 0;
    // If the old note lists X and Y and the new one Y and Z, Z closes and X opens. Y joins the
    // closing list only if its own closing was cut short and it is still partly open.
    for (int j = 0; j < n_next; ++j) {
        if (!listed(old, n_old, next[j]) || next[j]->open_area > 0.0f)
            r->closing[n_closing++] = next[j];
    }
    // Opening: the old list's keyholes (in its order) missing from the new
    // one, then those an interrupted transition left partly closed.
    t_node* opening[kWaveGuideMaxKeyholes];
    // Collected in a local array because the second loop still reads the previous r->opening,
    // which is replaced only afterwards.
    int n_opening = 0;
    for (int j = 0; j < n_old; ++j) {
        if (!listed(next, n_next, old[j]))
            opening[n_opening++] = old[j];
    }
    // A keyhole that was still opening may be in neither list and would otherwise stay half
    // closed. Interrupted closings need no such loop: they came from the list that is now the old
    // one, so the loops above catch them.
    for (int j = 0; j < r->n_opening; ++j) {
        t_node* n = r->opening[j];
        if (n->closed_area > 0.0f && !listed(next, n_next, n) && !listed(old, n_old, n))
            opening[n_opening++] = n;
    }
    memcpy(r->opening, opening, sizeof(t_node*) * static_cast<size_t>(n_opening));
    r->n_opening = n_opening;
    r->n_closing = n_closing;

    // Borrowed from the note, not copied; the note's array must outlive its use here.
    r->current_keyholes = const_cast<t_node**>(next);
    r->n_current_keyholes = n_next;
    r->current_note = k;
    r->transition_active = n_opening > 0 || n_closing > 0;
    if (r->transition_active)
        r->step_counter = r->period;
}

// The coefficients that follow a keyhole's open and closed areas.
static void keyhole_follow_areas(t_node* n)
{
    // With a chimney area of 4, open 3 and closed 1, the fractions are 0.75 and 0.25. The
    // radiation pair follows the open fraction and so reaches 0 when the keyhole is fully closed.
    n->open_fraction = n->open_area / n->chimney_area;
    n->closed_fraction = n->closed_area / n->chimney_area;
    n->scaled_radiation_A = n->open_fraction * n->radiation_A;
    n->scaled_radiation_B = n->open_fraction * n->radiation_B;
    n->open_coefficient = n->open_area * n->coefficient;
    n->closed_coefficient = n->closed_area * n->coefficient;
}

// One step of a keyhole toward open (opening) or closed; true while it has
// not arrived.
static bool keyhole_move(t_node* n, float fraction, bool opening)
{
    const float A = n->chimney_area;
    // The references let one piece of code serve both directions. A move starts from the present
    // areas, so reversing an interrupted transition causes no jump.
    float& grow = opening ? n->open_area : n->closed_area;
    float& shrink = opening ? n->closed_area : n->open_area;
    if (grow >= A && shrink <= 0.0f)
        return false;
    const float delta = fraction * A;
    grow += delta;
    shrink -= delta;
    // Either limit ends the move, since rounding can bring one area to its limit before the other.
    // With a fraction of 0.3 the growing area goes 0.3 A, 0.6 A, 0.9 A and then past A, and is set
    // to exactly A on the fourth step.
    const bool arrived = shrink <= 0.0f || grow >= A;
    if (arrived) {
        shrink = 0.0f;
        grow = A;
    }
    keyhole_follow_areas(n);
    // The arriving step already answers false, so the transition can end in the same call.
    return !arrived;
}

void resonator_transition_step(t_resonator* r)
{
    int moving = 0;
    // No keyhole is in both lists: the closing list is drawn from the new note's keyholes and the
    // opening list leaves those out.
    for (int j = 0; j < r->n_opening; ++j)
        moving += keyhole_move(r->opening[j], r->step_fraction, true);
    for (int j = 0; j < r->n_closing; ++j)
        moving += keyhole_move(r->closing[j], r->step_fraction, false);
    // The lists are kept after the end. Keyholes that finished opening have a closed area of 0, so
    // the next note change passes over them when it looks for interrupted ones.
    if (moving == 0)
        r->transition_active = 0;
}
