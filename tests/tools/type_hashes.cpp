// corv-type-hashes: one line per registered module type with hashes of what
// the type does through the instrument synth, so that a change meant to keep
// every sample and every text can be checked against the list made before it
// (scripts/hash_list.sh). Per type: its catalogue entry; an instrument of the
// type with default arguments, every input fed by a pulse vco, played by a
// few notes: the state text and interface reports at the start, the samples
// of every output over some blocks, a sweep of messages (positions 0, 37, 64,
// 101, 127 and 63.5 to indices 0..24 and 0xFFFF, a block after each), the
// parameter values, the state text after the sweep and after reading it back.
#include "framework/kyt_queue.h"
#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modular/midi_state.h"
#include "synth/corv_synth.h"
#include "synth/module_type.h"
#include "synth/type_repository.h"
#include "catalogue/module_catalogue.h"
#include "synth/render_output_bus.h"
#include "tests/support/standard_voice.h"
#include "modular/module_tree.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Running 64-bit hash. Each byte is XORed in and the state is then multiplied, so the result
// depends on the order of the calls as well as on their data; moving a call changes the printed
// hashes even when the hashed values stay the same.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void Text(const std::string& s)
    {
        Bytes(s.data(), s.size());
        // The terminating zero marks where a string ends: without it "ab" then "c" would hash the
        // same as "a" then "bc".
        Bytes("\0", 1);
    }
    // A null pointer counts as the text "(null)", which keeps it distinct from an empty string.
    void Text(const char* s) { Text(std::string(s ? s : "(null)")); }
    // The parameter widens bools, enums and ints to eight bytes, so a getter changing its integer
    // type leaves the hash alone as long as the value is the same.
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    // Hashes the bit patterns, not the values: a difference in the last bit shows, and so does 0.0
    // turning into -0.0.
    void Floats(const float* x, int n) { Bytes(x, sizeof(float) * static_cast<size_t>(n)); }
    std::string Hex() const
    {
        char buf[20];
        snprintf(buf, sizeof buf, "%016" PRIx64, h);
        return buf;
    }
};

// Reads the type's description without building a module, so it also works for types that have no
// creator. The order of the fields here is part of the hash.
std::string catalogue_hash(CModuleType* t)
{
    Hash h;
    h.Text(t->GetTypeName());
    h.Text(t->GetDisplayName());
    h.Text(t->GetLabel());
    h.Text(t->GetHelpText());
    h.Text(t->GetPanelLayout());
    h.Int(t->IsHidden());
    h.Int(t->IsInlet());
    h.Int(t->IsOutlet());
    // The shift binds tighter than the OR, so with flags of 0 or 1 each attribute gets its own
    // bit: attribute 2 is bit 0, attribute 8 is bit 6.
    h.Int(t->GetAttribute2() | t->GetAttribute3() << 1 | t->GetAttribute4() << 2 | t->GetAttribute5() << 3 |
          t->GetAttribute6() << 4 | t->GetAttribute7() << 5 | t->GetAttribute8() << 6);
    for (int k = 0; k < t->GetInletCount(); ++k)
        h.Text(t->GetInletName(static_cast<unsigned>(k)));
    // The separator keeps the lists apart: a name moved from the end of the inlets to the start of
    // the outlets changes the hash.
    h.Text("|");
    for (int k = 0; k < t->GetOutletCount(); ++k)
        h.Text(t->GetOutletName(static_cast<unsigned>(k)));
    h.Text("|");
    for (int k = 0; k < t->GetArgumentCount(); ++k) {
        CParameter* a = t->GetArgument(static_cast<unsigned>(k));
        h.Text(a->GetName());
        h.Int(a->GetKind());
        h.Int(a->GetIntDefault());
        h.Int(a->GetIntMin());
        h.Int(a->GetIntMax());
        const float f[3] = {a->GetFloatDefault(), a->GetFloatMin(), a->GetFloatMax()};
        h.Floats(f, 3);
        h.Int(a->GetFlag());
    }
    h.Text("|");
    for (int k = 0; k < t->GetMessageCount(); ++k) {
        CMessage* m = t->GetMessage(static_cast<unsigned>(k));
        h.Int(m->GetId());
        h.Text(m->GetName());
        h.Text(m->GetHelpText());
    }
    // Hashes whether there is a creator, not its address, which can differ between builds and
    // runs.
    h.Int(t->GetCreator() != nullptr);
    return h.Hex();
}

// Writes a float as a literal for the instrument text. Nine significant digits are enough to give
// the same float back when parsed.
std::string number_text(float v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    std::string s = buf;
    // A whole number prints without a point, so 1 becomes "1.0"; "0.25" and "1e+10" already look
    // like floats and stay as they are.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    // Negative values are written as a subtraction: -0.5 prints as "-0.5", loses its sign through
    // substr(1) and ends as "(0.0 - 0.5)".
    if (v < 0)
        s = "(0.0 - " + s.substr(1) + ")";
    return s;
}

// The instrument: the type with its default arguments, every input fed by
// one pulse vco.
std::string instrument(CModuleType* t)
{
    std::string args;
    for (int k = 0; k < t->GetArgumentCount(); ++k) {
        CParameter* a = t->GetArgument(static_cast<unsigned>(k));
        if (!args.empty())
            args += ", ";
        if (a->GetKind() == kParameterKindFloat)
            args += number_text(a->GetFloatDefault());
        else
            args += std::to_string(a->GetIntDefault());
    }
    std::string text = "module main(0 in, 0 out)(hashes)\n{\n";
    // A type without inputs gets no source; the wire loop below then runs zero times, so no wire
    // names the absent src.
    if (t->GetInletCount() > 0)
        text += "    vco src(0)(44100, 1024);\n";
    text += std::string("    ") + t->GetTypeName() + " probe(1)(" + args + ");\n";
    for (int k = 1; k <= t->GetInletCount(); ++k)
        text += "    wire(src, 1, probe, " + std::to_string(k) + ");\n";
    text += "}\n";
    return text;
}

// Empties the queue into h in the order the messages come out, so the order of the reports is part
// of the hash.
void drain(KytSimpleGuiQueueReader& reader, Hash& h)
{
    t_message m;
    while (reader.Pop(m)) {
        h.Int(m.kind);
        h.Int(m.index);
        if (m.kind == message_text_copy) {
            h.Text(m.value.text);
            // The popped text belongs to the reader of the queue. It is freed here, after the hash
            // has taken its bytes.
            free(m.value.text);
        } else if (m.kind == message_deferred_call) {
            // The call has to be run here, since popping takes it off the queue. Only its kind and
            // index are hashed, not what it carries.
            KytRunDeferredCall(m, nullptr);
        } else {
            h.Int(m.value.i);
        }
    }
}

std::string state_text(CorvSynth& synth)
{
    std::ostringstream out;
    synth.WriteState(1, out);
    return out.str();
}

// One built synth with the module under test. The pointers are borrowed: the caller releases the
// synth and the MIDI state. left and right must hold at least as many frames as the largest n
// passed to Block.
struct Run {
    CorvSynth* synth;
    t_midi_state* midi;
    t_module* probe;
    std::vector<float> left, right;

    void Block(int n, Hash& h, const std::vector<std::array<int, 4>>& events = {})
    {
        // Opens the new block before its events are put in. An event is {frame offset, status,
        // data 1, data 2}.
        midi_state_begin_block(midi);
        for (const auto& e : events)
            midi_state_put_event(midi, static_cast<uint32_t>(e[0]), static_cast<uint8_t>(e[1]),
                                 static_cast<uint8_t>(e[2]), static_cast<uint8_t>(e[3]));
        RenderTarget target{left.data(), right.data(), 0};
        // Cleared before rendering, so a block in which nothing writes to the speakers hashes as
        // silence and not as what the last block left behind.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        synth->Render(midi, &target, n, nullptr);
        h.Floats(left.data(), n);
        h.Floats(right.data(), n);
        if (probe->buffers)
            for (int k = 0; k < probe->n_outputs; ++k)
                h.Floats(probe->buffers[probe->n_inputs + k].samples, n);
    }
};

// The standard voice's clones, `voices` of them in blocks of `block` frames,
// in lockstep or in list order: the samples of half a second. The gate is a
// 5 Hz lfo, so the envelopes run through every stage; halfway the master's
// filter glides to a new cutoff, and its clones with it.
std::string voices_hash(CTypeRepository& repository, int voices, int block, bool lockstep)
{
    // Half a second is 24000 frames at this rate, whatever the block size.
    constexpr int kRate = 48000;
    constexpr int kFrames = kRate / 2;
    t_midi_state* midi = midi_state_new();
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader(&gui);
    RenderOutputBus bus;
    auto* synth = new CorvSynth;
    CorvSynthBuildOptions options;
    options.alert_first_error = false;
    options.log_to_file = false;
    synth->SetBuildOptions(options);
    const std::string text = testsupport::standard_voice_instrument(voices, kRate, block,
                                                                     "lfo gate (0)(48000, " + std::to_string(block) + ");");
    // Stays "failed" if the build, the lockstep setting or one of the module lookups fails, so a
    // failure appears in the list as a text of its own.
    std::string result = "failed";
    if (synth->Initialize(text, repository, &gui, nullptr, kRate, midi, nullptr, &bus) &&
        synth->SetCloneLockstep(lockstep)) {
        t_module* osc = synth->FindModuleByPath({"voices", "v1", "osc"});
        t_module* flt = synth->FindModuleByPath({"voices", "v1", "flt"});
        t_module* gate = synth->FindModuleByPath({"voices", "gate"});
        if (osc && flt && gate) {
            const auto send = [](t_module* m, int index, int value) {
                // Zeroed first, so the fields not set below hold no stray values.
                t_message message{};
                message.kind = message_int;
                message.index = index;
                message.value.i = value;
                module_send_message(m, &message);
            };
            send(osc, 4, 2);     // sawtooth, to every clone
            send(gate, 1, 82);   // about 5 Hz
            // These are process-wide states. Resetting them before each run gives the runs the
            // same start, so hashes from different kernels can be compared.
            denormal_guard_init_seeded(7);
            denormal_guard_index.store(0);
            audio_srand(7);
            synth->Start();
            std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
            Hash h;
            bool glided = false;
            for (int done = 0; done < kFrames;) {
                // The last block may be short: with blocks of 1024, 23 full ones make 23552 frames
                // and the last has 448.
                const int n = std::min(block, kFrames - done);
                // The glide starts at the first block boundary at or after frame 12000: at 12000
                // for blocks of 1, 12032 for 64 and 256, 12288 for 1024. Hashes of different block
                // sizes are therefore not meant to match.
                if (!glided && done >= kFrames / 2) {
                    send(flt, 1, 90);
                    glided = true;
                }
                midi_state_begin_block(midi);
                RenderTarget target{left.data(), right.data(), 0};
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                synth->Render(midi, &target, n, nullptr);
                h.Floats(left.data(), n);
                h.Floats(right.data(), n);
                drain(reader, h);
                done += n;
            }
            result = h.Hex();
        }
    }
    synth->Release();
    delete synth;
    Hash rest;
    // Takes out what is still queued after the synth is gone, which frees the message texts. This
    // hash is thrown away.
    drain(reader, rest);
    midi_state_free(midi);
    return result;
}

}  // namespace

// Prints the catalogue and behaviour lines type by type in repository order, then the voices
// table. A type that cannot be built gets a "build" line and the loop goes on; the exit status is
// 0 even then, so failures have to be read from the list.
int main()
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    for (CModuleType* t : repository.ModuleTypesInOrder()) {
        const std::string name = t->GetTypeName();
        printf("catalogue %-18s %s\n", name.c_str(), catalogue_hash(t).c_str());
        // Without a creator there is nothing to instantiate, so such a type has its catalogue line
        // alone.
        if (!t->GetCreator())
            continue;

        t_midi_state* midi = midi_state_new();
        KytSimpleGuiQueueWriter gui;
        KytSimpleGuiQueueReader reader(&gui);
        RenderOutputBus bus;
        auto* synth = new CorvSynth;
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        // Discards the log lines.
        options.log = [](const std::string&) {};
        synth->SetBuildOptions(options);
        const std::string text = instrument(t);
        if (!synth->Initialize(text, repository, &gui, nullptr, 44100, midi, nullptr, &bus)) {
            printf("build     %-18s failed\n", name.c_str());
            delete synth;
            midi_state_free(midi);
            continue;
        }
        // Reset for each type, after the build and before Start, so the random sequences do not
        // depend on which types came earlier in the list.
        denormal_guard_init_seeded(1);
        denormal_guard_index.store(0);
        audio_srand(1);
        // The path begins with "hashes", the name that instrument() gives to main.
        Run run{synth, midi, synth->FindModuleByPath({"hashes", "probe"}), std::vector<float>(1024),
                std::vector<float>(1024)};
        if (!run.probe) {
            printf("build     %-18s no probe\n", name.c_str());
            synth->Release();
            delete synth;
            midi_state_free(midi);
            continue;
        }
        // Four separate hashes, so a difference shows in which phase the behaviour changed.
        Hash start, samples, sweep, after;
        synth->Start();
        drain(reader, start);
        start.Text(state_text(*synth));

        // One inner list per block of 256 frames, so the offsets stay below 256. The empty blocks
        // render what goes on sounding without new events. In the seventh block note 67 is
        // released at frame 128, while controller 64 is still at 127, and the controller drops to
        // 0 one frame later.
        const std::vector<std::vector<std::array<int, 4>>> notes = {
            {{10, 0x90, 60, 100}},
            {{0, 0xE0, 0, 80}, {40, 0x90, 64, 90}},
            {{5, 0x80, 60, 0}, {100, 0xB0, 1, 77}},
            {{20, 0x80, 64, 0}, {30, 0xD0, 50, 0}},
            {{0, 0x90, 67, 60}, {200, 0xB0, 64, 127}},
            {},
            {{128, 0x80, 67, 0}, {129, 0xB0, 64, 0}},
            {},
        };
        for (const auto& block : notes) {
            run.Block(256, samples, block);
            drain(reader, samples);
        }

        const int id = run.probe->index;
        std::vector<int> indices;
        for (int k = 0; k <= 24; ++k)
            indices.push_back(k);
        indices.push_back(0xFFFF);
        // 26 indices with 6 positions each make 156 blocks of 64 frames. The module is not reset
        // in between, so each message acts on the state the earlier ones left, and reordering the
        // sweep can change its hash.
        for (int index : indices) {
            for (int position : {0, 37, 64, 101, 127}) {
                synth->SendPosition(id, index, position);
                run.Block(64, sweep);
                drain(reader, sweep);
            }
            // Lies between two whole positions, so a path that rounds the position can be told
            // from one that keeps the fraction.
            synth->SendPositionFloat(id, index, 63.5f);
            run.Block(64, sweep);
            drain(reader, sweep);
        }
        // Read after the whole sweep, so these are the values left once all the messages have been
        // sent.
        for (int index : indices) {
            const float v = synth->GetParameterValue(id, index);
            sweep.Floats(&v, 1);
        }
        const std::string swept = state_text(*synth);
        after.Text(swept);
        std::istringstream back(swept);
        // Reads the text back into the same synth. Hashing the state again and then four more
        // blocks covers both the text and the sound after the reading.
        synth->ReadState(1, back, false);
        drain(reader, after);
        after.Text(state_text(*synth));
        for (int b = 0; b < 4; ++b) {
            run.Block(256, after);
            drain(reader, after);
        }
        printf("type      %-18s start %s samples %s sweep %s after %s\n", name.c_str(), start.Hex().c_str(),
               samples.Hex().c_str(), sweep.Hex().c_str(), after.Hex().c_str());
        synth->Release();
        delete synth;
        // The line is already printed, so this changes no output; it empties the queue and frees
        // the texts left in it.
        drain(reader, after);
        midi_state_free(midi);
    }
    // One hash per case when every lane kernel gives it, else all of them.
    for (int voices : {16, 256})
        for (int block : {1, 64, 256, 1024})
            for (bool lockstep : {true, false}) {
                std::string hashes, first;
                bool same = true;
                for (t_lane_isa isa : {t_lane_isa::avx512, t_lane_isa::avx2, t_lane_isa::baseline, t_lane_isa::scalar}) {
                    // The call returns the former limit, which is put back after the run.
                    // voices_hash builds its own synth, so both build and rendering happen under
                    // the new limit.
                    const t_lane_isa previous = lane_isa_limit(isa);
                    const std::string h = voices_hash(repository, voices, block, lockstep);
                    lane_isa_limit(previous);
                    // A result is never empty, being "failed" or 16 digits, so an empty first
                    // marks the first kernel. The others are compared with that one.
                    same = same && (first.empty() || h == first);
                    if (first.empty())
                        first = h;
                    hashes += (hashes.empty() ? "" : " ") + h;
                }
                if (same)
                    hashes = first;
                printf("voices    %-4d block %-4d lockstep %d %s\n", voices, block, lockstep ? 1 : 0, hashes.c_str());
            }
    return 0;
}
