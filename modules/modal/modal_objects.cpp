// The ten modal object creators: modal data in, a resonator out.
#include "modules/modal/modal_objects.h"

#include "framework/kyt_report.h"
#include "modules/module_support.h"
#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/modal.h"
#include "modules/modal/multi_mode.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

// Turns the creation text of ten catalogue objects (plate, membrane, beam, marimba and string,
// each struck and bowed) into resonator modules. A creator hands its type record to create_object,
// which reads the text by the record's argument table into a t_object_spec, checks the values, and
// has build choose a physical size whose first mode lies at the requested frequency. The positions
// in metres then become grid indices, and multi_mode_create or bowed_multi_mode_create receives
// the modal data. Record, argument table and object kind must agree, because the fields are read
// by their place in the table.
enum class t_object { plate, membrane, beam, marimba, string };

// The fields of every object's creation text; a field the type does not
// read stays as set here.
struct t_object_spec {
    // An integer in the text and in the range check; create_object converts it to float only for
    // the resonator creators.
    int rate = 0;
    int block = 0;
    // Only its ratio to the positions, and for surfaces the ratio width / length, reaches the
    // result. Doubling the length, the width and all positions together gives the same object.
    float length = 0.0f;        // m; scales the positions
    float width = 0.0f;         // m; plate and membrane
    float frequency = 0.0f;     // Hz of the first mode
    float decay = 0.0f;         // d: every mode decays at 4 d per second
    float inharmonicity = 0.0f; // string
    // Points along a bar or string, and the capacity of the resonator. For surfaces it is a
    // request that modal_grid_side turns into a square grid: 11 gives a side of 3 and so 9 modes,
    // 13 gives a side of 4 and so 16.
    int modes = 0;
    float excitation_x = 0.0f;  // m
    float excitation_y = 0.0f;
    float listening_x = 0.0f;
    float listening_y = 0.0f;
    // Borrowed from the parsed fields, so it may be used only while they live.
    const char* name = "";
};

// The object's arguments as its record declares them, the rate an integer
// among them: surfaces length, width, frequency, decay, modes and the two
// points' x and y; bars length, frequency, decay, modes, excitation and
// listening points; the string its inharmonicity after the decay. s->name
// points into args.
bool read_spec(const t_creation_fields& args, t_object kind, t_object_spec* s)
{
    // Checked before any field is read; on false the spec keeps its defaults and the caller
    // reports args.reason().
    if (!args.complete())
        return false;
    s->rate = args.whole(0);
    s->block = args.whole(1);
    s->length = args.real(2);
    // Running index of the next field. The first three places are the same for every kind; after
    // them the optional fields shift the rest, so the reads below must stay in table order. The
    // mode count is field 6 for a surface (after the width), 6 for a string (after the
    // inharmonicity) and 5 for a bar.
    int k = 3;
    if (kind == t_object::plate || kind == t_object::membrane)
        s->width = args.real(k++);
    s->frequency = args.real(k++);
    s->decay = args.real(k++);
    if (kind == t_object::string)
        s->inharmonicity = args.real(k++);
    s->modes = args.whole(k++);
    s->excitation_x = args.real(k++);
    if (kind == t_object::plate || kind == t_object::membrane)
        s->excitation_y = args.real(k++);
    s->listening_x = args.real(k++);
    if (kind == t_object::plate || kind == t_object::membrane)
        s->listening_y = args.real(k++);
    s->name = args.name;
    return true;
}

// Source label that the refusals in this file pass to module_refuse, together with the line.
constexpr const char* kCreateSource = "modules/modal/dummy_create";

// False, with the reason given to module_refuse, for values no object is
// built from.
bool spec_values_valid(const t_object_spec& s)
{
    // Fields that the kind does not read are still 0 here and pass, so one list serves all kinds.
    // Signs and zeros are not judged here: the builders refuse sizes and densities that are not
    // positive and finite.
    for (float v : {s.length, s.width, s.frequency, s.decay, s.inharmonicity, s.excitation_x, s.excitation_y,
                    s.listening_x, s.listening_y})
        if (!std::isfinite(v)) {
            module_refuse(kCreateSource, __LINE__, "a size, position, frequency or decay is not a finite number");
            return false;
        }
    if (s.rate < 1) {
        module_refuse(kCreateSource, __LINE__, "sample rate %d: at least 1", s.rate);
        return false;
    }
    // Bounds the count before build runs, since it sets the size of the n x n shape matrix and of
    // the resonator's vectors.
    if (s.modes < 1 || s.modes > kModalModesMax) {
        // The first format uses one argument and the second two; printf-style formatting ignores
        // the surplus one, so a single call serves both.
        module_refuse(kCreateSource, __LINE__, s.modes < 1 ? "%d modes: at least 1" : "%d modes: at most %d", s.modes,
                      kModalModesMax);
        return false;
    }
    return true;
}

// The builder's arguments put the first mode at 2 pi f radians per second;
// the physical size follows from the frequency, the length and width fields
// only scale the positions.
t_modal_data* build(t_object kind, const t_object_spec& s, bool bowed)
{
    // The stiffness or tension is fixed at 100 in every case, and one remaining quantity is solved
    // for the frequency: the density for surfaces, the length for bars and strings. The constants
    // passed to a builder and those in the formula above it belong together; changing one alone
    // detunes the object.
    const int n = s.modes;
    const float f = s.frequency;
    const float d = s.decay;
    switch (kind) {
    case t_object::plate: {
        // The model plate has length 1 and width r, so only the proportions of the entered sizes
        // count. A width of 0 gives r = 0, which the builder refuses.
        const float r = s.width / s.length;
        const double shape = 1.0 / (static_cast<double>(r) * r) + 1.0;
        // Solves the builder's first mode, pi^2 (1 + 1/r^2) sqrt(100 / density) = 2 pi f, for the
        // density: 100 pi^2 shape^2 / (4 f^2), where 986.96 is 100 pi^2. With length 1.2, width 1
        // and 261.62 Hz, 1/r^2 is 1.44, shape is 2.44 and the density about 0.0215. A frequency of
        // 0 makes it infinite, and the builder returns null.
        const double density = 986.9604401089358 / (static_cast<double>(f) * f * 4.0) * shape * shape;
        return m_create_plate(n, 1.0f, r, 100.0f, static_cast<float>(density), d);
    }
    case t_object::membrane: {
        const float r = s.width / s.length;
        // As for the plate, but a membrane's frequency is the square root of the summed squared
        // wavenumbers, so the size factor enters once instead of squared and pi cancels: 100 (1 +
        // 1/r^2) / (4 f^2). The same sizes and 261.62 Hz give about 0.00089.
        const double density = (1.0 / (static_cast<double>(r) * r) + 1.0) * 100.0 / (static_cast<double>(f) * f * 4.0);
        return m_create_membrane(n, 1.0f, r, 100.0f, static_cast<float>(density), d);
    }
    case t_object::beam:
    case t_object::marimba: {
        // Stiffness 100 over density 0.01 has the root 100, so the first mode is (4.73 / length)^2
        // * 100. Setting that to 2 pi f gives length = 4.73 sqrt(100 / (2 pi f)), about 1.167 for
        // 261.62 Hz. Both bar builders start from the wavenumber 4.73, so one length suits both;
        // their higher modes differ.
        const float twice = 2.0f * f;
        // The struck beam and the other three bars write the same length two
        // ways; both give the same float.
        const float length = kind == t_object::beam && !bowed
                                 ? static_cast<float>(std::sqrt(31.830988618379067 / twice) * 4.73)
                                 : static_cast<float>(std::pow(10000.0, 0.25) * 4.73 / std::sqrt(twice * std::numbers::pi));
        return kind == t_object::beam ? m_create_beam(n, length, 100.0f, 0.01f, d)
                                      : m_create_beam_marimba(n, length, 100.0f, 0.01f, d);
    }
    case t_object::string:
        // The first mode is pi / length * 100, hence length = 100 / (2 f), about 0.191 for 261.62
        // Hz. Inharmonicity leaves this mode alone, because the builder's stretch is 1 + i^2 e^2
        // with i = 0 for the first; the second mode is raised by the factor 1 + e^2.
        return m_create_string(n, static_cast<float>(100.0 / (2.0f * f)), 100.0f, 0.01f, d, s.inharmonicity);
    }
    // Reached only for a value outside the enumerators; the caller treats null as a refusal.
    return nullptr;
}

// Common path of the ten creators; returns null after reporting whenever a step fails. The kind
// selects the fields read, the builder and the grid layout, while bowed selects the resonator type
// and one of two spellings of the beam length.
t_module* create_object(const t_type_record& record, const char* text, t_object kind, bool bowed)
{
    // Must stay alive until the resonator creator has returned, since s.name points into it.
    const t_creation_fields args = creation_read_fields(record.arguments, 1, text);
    t_object_spec s;
    const bool scanned = read_spec(args, kind, &s);
    if (!scanned)
        module_refuse(kCreateSource, __LINE__, "%s", args.reason().c_str());
    // The short circuit keeps build from seeing a spec that was not read completely or failed the
    // checks. Null therefore stands for a reading failure, a refused value or a failure in the
    // builder, and the general message below is given in all three cases.
    t_modal_data* data = scanned && spec_values_valid(s) ? build(kind, s, bowed) : nullptr;
    if (!data) {
        module_refuse(kCreateSource, __LINE__, "its sizes, frequency and decay give no modes (each must be positive)");
        return nullptr;
    }
    int excitation;
    int pickup;
    if (kind == t_object::plate || kind == t_object::membrane) {
        // The same rounding as in the surface builder, so the indices refer to the grid it really
        // made. Using s.modes directly would be wrong for counts that are not squares: 50 modes
        // give a 7 x 7 grid.
        const int side = modal_grid_side(s.modes);
        // The length direction is the outer index, as in the builder's rows (k - 1) * side + (l -
        // 1), where k runs along the length. On a 5 x 5 grid, index 2 along the length and 3 along
        // the width give point 13. Swapping the two would exchange x and y without any error.
        excitation = side * modal_grid_index(s.length, s.excitation_x, side) + modal_grid_index(s.width, s.excitation_y, side);
        pickup = side * modal_grid_index(s.length, s.listening_x, side) + modal_grid_index(s.width, s.listening_y, side);
    } else {
        // Bars and strings have as many grid points as modes, so the index runs from 0 to s.modes
        // - 1.
        excitation = modal_grid_index(s.length, s.excitation_x, s.modes);
        pickup = modal_grid_index(s.length, s.listening_x, s.modes);
    }
    const float rate = static_cast<float>(s.rate);
    // The data goes over to the resonator: modal_resonator_build, the shared part of both
    // creators, frees it in every case, so it must not be freed or used after this call. The 0 is
    // the extra point, which is stored but never read.
    t_module* m = bowed ? bowed_multi_mode_create(rate, s.modes, data, excitation, pickup, 0, s.name)
                        : multi_mode_create(rate, s.modes, data, excitation, pickup, 0, s.name);
    if (!m)
        module_refuse(kCreateSource, __LINE__, "out of memory");
    return m;
}

// The order here is the order read_spec counts on, with the inharmonicity between decay and mode
// count. The default points lie at 0.2 m of 1 m with 11 modes: 12 * 0.2 = 2.4, which
// modal_grid_index turns into index 1.
constexpr t_type_argument kStringArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Length (m)", 1.0f, 0.01f, 1000.0f, true),
    float_argument("Frequency (Hz)", 261.62f, 1.0f, 10000.0f, true),
    float_argument("Decay", 10.0f, 0.1f, 1000.0f, true),
    float_argument("Inharmonicity", 0.0f, 0.0f, 0.1f, true),
    int_argument("Number of Modes", 11, 1, 50, true),
    float_argument("Excitation Point (m)", 0.2f, 0.0f, 1000.0f, true),
    float_argument("Listening Point (m)", 0.2f, 0.0f, 1000.0f, true),
};
// Used by the struck beam only; the bowed one takes kBowedBarArguments. The default point, 0.3 m
// of 1.2 m with 25 modes, gives 26 * 0.25 = 6.5 and so index 5.
constexpr t_type_argument kBeamArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Length (m)", 1.2f, 0.01f, 1000.0f, true),
    float_argument("Frequency (Hz)", 261.62f, 1.0f, 10000.0f, true),
    float_argument("Decay", 10.0f, 0.1f, 1000.0f, true),
    int_argument("Number Of Modes", 25, 1, 50, true),
    float_argument("Excitation Point-x (m)", 0.3f, 0.0f, 1000.0f, true),
    float_argument("Listening Point-x (m)", 0.3f, 0.0f, 1000.0f, true),
};
// The default point is a rounding edge: 12 * 0.3 = 3.6, which the offset 0.4 in modal_grid_index
// lifts to 4, giving index 3. A slightly smaller offset would move it to index 2 and change the
// default sound.
constexpr t_type_argument kMarimbaArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Length (m)", 1.0f, 0.01f, 1000.0f, true),
    float_argument("Frequency (Hz)", 261.62f, 1.0f, 10000.0f, true),
    float_argument("Decay", 10.0f, 0.1f, 1000.0f, true),
    int_argument("Number of Modes", 11, 1, 50, true),
    float_argument("Excitation Point (m)", 0.3f, 0.0f, 1000.0f, true),
    float_argument("Listening Point (m)", 0.3f, 0.0f, 1000.0f, true),
};
// The bowed beam and marimba: as the marimba, both points at 0.2 m.
constexpr t_type_argument kBowedBarArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Length (m)", 1.0f, 0.01f, 1000.0f, true),
    float_argument("Frequency (Hz)", 261.62f, 1.0f, 10000.0f, true),
    float_argument("Decay", 10.0f, 0.1f, 1000.0f, true),
    int_argument("Number of Modes", 11, 1, 50, true),
    float_argument("Excitation Point (m)", 0.2f, 0.0f, 1000.0f, true),
    float_argument("Listening Point (m)", 0.2f, 0.0f, 1000.0f, true),
};
// Shared by plate and membrane, struck and bowed. Each point has its x measured against the length
// and its y against the width. With 25 modes the side is 5, and the default points, a quarter of
// the way along both edges, give 6 * 0.25 = 1.5 and index 0 in each direction, hence grid point 0.
constexpr t_type_argument kSurfaceArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Length (m)", 1.2f, 0.01f, 1000.0f, true),
    float_argument("Width (m)", 1.0f, 0.01f, 1000.0f, true),
    float_argument("Frequency (Hz)", 261.62f, 1.0f, 10000.0f, true),
    float_argument("Decay", 10.0f, 0.1f, 1000.0f, true),
    int_argument("Number of Modes", 25, 1, 50, true),
    float_argument("Excitation Point-x (m)", 0.3f, 0.0f, 1000.0f, true),
    float_argument("Excitation Point-y (m)", 0.25f, 0.0f, 1000.0f, true),
    float_argument("Listening Point-x (m)", 0.3f, 0.0f, 1000.0f, true),
    float_argument("Listening Point-y (m)", 0.25f, 0.0f, 1000.0f, true),
};

// An object's record: it makes a multi_mode (struck) or bowed_multi_mode
// module, whose own record drives it; the parameters are the resonator's.
constexpr t_type_record object_record(const char* name, bool bowed, t_module* (*create)(const char*),
                                      std::span<const t_type_argument> arguments, const t_type_entry& entry)
{
    // The record keeps a span of the argument table and the address of the entry, not copies, so
    // both must have static lifetime, as the tables in this file do. The input and output counts
    // match the three inlet names and the one outlet name of the entries.
    return {
        .name = name,
        .type_name = bowed ? "bowed_multi_mode" : "multi_mode",
        .create = create,
        .inputs = 3,
        .outputs = 1,
        .arguments = arguments,
        .shared = shared_undeclared,
        .rows = bowed ? std::span<const t_param_row>(bowed_multi_mode_rows) : std::span<const t_param_row>(multi_mode_rows),
        .keeps_silence = false,
        .entry = &entry,
    };
}

}  // namespace

// The catalogue entries: the struck objects show the struck panel, the bowed
// ones the bowed panel; the struck tooltips of decay and damp/freq differ by
// object.
constexpr t_type_control kStringBeamControls[] = {
    {"damping", "Decay", "Set the decay time"},
    {"damp_freq", "Damp/Freq", "Set the augmentation of the damping versus frequency"},
    {"amplitude", "Amp", "Set the amplitude"},
    {"modulation", "Mod", "Set the pitch modulation"},
};
// The first string of each control is a parameter key, not display text: these four are also the
// state keywords that modal_read_common_state accepts. Renaming one here alone would break that
// correspondence.
constexpr t_type_control kMarimbaMembraneControls[] = {
    {"damping", "Decay", "Set the damping of the filters"},
    {"damp_freq", "Damp/Freq", "Set the augmentation of the damping versus frequency"},
    {"amplitude", "Amp", "Set the amplitude"},
    {"modulation", "Mod", "Set the pitch modulation"},
};
// Differs from the marimba and membrane table only in the small initial letter of the Damp/Freq
// tooltip.
constexpr t_type_control kPlateControls[] = {
    {"damping", "Decay", "Set the damping of the filters"},
    {"damp_freq", "Damp/Freq", "set the augmentation of the damping versus frequency"},
    {"amplitude", "Amp", "Set the amplitude"},
    {"modulation", "Mod", "Set the pitch modulation"},
};
// The four shared parameters plus force, velocity and noise, which the common parameter code of
// the bank does not handle and leaves to the bowed type.
constexpr t_type_control kBowedControls[] = {
    {"damping", "Decay", "Set the damping of the filters"},
    {"damp_freq", "Damp/Freq", "Set the augmentation of the damping versus frequency"},
    {"amplitude", "Amp", "Set the amplitude"},
    {"force", "Force", "Set the bow force"},
    {"velocity", "Velocity", "Set the bow velocity"},
    {"modulation", "Mod", "Set the pitch modulation"},
    {"noise", "Noise", "Set the amount of noise"},
};
// In input order. Struck and bowed objects differ in the first two inputs, while the pitch signal
// is the third in both.
constexpr const char* kStruckInlets[] = {"Input Damper Signal", "Input Force Signal", "Input Pitch Signal"};
constexpr const char* kBowedInlets[] = {"Input Bow Velocity Signal", "Input Bow Force Signal", "Input Pitch Signal"};
constexpr const char* kObjectOutlets[] = {"Output Signal"};
// The help is rich text: \b sets the title in bold within its braces and \par ends a paragraph,
// with the backslashes doubled for C++. The adjacent literals are joined without a separator, so
// the space between two words must stand at the end of one or the start of the next.
constexpr t_type_entry kStringEntry = {
    .category = "Resonators",
    .name = "String",
    .help =
        "{{\\b String} \\par A string modelled by its vibration modes, struck or plucked. \\par The "
        "excitation and listening points are measured in metres from the end of the object. \\par Its "
        "width and stiffness follow from the fundamental frequency. \\par Decay sets the absorption of"
        " the material; it is also the Decay knob of the panel. \\par The number of modes sets the "
        "number of partials: more modes give a richer sound and take more computation. \\par "
        "Inharmonicity detunes the partials upwards; 0 is a perfect string. \\par Inputs: the damper "
        "gate (above 0.1 the object rings freely, below it is damped), the force at the impact point "
        "and the pitch modulation. The output is what a microphone at the listening point would pick "
        "up. \\par} ",
    .controls = kStringBeamControls,
    .inlets = kStruckInlets,
    .outlets = kObjectOutlets,
    .layout = kStruckPanelLayout,
};
// Controls, inlets and layout change together with the bowed flag of the record; an entry that
// mixed the two sets would describe inputs and knobs of the other resonator.
constexpr t_type_entry kBowedStringEntry = {
    .category = "Resonators",
    .name = "Bowed String",
    .help =
        "{{\\b Bowed String} \\par A string modelled by its vibration modes, bowed. \\par The excitation"
        " and listening points are measured in metres from the end of the object. \\par Its width and "
        "stiffness follow from the fundamental frequency. \\par Decay sets the absorption of the "
        "material; it is also the Decay knob of the panel. \\par The number of modes sets the number "
        "of partials: more modes give a richer sound and take more computation. \\par Inharmonicity "
        "detunes the partials upwards; 0 is a perfect string. \\par Inputs: the bow velocity in the "
        "direction of the motion, the force of the bow on the object and the pitch modulation. The "
        "output is what a microphone at the listening point would pick up. \\par} ",
    .controls = kBowedControls,
    .inlets = kBowedInlets,
    .outlets = kObjectOutlets,
    .layout = kBowedPanelLayout,
};
constexpr t_type_entry kBeamEntry = {
    .category = "Resonators",
    .name = "Beam",
    .help =
        "{{\\b Beam} \\par A free bar modelled by its vibration modes, struck. \\par The excitation and "
        "listening points are measured in metres from the end of the object. \\par Its width and "
        "stiffness follow from the fundamental frequency. \\par Decay sets the absorption of the "
        "material; it is also the Decay knob of the panel. \\par The number of modes sets the number "
        "of partials: more modes give a richer sound and take more computation. \\par Inputs: the "
        "damper gate (above 0.1 the object rings freely, below it is damped), the force at the impact"
        " point and the pitch modulation. The output is what a microphone at the listening point "
        "would pick up. \\par} ",
    .controls = kStringBeamControls,
    .inlets = kStruckInlets,
    .outlets = kObjectOutlets,
    .layout = kStruckPanelLayout,
};
constexpr t_type_entry kBowedBeamEntry = {
    .category = "Resonators",
    .name = "Bowed Beam",
    .help =
        "{{\\b Bowed Beam} \\par A free bar modelled by its vibration modes, bowed. \\par The excitation"
        " and listening points are measured in metres from the end of the object. \\par Its width and "
        "stiffness follow from the fundamental frequency. \\par Decay sets the absorption of the "
        "material; it is also the Decay knob of the panel. \\par The number of modes sets the number "
        "of partials: more modes give a richer sound and take more computation. \\par Inputs: the bow "
        "velocity in the direction of the motion, the force of the bow on the object and the pitch "
        "modulation. The output is what a microphone at the listening point would pick up. \\par} ",
    .controls = kBowedControls,
    .inlets = kBowedInlets,
    .outlets = kObjectOutlets,
    .layout = kBowedPanelLayout,
};
// The marimba has the mode shapes of the free bar but tuned frequencies: its second mode lies at
// (9.413 / 4.73)^2 = 3.96 times the first, against (7.853 / 4.73)^2 = 2.76 for the beam.
constexpr t_type_entry kMarimbaEntry = {
    .category = "Resonators",
    .name = "Marimba",
    .help =
        "{{\\b Marimba} \\par A marimba bar modelled by its vibration modes, struck. \\par The "
        "excitation and listening points are measured in metres from the end of the object. \\par Its "
        "width and stiffness follow from the fundamental frequency. \\par Decay sets the absorption of"
        " the material; it is also the Decay knob of the panel. \\par The number of modes sets the "
        "number of partials: more modes give a richer sound and take more computation. \\par Inputs: "
        "the damper gate (above 0.1 the object rings freely, below it is damped), the force at the "
        "impact point and the pitch modulation. The output is what a microphone at the listening "
        "point would pick up. \\par} ",
    .controls = kMarimbaMembraneControls,
    .inlets = kStruckInlets,
    .outlets = kObjectOutlets,
    .layout = kStruckPanelLayout,
};
constexpr t_type_entry kBowedMarimbaEntry = {
    .category = "Resonators",
    .name = "Bowed Marimba",
    .help =
        "{{\\b Bowed Marimba} \\par A marimba bar modelled by its vibration modes, bowed. \\par The "
        "excitation and listening points are measured in metres from the end of the object. \\par Its "
        "width and stiffness follow from the fundamental frequency. \\par Decay sets the absorption of"
        " the material; it is also the Decay knob of the panel. \\par The number of modes sets the "
        "number of partials: more modes give a richer sound and take more computation. \\par Inputs: "
        "the bow velocity in the direction of the motion, the force of the bow on the object and the "
        "pitch modulation. The output is what a microphone at the listening point would pick up. "
        "\\par} ",
    .controls = kBowedControls,
    .inlets = kBowedInlets,
    .outlets = kObjectOutlets,
    .layout = kBowedPanelLayout,
};
constexpr t_type_entry kMembraneEntry = {
    .category = "Resonators",
    .name = "Membrane",
    .help =
        "{{\\b Membrane} \\par A rectangular membrane modelled by its vibration modes, struck. \\par The"
        " excitation and listening points are measured in metres from the lower left corner, in x and"
        " y. \\par Its thickness and stiffness follow from the fundamental frequency. \\par Decay sets "
        "the absorption of the material; it is also the Decay knob of the panel. \\par The number of "
        "modes sets the number of partials: more modes give a richer sound and take more computation."
        " \\par Inputs: the damper gate (above 0.1 the object rings freely, below it is damped), the "
        "force at the impact point and the pitch modulation. The output is what a microphone at the "
        "listening point would pick up. \\par} ",
    .controls = kMarimbaMembraneControls,
    .inlets = kStruckInlets,
    .outlets = kObjectOutlets,
    .layout = kStruckPanelLayout,
};
constexpr t_type_entry kBowedMembraneEntry = {
    .category = "Resonators",
    .name = "Bowed Membrane",
    .help =
        "{{\\b Bowed Membrane} \\par A rectangular membrane modelled by its vibration modes, bowed. "
        "\\par The excitation and listening points are measured in metres from the lower left corner, "
        "in x and y. \\par Its thickness and stiffness follow from the fundamental frequency. \\par "
        "Decay sets the absorption of the material; it is also the Decay knob of the panel. \\par The "
        "number of modes sets the number of partials: more modes give a richer sound and take more "
        "computation. \\par Inputs: the bow velocity in the direction of the motion, the force of the "
        "bow on the object and the pitch modulation. The output is what a microphone at the listening"
        " point would pick up. \\par} ",
    .controls = kBowedControls,
    .inlets = kBowedInlets,
    .outlets = kObjectOutlets,
    .layout = kBowedPanelLayout,
};
// Has the same arguments and mode shapes as the membrane but wider spaced partials: on a square
// sheet the second mode lies at 2.5 times the first, against 1.58 for the membrane.
constexpr t_type_entry kPlateEntry = {
    .category = "Resonators",
    .name = "Plate",
    .help =
        "{{\\b Plate} \\par A rectangular plate modelled by its vibration modes, struck. \\par The "
        "excitation and listening points are measured in metres from the lower left corner, in x and "
        "y. \\par Its thickness and stiffness follow from the fundamental frequency. \\par Decay sets "
        "the absorption of the material; it is also the Decay knob of the panel. \\par The number of "
        "modes sets the number of partials: more modes give a richer sound and take more computation."
        " \\par Inputs: the damper gate (above 0.1 the object rings freely, below it is damped), the "
        "force at the impact point and the pitch modulation. The output is what a microphone at the "
        "listening point would pick up. \\par} ",
    .controls = kPlateControls,
    .inlets = kStruckInlets,
    .outlets = kObjectOutlets,
    .layout = kStruckPanelLayout,
};
constexpr t_type_entry kBowedPlateEntry = {
    .category = "Resonators",
    .name = "Bowed Plate",
    .help =
        "{{\\b Bowed Plate} \\par A rectangular plate modelled by its vibration modes, bowed. \\par The "
        "excitation and listening points are measured in metres from the lower left corner, in x and "
        "y. \\par Its thickness and stiffness follow from the fundamental frequency. \\par Decay sets "
        "the absorption of the material; it is also the Decay knob of the panel. \\par The number of "
        "modes sets the number of partials: more modes give a richer sound and take more computation."
        " \\par Inputs: the bow velocity in the direction of the motion, the force of the bow on the "
        "object and the pitch modulation. The output is what a microphone at the listening point "
        "would pick up. \\par} ",
    .controls = kBowedControls,
    .inlets = kBowedInlets,
    .outlets = kObjectOutlets,
    .layout = kBowedPanelLayout,
};

// Record and creator refer to each other: the record holds the creator's address, and the creator
// passes the record to create_object for its argument table.
const t_type_record plate_type = object_record("plate", false, create_plate, kSurfaceArguments, kPlateEntry);
const t_type_record bowed_plate_type = object_record("bowed_plate", true, create_bowed_plate, kSurfaceArguments, kBowedPlateEntry);
const t_type_record membrane_type = object_record("membrane", false, create_membrane, kSurfaceArguments, kMembraneEntry);
const t_type_record bowed_membrane_type =
    object_record("bowed_membrane", true, create_bowed_membrane, kSurfaceArguments, kBowedMembraneEntry);
const t_type_record beam_type = object_record("beam", false, create_beam, kBeamArguments, kBeamEntry);
const t_type_record bowed_beam_type = object_record("bowed_beam", true, create_bowed_beam, kBowedBarArguments, kBowedBeamEntry);
const t_type_record marimba_type = object_record("marimba", false, create_marimba, kMarimbaArguments, kMarimbaEntry);
const t_type_record bowed_marimba_type =
    object_record("bowed_marimba", true, create_bowed_marimba, kBowedBarArguments, kBowedMarimbaEntry);
const t_type_record string_type = object_record("string", false, create_string, kStringArguments, kStringEntry);
const t_type_record bowed_string_type = object_record("bowed_string", true, create_bowed_string, kStringArguments, kBowedStringEntry);

// Maps a position in metres to one of count grid points, 0 to count - 1. The length is divided
// into count + 1 intervals, as the string and surface shapes are sampled, so interior point 1 has
// index 0.
int modal_grid_index(float length, float position, int count)
{
    const float scaled = static_cast<float>(count + 1) * (position / length);
    // Adding 0.4 before truncating rounds up only from a fraction of about 0.6. For 11 points,
    // 0.55 of the length gives 6.6, then 7 and index 6, while 0.54 gives 6.48, then 6 and index 5.
    const double index = std::trunc(static_cast<double>(scaled) + 0.4) - 1.0;
    // Written as a negation so that NaN, as from 0 / 0, also ends at index 0, along with negative
    // positions and those near the start.
    if (!(index > 0.0))
        return 0;
    // The limit is tested in double before the conversion, because converting an infinite or too
    // large value to int is undefined. A position at or beyond the end gives the last point.
    return index > count - 1 ? count - 1 : static_cast<int>(index);
}

// The kind must fit the record's argument table. Reading a beam's table with the string kind, for
// example, would take its mode count as the inharmonicity and shift all later fields.
t_module* create_plate(const char* spec) { return create_object(plate_type, spec, t_object::plate, false); }
t_module* create_bowed_plate(const char* spec) { return create_object(bowed_plate_type, spec, t_object::plate, true); }
t_module* create_membrane(const char* spec) { return create_object(membrane_type, spec, t_object::membrane, false); }
t_module* create_bowed_membrane(const char* spec)
{
    return create_object(bowed_membrane_type, spec, t_object::membrane, true);
}
t_module* create_beam(const char* spec) { return create_object(beam_type, spec, t_object::beam, false); }
t_module* create_bowed_beam(const char* spec) { return create_object(bowed_beam_type, spec, t_object::beam, true); }
t_module* create_marimba(const char* spec) { return create_object(marimba_type, spec, t_object::marimba, false); }
t_module* create_bowed_marimba(const char* spec)
{
    return create_object(bowed_marimba_type, spec, t_object::marimba, true);
}
t_module* create_string(const char* spec) { return create_object(string_type, spec, t_object::string, false); }
t_module* create_bowed_string(const char* spec)
{
    return create_object(bowed_string_type, spec, t_object::string, true);
}
