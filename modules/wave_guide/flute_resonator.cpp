// The flute: the bore, its tone holes and fingering, and its processing.
#include "modules/wave_guide/flute_resonator.h"

#include "modules/module_support.h"
#include "modules/wave_guide/jet_drive.h"
#include "modules/wave_guide/network_builder.h"

#include <cstdio>

// Builds a bore with side holes as a wave-guide network and plays it with the shared jet drive. At
// creation flute_create calls build_flute to fill the inner network, then create_flute_resonator
// sets the per-note controls from the fingering table. That table thus feeds both the network's
// lists of closed chimneys and the jet's pressure and delta_d, each indexed by note - 1. While
// rendering, blown_pipe_run gets a FluteVoice, which applies note changes and steps the network.
static const char* const kSource = "modules/wave_guide/flute_resonator";

// clang-format off
const t_flute_fingering kFluteFingerings[32] = {
    {60, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 20.999968f, 0.004f},
    {61, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 27.0f, 0.004f},
    {62, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 30.699997f, 0.004f},
    {63, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 30.0f, 0.004f},
    {64, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 31.75f, 0.004f},
    {65, 7, {1, 2, 3, 4, 5, 6, 7}, 37.639992f, 0.004f},
    {66, 6, {1, 2, 3, 4, 5, 6}, 45.519993f, 0.004f},
    {67, 5, {1, 2, 3, 4, 5}, 49.0f, 0.004f},
    {68, 4, {1, 2, 3, 4}, 60.399994f, 0.004f},
    {69, 3, {1, 2, 3}, 72.0f, 0.004f},
    {70, 2, {1, 2}, 71.0f, 0.004f},
    {71, 1, {1}, 81.559998f, 0.004f},
    {72, 0, {}, 98.709984f, 0.004f},
    {73, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 79.5f, 0.004f},
    {74, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 82.5f, 0.004f},
    {75, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 105.0f, 0.004f},
    {76, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 104.0f, 0.004f},
    {77, 7, {1, 2, 3, 4, 5, 6, 7}, 130.0f, 0.004f},
    {78, 6, {1, 2, 3, 4, 5, 6}, 131.59999f, 0.004f},
    {79, 5, {1, 2, 3, 4, 5}, 155.0f, 0.004f},
    {80, 4, {1, 2, 3, 4}, 175.0f, 0.004f},
    {81, 3, {1, 2, 3}, 185.79999f, 0.004f},
    {82, 2, {1, 2}, 200.0f, 0.004f},
    {83, 1, {1}, 200.39999f, 0.004f},
    {84, 0, {}, 225.0f, 0.004f},
    {85, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 267.0f, 0.004f},
    {86, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 371.59998f, 0.003543f},
    {87, 5, {1, 2, 3, 4, 6}, 330.0f, 0.002992f},
    {88, 3, {1, 2, 3}, 366.0f, 0.002992f},
    {89, 2, {1, 2}, 560.0f, 0.003543f},
    {90, 9, {1, 3, 4, 5, 6, 7, 8, 10, 11}, 541.59998f, 0.003543f},
    {91, 7, {4, 5, 6, 7, 8, 10, 11}, 491.0f, 0.003858f},
};
// clang-format on

namespace {

// What the jet reports while this module renders.
const t_jet_reports kJetReports =
    jet_reports("modules/wave_guide/flute_resonator", __LINE__, "use_flute_resonator(): Jet velocity is too high !!!\n");

// Matches the bore_area used for the note controls: pi x 0.008176 squared is about 2.1e-4.
constexpr float kBoreRadius = 0.008176f;
// Entry k - 1 is the length of tube_k, from the mouth to the open end, 0.65 in total. Chimney_k
// sits at the end of tube_k, so the first hole is 0.25 from the mouth and the second 0.27.
constexpr float kSectionLengths[13] = {0.25f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f,
                                       0.03f, 0.03f, 0.03f, 0.04f, 0.05f, 0.07f};
constexpr float kChimneyRadii[12] = {0.0034f, 0.0032f, 0.003f,  0.0026f, 0.0027f, 0.0028f,
                                     0.0028f, 0.0026f, 0.0026f, 0.0023f, 0.0026f, 0.0031f};
constexpr float kChimneyLength = 0.008f;

// The bore, its holes and keyholes, the fingering lists.
bool build_flute(t_resonator* r)
{
    NetworkBuilder b(r, kSource, "create_pipes_chimneys_flute");
    // These four values depend on each other: 128 steps of period 4 make the length 512, and the
    // step fraction is 1 / 128.
    r->transition_length = 512;
    r->transition_steps = 128;
    r->step_fraction = 0.0078125f;
    r->period = 4;
    char name[32], left[32], right[32];
    if (!b.Elements(25))
        return false;
    for (int k = 1; k <= 13; ++k) {
        snprintf(name, sizeof name, "tube_%d", k);
        if (!b.Element(k - 1, name, element_cylinder, kBoreRadius, kSectionLengths[k - 1]))
            return false;
    }
    for (int k = 1; k <= 12; ++k) {
        snprintf(name, sizeof name, "chimney_%d", k);
        // The tubes fill elements 0 to 12, so chimney_1 goes to 13 and chimney_12 to 24, the last
        // of the 25.
        if (!b.Element(12 + k, name, element_chimney, kChimneyRadii[k - 1], kChimneyLength))
            return false;
    }
    if (!b.Endings(1) || !b.Ending(0, "tube_13", side_right, ending_radiating) || !b.Nodes(12))
        return false;
    for (int k = 1; k <= 12; ++k) {
        snprintf(left, sizeof left, "tube_%d", k);
        snprintf(name, sizeof name, "chimney_%d", k);
        snprintf(right, sizeof right, "tube_%d", k + 1);
        // Each node joins the end of one tube to its chimney and the next tube; node 11 ties
        // tube_12 to tube_13, whose right end radiates.
        if (!b.Node(k - 1, {{left, branch_left}, {name, branch_right}, {right, branch_right}}))
            return false;
    }
    if (!b.Notes())
        return false;
    // Note 60 puts all twelve chimneys in notes[59], while note 72 has an empty list and adds
    // none.
    for (const t_flute_fingering& row : kFluteFingerings) {
        for (int j = 0; j < row.n_closed; ++j) {
            snprintf(name, sizeof name, "chimney_%d", row.closed[j]);
            if (!add_name_list(&r->notes[row.note - 1], name))
                return false;
        }
    }
    // The jet drives and listens at the same end, the left of tube_1. The chain stops at the first
    // failure and returns false, on which flute_create frees the whole module.
    return b.Inputs(1) && b.Input(0, "tube_1", side_left, source_pressure) && b.Outputs(1) &&
           b.Output(0, "tube_1", side_left, output_pressure_step) && create_note_links_chimney(r) && b.Ready();
}

// The flute's part of a sample: fingering changes and their keyhole
// transitions before the jet, the bore's keyholes and open end after it.
struct FluteVoice {
    t_flute* f;
    t_resonator* r;
    t_node* const* nodes;
    int n_nodes;
    bool keyholes;   // every node a keyhole: stepped in line

    // Note 0 keeps the last fingering and pressure scale, and the test also keeps the index note -
    // 1 from going below 0. A new note replaces the Cd that the delta_d parameter last set; of the
    // jet's values only Cd and the pressure scale are taken from its control. The result tells the
    // jet whether its line may grow on this sample.
    bool Note(int note, bool)
    {
        if (note != 0 && note != r->current_note) {
            const t_flute_control& c = f->controls[note - 1];
            f->pressure_scale = c.pressure_scale;
            resonator_set_note(r, note);
            f->Cd = c.Cd;
        }
        resonator_note_timing(r);
        // The jet may grow one cell longer on the 200th sample of a block.
        return f->clock + 1 == 200;
    }
    void Step()
    {
        // Both branches step the nodes; the direct loop serves networks made of keyholes alone,
        // and either way the endings follow the nodes.
        if (keyholes) {
            for (int k = 0; k < n_nodes; ++k)
                keyhole_step(nodes[k]);
        } else {
            resonator_step_nodes(r);
        }
        resonator_step_endings(r);
    }
};

// The voice lives for one call, so the node list and the keyhole test are taken afresh each time
// and held fixed for its n samples.
void use_flute_resonator(t_module* m, int n)
{
    auto* f = static_cast<t_flute*>(m);
    t_resonator* r = &f->inner->network;
    FluteVoice voice{f, r, r->run_nodes, r->n_run_nodes, resonator_only_keyholes(r)};
    blown_pipe_run(f, n, voice);
}

}  // namespace

// The catalogue entry.
constexpr t_type_control kFluteResonatorControls[] = {
    {"vortex_ampli", "Sharpness", "Changes the vortex strength at the labium"},
    {"noise_ampli", "Noise", "Changes the turbulence noise source strength"},
    {"labium_position", "Labium", "Changes the horizontal labium position"},
    {"delta_d", "Tone", "Changes the tone"},
};
constexpr const char* kFluteResonatorInlets[] = {"Gate Signal", "Input Driving Pressure", "Input Pitch Signal"};
constexpr const char* kFluteResonatorOutlets[] = {"Output Signal"};
// The last number on each knob line is a parameter number from kFluteRows, not a position in the
// controls list: 2 is noise_ampli, 1 vortex_ampli, 7 delta_d and 4 labium_position.
constexpr t_type_entry kFluteResonatorEntry = {
    .category = "Generators",
    .name = "Flute",
    .help =
        "{{\\b Flute} \\par A flute with the geometry of a recorder: an air jet blows across the "
        "embouchure, waves travel in the bore, and the tone holes open and close with the fingering "
        "of the note. \\par Its range is C3 to C5. \\par Inlets: the gate, the driving pressure (an "
        "ADSR, a breath controller or the keyboard gate) and the pitch. \\par} ",
    .controls = kFluteResonatorControls,
    .inlets = kFluteResonatorInlets,
    .outlets = kFluteResonatorOutlets,
    .layout =
        "WIDTH 94\n"
        "MEDIUM_BLUE_KNOB     14, 6, 0, 127, 2\n"
        "MEDIUM_BLUE_KNOB     14, 53, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     7, 103, 0, 127, 7\n"
        "SMALL_BLACK_KNOB     38, 103, 0, 127, 4\n"
        "WORD                 24, 43, 0, 127, 0, noise\n"
        "WORD                 18, 92, 0, 127, 0, sharpness\n"
        "WORD                 12, 129, 0, 127, 0, tone\n"
        "WORD                 40, 129, 0, 127, 0, labium\n",
};

const t_type_record flute_resonator_type =
    blown_pipe_record("flute_resonator", create_flute_resonator, use_flute_resonator, &kFluteResonatorEntry);

t_module* create_flute_resonator(const char* text)
{
    // On failure flute_create has already freed what it made, so a null needs no cleanup here.
    t_flute* f = flute_create(flute_resonator_type, text, kFluteDefaults, kSource, "create_flute_resonator",
                              build_flute, kJetReports.condition);
    if (!f)
        return nullptr;
    f->output_gain = 0.01f;
    // Replaces the 500 that flute_init gave as pressure scale: a note without a table row keeps 0,
    // which makes the blowing pressure 0 in jet_drive_step.
    for (int k = 0; k < kWaveGuideNotes; ++k) {
        t_flute_control* c = &f->controls[k];
        c->bore_area = 2.1e-4f;
        c->pressure_scale = 0.0f;
        c->delta_d = 0.004f;
        c->jet_width = f->jet_width;
        c->flue_labium_dist = f->flue_labium_dist;
    }
    for (const t_flute_fingering& row : kFluteFingerings) {
        t_flute_control* c = &f->controls[row.note - 1];
        c->pressure_scale = row.pressure_scale;
        c->delta_d = row.delta_d;
    }
    // Must follow both loops, because each control's Cd is derived from its delta_d: note 87, with
    // 0.002992, gets 0.748 of the Cd that 0.004 gives.
    for (int k = 0; k < kWaveGuideNotes; ++k)
        flute_update_control(f, &f->controls[k]);
    // Element 0 is tube_1. The jet reads the returning wave at the last cell of its line and
    // writes the new one at the first; the network keeps ownership of these cells.
    const t_chained_list_float* mouth = f->inner->network.elements[0].delay_line;
    f->bore_write = mouth->first;
    f->bore_read = mouth->last;
    return f;
}
