// The step sequencer core: transport, passes and play modes, the song player
// and editor, panel codes, state text and extra text.
//
// State text (write_state; I is the engine's indent, K a key padded with
// blanks to 18 characters):
//
//   I K value           current_state, clock_source, tempo_coarse, tempo_fine,
//                       swing, play_mode, current_pattern, get_pattern, once
//   I K 32              patterns, then 32 pattern lines (no indent):
//   "p " hex...         end_marker_code, the packed word, the variant's step
//                       words, each lower-case hex followed by one blank
//   I K value           current_song, mode (song types)
//   I K 8               songs, then 8 song lines (no indent), decimal, each
//                       number followed by one blank: view_first, last_entry,
//                       start_entry, then per entry 0..last_entry pattern,
//                       loop_mark, loop_times, repeats, mode_change
//
// Packed word: bit 12 smooth, bits 8..11 last_step, 4..7 pending_last_step,
// 0..3 random_length. Numbers are formatted here in the C locale; the
// stream's own flags (base, locale) are never changed.
//
// Reading takes the keyword form above, or the older positional form when the
// block starts with a digit. Every value is checked against the fixed tables:
// a value out of range leaves its field as it was.
#include "modules/sequencers/step_sequencer.h"

#include "modular/audio_rand.h"
#include "modular/module_state.h"
#include "modular/state_notes.h"
#include "modules/module_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Works out what a step sequencer plays next and connects that with its panel and its saved text.
// A panel value enters at handle_code, which tries the core's codes, then the song codes, the end
// markers and the variant; answer_code looks values up in the same order. On the clock side,
// seq_step_start moves the position, seq_pass_start settles pattern, play mode and song entry, and
// seq_count_pulse counts the step out; they share pass_started and step_started. Changes that must
// not cut into a running pass wait in requested_ and pending_ fields. The state readers fill the
// same fields and then post them to the panel.
constexpr int kKeyWidth = 18;
constexpr int kPatternLineMax = 1024;   // characters of a pattern line that are looked at

// Kept at namespace scope because entry_at returns a reference to it.
const t_seq_song_entry kNoEntry{};

// A null song table marks a pattern-only type. current_song indexes that table without a check, so
// its callers test this first.
bool has_songs(const t_step_sequencer* s) { return s->songs != nullptr; }

t_seq_song& current_song(t_step_sequencer* s) { return s->songs[s->current_song]; }

// Entry i of a song; a zero entry (the end of the song) outside the table.
const t_seq_song_entry& entry_at(const t_seq_song& g, int i)
{
    // The index can really be one past the table: song_pass_start caps g.entry at kSeqSongEntries,
    // not below it. Such an index then reads as pattern 0.
    return i >= 0 && i < kSeqSongEntries ? g.entries[i] : kNoEntry;
}

void clear_song(t_seq_song& g)
{
    // Zeroing gives each entry pattern 0, which ends a song, and leaves repeat_pass at 0, the
    // value seq_do_reset also gives it.
    memset(&g, 0, sizeof g);
    g.loop_count = 1;
    g.loop_pass = 1;
    g.repeat_count = 1;
}

int random_upto(int n)
{
    // The modulus is n + 1 so that n itself can come up. An n of -1 would divide by zero; callers
    // pass last_step, which stays within 0..15.
    return static_cast<int>(audio_rand() % (n + 1));
}

// Every change of tempo or rate passes here; tempo and rate are already checked.
void tempo_changed(t_step_sequencer* s)
{
    // The fine part counts tenths: coarse 120 and fine 5 give 120.5.
    s->tempo = s->tempo_coarse + 0.1f * s->tempo_fine;
    // In samples: at 48000 Hz and tempo 120 this is 1440000 / 28800 = 50. The divisor cannot be
    // zero because valid_coarse demands at least 1.
    s->half_period = 30.0f * s->sample_rate / (240.0f * s->tempo);
    if (s->variant->tempo_changed)
        s->variant->tempo_changed(s);
}

bool valid_coarse(float v) { return std::isfinite(v) && v >= 1.0f && v <= 999.0f; }
bool valid_fine(float v) { return std::isfinite(v) && v >= 0.0f && v <= 9.0f; }
bool valid_swing(float v) { return std::isfinite(v) && v >= 0.0f && v <= 0.5f; }

// Asks to stop and reset (code 2, once): the reset at the next look, the stop
// at the next rising clock edge.
void request_stop(t_step_sequencer* s)
{
    s->reset_request = true;
    s->pending_run_state = 0;
    s->run_change_pending = true;
    // The panel's play control goes to 0 at once, ahead of the run state itself.
    seq_post_int(s, seq_code_play, 0);
}

// Draws random_order again when asked to, or when the pattern's last_step differs from the length
// noted in random_length. The slots are drawn independently, so one step may come up twice in a
// pass and another not at all.
void check_random_order(t_step_sequencer* s, t_seq_pattern& p)
{
    if (s->random_regenerate == 1 || p.random_length != p.last_step) {
        p.random_length = p.last_step;
        for (int& k : s->random_order)
            k = random_upto(p.last_step);
        s->random_regenerate = 0;
    }
}

// The start position of a pass in the current play mode, for pattern p.
void start_position(t_step_sequencer* s, t_seq_pattern& p)
{
    // Expects play_mode and the pattern to be settled already; a caller that changes either must
    // do so before this call.
    switch (s->play_mode) {
    case seq_forward: s->position = 0; break;
    // Takes the pending end, not last_step, because a backward pass ends without updating
    // last_step. A marker moved to step 11 thus makes the next pass run from 11 down to 0.
    case seq_backward: s->position = p.pending_last_step; break;
    case seq_pendulum: s->position = 0; break;
    case seq_random_order:
        check_random_order(s, p);
        s->random_index = 0;
        s->position = s->random_order[0];
        break;
    case seq_random:
        s->position = random_upto(p.last_step);
        s->random_count = 0;
        break;
    default: break;
    }
}

// A pass_started of 0 says that a new pass is due. In the modes that pass true, an end marker
// moved while running takes effect here, so a pass keeps the length it began with.
void end_pass(t_step_sequencer* s, t_seq_pattern& p, bool take_last_step)
{
    if (take_last_step)
        p.last_step = p.pending_last_step;
    s->pass_started = 0;
}

void advance(t_step_sequencer* s)
{
    t_seq_pattern& p = seq_playing(s);
    // Read before end_pass can replace last_step, so the comparisons below use the length of the
    // pass being played.
    const int last = p.last_step;
    switch (s->play_mode) {
    case seq_forward:
        // With last = 7, position 7 becomes 8, wraps to 0 and ends the pass after eight steps.
        if (++s->position > last) {
            s->position = 0;
            end_pass(s, p, true);
        }
        break;
    case seq_backward:
        if (--s->position < 0) {
            s->position = p.pending_last_step;
            end_pass(s, p, false);
        }
        break;
    case seq_pendulum:
        // Both ends sound twice. With last = 3 the positions run 0 1 2 3, then the overshoot to 4
        // is taken back to 3, then 2 1 0; the next move gives -1, which is set to 0 and ends the
        // pass.
        if (!s->pendulum_down) {
            if (++s->position > last) {
                s->pendulum_down = 1;
                --s->position;
            }
        } else if (--s->position < 0) {
            s->pendulum_down = 0;
            s->position = 0;
            end_pass(s, p, true);
        }
        break;
    case seq_random_order:
        check_random_order(s, p);
        // Keeps the read below inside random_order whatever the index held before.
        if (s->random_index < 0 || s->random_index >= kSeqSteps)
            s->random_index = 0;
        s->position = s->random_order[s->random_index++];
        // The index has already moved on, so with last = 7 the eighth call makes it 8 and ends the
        // pass.
        if (s->random_index > last) {
            s->random_index = 0;
            end_pass(s, p, true);
        }
        break;
    case seq_random:
        s->position = random_upto(last);
        // Positions are drawn freely here, so the pass is measured by the number of draws: last +
        // 1 of them.
        if (++s->random_count > last) {
            s->random_count = 0;
            end_pass(s, p, true);
        }
        break;
    default: break;
    }
}

void pattern_pass_start(t_step_sequencer* s)
{
    s->pass_started = 1;
    if (s->requested_pattern != s->playing_pattern) {
        // The edited pattern follows the playing one, so the panel shows the steps that are heard.
        s->playing_pattern = s->edited_pattern = s->requested_pattern;
        seq_pattern_refresh(s);
    }
    if (s->requested_play_mode != s->play_mode)
        s->play_mode = s->requested_play_mode;
    // Comes last because it reads both the play mode and the playing pattern set above.
    start_position(s, seq_playing(s));
}

// Moves the song on by one pass: first it picks the entry (repeat, loop back or go on), then
// handles the end of the song, then loads the entry's counts, mode and pattern. There is one
// loop_start and one loop_pass per song, so loops do not nest.
void song_pass_start(t_step_sequencer* s)
{
    t_seq_song& g = current_song(s);
    s->pass_started = 1;
    // Repeats come before loop marks. An entry with repeats 3 is entered with repeat_pass 1, goes
    // to 2 and 3 on the next two passes, and is left on the fourth. Repeats 0 and 1 both give a
    // single pass.
    if (g.repeat_pass < g.repeat_count) {
        ++g.repeat_pass;
    } else if (entry_at(g, g.entry).loop_mark == 2) {
        // Say entry 2 has mark 1 with loop_times 2 and entry 4 has mark 2. The first time entry 4
        // is done, loop_pass goes from 1 to 2 and play returns to entry 2; the second time 2 < 2
        // fails and play goes on to entry 5 with the loop counters back at 1.
        if (g.loop_pass < g.loop_count) {
            ++g.loop_pass;
            g.entry = g.loop_start;
            g.repeat_pass = 1;
        } else {
            g.entry = std::min(g.entry + 1, kSeqSongEntries);
            g.loop_pass = 1;
            g.repeat_pass = 1;
            g.loop_count = 1;
        }
    } else {
        g.entry = std::min(g.entry + 1, kSeqSongEntries);
        g.repeat_pass = 1;
    }
    // Pattern 0 is the end of the song. With once set, the entry stays on the end while the stop
    // is awaited; otherwise play goes back to start_entry.
    if (entry_at(g, g.entry).pattern == 0) {
        if (s->once == 1)
            request_stop(s);
        else
            g.entry = g.start_entry;
    }
    // Looked up afresh, since the rewind above may have changed g.entry.
    const t_seq_song_entry& e = entry_at(g, g.entry);
    g.repeat_count = e.repeats;
    // A return to the loop start passes here again and stores the same values; loop_pass is left
    // alone, or the loop would not finish.
    if (e.loop_mark == 1) {
        g.loop_count = e.loop_times;
        g.loop_start = g.entry;
    }
    // Values 1..4 choose play modes 0..3, so 3 sets mode 2. The other accepted values, 0 and 5,
    // keep the present mode. The requested mode is set too, or a later pattern pass would switch
    // back to the old one.
    if (e.mode_change >= 1 && e.mode_change <= 4) {
        s->play_mode = s->requested_play_mode = e.mode_change - 1;
        start_position(s, seq_playing(s));   // the pattern that has been playing
        seq_post_int(s, seq_code_play_mode, s->play_mode);
    }
    // Still 0 when a once-only song has ended or when the start entry itself is empty. The edited
    // pattern is left alone then, so the editor keeps its view.
    if (e.pattern == 0) {
        s->playing_pattern = kSeqEmptyPattern;
    } else {
        // Entries number patterns from 1, the tables from 0: entry value 5 plays patterns[4].
        s->playing_pattern = s->edited_pattern = e.pattern - 1;
        seq_post_int(s, seq_code_pattern_select, e.pattern - 1);
        seq_pattern_refresh(s);
    }
    seq_song_refresh(s);
}

// Tells the code handlers whether a change may be taken up at once or has to stay a request until
// playing reaches the right point.
bool stopped(const t_step_sequencer* s) { return s->run_state == 0; }

// Row r (0..8) of a song-editor code, or -1 when the code is outside the
// group's nine rows.
int editor_row(int code, int group)
{
    const int r = code - group;
    return r >= 0 && r < kSeqEditorRows ? r : -1;
}

// song_line writes entries no further than last_entry, so an edit below it must push it out to be
// saved. With view_first 4, an edit in row 3 makes last_entry at least 7.
void extend_rows(t_seq_song& g, int r)
{
    if (g.view_first + r > g.last_entry)
        g.last_entry = g.view_first + r;
}

// Sets the edited pattern's length from a marker button. The pending end changes in either run
// state; last_step changes here only while stopped, so a running pass is not cut short.
void end_marker(t_step_sequencer* s, int d, float v)
{
    t_seq_pattern& q = seq_edited(s);
    if (v == 1.0f) {
        q.pending_last_step = d;
        // Puts out the previously marked button, so this must come before end_marker_code is
        // overwritten.
        seq_post_int(s, q.end_marker_code, 0);
        q.end_marker_code = seq_code_end_marker + d;
        if (stopped(s)) {
            q.last_step = d;
            seq_pattern_refresh(s);
        }
    } else {
        // 127 goes with the full length, here as in seq_init: releasing a marker gives the pattern
        // all its steps back.
        q.end_marker_code = 127;
        if (s->variant->end_marker_release_lights_15)
            seq_post_int(s, 127, 1);
        q.pending_last_step = kSeqSteps - 1;
        if (stopped(s)) {
            q.last_step = kSeqSteps - 1;
            seq_pattern_refresh(s);
        }
    }
}

// The song codes; 0 handled, 1 not a song code.
int handle_song_code(t_step_sequencer* s, int code, float v)
{
    // Edits go to the song in current_song, even when another one has been requested.
    t_seq_song& g = current_song(s);
    const int x = seq_int(v);
    int r;
    switch (code) {
    case seq_code_mode: s->mode = x; return 0;
    case seq_code_play_from_position:
        if (v > 0.0f) {
            // The top visible row becomes both the entry to go on from and the point a reset or
            // the end of the song returns to.
            g.start_entry = g.entry = g.view_first;
            seq_song_refresh(s);
        }
        return 0;
    case seq_code_scroll_up:
    case seq_code_scroll_down:
        if (v == 1.0f) {
            g.view_first = code == seq_code_scroll_up ? std::max(g.view_first - 1, 0)
                                                      : std::min(g.view_first + 1, kSeqViewFirstMax);
            // The clamped value is posted back, so the panel's scroll control agrees with
            // view_first at both limits.
            seq_post_int(s, seq_code_scroll_to, g.view_first);
            seq_song_refresh(s);
        }
        return 0;
    case seq_code_insert_entry:
        if (v == 1.0f) {
            // The ranges overlap, hence memmove. With view_first 900 and a last index of 999, the
            // 99 entries 900..998 move to 901..999, and what was in 999 is lost.
            memmove(&g.entries[g.view_first + 1], &g.entries[g.view_first],
                    sizeof(t_seq_song_entry) * static_cast<size_t>(kSeqLastEntryMax - g.view_first));
            g.entries[g.view_first] = t_seq_song_entry{};
            g.last_entry = std::min(g.last_entry + 1, kSeqLastEntryMax);
            seq_song_refresh(s);
        }
        return 0;
    case seq_code_delete_entry:
        if (v == 1.0f) {
            memmove(&g.entries[g.view_first], &g.entries[g.view_first + 1],
                    sizeof(t_seq_song_entry) * static_cast<size_t>(kSeqLastEntryMax - g.view_first));
            // The move leaves the old last entry in place as a duplicate, so it is cleared.
            // last_entry is not lowered by a delete.
            g.entries[kSeqLastEntryMax] = t_seq_song_entry{};
            seq_song_refresh(s);
        }
        return 0;
    case seq_code_scroll_to:
        if (seq_in_range(x, kSeqViewFirstMax)) {
            g.view_first = x;
            seq_song_refresh(s);
        }
        return 0;
    case seq_code_song_select:
        if (seq_in_range(x, kSeqSongs - 1)) {
            s->requested_song = x;
            // While the sequencer runs, current_song stays as it is and just the request is noted.
            if (stopped(s)) {
                s->current_song = x;
                seq_song_refresh(s);
            }
        }
        return 0;
    default: break;
    }
    if ((r = editor_row(code, seq_code_row_pattern)) >= 0) {
        // 0 marks the end of the song; other values are one more than the pattern's index.
        if (seq_in_range(x, kSeqEmptyPattern)) {
            g.entries[g.view_first + r].pattern = x;
            extend_rows(g, r);
        }
        return 0;
    }
    if ((r = editor_row(code, seq_code_row_loop_mark)) >= 0) {
        if (seq_in_range(x, 2)) {
            t_seq_song_entry& e = g.entries[g.view_first + r];
            e.loop_mark = x;
            // Just a loop start (mark 1) carries a loop count, beginning at 1. Any other mark sets
            // it to 0, and the post keeps the neighbouring panel cell in step.
            if (x == 1) {
                e.loop_times = 1;
                seq_post_int(s, seq_code_row_loop_times + r, 1);
                extend_rows(g, r);
            } else {
                e.loop_times = 0;
                seq_post_int(s, seq_code_row_loop_times + r, 0);
            }
        }
        return 0;
    }
    if ((r = editor_row(code, seq_code_row_loop_times)) >= 0) {
        t_seq_song_entry& e = g.entries[g.view_first + r];
        if (e.loop_mark != 1) {
            seq_post_int(s, seq_code_row_loop_times + r, 0);   // refused: not a loop start
        } else if (v >= 1.0f) {
            // A count above 99 is refused by posting the stored one back, so the panel does not go
            // on showing the refused number.
            if (x <= 99)
                e.loop_times = x;
            else
                seq_post_int(s, seq_code_row_loop_times + r, e.loop_times);
        } else if (v < 1.0f) {
            // Numbers below 1 are raised to 1. A NaN fails both comparisons and changes nothing.
            e.loop_times = 1;
            seq_post_int(s, seq_code_row_loop_times + r, 1);
        }
        return 0;
    }
    if ((r = editor_row(code, seq_code_row_repeats)) >= 0) {
        // The panel counts extra repeats from 0, the entry counts passes from 1: 3 is stored as 4,
        // and the top value 98 as 99. answer_song_code takes the 1 off again.
        if (seq_in_range(x, 98)) {
            g.entries[g.view_first + r].repeats = x + 1;
            extend_rows(g, r);
        }
        return 0;
    }
    if ((r = editor_row(code, seq_code_row_mode_change)) >= 0) {
        if (seq_in_range(x, 5)) {
            g.entries[g.view_first + r].mode_change = x;
            extend_rows(g, r);
        }
        return 0;
    }
    return 1;
}

// The core's codes; 0 handled, 1 not.
int handle_code(t_step_sequencer* s, int code, float v)
{
    const int x = seq_int(v);
    switch (code) {
    // A variant that does not take the rate this way answers 1 at once; its own handle_code is not
    // asked.
    case seq_code_sample_rate:
        if (!s->variant->handles_rate_code)
            return 1;
        if (valid_rate(v)) {
            s->sample_rate = v;
            tempo_changed(s);
        }
        return 0;
    case seq_code_play:
        // Any non-zero value asks to run. run_state is not touched here, just the request and its
        // flag.
        s->pending_run_state = x != 0 ? 1 : 0;
        s->run_change_pending = true;
        return 0;
    case seq_code_stop:
        if (v == 1.0f)
            request_stop(s);
        return 0;
    case seq_code_tempo_coarse:
        // The panel value is one below the tempo: 119 sets 120, and answer_code gives 119 back.
        if (valid_coarse(v + 1.0f)) {
            s->tempo_coarse = v + 1.0f;
            tempo_changed(s);
        }
        return 0;
    case seq_code_tempo_fine:
        if (valid_fine(v)) {
            s->tempo_fine = v;
            tempo_changed(s);
        }
        return 0;
    case seq_code_swing:
        // Panel values 0..127 cover swings 0..0.5, since 127 / 254 = 0.5. answer_code multiplies
        // by the same 254.
        if (valid_swing(v / 254.0f))
            s->swing = v / 254.0f;
        return 0;
    case seq_code_play_mode:
        if (seq_in_range(x, kSeqPlayModes - 1)) {
            // While running, the mode waits in requested_play_mode for pattern_pass_start, so a
            // pass is finished in the mode it began in.
            s->requested_play_mode = x;
            if (stopped(s))
                s->play_mode = x;
        }
        return 0;
    case seq_code_new_random_order:
        if (v != 0.0f)
            s->random_regenerate = 1;
        return 0;
    case seq_code_clock_source: s->clock_source = x; return 0;
    case seq_code_once: s->once = v > 0.0f ? 1 : 0; return 0;
    case seq_code_pattern_select:
        if (seq_in_range(x, kSeqPatterns - 1)) {
            // Noted in both modes. With mode 0 a running sequencer takes it at the next pattern
            // pass. With mode 1 the song chooses what plays, so just the edited pattern moves, and
            // the request counts once patterns are played again.
            s->requested_pattern = x;
            if (s->mode == 0) {
                if (stopped(s)) {
                    s->playing_pattern = s->edited_pattern = x;
                    seq_pattern_refresh(s);
                }
            } else if (s->mode == 1) {
                s->edited_pattern = x;
                seq_pattern_refresh(s);
            }
        }
        return 0;
    default: break;
    }
    // On a pattern-only type the song codes fall through to the variant, which answers 1 if it
    // does not know them.
    if (has_songs(s) && handle_song_code(s, code, v) == 0)
        return 0;
    if (s->variant->has_end_marker && code >= seq_code_end_marker && code < seq_code_end_marker + kSeqSteps) {
        end_marker(s, code - seq_code_end_marker, v);
        return 0;
    }
    return s->variant->handle_code ? s->variant->handle_code(s, code, v) : 1;
}

int answer_song_code(t_step_sequencer* s, int code, int* value)
{
    t_seq_song& g = current_song(s);
    switch (code) {
    case seq_code_mode: *value = s->mode; return 0;
    case seq_code_song_entry: *value = g.entry; return 0;
    case seq_code_song_entry_pattern: *value = entry_at(g, g.entry).pattern; return 0;
    // Passes and counts are kept from 1 but shown from 0: the second of four passes answers 1 and
    // 3.
    case seq_code_song_repeat_pass: *value = g.repeat_pass - 1; return 0;
    case seq_code_song_repeat_count: *value = g.repeat_count - 1; return 0;
    case seq_code_song_loop_pass: *value = g.loop_pass - 1; return 0;
    case seq_code_song_loop_count: *value = g.loop_count - 1; return 0;
    case seq_code_song_select: *value = s->current_song; return 0;
    default: break;
    }
    int r;
    if ((r = editor_row(code, seq_code_row_entry)) >= 0) {
        *value = g.view_first + r;
        return 0;
    }
    // Pairs each column's code group with the entry field it shows. The -1 for repeats undoes the
    // + 1 of handle_song_code.
    const struct {
        int group;
        int t_seq_song_entry::*field;
        int offset;
    } columns[] = {
        {seq_code_row_pattern, &t_seq_song_entry::pattern, 0},
        {seq_code_row_loop_mark, &t_seq_song_entry::loop_mark, 0},
        {seq_code_row_loop_times, &t_seq_song_entry::loop_times, 0},
        {seq_code_row_repeats, &t_seq_song_entry::repeats, -1},
        {seq_code_row_mode_change, &t_seq_song_entry::mode_change, 0},
    };
    for (const auto& c : columns)
        if ((r = editor_row(code, c.group)) >= 0) {
            *value = g.entries[g.view_first + r].*c.field + c.offset;
            return 0;
        }
    return 1;
}

int answer_code(t_step_sequencer* s, int code, int* value)
{
    switch (code) {
    // Both buttons report the run state, so a requested start or stop does not show in the answer
    // until it has happened.
    case seq_code_play:
    case seq_code_stop: *value = s->run_state; return 0;
    case seq_code_tempo_coarse: *value = seq_int(s->tempo_coarse) - 1; return 0;
    case seq_code_tempo_fine: *value = seq_int(s->tempo_fine); return 0;
    case seq_code_swing: *value = seq_int(254.0f * s->swing); return 0;
    case seq_code_play_mode: *value = s->play_mode; return 0;
    case seq_code_clock_source: *value = s->clock_source; return 0;
    case seq_code_once: *value = s->once; return 0;
    case seq_code_pattern_select: *value = s->playing_pattern; return 0;
    default: break;
    }
    if (has_songs(s) && answer_song_code(s, code, value) == 0)
        return 0;
    // The button of the edited pattern's last_step answers 1. A marker that is still pending while
    // the sequencer runs does not count yet.
    if (s->variant->has_end_marker && code >= seq_code_end_marker && code < seq_code_end_marker + kSeqSteps) {
        *value = code - seq_code_end_marker == seq_edited(s).last_step ? 1 : 0;
        return 0;
    }
    return s->variant->answer_code ? s->variant->answer_code(s, code, value) : 1;
}

}  // namespace

namespace {

// Fixes the code at compile time, which yields a plain function pointer for a t_param_row; a row's
// function is not told which code it serves.
template <int Code>
void apply_control(t_module* m, const t_position& p)
{
    handle_code(static_cast<t_step_sequencer*>(m), Code, p.value);
}

template <int Code>
int report_control(t_module* m)
{
    // Starts at 0 so that a code nobody answers reports 0.
    int value = 0;
    answer_code(static_cast<t_step_sequencer*>(m), Code, &value);
    return value;
}

template <int Code>
constexpr t_param_row control_row(const char* key)
{
    return {Code, key, apply_control<Code>, report_control<Code>, nullptr, nullptr};
}

}  // namespace

// The keys are the ones kSeqControls lists for the panel, so a control renamed or added there
// needs the same change here. The array size is declared elsewhere and must be raised for an extra
// row.
const t_param_row kSeqControlRows[kSeqControlRowCount] = {
    control_row<seq_code_tempo_coarse>("tempo_coarse"),
    control_row<seq_code_tempo_fine>("tempo_fine"),
    control_row<seq_code_clock_source>("clock_source"),
    control_row<seq_code_swing>("swing"),
    control_row<seq_code_play>("play"),
    control_row<seq_code_stop>("stop"),
    control_row<seq_code_once>("once"),
};

void seq_set_sample_rate(t_module* m, int rate)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    const float fs = static_cast<float>(rate);
    // A refused rate leaves the old rate and half_period in force together.
    if (!valid_rate(fs))
        return;
    s->sample_rate = fs;
    tempo_changed(s);
}

int seq_handle_message(t_module* m, t_message* message)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    const t_position p = message_position(message);   // releases an owned text
    // A message without a number is dropped as handled, unless the variant wants it read as 0. The
    // text has been released by then in either case.
    if (!p.valid && !s->variant->other_kinds_are_zero)
        return 0;
    return handle_code(s, message->index, p.valid ? p.value : 0.0f);
}

int seq_get_parameter_message(t_module* m, int index, t_message* out)
{
    int value = 0;
    if (answer_code(static_cast<t_step_sequencer*>(m), index, &value) != 0)
        return 1;
    return report_int(m, index, value, out);
}

namespace {

// Text ------------------------------------------------------------------------

void write_key(std::ostream& out, const char* indent, const char* key, const std::string& value)
{
    std::string line = indent ? indent : "";
    line += key;
    // "current_state" has 13 characters and gets 5 blanks. A key of 18 or more would get none and
    // run into its value.
    line.append(static_cast<size_t>(std::max(0, kKeyWidth - static_cast<int>(strlen(key)))), ' ');
    line += value;
    line += '\n';
    out << line;
}

std::string song_line(const t_seq_song& g)
{
    std::string line;
    auto add = [&line](int v) {
        line += std::to_string(v);
        line += ' ';
    };
    add(g.view_first);
    add(g.last_entry);
    add(g.start_entry);
    // read_song expects last_entry + 1 entries after the three head numbers, so this loop must
    // write exactly as many or the songs after it would be misread.
    for (int i = 0; i <= g.last_entry && i < kSeqSongEntries; ++i) {
        const t_seq_song_entry& e = g.entries[i];
        add(e.pattern);
        add(e.loop_mark);
        add(e.loop_times);
        add(e.repeats);
        add(e.mode_change);
    }
    line += '\n';
    return line;
}

// A word as a whole decimal integer (atoi on its leading part, as the text
// was always read, but at least one digit).
bool parse_int(const std::string& w, int* out)
{
    size_t k = 0;
    while (k < w.size() && state_is_space(static_cast<unsigned char>(w[k])))
        ++k;
    if (k < w.size() && (w[k] == '+' || w[k] == '-'))
        ++k;
    // "12x" passes and reads as 12; "x12" and a lone "-" are refused.
    if (k >= w.size() || w[k] < '0' || w[k] > '9')
        return false;
    *out = state_atoi(w);
    return true;
}

// A word as atof reads a number: a sign, then a digit or a point and a
// digit; finite as a float.
bool parse_float(const std::string& w, float* out)
{
    size_t k = 0;
    if (k < w.size() && (w[k] == '+' || w[k] == '-'))
        ++k;
    // Lets ".5" through. Words such as "inf" and "nan" have no digit at this place and are refused
    // below.
    if (k < w.size() && w[k] == '.')
        ++k;
    if (k >= w.size() || w[k] < '0' || w[k] > '9')
        return false;
    return state_read_float(w, out);
}

// Sets *field to v when 0 <= v <= max.
void set_if_in(int* field, int v, bool ok, int max)
{
    if (ok && seq_in_range(v, max))
        *field = v;
}

// One song's words: view_first, last_entry, start_entry and last_entry + 1
// entries. Into g, or read and dropped when g is null; entries past the
// song's table add to *dropped. False at the block's end.
bool read_song(t_seq_song* g, t_seq_words& w, long long* dropped)
{
    int view_first = 0, last_entry = 0, start_entry = 0;
    bool ok_view = false, ok_last = false, ok_start = false;
    if (!w.next_int(&view_first, &ok_view) || !w.next_int(&last_entry, &ok_last) ||
        !w.next_int(&start_entry, &ok_start))
        return false;
    if (g) {
        set_if_in(&g->view_first, view_first, ok_view, kSeqViewFirstMax);
        set_if_in(&g->start_entry, start_entry, ok_start, kSeqLastEntryMax);
        if (ok_last && last_entry >= 0)
            g->last_entry = std::min(last_entry, kSeqLastEntryMax);   // entries past 999 are dropped below
    }
    // Without a usable count no entries can be expected; the song is finished and the next word
    // belongs to whatever follows.
    if (!ok_last || last_entry < 0)
        return true;
    const long count = static_cast<long>(last_entry) + 1;
    for (long i = 0; i < count; ++i) {
        int f[5];
        bool ok[5];
        // The five numbers are collected before any is stored, so a text that breaks off inside an
        // entry leaves that entry unchanged.
        for (int k = 0; k < 5; ++k)
            if (!w.next_int(&f[k], &ok[k]))
                return false;
        if (g && i >= kSeqSongEntries)
            ++*dropped;
        // Surplus entries and surplus songs are still read word by word, or the next song would
        // begin in the middle of this one.
        if (!g || i >= kSeqSongEntries)
            continue;
        t_seq_song_entry& e = g->entries[i];
        set_if_in(&e.pattern, f[0], ok[0], kSeqEmptyPattern);
        set_if_in(&e.loop_mark, f[1], ok[1], 2);
        set_if_in(&e.loop_times, f[2], ok[2], 99);
        set_if_in(&e.repeats, f[3], ok[3], 99);
        set_if_in(&e.mode_change, f[4], ok[4], 5);
    }
    return true;
}

void post_after_reading(t_step_sequencer* s)
{
    if (!s->commit)
        return;
    // The variant's list fixes the order in which the panel hears the values; the step and song
    // displays follow once those are out.
    for (int k = 0; k < s->variant->n_state_posts; ++k)
        seq_post(s, s->variant->state_posts[k]);
    seq_pattern_refresh(s);
    seq_song_refresh(s);
}

}  // namespace

int seq_write_state(t_module* m, std::ostream& out, const char* indent)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    // The variant's own keys come first in the block, ahead of the core's.
    if (s->variant->write_first_keys)
        s->variant->write_first_keys(s, out, indent);
    seq_write_key(out, indent, "current_state", std::to_string(s->run_state));
    seq_write_key(out, indent, "clock_source", std::to_string(s->clock_source));
    seq_write_key(out, indent, "tempo_coarse", state_float_text(s->tempo_coarse));
    seq_write_key(out, indent, "tempo_fine", state_float_text(s->tempo_fine));
    seq_write_key(out, indent, "swing", state_float_text(s->swing));
    seq_write_key(out, indent, "play_mode", std::to_string(s->play_mode));
    seq_write_key(out, indent, "current_pattern", std::to_string(s->playing_pattern));
    seq_write_key(out, indent, "get_pattern", std::to_string(s->edited_pattern));
    seq_write_key(out, indent, "once", std::to_string(s->once));
    // The count precedes the lines because read_keywords uses it to know how many lines to take
    // before it looks for keys again.
    seq_write_key(out, indent, "patterns", std::to_string(kSeqSavedPatterns));
    for (int p = 0; p < kSeqSavedPatterns; ++p)
        out << seq_pattern_line(s, p);
    if (has_songs(s)) {
        seq_write_key(out, indent, "current_song", std::to_string(s->current_song));
        seq_write_key(out, indent, "mode", std::to_string(s->mode));
        seq_write_key(out, indent, "songs", std::to_string(kSeqSongs));
        for (int k = 0; k < kSeqSongs; ++k)
            out << song_line(s->songs[k]);
    }
    return 0;
}

namespace {

// The keyword form. Keys not listed are ignored.
void read_keywords(t_step_sequencer* s, std::istream& in)
{
    t_seq_words w(in);
    std::string key, value;
    while (w.next(key) && w.next(value)) {
        // The variant is asked first, so it can also claim a key the core knows.
        if (s->variant->read_key && s->variant->read_key(s, key, value))
            continue;
        int x = 0;
        // Each value is tried as both kinds up front; a branch then tests the flag of the kind it
        // needs, and a value that failed to parse leaves its field alone.
        const bool is_int = parse_int(value, &x);
        float f = 0.0f;
        const bool is_float = parse_float(value, &f);
        if (key == "current_state") {
            set_if_in(&s->run_state, x, is_int, 1);
        } else if (key == "clock_source") {
            set_if_in(&s->clock_source, x, is_int, kSeqClockSourceMax);
        } else if (key == "once") {
            set_if_in(&s->once, x, is_int, 1);
        } else if (key == "get_pattern") {
            set_if_in(&s->edited_pattern, x, is_int, kSeqPatterns - 1);
        } else if (key == "current_pattern") {
            // The request is set along with the playing pattern, or the next pattern pass would
            // switch back to the older request.
            if (is_int && seq_in_range(x, kSeqPatterns - 1))
                s->playing_pattern = s->requested_pattern = x;
        } else if (key == "play_mode") {
            if (is_int && seq_in_range(x, kSeqPlayModes - 1))
                s->play_mode = s->requested_play_mode = x;
        } else if (key == "swing") {
            if (is_float && valid_swing(f))
                s->swing = f;
        } else if (key == "tempo_coarse" || key == "tempo_fine") {
            const bool coarse = key == "tempo_coarse";
            if (is_float && (coarse ? valid_coarse(f) : valid_fine(f))) {
                (coarse ? s->tempo_coarse : s->tempo_fine) = f;
                // Called for either key, so the two may come in any order.
                tempo_changed(s);
            }
        } else if (key == "patterns") {
            const int n = is_int ? x : 0;
            int p = 0;
            // Lines are taken straight from the stream that w also reads. The loop ends at the end
            // of the block too, so a count larger than the text does no harm.
            while (p < n && seq_read_pattern_line(s, p, in))
                ++p;
            state_note_ignored(s, "pattern lines", p - kSeqPatterns, kSeqPatterns);
        } else if (has_songs(s) && key == "current_song") {
            set_if_in(&s->current_song, x, is_int, kSeqSongs - 1);
        } else if (has_songs(s) && key == "mode") {
            set_if_in(&s->mode, x, is_int, 1);
        } else if (has_songs(s) && key == "songs") {
            // Cleared before reading, so songs and entries the text does not mention end up empty
            // instead of keeping old contents.
            for (int k = 0; k < kSeqSongs; ++k)
                clear_song(s->songs[k]);
            const int n = is_int ? x : 0;
            int k = 0;
            long long entries = 0;
            // Songs past the table are passed as null: their words are taken and dropped, and k
            // still counts them for the note below.
            while (k < n && read_song(k < kSeqSongs ? &s->songs[k] : nullptr, w, &entries))
                ++k;
            state_note_ignored(s, "songs", k - kSeqSongs, kSeqSongs);
            state_note_ignored(s, "song entries", entries, kSeqSongEntries);
        }
    }
}

// The positional form. A word that is not a number in range is taken and
// leaves its field.
void read_positional(t_step_sequencer* s, std::istream& in)
{
    // Words are taken in a fixed order, so a bad word must still use up its place. Each return
    // means the text has ended; what was read up to there stays in force.
    t_seq_words w(in);
    int x = 0;
    float f = 0.0f;
    bool ok = false;
    if (!w.next_int(&x, &ok))
        return;
    set_if_in(&s->run_state, x, ok, 1);
    if (!w.next_int(&x, &ok))
        return;
    set_if_in(&s->clock_source, x, ok, kSeqClockSourceMax);
    if (!w.next_float(&f, &ok))
        return;
    if (ok && valid_coarse(f))
        s->tempo_coarse = f;
    if (!w.next_float(&f, &ok))
        return;
    if (ok && valid_fine(f))
        s->tempo_fine = f;
    tempo_changed(s);
    if (!w.next_float(&f, &ok))
        return;
    if (ok && valid_swing(f))
        s->swing = f;
    if (!w.next_int(&x, &ok))
        return;
    if (ok && seq_in_range(x, kSeqPlayModes - 1))
        s->play_mode = s->requested_play_mode = x;
    if (!w.next_int(&x, &ok))
        return;
    if (ok && seq_in_range(x, kSeqPatterns - 1))
        s->playing_pattern = s->requested_pattern = x;
    if (!w.next_int(&x, &ok))
        return;
    set_if_in(&s->edited_pattern, x, ok, kSeqPatterns - 1);
    // The variant's own header words sit between the edited pattern and the song number; a false
    // from it ends the reading.
    if (s->variant->read_legacy_header && !s->variant->read_legacy_header(s, w))
        return;
    if (has_songs(s)) {
        if (!w.next_int(&x, &ok))
            return;
        set_if_in(&s->current_song, x, ok, kSeqSongs - 1);
    }
    if (!w.next_int(&x, &ok))
        return;
    set_if_in(&s->once, x, ok, 1);
    for (int p = 0; p < kSeqSavedPatterns; ++p) {
        t_seq_pattern& q = s->patterns[p];
        // The order is that of the text: the pending end comes before the current one. Changing it
        // would misread older state text.
        int* fields[] = {&q.pending_last_step, &q.last_step, &q.end_marker_code, &q.random_length, &q.smooth};
        const int n_fields = s->variant->legacy_has_smooth ? 5 : 4;
        for (int k = 0; k < n_fields; ++k) {
            if (!w.next_int(&x, &ok))
                return;
            if (!ok)
                continue;
            // The target's address tells which check applies: a marker code has its own range,
            // smooth is reduced to 0 or 1, and the rest are step numbers 0..15.
            if (fields[k] == &q.end_marker_code) {
                if (x >= seq_code_end_marker && x <= 127)
                    q.end_marker_code = x;
            } else if (fields[k] == &q.smooth) {
                q.smooth = x != 0 ? 1 : 0;
            } else {
                set_if_in(fields[k], x, true, kSeqSteps - 1);
            }
        }
        if (s->variant->read_legacy_steps && !s->variant->read_legacy_steps(s, p, w))
            return;
    }
    if (has_songs(s)) {
        long long entries = 0;
        for (int k = 0; k < kSeqSongs; ++k)
            if (!read_song(&s->songs[k], w, &entries))
                break;
        state_note_ignored(s, "song entries", entries, kSeqSongEntries);
    }
    // Takes whatever is left, so the stream stands at the end of the block for the next reader.
    std::string rest;
    while (w.next(rest)) {
    }
}

}  // namespace

void seq_read_positional(t_module* m, std::istream& in)
{
    read_positional(static_cast<t_step_sequencer*>(m), in);
}

int seq_read_state(t_module* m, std::istream& in)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    in >> std::ws;
    // Peeking leaves the digit in the stream as part of the first number. An empty block goes to
    // read_keywords, which then finds no key.
    const int c = in.peek();
    if (c >= '0' && c <= '9')
        seq_read_positional(m, in);
    else
        read_keywords(s, in);
    post_after_reading(s);
    return 0;
}

int seq_write_extra(t_module* m, std::ostream& out, const char* indent, int flag)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    if (flag == kSeqExtraPattern) {
        out << seq_pattern_line(s, s->playing_pattern);
        return 0;
    }
    // An unknown flag, or the song flag on a type without songs, answers 1 with nothing written.
    if (flag != kSeqExtraSong || !has_songs(s))
        return 1;
    const std::string in = indent ? indent : "";
    const t_seq_song& g = current_song(s);
    std::string text;
    for (int v : {g.view_first, g.last_entry, g.start_entry})
        text += in + std::to_string(v) + '\n';
    for (int i = 0; i <= g.last_entry && i < kSeqSongEntries; ++i) {
        const t_seq_song_entry& e = g.entries[i];
        for (int v : {e.pattern, e.loop_mark, e.loop_times, e.repeats, e.mode_change})
            text += in + std::to_string(v);
        text += '\n';
    }
    out << text;
    return 0;
}

int seq_read_extra(t_module* m, std::istream& in, int flag)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    if (flag == kSeqExtraPattern) {
        seq_read_pattern_line(s, s->playing_pattern, in);
        seq_pattern_refresh(s);
        return 0;
    }
    if (flag != kSeqExtraSong || !has_songs(s))
        return 1;
    t_seq_song& g = current_song(s);
    // Entries missing from the text stay empty this way.
    clear_song(g);
    t_seq_words w(in);
    long long entries = 0;
    // A false here means the end of the block has been met already, so there is nothing left to
    // drain.
    if (read_song(&g, w, &entries)) {
        std::string rest;
        while (w.next(rest)) {
        }
    }
    seq_song_refresh(s);
    return 0;
}

// Words -------------------------------------------------------------------------

bool t_seq_words::next(std::string& word)
{
    word.clear();
    // The end is remembered in done, so further calls keep answering false without touching the
    // stream.
    if (done || state_at_block_end(in)) {
        done = true;
        return false;
    }
    if (state_read_bounded_word(in, word, kSeqWordMax))
        return true;
    if (word.empty()) {   // the text ended
        done = true;
        return false;
    }
    word = "\x01";   // longer than a word may be: read whole, refused (no key, no number)
    return true;
}

// The next word through parse into *out; *ok tells whether it parsed.
template <class T>
static bool next_number(t_seq_words& w, bool (*parse)(const std::string&, T*), T* out, bool* ok)
{
    // The return value says whether there was a word, *ok whether it was a number. For the word
    // "x" the result is true with *ok false, and *out keeps its old value.
    std::string word;
    if (!w.next(word))
        return false;
    T v{};
    const bool good = parse(word, &v);
    if (good)
        *out = v;
    if (ok)
        *ok = good;
    return true;
}

bool t_seq_words::next_int(int* out, bool* ok)
{
    return next_number(*this, parse_int, out, ok);
}

bool t_seq_words::next_float(float* out, bool* ok)
{
    return next_number(*this, parse_float, out, ok);
}

// Core --------------------------------------------------------------------------

void seq_init(t_step_sequencer* s, const t_seq_variant* variant, t_seq_song* songs, float sample_rate)
{
    s->variant = variant;
    // Full length without a marker.
    for (t_seq_pattern& p : s->patterns)
        p = t_seq_pattern{kSeqSteps - 1, kSeqSteps - 1, 127, kSeqSteps - 1, 0};
    s->songs = songs;
    if (songs)
        for (int k = 0; k < kSeqSongs; ++k)
            clear_song(songs[k]);
    s->sample_rate = sample_rate;
    // The formula of tempo_changed at tempo 120: 30 / (240 * 120) = 1 / 960. It is set directly,
    // so the variant's tempo hook does not run here.
    s->half_period = sample_rate / 960.0f;
    s->tempo = 120.0f;
    s->tempo_coarse = 120.0f;
    s->tempo_fine = 0.0f;
    // random_length already equals last_step in a fresh pattern, so without this flag
    // check_random_order would leave random_order undrawn.
    s->random_regenerate = 1;
}


void seq_do_reset(t_step_sequencer* s)
{
    s->pulse = 0;
    // The variant's own timers; in the single-gate sequencer they are the gate's count and length,
    // so a gate in progress is forgotten.
    s->variant_words[0] = s->variant_words[1] = 0.0f;
    s->pass_started = 0;
    if (has_songs(s)) {
        t_seq_song& g = current_song(s);
        g.entry = g.start_entry;
        g.loop_pass = 1;
        g.loop_count = 1;
        // One below the first pass on purpose. The next song_pass_start finds 0 < 1, raises it to
        // 1 and stays on start_entry; with 1 here it would step past that entry.
        g.repeat_pass = 0;
        g.repeat_count = 1;
        seq_song_refresh(s);
    }
    // Runs before position is cleared, so the hook can still see the step that was playing.
    if (s->variant->reset_display)
        s->variant->reset_display(s);
    s->position = 0;   // step_started keeps its value
    s->reset_out = 1.0f;
    s->step_out = 0.0f;
    if (s->variant->reset_outputs)
        s->variant->reset_outputs(s);
    s->reset_request = false;
}

void seq_pass_start(t_step_sequencer* s)
{
    // mode has no say on a type without songs: it plays patterns whatever the field holds.
    if (!has_songs(s) || s->mode == 0)
        pattern_pass_start(s);
    else if (s->mode == 1)
        song_pass_start(s);
}

void seq_step_start(t_step_sequencer* s)
{
    s->step_started = 1;
    advance(s);
    // advance has just cleared pass_started if this step completed the pass. With mode 1 the end
    // of play is judged in song_pass_start instead, at the end of the song and not of each
    // pattern.
    if (s->mode == 0 && !s->pass_started) {
        if (s->once == 1) {
            // once takes effect at the end of a pass, so the pattern is played through before the
            // stop is requested.
            request_stop(s);
        } else if (has_songs(s) && s->variant->rewinds_song_at_pass_end) {
            t_seq_song& g = current_song(s);
            g.entry = g.start_entry;
        }
    }
}

void seq_count_pulse(t_step_sequencer* s)
{
    s->edge_pending = 0;
    // Called before the count moves, so the hook sees pulses 0 to kSeqPulsesPerStep - 1. A hook
    // waiting for output time 0 would miss it if the order were swapped.
    if (s->variant->pulse)
        s->variant->pulse(s);
    if (s->pulse < kSeqPulsesPerStep - 1) {
        ++s->pulse;
    } else {
        s->pulse = 0;
        s->step_started = 0;
        // position still names the step that has ended, since advance runs at the next step start.
        // The single-gate hook relies on this to restore that step's button.
        if (s->variant->step_end)
            s->variant->step_end(s);
    }
}

int seq_output_time(const t_step_sequencer* s)
{
    // Swing delays the odd positions, counted from 0, and leaves the even ones on the beat:
    // positions 0 and 2 give 0, positions 1 and 3 give the delay.
    return (s->position & 1) ? seq_int(s->swing * static_cast<float>(kSeqSwingPulses)) : 0;
}

void seq_post_int(t_step_sequencer* s, int code, int value)
{
    if (s->gui)
        s->gui->PushInt(s, code, value);
}

// Names just the code, unlike seq_post_int, which carries the value to show.
void seq_post(t_step_sequencer* s, int code)
{
    if (s->gui)
        s->gui->PushParameter(s, code);
}

void seq_song_refresh(t_step_sequencer* s)
{
    if (!has_songs(s) || !s->gui)
        return;
    // Relies on these codes being consecutive in their enum; one placed between them would be
    // posted as well.
    for (int code = seq_code_song_entry; code <= seq_code_song_loop_count; ++code)
        seq_post(s, code);
    // 368 and 400 answer nothing and would queue nothing.
    for (int group : {seq_code_row_entry, seq_code_row_pattern, seq_code_row_loop_mark, seq_code_row_loop_times,
                      seq_code_row_repeats, seq_code_row_mode_change})
        for (int r = 0; r < kSeqEditorRows; ++r)
            seq_post(s, group + r);
}

void seq_pattern_refresh(t_step_sequencer* s)
{
    // The hook is skipped without a panel, so a variant must do nothing in it but update the
    // display.
    if (s->gui && s->variant->pattern_refresh)
        s->variant->pattern_refresh(s);
}

int seq_int(float v)
{
    return float_to_int(v);
}

std::string seq_hex(uint32_t v)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    // to_chars writes no terminating zero, so the length comes from r.ptr. 32 bits need at most 8
    // digits, and 0 gives "0".
    return std::string(buf, r.ptr);
}

void seq_write_key(std::ostream& out, const char* indent, const char* key, const std::string& value)
{
    write_key(out, indent, key, value);
}

std::string seq_pattern_line(const t_step_sequencer* s, int p)
{
    const t_seq_pattern& q = s->patterns[p];
    // Clamping keeps a field inside its four bits, so it cannot spill into its neighbour.
    auto nibble = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, kSeqSteps - 1)); };
    // With smooth 0, last_step 7 and both other fields 15 this is 0x7ff, so a pattern with end
    // marker code 127 starts its line "p 7f 7ff ".
    const uint32_t packed = (q.smooth != 0 ? 1u << 12 : 0u) | nibble(q.last_step) << 8 |
                            nibble(q.pending_last_step) << 4 | nibble(q.random_length);
    std::string line = "p ";
    line += seq_hex(static_cast<uint32_t>(q.end_marker_code)) + ' ';
    line += seq_hex(packed) + ' ';
    // Two words of the line are used by the marker code and the packed word. The zeros are what
    // gets written if the variant counts step words but fills none.
    uint32_t words[kSeqMaxLineWords - 2] = {};
    const int n = std::min(s->variant->n_step_words, kSeqMaxLineWords - 2);
    if (s->variant->step_words)
        s->variant->step_words(s, p, words);
    for (int k = 0; k < n; ++k)
        line += seq_hex(words[k]) + ' ';
    line += '\n';
    return line;
}

// False means there was no line to read: the text or the block has ended. True means a line was
// used up, even if it was skipped, so a caller can count lines.
bool seq_read_pattern_line(t_step_sequencer* s, int p, std::istream& in)
{
    in >> std::ws;
    int c = in.peek();
    if (c == std::char_traits<char>::eof() || c == '}')
        return false;
    // The line, up to its new line; a "}" ends it and is left for the block.
    std::string line;
    while ((c = in.peek()) != std::char_traits<char>::eof() && c != '}') {
        in.get();
        if (c == '\n')
            break;
        // Characters past the limit are still taken from the stream, so the next call starts on a
        // new line.
        if (line.size() < static_cast<size_t>(kPatternLineMax))
            line.push_back(static_cast<char>(c));
    }
    if (p < 0 || p >= kSeqPatterns)
        return true;
    // Starts with each word marked absent, so a short line leaves the fields it does not reach
    // unchanged.
    t_seq_hex_line words{};
    size_t at = 0;
    int count = -1;   // -1 for the leading "p"
    while (count < kSeqMaxLineWords) {
        while (at < line.size() && state_is_space(static_cast<unsigned char>(line[at])))
            ++at;
        if (at >= line.size())
            break;
        const size_t start = at;
        while (at < line.size() && !state_is_space(static_cast<unsigned char>(line[at])))
            ++at;
        const char* first = line.data() + start;
        const char* last = line.data() + at;
        if (count < 0) {
            if (last - first != 1 || *first != 'p')
                return true;   // not a pattern line: skipped
        } else {
            uint32_t v = 0;
            const auto r = std::from_chars(first, last, v, 16);
            // The whole word must be hex: "7f" counts, while "7fz" and a number over 32 bits are
            // marked absent.
            words.present[count] = r.ec == std::errc() && r.ptr == last;
            words.value[count] = words.present[count] ? v : 0;
        }
        ++count;
    }
    if (count < 0)
        return true;
    t_seq_pattern& q = s->patterns[p];
    if (words.present[0] && words.value[0] >= seq_code_end_marker && words.value[0] <= 127)
        q.end_marker_code = static_cast<int>(words.value[0]);
    if (words.present[1]) {
        const uint32_t packed = words.value[1];
        // The masks confine each field to its valid range, so no range checks are needed here.
        q.smooth = (packed >> 12) & 1;
        q.last_step = (packed >> 8) & 15;
        q.pending_last_step = (packed >> 4) & 15;
        q.random_length = packed & 15;
    }
    // Both arrays are shifted by the two core words, so the variant finds its first step word at
    // index 0, with the flag that tells whether it was there.
    if (s->variant->set_step_words)
        s->variant->set_step_words(s, p, words.value + 2, words.present + 2);
    return true;
}
