// The recorders: "recorder" writes its two inputs to a WAV or AIFF file;
// "recorder2", the output bus's master recorder, has a gate input first that
// starts and stops the recording. The file is chosen on the interface thread
// (message 11), which hands the new sound sink to the audio thread.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

#include <atomic>
#include <cstdint>
#include <string>

class KytGenericSoundSink;

// Bits of t_recorder::flags.
enum t_recorder_flags : unsigned {
    recorder_recording = 1,    // a recording runs
    recorder_gate_high = 2,    // the gate's level at the end of the previous block
    recorder_trig = 8,         // trigger mode: a rising gate starts
    recorder_gate = 16,        // trigger mode: the gate's high span is recorded
    recorder_clip_soft = 32,   // clipping: soft (else hard, to -1..+1)
    recorder_clip_bits = 32 | 64,
    recorder_trigger_bits = 8 | 16,
};

// Sinks replaced while the audio thread might still write to them, kept
// until it has been seen to move on (or the module goes).
constexpr int kRecorderRetiredMax = 8;

struct t_recorder : t_module {
    int sample_rate;          // Hz, of the recordings started from now on
    int format;               // 0; 10 once a file was chosen (state text only)
    int mode;                 // 0 "recorder", 1 "recorder2" (input 1 is the gate)
    unsigned flags;           // t_recorder_flags; audio thread (messages, blocks)
    uint8_t clip;             // 1 once a recorded sample lay outside -1..+1; audio thread
    std::atomic<int> pending_action;   // 1 while a file choice waits for the interface thread
    std::atomic<int> dialog_open;      // 1 while the save dialog runs (compare-and-swap)
    char file_path[2048];     // the file being recorded; "empty" until one is chosen
    char* file_name;          // into file_path, after its last '/'

    // The sink hand-over. The interface thread installs a new sink and then
    // bumps generation; the audio thread reads generation, then the sink, and
    // stores the generation it read in echoed when its block is done. Once
    // echoed reaches the generation a sink was replaced at, no block uses it.
    std::atomic<KytGenericSoundSink*> sink;
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> echoed;
    uint32_t announced;       // audio thread: the last echo it asked the interface to reap at
    KytGenericSoundSink* retired[kRecorderRetiredMax];   // interface thread's
    uint32_t retired_at[kRecorderRetiredMax];            // the generation each was replaced at

    // Refused frames: counted by the audio thread per recording, logged once.
    int64_t dropped_frames;   // of the recording running
    int64_t dropped_total;    // since creation, for tools
    bool drop_logged;         // the current recording's drops were announced
};

// UI thread. Creation text: sample rate, block size, instance name.
// "recorder": two inputs (left, right); "recorder2": three (gate, left,
// right); no outputs.
t_module* create_recorder(const char* text);
t_module* create_recorder2(const char* text);
extern const t_type_record recorder_type;
extern const t_type_record recorder2_type;

// What the recorder's file choice asks the user: the save dialog titled
// "Save Audio File" proposing "untitled", with "WAV Audio File (16 bits)"
// (".wav") then "AIFF Audio File (16 bits)" (".aiff"). UI thread. True when
// the user saved: path is the file (UTF-8), wav whether the first type was
// chosen.
using t_recorder_dialog = bool (*)(std::string& path, bool& wav);
// UI thread. The process's dialog (null: every choice is cancelled); returns
// the one it replaces. The application installs the toolkit's; tools their own.
t_recorder_dialog recorder_set_dialog(t_recorder_dialog dialog);
t_recorder_dialog recorder_get_dialog();

// Interface thread. The file choice that message 11 defers: runs the dialog
// and installs the new sink. Callers outside the queue (tools) may call it
// directly while no other choice runs.
void recorder_choose_file(t_recorder* r);

// Audio thread. The sample conditioning of the recordings: soft clipping
// bends beyond +-0.7 towards +-1 (1 - 0.3/t^3); hard clipping limits to
// -1..+1. In line, so that block loops over it (the master output's) run
// without a call per sample.
inline float recorder_soft_clip(float x)
{
    if (x > 0.7f) {
        const float t = (x - 0.7f) / 0.9f + 1.0f;
        return 1.0f - 0.3f / (t * t * t);
    }
    if (x < -0.7f) {
        const float t = (x + 0.7f) / 0.9f - 1.0f;
        return -1.0f - 0.3f / (t * t * t);
    }
    return x;
}

// UI thread. Frees the retired sinks the audio thread has moved past.
void recorder_reap(t_recorder* r);
// Any thread. The sink's free ring space in frames (0 without a sink).
int recorder_room_frames(const t_recorder* r);
