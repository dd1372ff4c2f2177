// corv-render building the catalogue's effects from MOM text: hold, inverter
// and panpot (hold and inverter take the engine's block size in first place)
// turn the keyboard's pitch, sampled at each gate rise, inverted and panned
// hard right; a minute of noise and a tone through the chorus, phaser, comb,
// compressor and pitch shifter stays finite and sounding.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace rendertest;

namespace {


const char kChain[] =
    "module main(0 in, 0 out)(effects)\n"
    "{\n"
    "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
    "    hold              sh(1)(1024);\n"
    "    inverter          inv(1)(44100, 1024);\n"
    "    panpot            pan(1)(44100, 1024, 1.0, 0.5);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, sh, 1);\n"
    "    wire(kb, 2, sh, 2);\n"
    "    wire(sh, 1, inv, 1);\n"
    "    wire(inv, 1, pan, 1);\n"
    "    wire(pan, 1, speaker, 1);\n"
    "    wire(pan, 2, speaker, 2);\n"
    "}\n";

TEST(EffectsChainRender, HeldPitchInvertedAndPannedRight)
{
    TempDir dir;
    const std::string notes = dir.Write("notes.txt",
                                        "0.0 72 100 0.3\n"    // (72 - 60) / 12 = 1 V
                                        "0.5 66 100 0.3\n");  // 0.5 V
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "effects.mom", kChain, {"--notes", notes, "--seconds", "1"}, "effects.wav", wav));
    ASSERT_EQ(wav.channels, 2);
    // Angle 1: left gain 0, right gain F(0.25) = 20.785267/64 - 31.177902/16
    // + 10.392633/4 = 0.974310; full scale 32767.
    auto at = [&](double seconds, int channel) {
        return wav.At(static_cast<size_t>(std::lround(seconds * wav.rate)), channel);
    };
    EXPECT_EQ(at(0.2, 0), 0);
    EXPECT_NEAR(at(0.2, 1), -0.974310 * 32767, 2);
    EXPECT_NEAR(at(0.4, 1), -0.974310 * 32767, 2);    // released: the value is held
    EXPECT_NEAR(at(0.7, 1), -0.5 * 0.974310 * 32767, 2);
    EXPECT_EQ(at(0.7, 0), 0);
}

// Noise plus a pulse tone, swept by one lfo, through stereo_chorus -> phaser
// -> comb -> compressor -> shifter. The state makes the comb ring (feedback
// 0.9, swept by half an octave) and switches the compressor in above -20 dB
// at 2:1, out_gain low enough that nothing reaches full scale.
const char kModulatedChain[] =
    "module main(0 in, 0 out)(fx)\n"
    "{\n"
    "    noise             hiss(1)(44100, 1024);\n"
    "    vco               tone(1)(44100, 1024);\n"
    "    lfo               sweep(1)(44100, 1024);\n"
    "    constant          pitch(0)(44100, 1024, 0.0);\n"
    "    plus              mix(1)(44100, 1024, 2);\n"
    "    stereo_chorus     chorus(1)(44100, 1024, 0.01, 0.3, 0.5, 0.5);\n"
    "    phaser            phase(1)(44100, 1024, 500.0, 0.5, 1.0, 0.5);\n"
    "    comb              ring(1)(44100, 1024);\n"
    "    compressor        squeeze(1)(44100, 1024);\n"
    "    shifter           shift(1)(44100, 1024);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(hiss, 1, mix, 1);\n"
    "    wire(tone, 1, mix, 2);\n"
    "    wire(mix, 1, chorus, 1);\n"
    "    wire(mix, 1, chorus, 2);\n"
    "    wire(sweep, 1, chorus, 3);\n"
    "    wire(chorus, 1, phase, 1);\n"
    "    wire(sweep, 1, phase, 2);\n"
    "    wire(phase, 1, ring, 1);\n"
    "    wire(sweep, 1, ring, 2);\n"
    "    wire(ring, 1, squeeze, 1);\n"
    "    wire(ring, 1, squeeze, 2);\n"
    "    wire(squeeze, 1, shift, 1);\n"
    "    wire(pitch, 1, shift, 2);\n"
    "    wire(sweep, 1, shift, 3);\n"
    "    wire(shift, 1, speaker, 1);\n"
    "    wire(squeeze, 1, speaker, 2);\n"
    "}\n";

const char kModulatedState[] =
    "compiled_main fx version 1\n"
    "{\n"
    "  comb ring version 1\n"
    "  {\n"
    "     coarse       7\n"
    "     feedback     0.9\n"
    "     modulation1  0.5\n"
    "  }\n"
    "  compressor squeeze version 1\n"
    "  {\n"
    "     in_gain       1\n"
    "     out_gain      0.05\n"
    "     threshold     0.1\n"
    "     ratio         0.5\n"
    "     release       0.05\n"
    "     on_off        1\n"
    "  }\n"
    "  shifter shift version 1\n"
    "  {\n"
    "     coarse       8.03133\n"
    "     modulation1  0.25\n"
    "  }\n"
    "}\n";

// The WAV keeps no float: an infinity would show as full scale and a NaN as
// 0 (the writer's rule), and a NaN in any of the feedback lines would stay
// there and silence the output for good. So: no full-scale sample, and every
// second of both channels still sounding. (That rendering allocates nothing
// after creation, every type proves in the type property table.)
TEST(EffectsChainRender, AMinuteThroughTheModulatedEffectsStaysFinite)
{
    TempDir dir;
    const std::string state = dir.Write("fx.state", kModulatedState);
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "fx.mom", kModulatedChain, {"--state", state, "--seconds", "60"}, "fx.wav", wav));
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.Frames(), 60u * 44100u);
    for (int channel = 0; channel < 2; ++channel) {
        for (size_t second = 0; second < 60; ++second) {
            double energy = 0;
            for (size_t i = second * 44100; i < (second + 1) * 44100; ++i) {
                const int s = wav.At(i, channel);
                ASSERT_LT(std::abs(s), 32767) << channel << " " << i;
                energy += static_cast<double>(s) * s;
            }
            // About -35 dB RMS throughout; a silenced chain gives 0.
            EXPECT_GT(std::sqrt(energy / 44100), 100.0) << channel << " " << second;
        }
    }
}

}  // namespace
