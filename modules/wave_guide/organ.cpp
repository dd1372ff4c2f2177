// The organ: its pipes and voicing, and its processing.
#include "modules/wave_guide/organ.h"

#include "modules/module_support.h"
#include "modules/wave_guide/jet_drive.h"
#include "modules/wave_guide/network_builder.h"

#include <algorithm>
#include <cstdio>

// Plays a flue pipe per note out of one network that holds all 61 pipes as separate cylinders with
// radiating right ends. create_organ has build_organ make the network, then works out one row of
// voicing per note from the pipe table. While rendering, use_organ lends blown_pipe_run an
// OrganVoice, whose Note switches pipes and whose Step runs the open end. A switch copies no wave
// data: change_note points the shared t_flute at the new pipe's cells and ending, clears them and
// loads the note's row.
static const char* const kSource = "modules/wave_guide/organ";

// clang-format off
const t_organ_pipe kOrganPipes[61] = {
    {36, 0.024f, 2.45f, 5.0f, 0.15f, 0.028024f, 0.00585f, 0.008504f},
    {37, 0.023f, 2.33f, 5.43f, 0.126722f, 0.026181f, 0.006291f, 0.00811f},
    {38, 0.023f, 2.17f, 5.9f, 0.126269f, 0.021882f, 0.005157f, 0.008661f},
    {39, 0.023f, 2.05f, 8.0f, 0.092f, 0.024031f, 0.006417f, 0.008425f},
    {40, 0.023f, 1.92f, 6.4f, 0.09039f, 0.026181f, 0.006039f, 0.007638f},
    {41, 0.022f, 1.82f, 7.9f, 0.090222f, 0.024646f, 0.006165f, 0.00811f},
    {42, 0.022f, 1.72f, 9.43f, 0.052182f, 0.028945f, 0.006165f, 0.007953f},
    {43, 0.021f, 1.6f, 9.49999f, 0.045393f, 0.027409f, 0.005283f, 0.007402f},
    {44, 0.021f, 1.5f, 12.0f, 0.045077f, 0.022496f, 0.005283f, 0.008189f},
    {45, 0.02f, 1.42f, 12.6f, 0.040873f, 0.024646f, 0.005031f, 0.008504f},
    {46, 0.0198f, 1.34f, 11.351f, 0.02544f, 0.029559f, 0.004843f, 0.008189f},
    {47, 0.0188f, 1.27f, 13.0f, 0.047385f, 0.028024f, 0.006291f, 0.005827f},
    {48, 0.0178f, 1.17f, 13.8f, 0.04f, 0.022496f, 0.004843f, 0.005669f},
    {49, 0.0097f, 1.13f, 12.0f, 0.025667f, 0.010213f, 0.004024f, 0.005669f},
    {50, 0.0096f, 1.07f, 14.0f, 0.01564f, 0.010827f, 0.004024f, 0.006693f},
    {51, 0.0095f, 1.01f, 14.2f, 0.020184f, 0.011748f, 0.00415f, 0.006693f},
    {52, 0.0094f, 0.95f, 16.26f, 0.0148f, 0.01052f, 0.003835f, 0.005669f},
    {53, 0.0093f, 0.9f, 17.21f, 0.01558f, 0.012976f, 0.003457f, 0.005669f},
    {54, 0.0092f, 0.85f, 18.7f, 0.014143f, 0.014512f, 0.003646f, 0.005669f},
    {55, 0.0091f, 0.8f, 20.1f, 0.0122f, 0.014205f, 0.003583f, 0.005669f},
    {56, 0.009f, 0.75f, 24.0f, 0.010247f, 0.012669f, 0.003961f, 0.005669f},
    {57, 0.0089f, 0.71f, 25.0f, 0.01f, 0.014819f, 0.003709f, 0.005669f},
    {58, 0.0088f, 0.67f, 29.0f, 0.00817f, 0.016047f, 0.003709f, 0.005669f},
    {59, 0.00875f, 0.63f, 33.0f, 0.00704f, 0.013591f, 0.003835f, 0.005827f},
    {60, 0.00877f, 0.59f, 34.67f, 0.01f, 0.013591f, 0.004024f, 0.004f},
    {61, 0.00866f, 0.55f, 45.0f, 0.009008f, 0.011748f, 0.004276f, 0.004f},
    {62, 0.00855f, 0.51f, 44.0f, 0.01f, 0.011748f, 0.004024f, 0.004f},
    {63, 0.00844f, 0.47f, 45.0f, 0.01f, 0.011134f, 0.003646f, 0.004f},
    {64, 0.00833f, 0.44f, 58.0f, 0.007f, 0.010213f, 0.00352f, 0.004f},
    {65, 0.00822f, 0.41f, 69.0f, 0.007646f, 0.008984f, 0.003835f, 0.004f},
    {66, 0.00811f, 0.38f, 59.1f, 0.009646f, 0.009598f, 0.003583f, 0.004f},
    {67, 0.008f, 0.36f, 75.8f, 0.008646f, 0.009905f, 0.003583f, 0.004f},
    {68, 0.00789f, 0.33f, 78.7f, 0.003236f, 0.009598f, 0.003016f, 0.004f},
    {69, 0.00778f, 0.32f, 84.3f, 0.004598f, 0.011748f, 0.003331f, 0.004f},
    {70, 0.00767f, 0.3f, 80.8f, 0.004f, 0.012055f, 0.003268f, 0.004f},
    {71, 0.00756f, 0.29f, 87.7f, 0.003004f, 0.014512f, 0.003268f, 0.004f},
    {72, 0.0075f, 0.28f, 109.0f, 0.002833f, 0.015126f, 0.003142f, 0.004f},
    {73, 0.00745f, 0.26f, 120.0f, 0.002698f, 0.014819f, 0.00352f, 0.004f},
    {74, 0.0074f, 0.24f, 131.0f, 0.002111f, 0.013591f, 0.003142f, 0.004f},
    {75, 0.00735f, 0.22f, 141.0f, 0.002053f, 0.014205f, 0.003772f, 0.004f},
    {76, 0.00735f, 0.2f, 169.0f, 0.002052f, 0.010827f, 0.003016f, 0.004f},
    {77, 0.0073f, 0.19f, 193.0f, 0.001823f, 0.012976f, 0.002701f, 0.004f},
    {78, 0.00725f, 0.18f, 246.0f, 0.001813f, 0.012055f, 0.003457f, 0.004f},
    {79, 0.0072f, 0.17f, 275.0f, 0.00173f, 0.011134f, 0.003268f, 0.004f},
    {80, 0.00715f, 0.16f, 266.0f, 0.001743f, 0.015126f, 0.004213f, 0.004f},
    {81, 0.0071f, 0.15f, 299.0f, 0.001571f, 0.013898f, 0.003394f, 0.004f},
    {82, 0.00705f, 0.14f, 272.0f, 0.001671f, 0.013591f, 0.002953f, 0.004f},
    {83, 0.0071f, 0.13f, 399.0f, 0.001046f, 0.012055f, 0.003268f, 0.004f},
    {84, 0.007f, 0.12f, 396.0f, 0.001175f, 0.013591f, 0.00289f, 0.00378f},
    {85, 0.00695f, 0.11f, 543.0f, 0.000813f, 0.012055f, 0.003142f, 0.005197f},
    {86, 0.0069f, 0.1f, 548.0f, 0.000908f, 0.008984f, 0.002764f, 0.003543f},
    {87, 0.00685f, 0.09f, 555.0f, 0.000889f, 0.008984f, 0.002449f, 0.005669f},
    {88, 0.0068f, 0.08f, 575.0f, 0.001279f, 0.01574f, 0.00415f, 0.004252f},
    {89, 0.0068f, 0.08f, 742.0f, 0.00097f, 0.009905f, 0.003268f, 0.004252f},
    {90, 0.0067f, 0.08f, 823.0f, 0.000804f, 0.013591f, 0.003394f, 0.004567f},
    {91, 0.00675f, 0.08f, 924.0f, 0.000614f, 0.018504f, 0.003709f, 0.004567f},
    {92, 0.0066f, 0.07f, 1156.0f, 0.000604f, 0.008063f, 0.003583f, 0.005039f},
    {93, 0.00655f, 0.07f, 1300.0f, 0.000355f, 0.011441f, 0.004024f, 0.005039f},
    {94, 0.0065f, 0.06f, 1450.0f, 0.000369f, 0.008984f, 0.003583f, 0.005512f},
    {95, 0.0064f, 0.06f, 1600.0f, 0.000361f, 0.011748f, 0.003583f, 0.005669f},
    {96, 0.0063f, 0.06f, 1613.0f, 0.000357f, 0.016968f, 0.003457f, 0.003858f},
};
// clang-format on

namespace {

// What the jet reports while this module renders.
const t_jet_reports kJetReports =
    jet_reports("modules/wave_guide/organ", __LINE__, "use_organ(): Jet velocity is too high !!!\n");

// The two limits span 96 - 36 + 1 = 61 notes, the number of rows in kOrganPipes. Moving either one
// means changing the table and the counts of 61 in build_organ as well.
constexpr int kFirstPipe = 36;
constexpr int kLastPipe = 96;

// The pipe that sounds note k.
int pipe_of(int note)
{
    // Note 20 gives 36, note 60 stays 60 and note 110 gives 96, so the result minus kFirstPipe is
    // a valid row of kOrganPipes for whatever note comes in.
    return std::clamp(note, kFirstPipe, kLastPipe);
}

// The pipes, their open ends and the notes that sound them.
bool build_organ(t_resonator* r)
{
    // Allocation reports carry the name "create_pipes", not the name of this function.
    NetworkBuilder b(r, kSource, "create_pipes");
    char name[32];
    if (!b.Elements(61))
        return false;
    for (int k = 0; k < 61; ++k) {
        // The name is built from the table's note number, so row 0 is "tube_36" and row 60 is
        // "tube_96". The notes below build the same names from pipe_of, so the two formats must
        // stay alike.
        snprintf(name, sizeof name, "tube_%d", kOrganPipes[k].note);
        if (!b.Element(k, name, element_cylinder, kOrganPipes[k].radius, kOrganPipes[k].length))
            return false;
    }
    if (!b.Endings(61))
        return false;
    for (int k = 0; k < 61; ++k) {
        // Ending k sits on element k, found through the element's own name, so the elements must
        // have been named already.
        if (!b.Ending(k, r->elements[k].name, side_right, ending_radiating))
            return false;
    }
    if (!b.Notes())
        return false;
    for (int k = 0; k < r->n_notes; ++k) {
        // Index k stands for note k + 1. Notes 1 to 36 therefore share "tube_36" and notes 96 and
        // up share "tube_96", which leaves no note without a pipe.
        snprintf(name, sizeof name, "tube_%d", pipe_of(k + 1));
        if (!add_name_list(&r->notes[k], name))
            return false;
    }
    // The links are made only after each note has its name and the pipes and endings exist;
    // change_note depends on the element, ending and cells found in the notes. The single input
    // and output stay declared on tube_36 whichever pipe sounds. The chain stops at the first
    // failure.
    return create_note_links_pipe(r) && b.Inputs(1) && b.Input(0, "tube_36", side_left, source_pressure) &&
           b.Outputs(1) && b.Output(0, "tube_36", side_right, output_pressure_step) && b.Ready();
}

// Switches to note k: its pipe and the jet line start from silence, the jet
// and mouth state from rest, with the note's voicing.
void change_note(t_flute* f, int k)
{
    t_resonator* r = &f->inner->network;
    // k counts from 1, so note 60 is entry 59, here and in the controls. It must lie between 1 and
    // the number of notes, as it is not checked.
    const t_note& note = r->notes[k - 1];
    // Stored before the test below, so a note without a pipe is not tried again at each call; the
    // pipe that was sounding then carries on.
    r->current_note = k;
    if (!note.element || !note.ending)
        return;
    f->bore_write = note.first;
    f->bore_read = note.last;
    f->pipe_before_middle = note.before_middle;
    f->pipe_ending = note.ending;
    // Exactly n_cells steps cover the pipe's ring once. Without this the pipe would resume with
    // the wave left from the last time it sounded.
    t_cell_float* c = note.first;
    for (int j = 0; j < note.n_cells; ++j, c = c->next)
        c->value = 0.0f;
    // Clearing starts at the write cell, wherever it stands, and goes once round the jet ring.
    c = f->jet_write;
    for (int j = 0; j < f->n_jet_cells; ++j, c = c->next)
        c->value = 0.0f;
    // In a ring the cell just before the write cell is the oldest one, so reading there gives the
    // full delay that current_delay records on the next line.
    f->jet_read = f->jet_write->previous;
    f->current_delay = f->n_jet_cells;
    t_ending* e = note.ending;
    // The ending has moved along the ring since the pipe last sounded, so it is put back to the
    // cells of the right end. Its filter memory is zeroed with it, or the old sound would leak
    // into the new note.
    e->read = note.before_middle;
    e->write = note.before_middle->next;
    e->previous_input = e->previous_output = 0.0f;

    // From here on the note's prepared row is copied into the running state, which keeps the
    // costlier derivations out of the render path.
    const t_flute_control& v = f->controls[k - 1];
    f->pressure_scale = v.pressure_scale;
    f->output_gain = v.output_gain;
    f->jet_width = v.jet_width;
    f->hbW = v.hbW;
    f->YLp = v.YLp;
    f->Cm = v.Cm;
    f->Y = v.Y;
    f->Cd = v.Cd;
    f->Sv = v.Sv;
    // The row holds only the note's own share; the current vortex_ampli has to be multiplied in
    // again at every change.
    f->V = v.Sv * f->vortex_ampli;
    f->C4 = v.C4;
    f->C5 = v.C5;
    f->C6 = v.C6;
    f->inv_Sm = v.inv_Sm;
    f->hW = v.hW;
    f->bore_area = v.bore_area;
    f->flue_labium_dist = v.flue_labium_dist;
    // Equals distance x rate / convection_factor: 0.004 m at 44100 Hz gives 176.4 /
    // convection_factor. It needs the new flue_labium_dist, so it must follow the copy above.
    f->convection_delay_factor = f->flue_labium_dist / ((1.0f / f->fs) * f->convection_factor);
    f->current_row = flute_jet_row(f);
    f->delay_at_min_velocity = v.delay_at_min_velocity;
    flute_jet_rest(f);
    f->current_column = -1;
}

// The organ's part of a sample: a note change before the jet (the jet
// may grow longer only at the first sample of a block), the sounding pipe's
// open end after it.
struct OrganVoice {
    t_flute* f;
    t_resonator* r;

    bool Note(int note, bool block_start)
    {
        // Zero means no note. Repeating the current note does not restart it, so its wave keeps
        // ringing.
        if (note != 0 && note != r->current_note)
            change_note(f, note);
        return block_start;
    }
    void Step()
    {
        // Only the sounding pipe's ending is stepped; the other 60 pipes cost nothing and keep
        // their cells as they were.
        radiation_step(f->pipe_ending);
        // Moving the marker back one cell per sample takes the place of shifting all values along
        // the ring.
        f->pipe_before_middle = f->pipe_before_middle->previous;
    }
};

void use_organ(t_module* m, int n)
{
    // Valid because organ_type pairs this function with create_organ, which makes a t_flute.
    auto* f = static_cast<t_flute*>(m);
    // The voice is rebuilt for each block and holds only pointers; what must last between blocks
    // belongs in t_flute or the network.
    OrganVoice voice{f, &f->inner->network};
    blown_pipe_run(f, n, voice);
}

}  // namespace

// The catalogue entry (its port names are registered in lower case).
constexpr t_type_control kOrganControls[] = {
    {"noise_ampli", "Noise", "Changes the turbulence noise source strength"},
    {"labium_position", "Labium", "Changes the horizontal labium position"},
    {"jet_ampli_cst", "Tone", "Changes the tone"},
};
constexpr const char* kOrganInlets[] = {"gate signal", "input driving pressure", "input pitch signal"};
constexpr const char* kOrganOutlets[] = {"output signal"};
constexpr t_type_entry kOrganEntry = {
    .category = "Generators",
    .name = "Organ",
    .help =
        "{{\\b Organ} \\par A polyphonic street pipe organ: every note sounds a flue pipe of its own "
        "length. \\par Inlets: the gate, the driving pressure and the pitch. \\par Made for a "
        "polyphonic keyboard: played from a monophonic one, each change of note starts the new pipe "
        "from silence and clicks. \\par} ",
    .controls = kOrganControls,
    .inlets = kOrganInlets,
    .outlets = kOrganOutlets,
    .layout =
        "WIDTH 74\n"
        "MEDIUM_BLUE_KNOB     9, 6, 0, 127, 2\n"
        "MEDIUM_BLUE_KNOB     9, 53, 0, 127, 11\n"
        "SMALL_BLACK_KNOB     15, 103, 0, 127, 4\n"
        "WORD                 19, 43, 0, 127, 0, noise\n"
        "WORD                 21, 91, 0, 127, 0, tone\n"
        "WORD                 17, 129, 0, 127, 0, labium\n",
};

// The extern declaration in organ.h gives this const object external linkage; without it the name
// would be local to this file. The entry is passed by address and so has to have static storage.
const t_type_record organ_type = blown_pipe_record("organ", create_organ, use_organ, &kOrganEntry);

t_module* create_organ(const char* text)
{
    // build_organ is passed in to fill the network, and the code below relies on its notes being
    // linked.
    t_flute* f =
        flute_create(organ_type, text, kOrganDefaults, kSource, "create_organ", build_organ, kJetReports.condition);
    if (!f)
        return nullptr;
    // The jet line at its full length.
    f->current_delay = f->delay_at_min_velocity = f->n_jet_cells;
    // In the ring, last comes just before first, so this is the same full-length position that
    // change_note sets up.
    f->jet_write = f->jet_line->first;
    f->jet_read = f->jet_line->last;
    const t_resonator* r = &f->inner->network;
    for (int k = 1; k <= kWaveGuideNotes; ++k) {
        t_flute_control* c = &f->controls[k - 1];
        const int pipe = pipe_of(k);
        const t_organ_pipe& p = kOrganPipes[pipe - kFirstPipe];
        // Taken from the clamped pipe, so notes outside the range also get a real bore area.
        c->bore_area = section_area(p.radius);
        // True only for notes 36 to 96. Note 30 clamps to 36 and so takes the other branch, where
        // a pressure scale of 0 keeps it from being driven while the dimensions stay non-zero.
        if (k == pipe) {
            c->pressure_scale = p.pressure_scale;
            c->output_gain = p.output_gain;
            c->jet_width = p.jet_width;
            c->flue_labium_dist = p.flue_labium_dist;
            c->delta_d = p.delta_d;
        } else {
            c->pressure_scale = 0.0f;
            c->output_gain = 0.004f;
            c->jet_width = 0.013f;
            c->flue_labium_dist = 0.004f;
            c->delta_d = 0.004f;
        }
        // Runs after either branch, once the row's own dimensions are complete; change_note later
        // copies the row as it stands.
        flute_update_control(f, c);
    }
    // Silent on note 1's pipe until the first note.
    const t_note& first = r->notes[0];
    f->bore_write = first.first;
    f->bore_read = first.last;
    f->pipe_before_middle = first.before_middle;
    f->pipe_ending = first.ending;
    f->pressure_scale = 0.0f;
    f->current_column = -1;
    return f;
}
