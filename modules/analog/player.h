// The sample player module "player": streams a sound file from disk to its
// left and right outputs, started and stopped by its gate input or by panel
// messages, with loop and a gliding volume. Files are opened on the interface
// thread only and handed to the audio thread through an atomic gate.
//
// Slots: input 1 gate (high above 0.1); output 1 left; output 2 right.
//
// Messages (index: effect):
//   1  play: rewind and play          2  stop: rewind and stop
//   3  loop = raw value != 0          4  volume target = v^2 / 8192 (v: position 0..127)
//   11 gate mode: raw 0 none, 1 trigger, other gate
//   12 file: a text message naming a POSIX path; loaded later on the interface thread
//   13 preload = raw value != 0 (kept, saved and reported only)
// Play and stop are carried out by the next block that gets shared entry to
// the gate, so the audio thread never closes the gate itself.
//
// State text lines, each after the block's indent:
//   " volume   " target gain ("%g")    " loop     " 0 or 1
//   " play     " 0 or 2                " preload  " 0 or 128
//   " gate     " 1 trigger, 2 gate, 0 none
//   " file "     Base64 of the UTF-8 path, abbreviated with a path variable
// Read back as well: "srate" (engine rate, positive), "uri" (a sound-file location).
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

#include <atomic>
#include <cstdint>
#include <string>

class KytAtomicGate;
class KytGenericSoundSource;

// Bits of t_player::flags.
enum : int {
    player_loop = 0x01,
    player_playing = 0x02,
    player_gate_was_high = 0x04,    // the gate input at the end of the last block
    player_enabled = 0x10,          // set at creation; the file is read only while playing and enabled
    player_trigger_mode = 0x20,
    player_gate_mode = 0x40,
    player_gate_mode_mask = 0x60,   // neither bit: the input is ignored
    player_preload = 0x80,
};

// Play and stop requests waiting for a block.
enum t_player_command : int { player_no_command = 0, player_play = 1, player_stop = 2 };

constexpr int kPlayerFileNameSize = 2048;    // the file name holds at most 2047 bytes
constexpr int kPlayerRampLength = 4000;      // samples of a volume glide
constexpr int kPlayerFileMessage = 12;           // the file message (a path) of the panel and of tools
constexpr int kPlayerFileTextReserve = 4096;

struct t_player : t_module {
    float sample_rate;                  // engine rate in Hz; readers are opened at this rate
    int flags;                          // player_* bits; 0x30 at creation
    t_ramp volume;                      // the gain now applied (0..1.97) and its glide, kPlayerRampLength samples
    std::atomic<int> load_request;      // 1 from a file message until its deferred load ran
    std::atomic<std::string*> pending;  // owned: the file named by the last file message, not yet loaded
    int command;                        // audio thread: t_player_command for the next block
    char file_name[kPlayerFileNameSize];  // path of the loaded (or last requested) file, or "empty"
    char* base_name;                    // into file_name, after its last '/'
    std::string file;                   // row "file": the state text's file value, abbreviated (room reserved)
    KytGenericSoundSource* source;      // the open reader; replaced only while the gate is closed
    KytAtomicGate* gate;                // owned
    struct t_player_reading* reading;   // while state text is read: the location it names
};

// UI thread. Creation text: engine rate, block size (not kept), instance
// name; null, with nothing left allocated, for text that
// does not hold them or when memory runs out.
t_module* create_player(const char* spec);

extern const t_type_record player_type;

// UI thread, the deferred call a file message posts (argument: the player).
// When a load is requested: the voice clones and then the player open the
// requested file.
void player_load_request(void* player, void* context);

// Test hook: forget when the "missing file" and "could not be loaded"
// warnings were last shown, so each test sees its own first warning.
void player_reset_warning_times();
