// corv-render --library: an instrument of a library file played by a real
// instrument document, its sub-patches spliced in from the library, its
// default preset and MIDI links (or the preset named) loaded, through the
// program's master chain. The library file is never written: the document
// works on a private copy of it.
#pragma once
#include "tools/corv-render/offline_render.h"

#include <string>
#include <vector>

struct LibraryRenderRequest {
    std::string library;      // the library file
    std::string instrument;   // the instrument's name (compared as the library compares names)
    std::string preset;       // a preset of that instrument by name; empty: its default preset
    bool no_preset = false;   // no preset at all
};

// Renders into the WAV file at path. False with a message (the document's
// warnings included) when the library cannot be read, the instrument, a
// sub-patch or the preset is missing or ambiguous, or the instrument cannot
// be built or rendered.
bool render_library_instrument_to_wav(const LibraryRenderRequest& request, std::vector<RenderEvent> events,
                                      const RenderSettings& settings, const std::string& path, std::string& error);
