// The standard subtractive voice as MOM text, shared by the voice benchmark
// and the sample hashes: per voice a pitch constant -> vco -> lowpass2 at
// 2 kHz, resonance 2 -> vca, a linear adsr on the vca's second input, its gate
// from the voice's inlet. Voices 2..N are voice clones of voice 1; polymixers
// of 16 voices sum them, a last polymixer sums the groups into the output.
#pragma once
#include <algorithm>
#include <string>

namespace testsupport {

constexpr int kStandardVoicesPerMixer = 16;

// Voice clones of the subtractive voice with the lowpass2's and the adsr's own
// arguments (after rate and block): "cutoff, resonance" and "attack, decay,
// sustain, release". gate: the MOM instance line of the module named "gate"
// that drives every voice's inlet (a constant 1 in the benchmarks).
inline std::string voice_clones_instrument(int voices, int rate, int block, const std::string& gate,
                                           const std::string& filter, const std::string& envelope)
{
    const std::string rb = std::to_string(rate) + ", " + std::to_string(block);
    std::string text = "module voice(1 in, 1 out)(float pitch)\n{\n"
                       "    constant note (0)(" + rb + ", pitch);\n"
                       "    vco osc (0)(" + rb + ");\n"
                       "    lowpass2 flt (0)(" + rb + ", " + filter + ");\n"
                       "    adsr env (0)(" + rb + ", " + envelope + ");\n"
                       "    vca amp (0)(" + rb + ");\n"
                       "    wire(note, 1, osc, 1);\n"
                       "    wire(osc, 1, flt, 1);\n"
                       "    wire(flt, 1, amp, 1);\n"
                       "    wire(in, 1, env, 1);\n"
                       "    wire(env, 1, amp, 2);\n"
                       "    wire(amp, 1, out, 1);\n"
                       "}\n\nmodule main(0 in, 0 out)(voices)\n{\n    " + gate + "\n";
    // Pitches a semitone apart over two octaves around middle C.
    std::string wires;
    for (int v = 1; v <= voices; ++v) {
        const int semitone = (v - 1) % 25 - 12;
        text += "    voice v" + std::to_string(v) + " (0)(" + std::to_string(semitone / 12.0) + ");\n";
        wires += "    wire(gate, 1, v" + std::to_string(v) + ", 1);\n";
    }
    for (int v = 2; v <= voices; ++v)
        wires += "    enslave(v1, v" + std::to_string(v) + ");\n";
    const int mixers = (voices + kStandardVoicesPerMixer - 1) / kStandardVoicesPerMixer;
    for (int k = 0; k < mixers; ++k) {
        const int first = k * kStandardVoicesPerMixer + 1;
        const int count = std::min(kStandardVoicesPerMixer, voices - first + 1);
        const std::string mix = "group" + std::to_string(k + 1);
        text += "    polymixer " + mix + " (0)(" + rb + ", " + std::to_string(count) + ");\n";
        for (int i = 0; i < count; ++i)
            wires += "    wire(v" + std::to_string(first + i) + ", 1, " + mix + ", " + std::to_string(i + 1) + ");\n";
    }
    std::string last = "group1";
    if (mixers > 1) {
        text += "    polymixer total (0)(" + rb + ", " + std::to_string(mixers) + ");\n";
        for (int k = 0; k < mixers; ++k)
            wires += "    wire(group" + std::to_string(k + 1) + ", 1, total, " + std::to_string(k + 1) + ");\n";
        last = "total";
    }
    text += "    audio_out speaker (0)(" + rb + ");\n";
    wires += "    wire(" + last + ", 1, speaker, 1);\n";
    return text + wires + "}\n";
}

// The standard voice: low-pass at 2 kHz, resonance 2, a short linear envelope.
inline std::string standard_voice_instrument(int voices, int rate, int block, const std::string& gate)
{
    return voice_clones_instrument(voices, rate, block, gate, "2000.0, 2.0", "0.005, 0.1, 0.6, 0.05");
}

}  // namespace testsupport
