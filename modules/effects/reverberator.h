// "reverberator": a stereo room reverberator (inputs and outputs left,
// right): a two-tap pre-delay and four feedback delay lines, each beginning
// with an all-pass diffuser, mixed through a Householder reflection and a
// rotation, with a DC-blocking high-pass and a damping low-pass in every
// feedback path, and an equal-power dry/wet mix. Every length is a prime
// from the sample rate and a room-size factor. It is also the reverberation
// of every instrument's master chain: the output bus calls
// create_reverberator itself.
#pragma once
#include "modular/module.h"
#include "modular/linear_ramp.h"
#include "modular/position_law.h"
#include "modular/type_record.h"

#include <cstdint>

constexpr int kReverbBufferSize = 65536;          // floats per buffer
constexpr int kReverbMask = kReverbBufferSize - 1;
constexpr int kReverbLines = 4;

struct t_reverberator : t_module {
    float sample_rate;                               // Hz
    float predelay[kReverbBufferSize];               // 32768 interleaved frames (left, right)
    int predelay_write, tap_a, tap_b;                // positions in floats, stepped by 2
    int m_frames, n_frames;                          // M, N: the tap delays in frames (A, B)
    float line[kReverbLines][kReverbBufferSize];     // the four feedback lines
    int length[kReverbLines];                        // L1..L4, samples
    int allpass_length[kReverbLines];                // P1..P4, samples
    // The rings in use: the smallest power of two above the longest line
    // (line_mask + 1 samples of each line) and above the longer tap
    // (predelay_mask + 1 floats, two a frame), both at most the buffers.
    // Only the rings are read and written; past them the buffers stay zero.
    int line_mask, predelay_mask;
    int write[kReverbLines];                         // W1..W4
    int allpass_position[kReverbLines];              // T1..T4
    int read_position;                               // common to the four lines, within line_mask
    float gain[kReverbLines];                        // g1..g4: a pass's DC gain, from the decay
    float damp_gain[kReverbLines];                   // a1..a4: damping low-pass gain
    float damp_pole[kReverbLines];                   // u1..u4: damping low-pass pole
    float highpass;                                  // c = 1 / (low_freq_cutoff 6.2 / rate + 1)
    float hp_state[kReverbLines];                    // h1..h4
    float previous_out[kReverbLines];                // o1..o4: the lines' previous outputs
    float damp_state[kReverbLines];                  // d1..d4: the values fed back
    t_ramp dry, wet;                                 // mix gains, ramped over trunc(0.1 rate) samples
    uint8_t fading_out;                              // the bypass fade is running
    ExponentialFloatLaw decay;                       // index 2: 0.4..4.2 s to -60 dB at size factor 1; 1
    ExponentialFloatLaw cutoff;                      // index 4: 0.05..0.5; 0.25
    ExponentialFloatLaw low_freq_cutoff;             // index 3: 20..500 Hz; 50
    LinearFloatLaw diffusion;                        // index 5: -0.01..-0.63; -0.4
    LinearFloatLaw size;                             // index 1: 0..1; 0.33
    LinearFloatLaw mix;                              // index 6: 0..pi/2; pi/4, shown as a percentage
    float size_ratio;                                // room-size factor 0.65, 1, 1.5 or 2
    uint8_t buffers_used;                            // set by every processed block; the next update clears
    uint8_t bypassed;                                // 1 while switched off
    uint8_t names_read;                              // while state text is read: a known name came
    uint8_t bypass_read;                             // ... a "bypass" line came
    // The size_ratio and sample_rate the lengths above were computed from
    // (0 and 0, no factor, before the first).
    float lengths_ratio, lengths_rate;
};

// UI thread. Creation text: sample rate (an integer is accepted), block size
// (not kept), instance name. Room size 1 (factor 1) with cleared buffers, on.
// Null for a rate that is not above 0 or when memory runs out. The buffers
// (1.3 MB) are written through once, so that rendering in real time takes no
// page fault in their first pass.
t_module* create_reverberator(const char* text);
// create_reverberator, with touch_buffers false leaving the fresh record's
// zeroed buffers untouched: an offline render pays only for the pages its
// length reaches.
t_module* make_reverberator(const char* text, bool touch_buffers);
extern const t_type_record reverberator_type;

// Any thread. The largest prime not above trunc(x); values below 4 as they
// are (0 for x below 1 or NaN).
int prime_floor(float x);

// Audio thread (also from state text and reset). Rebuilds the network from
// the room size, the rate and the parameters: clears the buffers when a
// block ran since the last clear, new lengths, gains, filters, states.
void reverberator_update(t_module* m);
