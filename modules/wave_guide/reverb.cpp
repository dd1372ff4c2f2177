// "reverb": three tubes at one N-branch junction driven by a flow source.
#include "modules/wave_guide/reverb.h"

#include "modules/module_support.h"
#include "modules/wave_guide/network_builder.h"

#include <cstring>

// Builds a network of three cylinders that meet at one junction and exposes it through a module
// type record. The record carries the address of create_reverb, and create_reverb in turn reads
// its text by that record's argument list. It allocates the module with its sections, has a
// NetworkBuilder wire the parts by element name, and returns a complete module or null. From then
// on reverb_process runs the stored network, one block per call.
static const char* const kSource = "modules/wave_guide/reverb";

// The output listens at the junction: minus the pressure there.
static void reverb_process(t_module* m, int n)
{
    resonator_run_one_to_one(m, n, -1.0f);
}

static constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Radius Tube 1 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 1 (m)", 3.0f, 0.01f, 1000.0f, true),
    float_argument("Radius Tube 2 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 2 (m)", 5.0f, 0.01f, 1000.0f, true),
    float_argument("Radius Tube 3 (m)", 0.01f, 0.001f, 1.0f, true),
    float_argument("Length Tube 3 (m)", 7.0f, 0.01f, 1000.0f, true),
};

// The catalogue entry.
constexpr t_type_control kReverbControls[] = {
    {"damping_coef", "decay", "changes the damping coefficient"},
};
constexpr const char* kReverbInlets[] = {"Input Signal"};
constexpr const char* kReverbOutlets[] = {"Output Signal"};
constexpr t_type_entry kReverbEntry = {
    .category = "Effects",
    .name = "Tube Reverb",
    .help =
        "{{\\b Tube Reverb} \\par A reverberation made by three tubes joined at one end, where both the"
        " source and the listening microphone sit. Each tube filters the source by its resonances and"
        " feeds the other two. \\par Lengths and radii are fixed when the module is built: a longer "
        "tube gives a longer reverberation, a smaller radius less absorption; choose lengths like the"
        " size of the room you imagine. \\par One inlet, one outlet; the decay knob sets how long the "
        "tubes ring. \\par} ",
    .controls = kReverbControls,
    .inlets = kReverbInlets,
    .outlets = kReverbOutlets,
    .layout =
        "WIDTH 70\n"
        "MEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\n"
        "WORD                 15, 70, 0, 1, 0, decay\n",
};

const t_type_record reverb_type =
    resonator_type_record("reverb", create_reverb, 1, 1, kArguments, reverb_process, &kReverbEntry);

t_module* create_reverb(const char* text)
{
    const t_creation_fields args = creation_read(reverb_type, text);
    const float rate = args.rate;
    float radii[3], lengths[3];
    resonator_read_sections(args, 3, radii, lengths);
    const int block = args.block;
    const char* const name = args.name;
    t_resonator_module* m =
        resonator_module_with_sections(reverb_type, name, rate, block, 3, radii, lengths, kSource);
    // Nothing has been wired at this point, so there is nothing to release on this path.
    if (!m)
        return nullptr;
    t_resonator* r = &m->network;
    NetworkBuilder build(r, kSource, "create_reverb");
    // The && chain stops at the first step that fails, and the later ones are skipped. branch_left
    // puts init1 on the left of the junction, so its right end touches it; init2 and init3 touch
    // it with their left ends.
    bool built = build.Cylinders(3, radii, lengths) && build.Nodes(1) &&
                 build.Node(0, {{"init1", branch_left}, {"init2", branch_right}, {"init3", branch_right}}) &&
                 build.Endings(3);
    // The far ends: the left end of tube 1, the right ends of tubes 2 and 3.
    for (int k = 0; built && k < 3; ++k) {
        const char* element = r->elements[k].name;
        // Ending k belongs to element k. The side is chosen by name and must be the end that Node
        // 0 left free.
        built = build.Ending(k, element, strcmp(element, "init1") == 0 ? side_left : side_right, ending_radiating);
    }
    // The right end of init1 is its junction end, so source and output share that point.
    built = built && build.Inputs(1) && build.Input(0, "init1", side_right, source_flow) && build.Outputs(1) &&
            build.Output(0, "init1", side_right, output_pressure_step) && build.Ready();
    if (!built) {
        // The module already exists when wiring fails, so it is released here and the caller has
        // nothing to free.
        module_free_tree(m);
        return nullptr;
    }
    return m;
}
