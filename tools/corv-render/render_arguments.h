// corv-render's command line.
#pragma once
#include "modular/engine_limits.h"

#include <string>
#include <utility>
#include <vector>

struct RenderArguments {
    bool help = false;        // --help or -h: print the usage and nothing else
    bool list_types = false;  // --list-types [TYPE]: print the module reference and nothing else
    std::string list_type;    // the one type to list, or empty for every type
    std::string instrument;   // the instrument's MOM text file
    std::string library;      // --library: a library file, in place of the MOM text file
    std::string library_instrument;   // --instrument: the library instrument's name
    std::string preset;       // --preset: a preset of the library instrument by name
    bool no_preset = false;   // --no-preset: the library instrument without a preset
    std::string master_record;   // --master-record: the master recorder's file, or empty
    bool master_record_wav = true;   // its format, by its extension
    std::string midi;         // a standard MIDI file, or empty
    std::string notes;        // a note list, or empty
    std::string out;          // the WAV file to write
    int rate = 44100;         // samples per second, 8000 .. 192000
    int block = 256;          // samples per rendered buffer, 1 .. 1024
    double seconds = -1;      // length; below 0: the last event + 1 s, or 2 s without events
    double host_tempo = 0;    // BPM of a host-synced sync port (0: none)
    // What the instrument's modules may allocate, in MiB (the build's memory budget).
    long long memory_budget_mib = kBuildMemoryBudgetDefault >> 20;
    std::string state;        // a module state text file read into the instrument, or empty
    std::string write_state;  // where to write the instrument's state text before playing, or empty
    std::string write_links;  // where to write its MIDI-link text before playing, or empty
    bool dry = false;         // --dry: the offline bus in place of the master chain
    bool lenient = false;     // --lenient: state lines the instrument cannot use are reported, not fatal
    std::string bus_state;    // a state text file of the master chain, or empty
    std::string write_bus_state;   // where to write the master chain's state text, or empty
    // --player-file MODULE=FILE, in the order given: the module's path of
    // instance names (split at '/') and the sound file it plays.
    std::vector<std::pair<std::vector<std::string>, std::string>> player_files;
};

// The largest --memory-budget: 1 TiB.
constexpr long long kRenderMaxMemoryBudgetMib = 1LL << 20;

extern const char kRenderUsage[];

// Reads the arguments after the program name. --help (or -h) anywhere an
// option may stand: true with help set and nothing else checked.
// --list-types stands alone, followed by at most one type name. False with a message in error
// for an unknown option, a missing or bad value, no instrument or no --out.
// A --player-file value is MODULE=FILE: a path of instance names separated by
// '/' (no empty name), '=', and a file name that is not empty.
bool parse_render_arguments(const std::vector<std::string>& args, RenderArguments& out, std::string& error);
