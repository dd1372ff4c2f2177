// The recorders: block processing with the gate modes and the clipping,
// messages, the file choice and its sink hand-over, state text.
//
// State text, after the block's header (the path percent-encoded as UTF-8,
// "empty" before a file was chosen; only the flags are read back, with the
// recording bit cleared):
//
//    filename PATH
//    format   0|10
//    flags    N
#include "modules/analog/recorder.h"

#include "framework/kyt_file_utils.h"
#include "framework/kyt_report.h"
#include "framework/kyt_sound_file_writer.h"
#include "framework/kyt_text_utils.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// These numbers are the message indices of kRows, and the panel strings further down repeat them
// as plain digits: the eject button ends in 11, the record button in 1, the stop button in 2, the
// LED carries 9 and the selectors end in 3 and 8. Renumbering one here means changing the strings
// as well.
enum : int {
    kRecord = 1,
    kStop = 2,
    kClipping = 3,
    kMono = 4,
    kStereo = 5,
    kEightBit = 6,
    kSixteenBit = 7,
    kTrigger = 8,
    kClipLight = 9,
    kFileName = 10,
    kChooseFile = 11,
};

constexpr const char kEmptyPath[] = "empty";
constexpr int kMaxBlock = 1024;   // the engine's block: the conditioned samples live on the stack
constexpr float kGateThreshold = 0.1f;

// One dialog for the whole process, shared by every recorder. While it is null,
// recorder_choose_file returns before touching any file.
std::atomic<t_recorder_dialog> g_dialog{nullptr};

t_recorder* as_recorder(t_module* m) { return static_cast<t_recorder*>(m); }

// The comparison is strict, so exactly 0.1 is low, and a NaN counts as low too because it compares
// false.
bool gate_high(float x) { return x > kGateThreshold; }

// Any thread. The interface may show these: the module has a panel.
bool has_panel(const t_recorder* r) { return r->commit && r->gui; }

// Interface thread: a deferred call of the audio thread's, logging what a
// recording lost. The count travels in the argument word.
void log_dropped(void* argument, void*)
{
    const auto frames = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    KytLog(__FILE__, __LINE__, "%d frames could not be recorded.", frames);
}

// Interface thread: a deferred call asking to free what the audio thread moved past.
void reap_call(void* argument, void*)
{
    recorder_reap(static_cast<t_recorder*>(argument));
}

// Interface thread: the deferred file choice of message 11.
void choose_call(void* argument, void*)
{
    t_recorder* r = static_cast<t_recorder*>(argument);
    // Several choose messages may queue several calls, but one dialog answers them. The flag
    // returns to 0 only after the choice has finished, so calls left over from requests made
    // before then find 0 and do nothing.
    if (r->pending_action.load(std::memory_order_acquire) != 1)
        return;
    recorder_choose_file(r);
    r->pending_action.store(0, std::memory_order_release);
}

void post_call(t_recorder* r, t_deferred_call call, void* argument)
{
    if (!r->gui)
        return;
    t_message m{};
    m.kind = message_deferred_call;
    // The index is the same for every deferred call; what actually runs is the function carried in
    // m.value.call, with m.extra.p as its argument.
    m.index = kChooseFile;
    m.module = r->index;
    m.value.call = call;
    m.extra.p = argument;
    r->gui->Push(m);
}

// Audio thread, or the interface thread while the module is not rendered.
void panel_update(t_recorder* r)
{
    if (!has_panel(r))
        return;
    for (int index : {kRecord, kEightBit, kSixteenBit, kMono, kStereo, kClipping, kClipLight})
        r->gui->PushParameter(r, index);
    // Only the gated recorder's panel has a trigger selector, so the plain recorder has nothing to
    // refresh for this index.
    if (r->mode == 1)
        r->gui->PushParameter(r, kTrigger);
    r->gui->PushText(r, kFileName, r->file_name);
}

// Audio thread. Ends the sink's recording and announces what it lost.
void finish(t_recorder* r, KytGenericSoundSink* sink)
{
    sink->Finish();
    // Each recording reports its losses at most once: drop_logged stays set until begin starts the
    // next one, however often the sink is finished in between.
    if (r->dropped_frames > 0 && !r->drop_logged) {
        r->drop_logged = true;
        // The count travels inside a pointer and log_dropped narrows it to int, so it is capped
        // first: 3,000,000,000 lost frames would be reported as 2,147,483,647 instead of wrapping
        // to a negative number.
        post_call(r, log_dropped, reinterpret_cast<void*>(static_cast<intptr_t>(std::min<int64_t>(r->dropped_frames, INT32_MAX))));
    }
}

// Audio thread. A new recording on the sink; true when it began.
bool begin(t_recorder* r, KytGenericSoundSink* sink)
{
    if (!sink->Start())
        return false;
    // The counters are cleared only once the sink has started, so a refused start keeps the
    // figures of the previous recording. dropped_total is left alone because it runs over the
    // module's whole life.
    r->dropped_frames = 0;
    r->drop_logged = false;
    return true;
}

// Audio thread. Frames [from, to) of the signal inputs, conditioned, into the sink.
void write_frames(t_recorder* r, KytGenericSoundSink* sink, const float* left, const float* right, int from, int to)
{
    // The range is half open, so an edge at the frame where writing would begin gives an empty
    // range and no call to the sink. The caller must keep the range within kMaxBlock frames, the
    // size of the two stack arrays; recorder_process does so by capping n.
    if (to <= from)
        return;
    float l[kMaxBlock];
    float rr[kMaxBlock];
    const bool soft = (r->flags & recorder_clip_soft) != 0;
    const int n = to - from;
    for (int i = 0; i < n; ++i) {
        float a = analog_finite(left[from + i]);
        float b = analog_finite(right[from + i]);
        // The test looks at the samples before conditioning, so the light also comes on in soft
        // mode, where the written value never passes 1. It latches: once set, it stays until a
        // record message clears it.
        if (!r->clip && (a < -1.0f || a > 1.0f || b < -1.0f || b > 1.0f))
            r->clip = 1;
        if (soft) {
            // For example, an input of 1.6 gives t = 0.9 / 0.9 + 1 = 2 and is written as 1 - 0.3 /
            // 8 = 0.9625; hard clipping would write 1.0. Inputs within +-0.7 pass unchanged.
            a = recorder_soft_clip(a);
            b = recorder_soft_clip(b);
        } else {
            a = std::clamp(a, -1.0f, 1.0f);
            b = std::clamp(b, -1.0f, 1.0f);
        }
        l[i] = a;
        rr[i] = b;
    }
    const float* const data[2] = {l, rr};
    // A result of 0 means the sink refused the block, and all n frames are counted as lost. The
    // recording carries on, leaving a gap rather than making the audio thread wait.
    if (sink->Write(2, n, data) == 0) {
        r->dropped_frames += n;
        r->dropped_total += n;
    }
}

// Serves both recorders. Walks the gate for edges, cuts the block into the spans to be recorded,
// writes them, then stores the gate level for the next block and echoes the sink generation.
// Recordings started by message simply arrive here with the recording bit already set.
void recorder_process(t_module* m, int n)
{
    t_recorder* r = as_recorder(m);
    n = std::min(n, kMaxBlock);
    // Generation first, then the sink: a sink replaced at a generation this
    // block has read is never used by it.
    const uint32_t generation = r->generation.load(std::memory_order_acquire);
    KytGenericSoundSink* sink = r->sink.load(std::memory_order_acquire);
    // In mode 1 the gate occupies input 0 and pushes left and right to inputs 1 and 2; in mode 0
    // they are inputs 0 and 1 and there is no gate.
    const int first = r->mode == 1 ? 1 : 0;
    const float* gate = r->mode == 1 ? m->buffers[0].samples : nullptr;
    const float* left = m->buffers[first].samples;
    const float* right = m->buffers[first + 1].samples;
    const uint8_t clip_before = r->clip;

    if (sink) {
        bool recording = (r->flags & recorder_recording) != 0;
        // The level starts from the end of the previous block, so a gate held high across a block
        // boundary is not taken for a new rising edge.
        bool level = (r->flags & recorder_gate_high) != 0;
        int start = 0;
        // Trigger mode reacts to rising edges only. With 64 frames, a rise at 20 and a fall at 50,
        // frames 20 to 63 are written and the recording continues into the next block until a stop
        // message.
        if (gate && (r->flags & recorder_trig)) {
            for (int i = 0; i < n; ++i) {
                const bool high = gate_high(gate[i]);
                if (high == level)
                    continue;
                if (!recording && high && begin(r, sink)) {
                    r->flags |= recorder_recording;
                    panel_update(r);
                    recording = true;
                    start = i;
                }
                // The level is updated even when begin failed, so a refused start is tried again
                // at the next rising edge and not on every remaining frame.
                level = high;
            }
        } else if (gate && (r->flags & recorder_gate)) {
            for (int i = 0; i < n; ++i) {
                const bool high = gate_high(gate[i]);
                if (high == level)
                    continue;
                // Either edge closes a running recording. A falling edge ends it; a rising edge
                // while one runs, as after the record button was pressed with the gate low,
                // finishes that one and begins another at the same frame.
                if (recording) {
                    // The frames before the edge must go out before finish ends the recording.
                    // With a rise at 10 and a fall at 40 this writes frames 10 to 39; the frame at
                    // the edge itself is left out.
                    write_frames(r, sink, left, right, start, i);
                    finish(r, sink);
                    recording = false;
                }
                if (!high) {
                    r->flags &= ~unsigned(recorder_recording);
                    panel_update(r);
                    level = false;
                } else {
                    level = true;
                    if (begin(r, sink)) {
                        r->flags |= recorder_recording;
                        panel_update(r);
                        recording = true;
                        start = i;
                    }
                }
            }
        }
        // Writes what is still open at the end of the block. start is 0 for a recording carried
        // over from an earlier block, or the frame of the edge that began it.
        if (recording && start < n)
            write_frames(r, sink, left, right, start, n);
    }
    // The level is kept even when the gate is ignored or no sink exists, so selecting a trigger
    // mode while the gate is already high does not start a recording until the gate falls and
    // rises again.
    if (gate && n > 0 && gate_high(gate[n - 1]))
        r->flags |= recorder_gate_high;
    else
        r->flags &= ~unsigned(recorder_gate_high);
    // Sent only on the change from 0 to 1, so a signal that keeps clipping does not fill the
    // interface queue with a message per block.
    if (r->clip != clip_before && r->gui)
        r->gui->PushInt(r, kClipLight, 1);

    // This has to follow the last use of sink in the block. Once the echo is visible,
    // recorder_reap may delete a sink replaced at this generation or earlier.
    r->echoed.store(generation, std::memory_order_release);
    // One reap request for each generation seen, not one per block. Without an interface post_call
    // drops it, and the retired sinks wait for the next file choice or for recorder_destroy.
    if (generation != r->announced) {
        r->announced = generation;
        post_call(r, reap_call, r);
    }
}

// Audio thread. Stop: the sink's recording ends.
void stop(t_recorder* r)
{
    if (KytGenericSoundSink* sink = r->sink.load(std::memory_order_acquire)) {
        // finish also announces lost frames, which belongs to a recording that was running;
        // otherwise the sink is only told to finish.
        if (r->flags & recorder_recording)
            finish(r, sink);
        else
            sink->Finish();
    }
    if (r->flags & recorder_recording) {
        r->flags &= ~unsigned(recorder_recording);
        panel_update(r);
    }
}

// Messages (audio thread) and reports, one row each below.

void apply_record(t_module* m, const t_position&)
{
    t_recorder* r = as_recorder(m);
    // While the save dialog is open the sink is about to be replaced, so a record message is
    // ignored altogether and does not even reset the clip light.
    if (r->dialog_open.load(std::memory_order_acquire))
        return;
    r->clip = 0;
    KytGenericSoundSink* sink = r->sink.load(std::memory_order_acquire);
    // Pressing record during a recording only clears the clip latch; the recording goes on in the
    // same file. Before a file is chosen there is no sink, and the message starts nothing.
    if (sink && !(r->flags & recorder_recording) && begin(r, sink)) {
        r->flags |= recorder_recording;
        panel_update(r);
    }
}

void apply_stop(t_module* m, const t_position&)
{
    stop(as_recorder(m));
}

void apply_clipping(t_module* m, const t_position& p)
{
    t_recorder* r = as_recorder(m);
    // Clears the whole two-bit field before setting the soft bit, so any value other than 1
    // selects hard clipping.
    r->flags &= ~unsigned(recorder_clip_bits);
    if (p.whole == 1)
        r->flags |= recorder_clip_soft;
}

void apply_trigger(t_module* m, const t_position& p)
{
    t_recorder* r = as_recorder(m);
    // 0 ignores the gate, 1 selects trigger mode and any other value gate mode; report_trigger
    // gives 0, 1 and 2 back. The recording bit is untouched, so a recording in progress survives
    // the change.
    r->flags &= ~unsigned(recorder_trigger_bits);
    if (p.whole == 1)
        r->flags |= recorder_trig;
    else if (p.whole != 0)
        r->flags |= recorder_gate;
}

// 0 asks the interface thread for a file; every value stops.
void apply_choose(t_module* m, const t_position& p)
{
    t_recorder* r = as_recorder(m);
    if (p.whole == 0) {
        // The flag must be set before the call is posted: choose_call returns at once if it finds
        // anything but 1.
        r->pending_action.store(1, std::memory_order_release);
        post_call(r, choose_call, r);
    }
    stop(r);
}

const KytGenericSoundSink* sink_of(t_module* m)
{
    return as_recorder(m)->sink.load(std::memory_order_acquire);
}

int report_recording(t_module* m) { return (as_recorder(m)->flags & recorder_recording) ? 1 : 0; }
int report_zero(t_module*) { return 0; }
int report_clipping(t_module* m) { return (as_recorder(m)->flags & recorder_clip_soft) ? 1 : 0; }
// The four format reports are read from the sink itself, so all of them give 0 until a file has
// been chosen.
int report_mono(t_module* m) { return sink_of(m) && sink_of(m)->GetChannelCount() == 1; }
int report_stereo(t_module* m) { return sink_of(m) && sink_of(m)->GetChannelCount() == 2; }
int report_8bit(t_module* m) { return sink_of(m) && sink_of(m)->GetBitsPerSample() == 8; }
int report_16bit(t_module* m) { return sink_of(m) && sink_of(m)->GetBitsPerSample() == 16; }
int report_trigger(t_module* m)
{
    const unsigned f = as_recorder(m)->flags;
    return (f & recorder_trig) ? 1 : (f & recorder_gate) ? 2 : 0;
}
int report_clip(t_module* m) { return as_recorder(m)->clip; }

bool write_path(t_module* m, std::string& value)
{
    const t_recorder* r = as_recorder(m);
    if (!r->file_path[0]) {
        value = kEmptyPath;
        return true;
    }
    KytPercentEncode(r->file_path, true, value);
    return true;
}

bool write_format(t_module* m, std::string& value)
{
    value = std::to_string(as_recorder(m)->format);
    return true;
}

bool write_flags(t_module* m, std::string& value)
{
    // The number is the raw flag word: soft clipping with gate mode is 32 + 16 = 48, or 49 while
    // recording. read_flags turns 49 back into 48, so loading a state never resumes a recording.
    value = std::to_string(as_recorder(m)->flags);
    return true;
}

void read_flags(t_module* m, const std::string& value)
{
    as_recorder(m)->flags = static_cast<unsigned>(state_atoi(value)) & ~unsigned(recorder_recording);
}

int recorder_read_state(t_module* m, std::istream& in)
{
    type_read_rows(m, in);
    // Must come after the rows are read, so that the panel shows the restored clipping and trigger
    // settings.
    panel_update(as_recorder(m));
    return 0;
}

void recorder_set_sample_rate(t_module* m, int rate)
{
    // Rates of zero or below are ignored and the previous one stays. recorder_choose_file passes
    // the stored rate to the sink it builds.
    if (rate > 0)
        as_recorder(m)->sample_rate = rate;
}

// UI thread, when the tree is released.
void recorder_destroy(t_module* m)
{
    t_recorder* r = as_recorder(m);
    // The exchange leaves null behind, so the current sink has a single owner here. Retired sinks
    // are deleted without regard to their generation, which requires that the audio thread no
    // longer renders this module.
    if (KytGenericSoundSink* sink = r->sink.exchange(nullptr)) {
        if (r->flags & recorder_recording)
            sink->Finish();
        delete sink;
    }
    for (KytGenericSoundSink*& old : r->retired) {
        delete old;
        old = nullptr;
    }
    // Runs the destructor only; the storage is not released here.
    std::destroy_at(r);
}

// Shared by both recorders. A row without an apply function only reports, as the channel and bit
// depth rows do, and the row names are the ones the control lists below use, so rename them
// together.
constexpr t_param_row kRows[] = {
    {kRecord, "record", apply_record, report_recording, nullptr, nullptr},
    {kStop, "stop", apply_stop, report_zero, nullptr, nullptr},
    {kClipping, "clipping", apply_clipping, report_clipping, nullptr, nullptr},
    {kMono, "mono", nullptr, report_mono, nullptr, nullptr},
    {kStereo, "stereo", nullptr, report_stereo, nullptr, nullptr},
    {kEightBit, "8bit", nullptr, report_8bit, nullptr, nullptr},
    {kSixteenBit, "16bit", nullptr, report_16bit, nullptr, nullptr},
    {kTrigger, "trigger", apply_trigger, report_trigger, nullptr, nullptr},
    {kClipLight, "clip", nullptr, report_clip, nullptr, nullptr},
    {kChooseFile, "choose", apply_choose, nullptr, nullptr, nullptr},
    {kStateOnly, "filename", nullptr, nullptr, write_path, nullptr},
    {kStateOnly, "format", nullptr, nullptr, write_format, nullptr},
    {kStateOnly, "flags", nullptr, nullptr, write_flags, read_flags},
};

// "Buffer Size" and "Format": the machine passes its own rate and block only.
constexpr t_type_argument kArguments[] = {
    kBlockSizeArgument,
    int_argument("Format", 1, 0, 1, false),
};

t_module* make_recorder(const t_type_record& record, const char* text, int mode)
{
    const t_creation_fields c = creation_read(record, text);
    if (c.count < 1)
        return creation_text_short(text, c);
    if (!creation_rate_valid(c.rate, text))
        return nullptr;
    // Input counts must agree with the type records and with the indices recorder_process uses:
    // three with the gate, two without. Neither recorder has outputs.
    auto* r = module_new<t_recorder>(record, c.name, mode == 1 ? 3 : 2, 0);
    if (!r)
        return nullptr;
    r->mode = mode;
    // The plain recorder starts with soft clipping on; the gated one starts with hard clipping and
    // its gate ignored.
    r->flags = mode == 1 ? 0u : unsigned(recorder_clip_soft);
    strcpy(r->file_path, kEmptyPath);
    // file_name points into file_path, so it has to be found again whenever the path is rewritten.
    r->file_name = KytFindFileName(r->file_path);
    r->sample_rate = static_cast<int>(c.rate);
    return r;
}

}  // namespace

t_recorder_dialog recorder_set_dialog(t_recorder_dialog dialog)
{
    // Returns the previous dialog so that a caller can put it back afterwards.
    return g_dialog.exchange(dialog);
}

t_recorder_dialog recorder_get_dialog()
{
    return g_dialog.load();
}

void recorder_reap(t_recorder* r)
{
    const uint32_t echoed = r->echoed.load(std::memory_order_acquire);
    // A sink retired at generation 5 stays while the echo is 4 (difference -1) and goes once it is
    // 5. Across the wrap, an echo of 1 against 0xFFFFFFFF gives 2, so that sink is freed as well,
    // where a plain comparison would keep it.
    for (int k = 0; k < kRecorderRetiredMax; ++k) {
        // Generations wrap: "at or before" is a signed difference.
        if (r->retired[k] && static_cast<int32_t>(echoed - r->retired_at[k]) >= 0) {
            delete r->retired[k];
            r->retired[k] = nullptr;
        }
    }
}

int recorder_room_frames(const t_recorder* r)
{
    const KytGenericSoundSink* sink = r->sink.load(std::memory_order_acquire);
    return sink ? sink->GetFreeFrames() : 0;
}

void recorder_choose_file(t_recorder* r)
{
    int expected = 0;
    // Only one choice runs at a time: a second caller finds the flag at 1 and leaves without
    // opening another dialog or clearing the first one's flag.
    if (!r->dialog_open.compare_exchange_strong(expected, 1))
        return;
    // The dialog open flag is cleared on every path out, exceptions included.
    struct Close {
        t_recorder* r;
        ~Close() { r->dialog_open.store(0, std::memory_order_release); }
    } close{r};

    // Frees whatever the audio thread has moved past since the last choice, so that as many
    // retirement slots as possible are open below.
    recorder_reap(r);
    const t_recorder_dialog dialog = g_dialog.load();
    std::string path;
    bool wav = true;
    try {
        // No dialog, a cancelled one and an empty path all count as no choice, and the current
        // sink stays in place. An exception from the dialog is treated the same way.
        if (!dialog || !dialog(path, wav) || path.empty())
            return;
    } catch (...) {
        return;
    }
    // Creating the file proves the place writable; a file that cannot be
    // opened changes nothing.
    FILE* probe = fopen(path.c_str(), "a+");
    if (!probe)
        return;
    fclose(probe);

    // The slot is reserved before the new sink is built, because once the sinks are exchanged the
    // old one must have somewhere to wait. With all eight taken, the choice is abandoned and
    // nothing changes.
    int slot = -1;
    for (int k = 0; k < kRecorderRetiredMax && slot < 0; ++k)
        if (!r->retired[k])
            slot = k;
    if (slot < 0) {
        KytLog(__FILE__, __LINE__, "%s", "The recorder is still writing its earlier files; choose the file again.");
        return;
    }
    // The new sink is always 16 bits and two channels; the dialog decides only between WAV and
    // AIFF. If the allocation fails, the old sink and path remain in use.
    auto* fresh = new (std::nothrow) KytGenericSoundSink(r->sample_rate, 16, 2, wav, path.c_str());
    if (!fresh)
        return;
    r->format = 10;
    snprintf(r->file_path, sizeof r->file_path, "%s", path.c_str());
    r->file_name = KytFindFileName(r->file_path);

    // The exchange must come before the generation is raised. Going from 4 to 5, a block that
    // reads 5 is then certain to get the new sink, while one that read 4 may still hold the old.
    // In the reverse order a block could echo 5 and the old sink be deleted while still installed.
    KytGenericSoundSink* old = r->sink.exchange(fresh, std::memory_order_acq_rel);
    const uint32_t at = r->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (old) {
        r->retired[slot] = old;
        r->retired_at[slot] = at;
        // The audio thread may already have echoed the new generation; if not, the old sink waits
        // for the reap request that recorder_process posts.
        recorder_reap(r);
    }

    if (r->gui) {
        r->gui->PushInt(r, kEightBit, fresh->GetBitsPerSample() == 8);
        r->gui->PushInt(r, kSixteenBit, fresh->GetBitsPerSample() == 16);
        r->gui->PushInt(r, kMono, fresh->GetChannelCount() == 1);
        r->gui->PushInt(r, kStereo, fresh->GetChannelCount() == 2);
        r->gui->PushText(r, kFileName, r->file_name);
    }
}

// The catalogue entries: record, stop and load buttons, the soft-clip switch
// and its light; the gated recorder adds its trigger selector and inlet.
constexpr t_type_control kRecorderControls[] = {
    {"record", "Record on", "switch the recorder on"},
    {"stop", "Record off", "Switch the recorder off"},
    {"choose", "Load", "Change the name of the file"},
    {"clipping", "Soft clip", "Apply soft clipping to the output"},
    {"trigger", "Trig source", "Change the trigger source"},
};
constexpr t_type_control kRecorder2Controls[] = {
    {"record", "Record on", "Switch the recorder on"},
    {"stop", "Record off", "Switch the recorder off"},
    {"choose", "Load", "Change the name of the file"},
    {"clipping", "Soft clip", "Apply soft clipping to the output"},
    {"trigger", "Trig source", "Change the trigger source"},
};
constexpr const char* kRecorderInlets[] = {"Input Left Signal", "Input Right Signal"};
// The order is that of the input buffers in recorder_process: gate first, then left and right.
constexpr const char* kRecorder2Inlets[] = {"Input Trig Signal", "Input Left Signal", "Input Right Signal"};
constexpr const char* kRecorderPanel = "WIDTH 95\n"
                                      "EJECT_ROUNDED_BUTTON 41, 37, 0, 1, 11\n"
                                      "REC_ROUNDED_BUTTON 41, 60, 0, 3, 1\n"
                                      "STOP_ROUNDED_BUTTON 41, 83, 0, 1, 2\n"
                                      "TEXT 0, 9, 0, 127, 10, empty______________\n"
                                      "WORD 60, 22, 0, 127, 0, clip\n"
                                      "LED 46, 20, 0, 1, 9, red\n"
                                      "WORD 9, 28, 0, 127, 0, soft\n"
                                      "WORD 24, 28, 0, 127, 0, clip\n"
                                      "SELECTOR2 17, 38, 0, 0, 3\n"
                                      "WORD 7, 38, 0, 127, 0, on\n"
                                      "WORD 6, 48, 0, 127, 0, off\n";
// The gated recorder's: the same, then its trigger selector.
static const char* recorder2_layout()
{
    // Built once, on the first call, and kept for the life of the process, so the returned pointer
    // stays valid.
    static const std::string text = [] {
        std::string t(kRecorderPanel);
        t += "SELECTOR3 17, 68, 0, 0, 8\n"
             "WORD 1, 68, 0, 127, 0, gate\n"
             "WORD 4, 76, 0, 127, 0, trig\n"
             "WORD 0, 84, 0, 127, 0, none\n";
        return t;
    }();
    return text.c_str();
}

constexpr t_type_entry kRecorderEntry = {
    .category = "In/Out:Outputs",
    .name = "Recorder",
    .help = "{{\\b Recorder} \\par Records its left and right inputs to an AIFF file. \\par Recording starts "
            "and stops with the panel's buttons; the eject button chooses the file, and the selector sets "
            "soft clipping.\\par} ",
    .controls = kRecorderControls,
    .inlets = kRecorderInlets,
    .layout = kRecorderPanel,
};
constexpr t_type_entry kRecorder2Entry = {
    .category = "In/Out:Outputs",
    .name = "Recorder2",
    .help = "{{\\b Recorder2} \\par Records its left and right inputs to an AIFF file, as Recorder does, and "
            "takes a gate on its first input. \\par The Gate / Trig / None selector says what the gate does: "
            "{\\i Gate } starts recording on a rising edge and stops on a falling edge, {\\i Trig } starts "
            "on a rising edge, {\\i None } ignores the gate. \\par Choose the file with the eject button; "
            "the selector sets soft clipping.\\par} ",
    .controls = kRecorder2Controls,
    .inlets = kRecorder2Inlets,
    .make_layout = recorder2_layout,
};

// recorder2_type below copies these slots and uses the same rows, so a change to either reaches
// both recorders; the mode set at creation is what tells them apart.
const t_type_record recorder_type = {
    .name = "recorder",
    .create = create_recorder,
    .inputs = 2,
    .rule = t_creation_rule::no_numbers,
    .arguments = kArguments,
    .slots = {.process = recorder_process,
              .destroy = recorder_destroy,
              .read_state = recorder_read_state,
              .set_sample_rate = recorder_set_sample_rate},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 9},
    .keeps_silence = true,
    .entry = &kRecorderEntry,
};

// Follows rate changes too, so a recording started after one is labelled
// with the rate it was rendered at.
const t_type_record recorder2_type = {
    .name = "recorder2",
    .create = create_recorder2,
    .inputs = 3,
    .rule = t_creation_rule::no_numbers,
    .arguments = kArguments,
    .slots = recorder_type.slots,
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 9},
    .keeps_silence = true,
    .entry = &kRecorder2Entry,
};

t_module* create_recorder(const char* text)
{
    return make_recorder(recorder_type, text, 0);
}

t_module* create_recorder2(const char* text)
{
    return make_recorder(recorder2_type, text, 1);
}
