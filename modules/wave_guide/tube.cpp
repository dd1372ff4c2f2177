// "tube" and "tube4": a cylinder, or four in series, between a pressure
// source and an open or closed end.
#include "modules/wave_guide/tube.h"

#include "modules/module_support.h"
#include "modules/wave_guide/network_builder.h"

// Builds two module types from cylinders in a line, driven at the left end and heard at the right.
// Each creator reads its text through its own type record, allocates the module with its sections,
// wires the network with a NetworkBuilder and returns null if a step fails. The single tube has
// its own sample loop, compiled once for a closed end and once for a radiating one, while the
// four-tube chain uses the shared one-to-one runner. Between blocks the cursors and the filter
// memory rest in the network, so each block goes on where the last one stopped.
static const char* const kTubeSource = "modules/wave_guide/tube";
static const char* const kTube4Source = "modules/wave_guide/tube4";

// One block of the tube. Its network always holds one element, input,
// ending and output, all attached: the creator names them itself. The
// positions and the filter memories live in locals for the block, so the
// loop carries no dependency through memory.
template <bool kClosed>
static void tube_run(t_resonator* r, const float* in, float* out, int n)
{
    t_chained_list_float* line = r->elements[0].delay_line;
    t_input* input = &r->inputs[0];
    t_ending* ending = &r->endings[0];
    t_output* output = &r->outputs[0];
    // Read once, so a whole block runs with one damping value.
    const float damping = r->damping;
    const float A = ending->A, B = ending->B;
    float x1 = ending->previous_input, y1 = ending->previous_output;
    t_cell_float* damp = line->last;
    t_cell_float* damp_middle = line->before_middle;
    t_cell_float* in_read = input->read;
    t_cell_float* in_write = input->write;
    t_cell_float* end_read = ending->read;
    t_cell_float* end_write = ending->write;
    t_cell_float* out_read = output->read;
    t_cell_float* out_write = output->write;
    for (int i = 0; i < n; ++i) {
        // One cell is scaled per sample. The cursors step back through the cells instead of the
        // samples being shifted along the line.
        damp->value *= damping;   // cylinder_step
        damp = damp->previous;
        // Nothing in this loop reads through damp_middle; it moves so that line->before_middle
        // stays in step with line->last.
        damp_middle = damp_middle->previous;
        // An ideal pressure source fixes the sum of the two waves at its end. With in[i] = 0.5 and
        // a returning wave of 0.2, 0.3 is sent out, and 0.3 + 0.2 is 0.5 again.
        in_write->value = in[i] - in_read->value;   // end_input_step
        in_read = in_read->previous;
        in_write = in_write->previous;
        // The ending is chosen at compile time, so the loop has no branch per sample. The closed
        // form uses neither x1, y1 nor A, B.
        if constexpr (kClosed)
            end_write->value = closed_reflect(end_read->value);
        else
            end_write->value = radiation_reflect(end_read->value, x1, y1, A, B);
        end_read = end_read->previous;
        end_write = end_write->previous;
        // Read after the ending has written, so that the output carries the wave reflected in this
        // same sample.
        out[i] = out_write->value;   // output_wave_step
        out_read = out_read->previous;
        out_write = out_write->previous;
    }
    // Every cursor goes back to the network together. If one were left out, the next block would
    // start it from an old cell, out of step with the others.
    line->last = damp;
    line->before_middle = damp_middle;
    input->read = in_read;
    input->write = in_write;
    ending->read = end_read;
    ending->write = end_write;
    // For a closed end these two still hold the values loaded before the loop, so storing them
    // changes nothing.
    ending->previous_input = x1;
    ending->previous_output = y1;
    output->read = out_read;
    output->write = out_write;
}

static void tube_process(t_module* m, int n)
{
    // The cast relies on tube_type pairing this function with create_tube, which makes a
    // t_resonator_module.
    t_resonator* r = &static_cast<t_resonator_module*>(m)->network;
    // The kind is tested once per block to pick the loop. Buffer 0 is the input and buffer 1 the
    // output.
    if (r->endings[0].kind == ending_closed)
        tube_run<true>(r, m->buffers[0].samples, m->buffers[1].samples, n);
    else
        tube_run<false>(r, m->buffers[0].samples, m->buffers[1].samples, n);
}

static void tube4_process(t_module* m, int n)
{
    resonator_run_one_to_one(m, n, 3.0f);
}

// create_tube reads these by position: radius is 2, length 3 and ending type 4. Inserting an entry
// means changing those indices too.
static constexpr t_type_argument kTubeArguments[] = {
    kSampleRateArgument, kBlockSizeArgument, float_argument("Radius (m)", 0.01f, 0.0001f, 1.0f, true),
    float_argument("Length (m)", 1.0f, 0.01f, 1000.0f, true), int_argument("Ending Type", 1, 0, 1, true)};

// The four radius and length pairs fill positions 2 to 9, which puts the ending type at 2 + 4 * 2
// = 10, the index create_tube4 asks for.
static constexpr t_type_argument kTube4Arguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Radius Tube 1 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 1 (m)", 0.5f, 0.1f, 1000.0f, true),
    float_argument("Radius Tube 2 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 2 (m)", 0.5f, 0.01f, 1000.0f, true),
    float_argument("Radius Tube 3 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 3 (m)", 0.5f, 0.01f, 1000.0f, true),
    float_argument("Radius Tube 4 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 4 (m)", 0.5f, 0.01f, 1000.0f, true),
    int_argument("Ending Type", 1, 0, 1, true),
};

// The catalogue entries: one decay knob.
constexpr t_type_control kTubeControls[] = {
    {"damping_coef", "decay", "changes the damping coefficient in tubes"},
};
constexpr const char* kTubeInlets[] = {"Input Signal"};
constexpr const char* kTubeOutlets[] = {"Output Signal"};
constexpr const char* kTubeLayout =
    "WIDTH 70\n"
    "MEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\n"
    "WORD                 15, 70, 0, 1, 0, decay\n";
constexpr t_type_entry kTubeEntry = {
    .category = "Resonators",
    .name = "Tube",
    .help =
        "{{\\b Tube} \\par Sound travelling in one cylindrical tube of the given length and radius. The"
        " tube colours its input by passing the frequencies near its resonances; a very long tube "
        "echoes. \\par The source sits at one end, and the output is what a microphone at the other "
        "end would pick up. \\par Length and termination set the resonances: a closed end (0) gives a "
        "fundamental an octave lower and only odd harmonics, an open end (1) odd and even harmonics. "
        "\\par The decay knob sets how long the tube rings. \\par} ",
    .controls = kTubeControls,
    .inlets = kTubeInlets,
    .outlets = kTubeOutlets,
    .layout = kTubeLayout,
};
constexpr t_type_entry kTube4Entry = {
    .category = "Resonators",
    .name = "Tube4",
    .help =
        "{{\\b Tube4} \\par Four tubes in series, each with its own length and radius. Where the radius"
        " changes the waves scatter into other standing waves: a complex filter set by the relative "
        "geometry. \\par The input is at the start of the first tube, the output at the end of the "
        "fourth, whose termination is closed (0) or open (1). \\par The decay knob sets how long the "
        "tubes ring. \\par} ",
    .controls = kTubeControls,
    .inlets = kTubeInlets,
    .outlets = kTubeOutlets,
    .layout = kTubeLayout,
};

const t_type_record tube_type =
    resonator_type_record("tube", create_tube, 1, 1, kTubeArguments, tube_process, &kTubeEntry);
const t_type_record tube4_type =
    resonator_type_record("tube4", create_tube4, 1, 1, kTube4Arguments, tube4_process, &kTube4Entry);

t_module* create_tube(const char* text)
{
    const t_creation_fields args = creation_read(tube_type, text);
    const float rate = args.rate, radius = args.real(2), length = args.real(3);
    const int block = args.block, open = args.whole(4, 1);
    const char* const name = args.name;
    // One section is passed as arrays of length one, hence the addresses of the two locals.
    t_resonator_module* m =
        resonator_module_with_sections(tube_type, name, rate, block, 1, &radius, &length, kTubeSource);
    if (!m)
        return nullptr;
    t_resonator* r = &m->network;
    NetworkBuilder build(r, kTubeSource, "create_tube");
    // Set before the chain below, since build.Input runs inside it.
    build.input_name_message = "create_tube(): I was not able to allocate memory for this name\n";
    // The steps run left to right and stop at the first failure. The left end gets the source and
    // the right end both the ending and the output, so one ending is enough.
    const bool built = build.Cylinders(1, &radius, &length) && build.Endings(1) &&
                       build.Ending(0, "init1", side_right, open ? ending_radiating : ending_closed) &&
                       build.Inputs(1) && build.Input(0, "init1", side_left, source_pressure) && build.Outputs(1) &&
                       build.Output(0, "init1", side_right, output_wave_step) && build.Ready();
    if (!built) {
        // A partly wired module is released whole; the caller sees only null.
        module_free_tree(m);
        return nullptr;
    }
    return m;
}

t_module* create_tube4(const char* text)
{
    const t_creation_fields args = creation_read(tube4_type, text);
    const float rate = args.rate;
    float radii[4], lengths[4];
    resonator_read_sections(args, 4, radii, lengths);
    const int block = args.block, open = args.whole(10, 1);
    const char* const name = args.name;
    t_resonator_module* m =
        resonator_module_with_sections(tube4_type, name, rate, block, 4, radii, lengths, kTube4Source);
    if (!m)
        return nullptr;
    t_resonator* r = &m->network;
    NetworkBuilder build(r, kTube4Source, "create_tube4");
    // Node k joins the right end of one tube to the left end of the next, so four tubes need three
    // nodes. Only two ends stay free: the left of init1 takes the source, the right of init4 the
    // ending and the output.
    bool built = build.Cylinders(4, radii, lengths) && build.Nodes(3) &&
                 build.Node(0, {{"init1", branch_left}, {"init2", branch_right}}) &&
                 build.Node(1, {{"init2", branch_left}, {"init3", branch_right}}) &&
                 build.Node(2, {{"init3", branch_left}, {"init4", branch_right}}) && build.Endings(1) &&
                 build.Ending(0, "init4", side_right, open ? ending_radiating : ending_closed) && build.Inputs(1) &&
                 build.Input(0, "init1", side_left, source_pressure) && build.Outputs(1) &&
                 build.Output(0, "init4", side_right, output_wave_step) && build.Ready();
    if (!built) {
        module_free_tree(m);
        return nullptr;
    }
    return m;
}
