// An offline render: an instrument built from MOM text with the instrument
// synth, played by timed MIDI events block by block, its output written as
// a 16-bit stereo WAV file.
#pragma once
#include "tools/corv-render/render_events.h"

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class KYTTypeRepositoryUse;

// A sound file handed to a player before the first block.
struct RenderPlayerFile {
    std::vector<std::string> module;   // instance names from the top container (its own name optional)
    std::string path;                  // the sound file; relative to the working directory
};

// The longest render call: the engine renders it in blocks of at most
// kEngineBlockSize, so events of one call (an all-notes-off, a later note)
// can fall into different engine blocks.
constexpr int kRenderMaxBlock = 4096;

struct RenderSettings {
    int rate = 44100;       // samples per second
    int block = 256;        // samples per Render call, 1 .. kRenderMaxBlock
    double seconds = -1;    // below 0: the last event + 1 s, or 2 s without events
    float host_tempo = 0;   // above 0: tempo-synced modules get a host's sync port at this BPM
    std::string state;      // module state text of the instrument, read before the first block; empty: none
    std::vector<RenderPlayerFile> player_files;   // after the state, in this order
    std::string output;     // a file no player may play (the render's output); empty: none
    std::string* state_out = nullptr;   // when set: the state text before the first block
    std::string* links_out = nullptr;   // when set: the MIDI-link text before the first block
    // The offline bus (the instrument's sends at unit gain, no transport) in
    // place of the program's master chain.
    bool dry = false;
    std::string bus_state;              // master chain state text, read before the first block; empty: none
    std::string* bus_state_out = nullptr;   // when set: the master chain's state text before the first block
    // When set: one line per module whose state block held entries beyond its
    // type's tables (StateNotes), for the user.
    std::vector<std::string>* state_notes = nullptr;
    // The state text's name in messages, and whether a state naming modules,
    // keywords or values the instrument does not have stops the render
    // (each such line is reported as "NAME:LINE: ...") or, lenient, is
    // reported in state_notes and skipped as the engine skips it.
    std::string state_name = "state";
    bool lenient_state = false;
    // When set: the master recorder records into this file from the first
    // block (WAV when master_record_wav, else AIFF); not with dry.
    std::string master_record;
    bool master_record_wav = true;
    // When set: checked before every block; non-zero stops the render with
    // "interrupted" (a signal handler's flag).
    const volatile std::sig_atomic_t* interrupted = nullptr;
};

// Receives each rendered block: left and right, frames samples each. False
// stops the render.
using RenderBlockSink = std::function<bool(const float* left, const float* right, int frames)>;

// Builds the instrument and renders it through the master chain (or, dry,
// the offline bus). With a host tempo the master transport's clock source
// is switched to external, as a host-synced plug-in does, after the chain's
// state text is read. events are sorted here; each one
// reaches the MIDI channel state in the block that holds its sample
// (round(seconds * rate)), at its offset in the block. The interface queue
// is drained after every block (deferred calls run, reports dropped).
//
// Before the first block the instrument reads settings.state, as a saved
// instrument is restored (its players open their files on the spot), then
// each player file goes to its player as the panel sends it: a file message,
// whose deferred load runs when the interface queue is drained. The sound
// files' readers stream from threads of their own, which an offline render
// would outrun: before every block the render waits until each player's
// reader has filled its ring, so only a seek can make a reader fall behind.
//
// False with a message: the compiler's error lines, the run error, a player
// file that names no committed player or cannot be opened, a reader that
// stalls, or a sink that stopped.
bool render_instrument(std::string_view mom_text, KYTTypeRepositoryUse& types, std::vector<RenderEvent> events,
                       const RenderSettings& settings, const RenderBlockSink& sink, std::string& error);

// render_instrument into a 16-bit stereo WAV file written through the
// sound-file writer. False with a message when the file cannot be written.
bool render_instrument_to_wav(std::string_view mom_text, KYTTypeRepositoryUse& types,
                              std::vector<RenderEvent> events, const RenderSettings& settings,
                              const std::string& path, std::string& error);

// Renders into a 16-bit stereo WAV file at rate: render receives the sink
// that writes each block. False with a message when render fails or the file
// cannot be written completely.
bool write_render_to_wav(const std::string& path, int rate,
                         const std::function<bool(const RenderBlockSink& sink, std::string& error)>& render,
                         std::string& error);

// The length a render takes: settings.seconds when set, else as above.
double render_length_seconds(const std::vector<RenderEvent>& events, const RenderSettings& settings);
