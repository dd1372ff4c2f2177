// corv-render: renders an instrument's MOM text offline to a WAV file,
// played from a MIDI file or a note list, its players given their sound files
// by a state text or on the command line. Exit status: 0 written, 1 the
// instrument or an input could not be read, built or rendered, 2 bad
// arguments, 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended it.
#include "framework/kyt_registry.h"
#include "modular/build_budget.h"
#include "synth/type_repository.h"
#include "catalogue/module_catalogue.h"
#ifndef CORV_RENDER_LIBRARY_HELPER
#include "tools/corv-render/library_render.h"
#endif
#include "tools/corv-render/offline_render.h"
#include "tools/corv-render/render_arguments.h"
#include "tools/corv-render/render_inputs.h"
#include "tools/corv-render/type_reference.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace {

// The product's preferences domain, where the user's sound folder is kept.
constexpr const char kPreferencesId[] = "com.kytmark.corvane4";

int fail(const std::string& message)
{
    std::cerr << "corv-render: " << message << "\n";
    return 1;
}

// The signal that asked corv-render to stop, 0 while none has. The render
// loop looks at it before every block; the outputs' temporary files are then
// removed by the normal way out.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void on_stop_signal(int number)
{
    gSignal = number;
}

void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}

#ifdef CORV_RENDER_LIBRARY_HELPER
// A library render needs the document layer and the dozens of shared
// libraries below it (X11, Cairo, Pango, the audio systems), which a render
// of MOM text never touches: loading them was most of a short render's
// process. So library renders run in the helper built beside this program,
// with the same arguments; it answers with the same messages and statuses.
int run_library_helper(char** argv)
{
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::string helper =
        ((failed ? std::filesystem::path(argv[0]) : self).parent_path() / CORV_RENDER_LIBRARY_HELPER).string();
    execv(helper.c_str(), argv);
    std::cerr << "corv-render: can't start " << helper << ": " << std::strerror(errno) << "\n";
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    catch_stop_signals();
    RenderArguments args;
    std::string error;
    if (!parse_render_arguments(std::vector<std::string>(argv + 1, argv + argc), args, error)) {
        std::cerr << "corv-render: " << error << "\n" << kRenderUsage;
        return 2;
    }
    if (args.help) {
        std::cout << kRenderUsage;
        return 0;
    }
    if (args.list_types) {
        CTypeRepository repository;
        register_builtin_module_types(repository);
        if (!write_type_reference(repository, args.list_type, std::cout)) {
            std::cerr << "corv-render: no module type is named \"" << args.list_type << "\"\n";
            return 2;
        }
        return std::cout.flush() ? 0 : 1;
    }

    // Every input is a regular file, and the output is none of them.
    const bool fromLibrary = !args.library.empty();
#ifdef CORV_RENDER_LIBRARY_HELPER
    if (fromLibrary)
        return run_library_helper(argv);
#endif
    std::vector<RenderInput> inputs{fromLibrary ? RenderInput{"library", args.library}
                                                : RenderInput{"instrument", args.instrument}};
    if (!args.notes.empty())
        inputs.push_back({"note list", args.notes});
    if (!args.midi.empty())
        inputs.push_back({"MIDI file", args.midi});
    if (!args.state.empty())
        inputs.push_back({"state file", args.state});
    if (!args.bus_state.empty())
        inputs.push_back({"bus state file", args.bus_state});
    for (const auto& [module, file] : args.player_files)
        inputs.push_back({"sound file", file});
    // The state and link texts written are outputs too: none may be an
    // input or the WAV file.
    std::vector<RenderInput> taken = inputs;
    std::vector<std::pair<std::string, std::filesystem::path>> outputs;
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--out", args.out},
                                       {"--write-state", args.write_state}, {"--write-links", args.write_links},
                                       {"--write-bus-state", args.write_bus_state},
                                       {"--master-record", args.master_record}}) {
        if (path.empty())
            continue;
        if (!check_output_file(option, path, taken, error)) {
            std::cerr << "corv-render: " << error << "\n";
            return 2;
        }
        // Two outputs that do not exist yet are the same file when their paths are.
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
        for (const auto& [other, other_path] : outputs)
            if (!ec && canonical == other_path) {
                std::cerr << "corv-render: " << option << " " << path << " is also the output of " << other << "\n";
                return 2;
            }
        outputs.emplace_back(option, canonical);
        taken.push_back({std::string("output of ") + option, path});
    }

    std::string text;
    if (fromLibrary ? !check_input_file(args.library, error) : !read_input_file(args.instrument, text, error))
        return fail(error);
    std::vector<RenderEvent> events;
    if (!args.notes.empty()) {
        std::string notes;
        if (!read_input_file(args.notes, notes, error))
            return fail(error);
        if (!read_note_list(notes, events, error))
            return fail(args.notes + ": " + error);
    }
    if (!args.midi.empty() && !read_midi_file(args.midi, events, error))
        return fail(error);

    // The engine skips what it cannot read in a state without a word; here
    // the user hears of the first line that does not fit the layout.
    const auto read_state_file = [&error](const std::string& path, std::string& text) {
        if (path.empty())
            return true;
        // Refused by its size before it is read.
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && info.st_size > kStateTextMaxBytes) {
            error = path + ": a state text of " + std::to_string(info.st_size) + " bytes: at most " +
                    std::to_string(kStateTextMaxBytes) + " bytes are read";
            return false;
        }
        if (!read_input_file(path, text, error))
            return false;
        if (check_state_text(text, error))
            return true;
        error = path + ": " + error;
        return false;
    };
    std::string state, bus_state;
    if (!read_state_file(args.state, state) || !read_state_file(args.bus_state, bus_state))
        return fail(error);
    // A missing sound file is the player's to report, as in the program.
    for (const auto& [module, file] : args.player_files)
        if (access(file.c_str(), F_OK) == 0 && !check_input_file(file, error))
            return fail(error);
    // The sound-file locations and path variables a state names resolve
    // against the user's folders and "Sound_Folder" preference, as in the
    // program; the registry is made only when players get files.
    std::unique_ptr<KytRegistry> registry;
    if (!args.state.empty() || !args.player_files.empty()) {
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", kPreferencesId, "Corvane 4", ".cxf", "corvane-exchange-file");
    }

    // The process's repository, never destroyed: freeing its hundreds of
    // types on the way out would be work for nothing.
    CTypeRepository& repository = builtin_type_repository();
    RenderSettings settings;
    settings.rate = args.rate;
    settings.block = args.block;
    settings.seconds = args.seconds;
    settings.host_tempo = static_cast<float>(args.host_tempo);
    settings.state = std::move(state);
    settings.state_name = args.state;
    settings.lenient_state = args.lenient;
    settings.output = args.out;
    settings.dry = args.dry;
    settings.bus_state = std::move(bus_state);
    settings.interrupted = &gSignal;
    std::vector<std::string> state_notes;
    settings.state_notes = &state_notes;
    build_budget_set_memory(args.memory_budget_mib << 20);
    for (auto& [module, file] : args.player_files)
        settings.player_files.push_back({std::move(module), std::move(file)});
    std::string state_text, links_text, bus_state_text;
    if (!args.write_state.empty())
        settings.state_out = &state_text;
    if (!args.write_links.empty())
        settings.links_out = &links_text;
    if (!args.write_bus_state.empty())
        settings.bus_state_out = &bus_state_text;
    // Written beside the output and renamed over it when complete: a failed
    // render leaves an existing output as it was.
    RenderOutputFile output(args.out);
    if (!output.Create(error))
        return fail(error);
    // The master recording likewise.
    std::optional<RenderOutputFile> recording;
    if (!args.master_record.empty()) {
        recording.emplace(args.master_record);
        if (!recording->Create(error))
            return fail(error);
        settings.master_record = recording->TempPath();
        settings.master_record_wav = args.master_record_wav;
    }
    bool rendered;
#ifndef CORV_RENDER_LIBRARY_HELPER
    if (fromLibrary) {
        LibraryRenderRequest request;
        request.library = args.library;
        request.instrument = args.library_instrument;
        request.preset = args.preset;
        request.no_preset = args.no_preset;
        rendered = render_library_instrument_to_wav(request, std::move(events), settings, output.TempPath(), error);
    } else
#endif
    {
        rendered = render_instrument_to_wav(text, repository, std::move(events), settings, output.TempPath(), error);
    }
    for (const std::string& note : state_notes)
        std::cerr << "corv-render: " << (note.rfind(args.state + ":", 0) == 0 ? "" : args.state + ": ") << note << "\n";
    if (gSignal) {
        std::cerr << "corv-render: interrupted: " << args.out << " was not written\n";
        return 128 + gSignal;
    }
    if (!rendered) {
        // Messages name the output, not its temporary file.
        for (size_t at = 0; (at = error.find(output.TempPath(), at)) != std::string::npos; at += args.out.size())
            error.replace(at, output.TempPath().size(), args.out);
        // The compiler names every text "some_mom_file"; here it has a name.
        const std::string anonymous = "some_mom_file:";
        size_t at = 0;
        while ((at = error.find(anonymous, at)) != std::string::npos) {
            error.replace(at, anonymous.size() - 1, args.instrument);
            at += args.instrument.size();
        }
        std::cerr << "corv-render: " << (fromLibrary ? args.library : args.instrument) << ": " << error;
        if (!error.empty() && error.back() != '\n')
            std::cerr << "\n";
        return 1;
    }
    for (const auto& [path, content] : {std::pair{args.write_state, &state_text}, std::pair{args.write_links, &links_text},
                                        std::pair{args.write_bus_state, &bus_state_text}}) {
        if (path.empty())
            continue;
        RenderOutputFile file(path);
        if (!file.Create(error))
            return fail(error);
        std::ofstream out(file.TempPath(), std::ios::binary);
        out << *content;
        out.close();
        if (!out)
            return fail("cannot write " + path);
        if (!file.Commit(error))
            return fail(error);
    }
    if (recording && !recording->Commit(error))
        return fail(error);
    if (!output.Commit(error))
        return fail(error);
    return 0;
}
