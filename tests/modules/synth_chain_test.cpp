// The modules inside the real synth facade: a keyboard played from a MIDI
// channel state, through a portamento, mixed with the audio input and sent to
// the bus's send pair, rendered with the synth's own per-block attachments.
#include "tests/support/module_kit.h"
#include "tests/modules/fake_audio_input.h"

#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modular/wires.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/plus.h"
#include "modules/analog/portamento.h"
#include "synth/synth.h"
#include "tests/modular/engine_test_modules.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

//   keyboard --gate--> portamento --> plus --> audio_out
//            --pitch->            audio_in -->
class ChainSynth : public Synth {
public:
    bool BuildInstrument() override
    {
        KytGuiQueueWriter* gui = GetInterfaceWriter();
        t_indirection_tables* t = Tables();
        root = container_create_from_spec("44100 1024 0 0 patch root");
        test_adopt(t, root, 1, nullptr, gui);
        keyboard = create_keyboard("44100 1024 1.0 2 kb");
        glide = create_portamento("44100 1024 0.001 glide");
        input = create_audio_in("44100 1024 in");
        mix = create_plus("44100 1024 2 mix");
        send = create_audio_out("44100 1024 out");
        for (t_module* m : {keyboard, glide, input, mix, send})
            test_adopt(t, m, 1, root, gui);
        module_connect(keyboard, 1, glide, 1);
        module_connect(keyboard, 2, glide, 2);
        module_connect(glide, 1, mix, 1);
        module_connect(input, 1, mix, 2);
        module_connect(mix, 1, send, 1);
        module_build_slot_tables(Wires(), root);
        SetModuleList(BuildModuleList(root));
        return true;
    }
    t_module *root = nullptr, *keyboard = nullptr, *glide = nullptr, *input = nullptr, *mix = nullptr,
             *send = nullptr;
};

TEST(SynthChain, KeyboardPortamentoAudioInToTheSendPair)
{
    KytSimpleGuiQueueWriter gui;
    KytSimpleSynthQueue queue;
    t_midi_state* midi = midi_state_new();
    ChainSynth synth;
    ASSERT_TRUE(synth.Init(nullptr, nullptr, &gui, &queue, 44100, midi, nullptr, nullptr, 0));
    // The instrument synth attaches the bus's send pair once after building.
    std::vector<float> left(1024, -1.0f), right(1024, -1.0f);
    float* pair[2] = {left.data(), right.data()};
    synth.send->slots.attach(synth.send, attach_send_pair, pair, 0, 0);
    synth.SendPosition(synth.glide->index, 1, 1);   // glide always
    FakeInputSource source(1024);
    std::fill(source.left.begin(), source.left.end(), 0.25f);

    AllocGuard guard;
    // Note 60 (0 V) settles first; then note 72 (1 V) glides.
    midi_state_begin_block(midi);
    midi_state_put_event(midi, 0, 0x91, 60, 100);
    synth.Render(midi, nullptr, 512, &source);
    EXPECT_NEAR(left[511], 0.25f, 1e-6f);
    midi_state_begin_block(midi);
    midi_state_put_event(midi, 0, 0x91, 72, 100);
    synth.Render(midi, nullptr, 512, &source);
    // y[k] = 1 - (1 - a)^(k + 1) with a = 2 pi / (0.001 s * 44100 Hz)
    const double a = 6.2831855 / 44.1;
    for (int k : {0, 1, 10, 50, 200}) {
        const double y = 1.0 - std::pow(1.0 - a, k + 1);
        EXPECT_NEAR(left[k], y + 0.25, 2e-6) << k;
        EXPECT_EQ(right[k], left[k]);
    }
    // A block without an input source: the audio input adds nothing.
    midi_state_begin_block(midi);
    synth.Render(midi, nullptr, 256, nullptr);
    EXPECT_NEAR(left[255], 1.0f, 1e-6f);
    EXPECT_EQ(guard.allocations(), 0);

    synth.Release();
    midi_state_free(midi);
}

}  // namespace
