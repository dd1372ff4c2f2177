// The module type only the output bus makes: its stereo audio output, which
// writes the master chain's last stage into the audio port's buffers.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

// Samples at or below this magnitude are written as exact zeros.
constexpr float kMasterOutFloor = 1e-9f;

struct t_master_audio_out : t_module {
    float sample_rate;    // Hz
    int block_size;       // stored, not used
    float* left;          // the port's buffers, advanced as samples are written; null until attached
    float* right;
    int room;             // samples the buffers still take in this render call
    float b0, b1, a1;     // the one-pole low-pass of the one-sample form
    float left_in, left_out;     // previous input and output of each channel
    float right_in, right_out;
    int on;               // position of "on", 0 or 1; 1
};

// UI thread. Creation text: sample rate, block size, instance name. Two inputs
// (left, right), no outputs; type name "stereo_audio_out". Attachment kind 3
// takes a KytAudioTarget (synth/kyt_output_bus.h). Null for a rate that is
// not above 0 or when memory runs out.
t_module* create_master_stereo_audio_out(const char* text);
extern const t_type_record master_stereo_audio_out_type;

// Any thread. The soft curve of the master output, the recorders' soft
// clipping: unchanged between -0.7 and +0.7, beyond that bending towards +-1.
float master_soft_curve(float x);
