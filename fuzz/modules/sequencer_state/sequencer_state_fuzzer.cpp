// State text and copy text of every sequencer type. Byte 0 picks the type,
// byte 1 the reader (its value modulo 3: the state block, keyword or
// positional form, or one pattern or one song through the engine's
// extra-text frame). Whatever the text holds, reading ends and every field
// stays inside its table. Two targets share this source, each as costly a
// run as the reading itself:
// - fuzz_sequencer_state (CORV_SEQUENCER_PLAY 0): the readers alone, with no
//   panel; when the quotient's parity (byte 1 / 3) is even the module then
//   writes a state text that reads back to the same text, byte for byte
//   (writing and reading back the whole state was half such an input's time).
// - fuzz_sequencer_play (CORV_SEQUENCER_PLAY 1): the panel-attached path;
//   rendering, messages and the panel's answers stay defined and the tables
//   stay bounded. The panel is attached while reading and playing unless bit
//   1 of byte 1's quotient by 3 (byte 1 / 6, odd) leaves it out: the module
//   then posts nothing. Posting the whole panel at every reset (a song row at
//   a time) was most of the slowest inputs' time, which the readers' target
//   no longer pays.
// The seeds keep their bytes: that parity chose the write-back or the
// panel's path when one target ran both.
#ifndef CORV_SEQUENCER_PLAY
#define CORV_SEQUENCER_PLAY 0
#endif
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modules/sequencers/cv_sequencer.h"
#include "modules/sequencers/dg_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/sequencers/sg_sequencer.h"
#include "modules/sequencers/step_sequencer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct t_type {
    t_module* (*create)(const char*);
};

// Add each sequencer type here.
const t_type kTypes[] = {
    {create_sequencer_cv_s},
    {create_sequencer_cv},
    {create_sequencer_sg_s},
    {create_sequencer_sg},
    {create_sequencer_dg_s},
    {create_sequencer_dg},
    {create_sequencer},
};

#if CORV_SEQUENCER_PLAY
class NullWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message&) override { return true; }
};
#endif

void check(bool ok)
{
    if (!ok)
        abort();
}

// The bounds every value keeps, whatever was read. Not traced for coverage:
// its 40,000 comparisons of the song tables, each a call into the fuzzer's
// comparison tracing, were a fifth of an input's time, and a check that
// holds has nothing to guide.
__attribute__((no_sanitize("coverage"))) void check_tables(const t_step_sequencer* s)
{
    for (const t_seq_pattern& p : s->patterns) {
        check(seq_in_range(p.last_step, 15) && seq_in_range(p.pending_last_step, 15) &&
              seq_in_range(p.random_length, 15));
        check(p.end_marker_code >= 112 && p.end_marker_code <= 127);
    }
    check(seq_in_range(s->playing_pattern, kSeqPatterns - 1) && seq_in_range(s->requested_pattern, kSeqPatterns - 1) &&
          seq_in_range(s->edited_pattern, kSeqPatterns - 1));
    check(seq_in_range(s->play_mode, 4) && seq_in_range(s->requested_play_mode, 4));
    check(s->tempo_coarse >= 1.0f && s->tempo_coarse <= 999.0f && s->tempo_fine >= 0.0f && s->tempo_fine <= 9.0f);
    check(s->swing >= 0.0f && s->swing <= 0.5f && s->half_period > 0.0f);
    check(seq_in_range(s->current_song, kSeqSongs - 1));
    if (!s->songs)
        return;
    for (int k = 0; k < kSeqSongs; ++k) {
        const t_seq_song& g = s->songs[k];
        check(seq_in_range(g.last_entry, kSeqLastEntryMax) && seq_in_range(g.view_first, kSeqViewFirstMax) &&
              seq_in_range(g.start_entry, kSeqLastEntryMax));
        for (const t_seq_song_entry& e : g.entries)
            check(seq_in_range(e.pattern, 32) && seq_in_range(e.loop_mark, 2) && seq_in_range(e.loop_times, 99) &&
                  seq_in_range(e.repeats, 99) && seq_in_range(e.mode_change, 5));
    }
}

#if !CORV_SEQUENCER_PLAY
std::string state_of(t_module* m)
{
    std::ostringstream out;
    m->slots.write_state(m, out, "  ");
    return out.str();
}

// What was read round-trips: the whole state after the state reader, the
// pattern or song block after the others (the state around it is the new
// module's, and writing all of it was most of such a run). The written text
// sets every field it holds, so one module per type serves for every run.
void round_trip(t_module* m, const t_type& type, int extra)
{
    static t_module* again[sizeof kTypes / sizeof kTypes[0]] = {};
    t_module*& back_module = again[&type - kTypes];
    if (!back_module)
        back_module = type.create("44100 64 seq");
    if (extra == 0) {
        const std::string written = state_of(m);
        std::istringstream back(written + "}");
        back_module->slots.read_state(back_module, back);
        check(state_of(back_module) == written);
        return;
    }
    // Into a new module: the block is the playing pattern's or the current
    // song's, which the reused module's earlier states may have moved.
    std::ostringstream written;
    module_write_extra_tree(m, written, extra);
    t_module* fresh = type.create("44100 64 seq");
    check(fresh != nullptr);
    fresh->gui = m->gui;
    fresh->commit = 1;  // the tree's writer leaves an uncommitted module out
    std::istringstream back(written.str());
    module_read_extra(fresh, back, extra);
    std::ostringstream again_written;
    module_write_extra_tree(fresh, again_written, extra);
    module_free_tree(fresh);
    check(again_written.str() == written.str());
}

#else
// Renders a little with inputs from the text, sends the text's messages,
// then asks the panel's codes.
void play(t_module* m, const uint8_t* data, size_t size)
{
    std::vector<std::vector<float>> buffers(size_t(m->n_inputs + m->n_outputs), std::vector<float>(64, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < 64; ++i)
            buffers[size_t(k)][i] = 2 + i < size ? float((data[2 + i] >> k) & 1) : 0.0f;
    // Two blocks each time: with commit set every block reports the whole
    // panel, and further blocks of the same inputs repeat the first two.
    for (int block = 0; block < 2; ++block)
        m->slots.process(m, 64);
    for (size_t i = 2; i + 2 < size && i < 64; i += 3) {
        t_message msg{};
        msg.kind = message_float;
        msg.index = data[i] | (data[i + 1] & 3) << 8;
        msg.value.f = float(int8_t(data[i + 2]));
        m->slots.handle_message(m, &msg);
    }
    for (int block = 0; block < 2; ++block)
        m->slots.process(m, 64);
    // The panel's codes: the first 64, and those the text's bytes name (up to
    // 1099). Asking all 1100 every time was most of an input's cost.
    for (int code = 0; code < 64; ++code) {
        t_message msg{};
        m->slots.get_parameter_message(m, code, &msg);
    }
    for (size_t i = 2; i + 1 < size && i < 66; i += 2) {
        t_message msg{};
        m->slots.get_parameter_message(m, (data[i] | data[i + 1] << 8) % 1100, &msg);
    }
    m->buffers = nullptr;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const t_type& type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    t_module* m = type.create("44100 64 seq");
    check(m != nullptr);
#if CORV_SEQUENCER_PLAY
    NullWriter writer;
    if ((data[1] / 6) % 2 == 0)
        m->gui = &writer;
#endif
    m->commit = 1;
    std::istringstream in(text);
    const int extra = data[1] % 3 == 0 ? 0 : data[1] % 3 == 1 ? kSeqExtraPattern : kSeqExtraSong;
    if (extra == 0)
        m->slots.read_state(m, in);
    else
        module_read_extra(m, in, extra);
    auto* s = static_cast<t_step_sequencer*>(m);
    check_tables(s);
#if CORV_SEQUENCER_PLAY
    play(m, data, size);
    check_tables(s);
#else
    if ((data[1] / 3) % 2 == 0)
        round_trip(m, type, extra);
#endif
    module_free_tree(m);
    return 0;
}
