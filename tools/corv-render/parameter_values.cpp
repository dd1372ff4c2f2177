// What the values of the module types' parameters mean (see the header).
#include "tools/corv-render/parameter_values.h"

#include <cstring>

namespace {

// The division table of the tempo-synced modules: a length in sixteenth
// notes for each step (the clock runs at 240 ticks a beat, a sixteenth is 60).
const char* const kSteps =
    "the length of one delay or cycle, from the tempo (the transport's, or the module's own clock):"
    "\n\n  | steps_param | sixteenth notes | beats | seconds at 120 BPM |\n  |---|---|---|---|\n  | 0 | 1/4 | 1/16 | 0.031 |\n  | 1 | 1/2 | 1/8 | 0.062 |\n  | 2 | 1 | 1/4 | 0.125 |\n  | 3 | 4/3 | 1/3 | 0.167 |\n  | 4 | 2 | 1/2 | 0.250 |\n  | 5 | 8/3 | 2/3 | 0.333 |\n  | 6 | 3 | 3/4 | 0.375 |\n  | 7 | 4 | 1 | 0.500 |\n  | 8 | 5 | 5/4 | 0.625 |\n  | 9 | 6 | 3/2 | 0.750 |\n  | 10 | 7 | 7/4 | 0.875 |\n  | 11 | 8 | 2 | 1.000 |\n  | 12 | 9 | 9/4 | 1.125 |\n  | 13 | 10 | 5/2 | 1.250 |\n  | 14 | 12 | 3 | 1.500 |\n  | 15 | 13 | 13/4 | 1.625 |\n  | 16 | 14 | 7/2 | 1.750 |\n  | 17 | 15 | 15/4 | 1.875 |\n  | 18 | 16 | 4 | 2.000 |\n  | 19 | 20 | 5 | 2.500 |\n  | 20 | 24 | 6 | 3.000 |\n  | 21 | 28 | 7 | 3.500 |\n  | 22 | 32 | 8 | 4.000 |\n  | 23 | 48 | 12 | 6.000 |\n  | 24 | 64 | 16 | 8.000 |\n";

const char* const kEnvelopeLinear = "0 exponential segments (each stage approaches its target), 1 straight lines.\n";
const char* const kFilterModulation =
    "depth of the cutoff modulation by inlet %d, in octaves per volt: the cutoff is multiplied by "
    "2^(inlet voltage \u00d7 depth); 0 (the default) leaves the inlet without effect, 1 at the control's "
    "middle, about 4.89 at its top.\n";

struct Row {
    const char* type;
    const char* key;
    const char* text;  // may hold one %d, filled with the inlet of a filter's modulation
    int inlet;
};

const Row kRows[] = {
    {"vco", "wave_type",
     "0 sine, 1 pulse (band-limited, its width from `pulse_width`), 2 sawtooth (band-limited), 3 white noise, "
     "4 band-limited impulses at the edges of the pulse or sawtooth chosen before.\n", 0},
    {"vco", "range", "octaves added to the pitch, -2 to 2.\n", 0},
    {"vco", "coarse",
     "the pitch at 0 V as a power of two in Hz: 8.0313 (the default) is 2^8.0313 = 261.63 Hz, middle C.\n", 0},
    {"lfo", "wave_type", "0 triangle, 1 square, 2 sine, 3 random.\n", 0},
    {"sync_lfo", "clock_source_param", "0 its own clock at the panel's tempo, 1 the clock signal on inlet 1.\n", 0},
    {"sync_lfo", "tempo_coarse_param", "the own clock's tempo, whole beats per minute.\n", 0},
    {"sync_lfo", "tempo_fine_param", "tenths of a beat per minute added to the coarse tempo.\n", 0},
    {"sync_lfo", "steps_param", nullptr, 0},
    {"sync_lfo", "wave_type_param", "0 triangle, 1 square, 2 sine, 3 random.\n", 0},
    {"sync_lfo", "wave_polarity_param", "0 positive, 1 inverted.\n", 0},
    {"sync_delay", "steps_param", nullptr, 0},
    {"sync_ping_pong_delay", "steps_param", nullptr, 0},
    {"sync_ping_pong_delay", "sync",
     "0 the delay is `delay` samples, whatever the tempo; 1 it is `steps_param` steps of the tempo.\n", 0},
    {"sync_ping_pong_delay", "delay", "the free delay in samples at the engine's rate (22050: 0.5 s at 44100 Hz), used while `sync` is 0.\n", 0},
    {"vlowpass2", "cutoff", "the cutoff frequency in Hz.\n", 0},
    {"vlowpass2", "resonance", "the damping the control sets: near 1 (the control at its lowest) hardly any resonance, smaller values ring more at the cutoff, 0.0001 at the control's top.\n", 0},
    {"vlowpass2", "modulation1", kFilterModulation, 2},
    {"vlowpass2", "modulation2", kFilterModulation, 3},
    {"vlowpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vhighpass2", "modulation1", kFilterModulation, 2},
    {"vhighpass2", "modulation2", kFilterModulation, 3},
    {"vhighpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vlowpass4", "modulation1", kFilterModulation, 2},
    {"vlowpass4", "modulation2", kFilterModulation, 3},
    {"vlowpass4", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"vbandpass2", "mod1", kFilterModulation, 2},
    {"vbandpass2", "mod2", kFilterModulation, 3},
    {"vbandpass2", "inv", "1 the second modulation as it comes, -1 inverted.\n", 0},
    {"adsr", "linear", kEnvelopeLinear, 0},
    {"vadsr", "linear", kEnvelopeLinear, 0},
    {"adar", "linear", kEnvelopeLinear, 0},
    {"vadar", "linear", kEnvelopeLinear, 0},
    {"adar", "mode", "1 holds at the peak while the gate is on, then releases; 0 releases as soon as the attack ends.\n", 0},
    {"vadar", "mode", "1 holds at the peak while the gate is on, then releases; 0 releases as soon as the attack ends.\n", 0},
};

}  // namespace

std::string parameter_values(const std::string& type)
{
    std::string out;
    for (const Row& row : kRows) {
        if (type != row.type)
            continue;
        std::string text = row.text ? row.text : kSteps;
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(row.inlet));
        if (!row.text)
            text += "\n";
        out += "- `" + std::string(row.key) + "`: " + text;
    }
    return out;
}
