// corv-render's command line.
#pragma once
#include <string>
#include <vector>

struct RenderArguments {
    std::string instrument;   // the instrument's MOM text file
    std::string midi;         // a standard MIDI file, or empty
    std::string notes;        // a note list, or empty
    std::string out;          // the WAV file to write
    int rate = 44100;         // samples per second, 8000 .. 192000
    int block = 256;          // samples per rendered buffer, 1 .. 1024
    double seconds = -1;      // length; below 0: the last event + 1 s, or 2 s without events
};

extern const char kRenderUsage[];

// Reads the arguments after the program name. False with a message in error
// for an unknown option, a missing or bad value, no instrument or no --out.
bool parse_render_arguments(const std::vector<std::string>& args, RenderArguments& out, std::string& error);
