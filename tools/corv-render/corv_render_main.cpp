// corv-render: renders an instrument's MOM text offline to a WAV file,
// played from a MIDI file or a note list, its players given their sound files
// by a state text or on the command line. Exit status: 0 written, 1 the
// instrument or an input could not be read, built or rendered, 2 bad arguments.
#include "framework/kyt_registry.h"
#include "synth/type_repository.h"
#include "tools/catalogue_types/module_catalogue.h"
#include "tools/corv-render/offline_render.h"
#include "tools/corv-render/render_arguments.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// The product's preferences domain, where the user's sound folder is kept.
constexpr const char kPreferencesId[] = "com.kytmark.corvane4";

bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

int fail(const std::string& message)
{
    std::cerr << "corv-render: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    RenderArguments args;
    std::string error;
    if (!parse_render_arguments(std::vector<std::string>(argv + 1, argv + argc), args, error)) {
        std::cerr << "corv-render: " << error << "\n" << kRenderUsage;
        return 2;
    }

    std::string text;
    if (!read_file(args.instrument, text))
        return fail("cannot read " + args.instrument);
    std::vector<RenderEvent> events;
    if (!args.notes.empty()) {
        std::string notes;
        if (!read_file(args.notes, notes))
            return fail("cannot read " + args.notes);
        if (!read_note_list(notes, events, error))
            return fail(args.notes + ": " + error);
    }
    if (!args.midi.empty() && !read_midi_file(args.midi, events, error))
        return fail(error);

    std::string state;
    if (!args.state.empty() && !read_file(args.state, state))
        return fail("cannot read " + args.state);
    // The sound-file locations and path variables a state names resolve
    // against the user's folders and "Sound_Folder" preference, as in the
    // program; the registry is made only when players get files.
    std::unique_ptr<KytRegistry> registry;
    if (!args.state.empty() || !args.player_files.empty()) {
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", kPreferencesId, "Corvane 4", ".cxf", "corvane-exchange-file");
    }

    CTypeRepository repository;
    register_catalogue_families(repository);
    RenderSettings settings;
    settings.rate = args.rate;
    settings.block = args.block;
    settings.seconds = args.seconds;
    settings.state = std::move(state);
    for (auto& [module, file] : args.player_files)
        settings.player_files.push_back({std::move(module), std::move(file)});
    std::string state_text, links_text;
    if (!args.write_state.empty())
        settings.state_out = &state_text;
    if (!args.write_links.empty())
        settings.links_out = &links_text;
    if (!render_instrument_to_wav(text, repository, std::move(events), settings, args.out, error)) {
        // The compiler names every text "some_mom_file"; here it has a name.
        const std::string anonymous = "some_mom_file:";
        size_t at = 0;
        while ((at = error.find(anonymous, at)) != std::string::npos) {
            error.replace(at, anonymous.size() - 1, args.instrument);
            at += args.instrument.size();
        }
        std::cerr << "corv-render: " << args.instrument << ": " << error;
        if (!error.empty() && error.back() != '\n')
            std::cerr << "\n";
        return 1;
    }
    for (const auto& [path, content] : {std::pair{args.write_state, &state_text}, std::pair{args.write_links, &links_text}}) {
        if (path.empty())
            continue;
        std::ofstream out(path, std::ios::binary);
        out << *content;
        out.close();
        if (!out)
            return fail("cannot write " + path);
    }
    return 0;
}
