// The damping_coef parameter and shared slots of the network-carrying
// modules, and the generic "resonator" module.
#include "modules/wave_guide/resonator_module.h"

#include "framework/kyt_report.h"
#include "modules/module_support.h"
#include "modules/wave_guide/network_builder.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Turns a control position into the damping of a wave-guide network and back, checks tube sections
// against size limits, and runs the network block by block. Creation goes from argument text
// through range checks to an empty module carrying rate and block size, then to a builder that
// fills its network. While running, a block's buffers are first bound to the network's ports, then
// resonator_run steps everything sample by sample. The damping stored in the network is the state
// shared by the parameter functions and the run loop, so the network must be built before a block
// runs.
static const char* const kSource = "modules/wave_guide/resonator";

// damping_coef ------------------------------------------------------------

float resonator_damping_from_position(float p)
{
    // The cosine falls from 1 at position 0 to about -1 at 127, so the damping rises from 0 to
    // sqrt(0.9998), about 0.9999. The factor 0.4999 instead of 0.5 keeps it below 1, so the waves
    // in a ring lose some energy on each pass.
    const float c = static_cast<float>(std::cos(static_cast<double>(p) * 0.024736950028266088));
    return std::sqrt((1.0f - c) * 0.4999f);
}

int resonator_damping_position(float d)
{
    const double d2 = static_cast<double>(d) * static_cast<double>(d);
    // A coefficient above 1 from state text answers the top position.
    const double s = std::max(-1.0, 1.0 - 2.0 * d2);
    const float angle = static_cast<float>(std::acos(s));
    return clamp_to_position(double_to_int(angle * 40.42535554534142));
}

static t_resonator* network_of(t_module* m)
{
    // The cast is unchecked: these functions may only be given modules that really are a
    // t_resonator_module or derive from it.
    return &static_cast<t_resonator_module*>(m)->network;
}

void resonator_apply_damping(t_module* m, const t_position& position)
{
    // resonator_run copies this value when it starts, so a change is heard from the next run
    // onward, not in the middle of one.
    network_of(m)->damping = resonator_damping_from_position(position.value);
}

int resonator_report_damping(t_module* m)
{
    return resonator_damping_position(network_of(m)->damping);
}

bool resonator_write_damping(t_module* m, std::string& value)
{
    value = state_float_text(network_of(m)->damping);
    return true;
}

// Unreadable text, NaN and magnitudes above 1 leave the damping as it was; the negated comparison
// is what catches NaN. For a stored 0 the quotient is infinite or NaN, the tolerance test fails
// and 0 is taken over.
void resonator_read_damping(t_module* m, const std::string& value)
{
    t_resonator* r = network_of(m);
    float v = 0.0f;
    if (!state_read_float(value, &v) || !(std::fabs(v) <= 1.0f))
        return;
    // The text holds six digits: reading back what was written keeps the
    // coefficient the law gave.
    if (!(std::fabs(static_cast<double>(r->damping) / static_cast<double>(v) - 1.0) <= 1e-5))
        r->damping = v;
}

void resonator_module_destroy(t_module* m)
{
    // The network may be only half built here, which resonator_network_free accepts.
    resonator_network_free(network_of(m));
}

// Building ----------------------------------------------------------------

t_resonator_module* resonator_module_new(const t_type_record& record, const char* name, int n_inputs, int n_outputs,
                                         float sample_rate, int block_size)
{
    auto* m = module_new<t_resonator_module>(record, name, n_inputs, n_outputs);
    if (!m) {
        KytReportError(nullptr, kSource, __LINE__, "create_%s(): can't allocate memory for the module\n", record.name);
        return nullptr;
    }
    // Rate and block size go in before any building, because ring sizes are computed from the
    // rate.
    m->network.sample_rate = sample_rate;
    m->network.block_size = block_size;
    return m;
}

t_resonator_module* resonator_module_with_sections(const t_type_record& record, const char* name, float sample_rate,
                                                   int block_size, int n, const float* radii, const float* lengths,
                                                   const char* source)
{
    // The sections are checked before anything is allocated. The module returned has one input and
    // one output but an empty network, which the caller still has to build.
    if (!resonator_check_sections(sample_rate, n, radii, lengths, source))
        return nullptr;
    return resonator_module_new(record, name, 1, 1, sample_rate, block_size);
}

bool resonator_check_sections(float sample_rate, int n, const float* radii, const float* lengths, const char* source)
{
    // A refusal names the value and the range the user may give, and the
    // section when there are several.
    if (!creation_rate_valid(sample_rate, source))
        return false;
    for (int k = 0; k < n; ++k) {
        const std::string section = n > 1 ? "section " + std::to_string(k + 1) + ": " : std::string();
        // Written as a negated range test so that a NaN radius is refused too.
        if (!(radii[k] >= kWaveGuideMinRadius && radii[k] <= kWaveGuideMaxRadius)) {
            module_refuse(source, __LINE__, "%sradius %g m: must be between %g and %g m", section.c_str(),
                          static_cast<double>(radii[k]), kWaveGuideMinRadius, kWaveGuideMaxRadius);
            return false;
        }
        // The length in samples of travel: 0.3 m at 44100 Hz gives about 38.5, hence a ring of 2 *
        // 38 + 2 = 78 cells. The bound below is the ring formula solved for this value, so an
        // accepted section never needs more than kWaveGuideMaxCells.
        const float a = lengths[k] / (kSoundSpeed / sample_rate);
        if (!(lengths[k] > 0.0f && std::isfinite(lengths[k])) || !(a < static_cast<float>((kWaveGuideMaxCells - 2) / 2))) {
            // The same limit turned back into metres for the message; it shrinks as the sample
            // rate grows.
            const double longest = (kWaveGuideMaxCells - 2) / 2 * (static_cast<double>(kSoundSpeed) / sample_rate);
            module_refuse(source, __LINE__, "%slength %g m: must be above 0 and below %.0f m at %g Hz", section.c_str(),
                          static_cast<double>(lengths[k]), longest, static_cast<double>(sample_rate));
            return false;
        }
    }
    return true;
}

// Running -----------------------------------------------------------------

void resonator_run(t_resonator* r, int n)
{
    const float damping = r->damping;
    resonator_clear_dead_outputs(r, n);
    // The order matters within a sample. Note timing comes first so that nodes use the updated
    // hole areas, and elements damp the arriving cell before whatever sits at the left end reads
    // it. Outputs come last because they read cells that inputs, nodes and endings have just
    // written.
    for (int i = 0; i < n; ++i) {
        resonator_note_timing(r);
        resonator_step_elements(r, damping);
        resonator_step_inputs(r, i);
        resonator_step_nodes(r);
        resonator_step_endings(r);
        resonator_step_outputs(r, i);
    }
}

// For modules with one input and one output, whose buffers are 0 and 1. The gain is applied after
// the whole block has run, so it scales what is heard without entering the waves circulating in
// the network.
void resonator_run_one_to_one(t_module* m, int n, float gain)
{
    t_resonator* r = network_of(m);
    r->input_buffers[0] = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    r->output_buffers[0] = out;
    resonator_run(r, n);
    for (int i = 0; i < n; ++i)
        out[i] = gain * out[i];
}

int resonator_note_of_pitch(float x)
{
    const float twelve_x = 12.0f * x;
    // Adding 60.5 and truncating rounds to the nearest note: x = 0 gives 60, and x = 0.25 gives
    // 63. Zero, negative and NaN results answer 0, meaning no note, and large values stop at 128
    // before the cast could overflow.
    const double v = static_cast<double>(twelve_x) + 60.5;
    if (!(v > 0.0))
        return 0;
    return v >= 128.0 ? 128 : static_cast<int>(v);
}

static void resonator_process(t_module* m, int n)
{
    t_resonator* r = network_of(m);
    if (m->n_inputs > 0) {
        // The pitch is taken once per block, from the first sample of input 0, and that same
        // buffer also feeds the network's first input. A result of 0 keeps the current note.
        const int note = resonator_note_of_pitch(m->buffers[0].samples[0]);
        if (note != r->current_note && note != 0)
            resonator_set_note(r, note);
    }
    for (int k = 0; k < r->n_inputs; ++k)
        r->input_buffers[k] = m->buffers[k].samples;
    // Output buffers follow the input buffers in the module: with two inputs, output 0 is buffer
    // 2.
    for (int k = 0; k < r->n_outputs; ++k)
        r->output_buffers[k] = m->buffers[m->n_inputs + k].samples;
    resonator_run(r, n);
}

// The creator -------------------------------------------------------------

void resonator_read_sections(const t_creation_fields& args, int n, float* radii, float* lengths)
{
    // Fields 0 and 1 are skipped; radius and length then alternate, so the second section comes
    // from fields 4 and 5. Both arrays must hold n entries.
    for (int k = 0; k < n; ++k) {
        radii[k] = args.real(2 + 2 * k);
        lengths[k] = args.real(3 + 2 * k);
    }
}

// The default network: one tube per port, open at its right end.
static bool build_default_network(t_resonator* r, int n_inputs, int n_outputs)
{
    // One input and three outputs give three tubes, of which only the first is driven. The local
    // arrays hold kWaveGuideMaxPorts entries, so the caller must have checked both counts.
    const int n = std::max(n_inputs, n_outputs);
    float radii[kWaveGuideMaxPorts], lengths[kWaveGuideMaxPorts];
    std::fill(radii, radii + n, 0.02f);
    std::fill(lengths, lengths + n, 0.3f);
    NetworkBuilder build(r, kSource, "create_resonator");
    if (!build.Cylinders(n, radii, lengths) ||
        !resonator_alloc_notes(r, kSource, "create_resonator(): Can't allocate memory for t_note structures\n") ||
        !build.Endings(n))
        return false;
    // Endings, inputs and outputs find their tube by name, so the cylinders must already exist.
    for (int k = 0; k < n; ++k) {
        if (!build.Ending(k, r->elements[k].name, side_right, ending_radiating))
            return false;
    }
    if (!build.Inputs(n_inputs))
        return false;
    for (int k = 0; k < n_inputs; ++k) {
        if (!build.Input(k, r->elements[k].name, side_left, source_pressure))
            return false;
    }
    if (!build.Outputs(n_outputs))
        return false;
    for (int k = 0; k < n_outputs; ++k) {
        if (!build.Output(k, r->elements[k].name, side_right, output_pressure_step))
            return false;
    }
    // Must come last: it collects the attached records into the run lists, and nothing missing
    // from those lists is stepped.
    return build.Ready();
}

// Not a catalogue type: the flute and the organ build one inside themselves.
static constexpr t_type_argument kResonatorArguments[] = {
    kSampleRateArgument, kBlockSizeArgument, int_argument("Number of Inputs", 1, 0, kWaveGuideMaxPorts, true),
    int_argument("Number of Outputs", 1, 0, kWaveGuideMaxPorts, true)};

const t_type_record resonator_type =
    resonator_type_record("resonator", create_resonator, 1, 1, kResonatorArguments, resonator_process);

t_module* create_resonator(const char* text)
{
    const t_creation_fields args = creation_read(resonator_type, text);
    const float rate = args.rate;
    // A count that comes back as -1 fails the range test below, so creation stops with a report.
    const int block = args.block, n_inputs = args.whole(2, -1), n_outputs = args.whole(3, -1);
    const char* const name = args.name;
    if (!valid_rate(rate) || n_inputs < 0 || n_inputs > kWaveGuideMaxPorts || n_outputs < 0 ||
        n_outputs > kWaveGuideMaxPorts) {
        KytReportError(nullptr, kSource, __LINE__,
                       "create_resonator(): sample rate %g, %d inputs and %d outputs: out of range\n",
                       static_cast<double>(rate), n_inputs, n_outputs);
        return nullptr;
    }
    t_resonator_module* m = resonator_module_new(resonator_type, name, n_inputs, n_outputs, rate, block);
    if (!m)
        return nullptr;
    t_resonator* r = &m->network;
    // Starting values; with a step fraction of 0 a transition step would move no hole area until
    // another value is set.
    r->damping = 0.8f;
    r->step_fraction = 0.0f;
    if (!build_default_network(r, n_inputs, n_outputs)) {
        // The module already exists at this point, so a failed build has to release it along with
        // the part of the network that was made.
        module_free_tree(m);
        return nullptr;
    }
    return m;
}
