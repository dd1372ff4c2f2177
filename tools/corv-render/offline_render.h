// An offline render: an instrument built from MOM text with the instrument
// synth, played by timed MIDI events block by block, its output written as
// a 16-bit stereo WAV file.
#pragma once
#include "tools/corv-render/render_events.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class KYTTypeRepositoryUse;

struct RenderSettings {
    int rate = 44100;       // samples per second
    int block = 256;        // samples per Render call, 1 .. 1024
    double seconds = -1;    // below 0: the last event + 1 s, or 2 s without events
};

// Receives each rendered block: left and right, frames samples each. False
// stops the render.
using RenderBlockSink = std::function<bool(const float* left, const float* right, int frames)>;

// Builds the instrument and renders it. events are sorted here; each one
// reaches the MIDI channel state in the block that holds its sample
// (round(seconds * rate)), at its offset in the block. The interface queue
// is drained after every block (deferred calls run, reports dropped). False
// with a message: the compiler's error lines, the run error, or a sink that
// stopped.
bool render_instrument(std::string_view mom_text, KYTTypeRepositoryUse& types, std::vector<RenderEvent> events,
                       const RenderSettings& settings, const RenderBlockSink& sink, std::string& error);

// render_instrument into a 16-bit stereo WAV file written through the
// sound-file writer. False with a message when the file cannot be written.
bool render_instrument_to_wav(std::string_view mom_text, KYTTypeRepositoryUse& types,
                              std::vector<RenderEvent> events, const RenderSettings& settings,
                              const std::string& path, std::string& error);

// The length a render takes: settings.seconds when set, else as above.
double render_length_seconds(const std::vector<RenderEvent>& events, const RenderSettings& settings);
