// The offline render loop and its WAV output.
#include "tools/corv-render/offline_render.h"

#include "framework/kyt_path_variables.h"
#include "framework/kyt_report.h"
#include "framework/kyt_queue.h"
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_sound_file_writer.h"
#include "modular/engine_limits.h"
#include "modular/midi_state.h"
#include "modular/state_notes.h"
#include "modular/type_record.h"
#include "modules/render_reports.h"
#include "mom/mom_compiler.h"
#include "mom/mom_vm.h"
#include "output_bus/corv_output_bus.h"
#include "port_manager/sync_input_port.h"
#include "synth/audio_block.h"
#include "synth/corv_synth.h"
#include "synth/mom_repository_catalog.h"
#include "synth/render_output_bus.h"
#include "tools/corv-render/master_record.h"
#include "tools/corv-render/render_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// The transport's clock-source parameter: 1 follows the sync port.
constexpr int kTransportClockSource = 4;

// The UI thread's part, between blocks: deferred calls run, panel reports
// are dropped, the modules' render-time reports go to the log.
void drain(KytSimpleGuiQueueReader& reader)
{
    render_reports_flush();
    t_message m;
    while (reader.Pop(m)) {
        if (m.kind == message_text_copy)
            free(m.value.text);
        else if (m.kind == message_deferred_call)
            KytRunDeferredCall(m, nullptr);
    }
}

// Longest wait for a reader to fill its ring: a healthy one needs a few of
// its 10 ms polls, even on a loaded machine.
constexpr auto kReaderWait = std::chrono::seconds(10);

std::string path_text(const std::vector<std::string>& path)
{
    std::string text;
    for (const std::string& name : path)
        text += (text.empty() ? "" : "/") + name;
    return text;
}

// The modules that play sound files: their type record says how.
const t_file_access* files_of(const t_module* m)
{
    return m && m->type ? m->type->files : nullptr;
}

// Every module of the instrument that plays files, with its voice clones.
std::vector<t_module*> players_of(const CorvSynth& synth)
{
    std::vector<t_module*> players;
    for (t_module* m : synth.ModuleList()) {
        if (!files_of(m))
            continue;
        players.push_back(m);
        for (t_module_clone* c = m->clones; c; c = c->next)
            if (c->module)
                players.push_back(c->module);
    }
    return players;
}

// Between blocks, where the audio thread is idle: waits until every player
// has read ahead what it plays next. False when one stays behind for
// kReaderWait.
bool wait_for_readers(const std::vector<t_module*>& players, std::string& error)
{
    for (t_module* p : players) {
        const t_file_access* files = files_of(p);
        const auto deadline = std::chrono::steady_clock::now() + kReaderWait;
        while (!files->ready(p)) {
            if (std::chrono::steady_clock::now() > deadline) {
                const char* file = files->file(p);
                error = std::string("the sound file reader of player ") + p->name + " stalled on " +
                        (file ? file : "its file");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Hands one file to its player through a file message, as the panel does,
// then runs the deferred load the message posts. False with a message when
// the module is missing, plays no files or is not committed, or the file
// was not opened (the player has warned why).
bool give_player_file(CorvSynth& synth, KytSimpleGuiQueueReader& reader, const RenderPlayerFile& file,
                      std::string& error)
{
    const std::string name = path_text(file.module);
    t_module* m = synth.FindModuleByPath(file.module);
    if (!m) {
        error = "no module " + name + " in the instrument";
        return false;
    }
    const t_file_access* files = files_of(m);
    if (!files) {
        error = name + " is a " + (m->type_name ? m->type_name : "module") + ", not a player";
        return false;
    }
    if (!m->commit) {
        // An uncommitted module has no panel and takes no file message.
        error = "the player " + name + " is not committed (commit value 0), so it takes no file";
        return false;
    }
    std::error_code ec;
    const std::string path = std::filesystem::absolute(file.path, ec).lexically_normal().string();
    if (ec || path.size() > size_t(files->path_max)) {
        error = "the player " + name + " cannot take " + file.path + ": the path is too long";
        return false;
    }
    synth.SendText(m->index, files->message, path.c_str());
    drain(reader);
    const char* opened = files->file(m);
    if (!opened || path != opened) {
        error = "the player " + name + " could not open " + file.path;
        return false;
    }
    return true;
}

// False when a player has the output open (a state text can name any
// file): the render would replace the sound it plays.
bool plays_no_output(const std::vector<t_module*>& players, const std::string& output, std::string& error)
{
    struct stat out {};
    if (output.empty() || stat(output.c_str(), &out) != 0)
        return true;
    for (t_module* p : players) {
        struct stat played {};
        const char* file = files_of(p)->file(p);
        if (file && stat(file, &played) == 0 && played.st_dev == out.st_dev && played.st_ino == out.st_ino) {
            error = std::string("the player ") + p->name + " plays " + output + ": an input is never overwritten";
            return false;
        }
    }
    return true;
}

struct MidiStateFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

}  // namespace

double render_length_seconds(const std::vector<RenderEvent>& events, const RenderSettings& settings)
{
    if (settings.seconds > 0)
        return settings.seconds;
    double last = -1;
    for (const RenderEvent& e : events)
        last = std::max(last, e.seconds);
    return last < 0 ? 2.0 : std::min(last + 1.0, kRenderMaxSeconds);
}

bool render_instrument(std::string_view mom_text, KYTTypeRepositoryUse& types, std::vector<RenderEvent> events,
                       const RenderSettings& settings, const RenderBlockSink& sink, std::string& error)
{
    if (settings.rate < 1 || settings.block < 1 || settings.block > kRenderMaxBlock) {
        error = "bad rate or block size";
        return false;
    }
    sort_render_events(events);
    const int64_t total = std::llround(render_length_seconds(events, settings) * settings.rate);

    std::unique_ptr<t_midi_state, MidiStateFree> midi(midi_state_new(false));   // offline: see midi_state_new
    if (!midi) {
        error = "out of memory";
        return false;
    }
    // As an instrument document does: stored paths may name the sound folder.
    KytRegisterAudioLibraryPathVariable();
    KytSimpleGuiQueueWriter gui(false);   // offline: no audio thread to spare the faults
    KytSimpleGuiQueueReader reader(&gui);
    CHostSyncInputPort host(settings.host_tempo);
    CSyncInputPort* sync = settings.host_tempo > 0 ? &host : nullptr;
    RenderOutputBus dry_bus;
    CorvOutputBus master;
    KytOutputBus* bus = &dry_bus;
    if (!settings.dry) {
        // Its reports go nowhere: there is no interface to show them.
        master.SetTouchLinesAhead(false);   // offline: no audio thread to spare the faults
        if (master.Build(nullptr, settings.rate, midi.get(), sync) != 1) {
            error = "the master chain cannot be built (out of memory)";
            return false;
        }
        bus = &master;
    }
    // Declared last: the synth goes first, handing back its MIDI channels.
    CorvSynth synth;
    synth.SetTouchTablesAhead(false);   // offline: no audio thread to spare the faults
    CorvSynthBuildOptions options;
    options.alert_first_error = false;   // the caller prints the errors
    synth.SetBuildOptions(options);
    // An error reported while the instrument is built (a wire to a pin that
    // does not exist, a module that cannot be made) fails the render, named
    // by the text line that asked for it.
    std::string reported;
    bool built = false;
    {
        KytErrorCapture capture([&reported](const std::string& message) {
            const int line = mom_running_line();
            reported += (line > 0 ? "some_mom_file:" + std::to_string(line) + ": " : std::string()) + message;
            if (reported.empty() || reported.back() != '\n')
                reported += '\n';
        });
        built = synth.Initialize(mom_text, types, &gui, nullptr, settings.rate, midi.get(), sync, bus);
    }
    if (!built || !reported.empty()) {
        error = "the instrument cannot be built:\n";
        const MomRepositoryCatalog catalog(types);
        for (const std::string& line : mom_errors_with_hints(mom_text, synth.BuildErrors(), catalog))
            error += line;
        error += reported;
        if (built)
            synth.Release();
        return false;
    }
    synth.Start();
    drain(reader);
    if (!settings.state.empty()) {
        std::ostringstream built;
        synth.WriteState(1, built);
        // The parameter rows of a type that read a keyword (and, with written, write it too).
        const auto hasRow = [&types](bool written) {
            return [&types, written](const std::string& type, const std::string& keyword) {
                KYTModuleTypeUse* t = types.FindModuleType(type.c_str());
                const t_type_record* record = t ? t->GetTypeRecord() : nullptr;
                return record &&
                       std::any_of(record->rows.begin(), record->rows.end(), [&](const t_param_row& row) {
                           return row.read && (row.write || !written) && row.key && keyword == row.key;
                       });
            };
        };
        // The types that read the older positional form of their block.
        const auto positional = [&types](const std::string& type) {
            KYTModuleTypeUse* t = types.FindModuleType(type.c_str());
            const t_type_record* record = t ? t->GetTypeRecord() : nullptr;
            return record && record->state.positional;
        };
        // The faults found so far are the error unless lenient, when they are notes.
        std::string faults;
        const auto refused = [&](const std::vector<std::string>& found) {
            for (const std::string& fault : found) {
                faults += (faults.empty() ? "" : "\n") + settings.state_name + ":" + fault;
                if (settings.lenient_state && settings.state_notes)
                    settings.state_notes->push_back(settings.state_name + ":" + fault);
            }
            if (faults.empty() || settings.lenient_state)
                return false;
            error = faults + "\n(--lenient skips what cannot be used, as the program does)";
            synth.Release();
            return true;
        };
        if (refused(state_text_faults(settings.state, built.str(), hasRow(false), positional)))
            return false;
        std::istringstream state(settings.state);
        const StateNotes notes;
        if (synth.ReadState(1, state, false) < 0) {
            error = "the state text cannot be read";
            synth.Release();
            return false;
        }
        if (settings.state_notes)
            for (std::string& line : notes.Lines())
                settings.state_notes->push_back(std::move(line));
        drain(reader);
        // The values read, against what the modules hold now.
        std::ostringstream after;
        synth.WriteState(1, after);
        if (refused(state_value_faults(settings.state, after.str(), hasRow(true))))
            return false;
    }
    if (!settings.dry) {
        if (!settings.bus_state.empty()) {
            std::istringstream state(settings.bus_state);
            master.ReadStageState(state, 0);
        }
        if (sync)
            synth.SendPosition(CorvOutputBus::GetTransportId(), kTransportClockSource, 1);
        drain(reader);
        if (settings.bus_state_out) {
            std::ostringstream text;
            master.WriteStageState(text, 0);
            *settings.bus_state_out = text.str();
        }
    }
    for (const RenderPlayerFile& file : settings.player_files)
        if (!give_player_file(synth, reader, file, error)) {
            synth.Release();
            return false;
        }
    if (settings.state_out) {
        std::ostringstream text;
        synth.WriteState(1, text);
        *settings.state_out = text.str();
    }
    if (settings.links_out) {
        std::ostringstream text;
        synth.WriteMidiLinks(text);
        *settings.links_out = text.str();
    }
    const std::vector<t_module*> players = players_of(synth);
    if (!plays_no_output(players, settings.output, error)) {
        synth.Release();
        return false;
    }
    const bool recording = !settings.dry && !settings.master_record.empty();
    if (recording && !master_record_start(master, synth, settings.master_record, settings.master_record_wav, error)) {
        synth.Release();
        return false;
    }

    std::vector<float> left(static_cast<size_t>(settings.block)), right(static_cast<size_t>(settings.block));
    RenderEventFeed feed(midi.get(), events, settings.rate);
    for (int64_t pos = 0; pos < total;) {
        const int n = static_cast<int>(std::min<int64_t>(settings.block, total - pos));
        if (settings.interrupted && *settings.interrupted) {
            error = "interrupted";
            synth.Release();
            return false;
        }
        if (!wait_for_readers(players, error) || (recording && !master_record_wait(master, n, error))) {
            synth.Release();
            return false;
        }
        RenderTarget dry_target{left.data(), right.data(), 0};
        KytAudioTarget port{left.data(), right.data(), n};
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (sync)
            sync->Advance(n, static_cast<float>(settings.rate));
        render_audio_block(synth, feed, settings.dry ? static_cast<void*>(&dry_target) : &port, n);
        drain(reader);
        if (!sink(left.data(), right.data(), n)) {
            error = "the rendered samples could not be written";
            return false;
        }
        pos += n;
    }
    const bool recorded = !recording || master_record_stop(master, synth, error);
    synth.Release();
    return recorded;
}

bool write_render_to_wav(const std::string& path, int rate,
                         const std::function<bool(const RenderBlockSink& sink, std::string& error)>& render,
                         std::string& error)
{
    // Find out before rendering whether the file can be written at all.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    // Offline the render loop writes the file itself: the recorder's writer
    // thread polls its ring, and waiting for it would make the render's wall
    // time many times its work. The bytes are the recorder's.
    UInt8 header[kKytWavHeaderSize];
    bool written = KytBuildSoundFileHeader(true, static_cast<UInt32>(rate), 0, header) == kKytWavHeaderSize &&
                   fwrite(header, 1, sizeof header, file) == sizeof header;
    int64_t frames = 0;
    std::vector<float> interleaved;
    std::vector<UInt8> bytes;
    const RenderBlockSink sink = [&](const float* l, const float* r, int n) {
        const size_t samples = static_cast<size_t>(n) * 2;
        if (!written || static_cast<UInt64>(frames + n) * 4 > kKytSoundFileMaxDataBytes)
            return written = false;
        interleaved.resize(samples);
        bytes.resize(samples * 2);
        for (int i = 0; i < n; ++i) {
            interleaved[2 * static_cast<size_t>(i)] = l[i];
            interleaved[2 * static_cast<size_t>(i) + 1] = r[i];
        }
        KytEncodeSamples16(true, interleaved.data(), static_cast<int>(samples), bytes.data());
        written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        frames += n;
        return written;
    };
    const bool rendered = render(sink, error);
    written = written && fflush(file) == 0;
    if (written) {
        KytBuildSoundFileHeader(true, static_cast<UInt32>(rate), static_cast<UInt64>(frames) * 4, header);
        rewind(file);
        written = fwrite(header, 1, sizeof header, file) == sizeof header;
    }
    written = fclose(file) == 0 && written;
    if (!rendered)
        return false;
    if (!written) {
        error = "could not write " + path + " completely";
        return false;
    }
    struct stat st {};
    const int64_t expected = kKytWavHeaderSize + frames * 4;
    if (stat(path.c_str(), &st) != 0 || st.st_size != expected) {
        error = "could not write " + path + " completely";
        return false;
    }
    return true;
}

bool render_instrument_to_wav(std::string_view mom_text, KYTTypeRepositoryUse& types,
                              std::vector<RenderEvent> events, const RenderSettings& settings,
                              const std::string& path, std::string& error)
{
    return write_render_to_wav(
        path, settings.rate,
        [&](const RenderBlockSink& sink, std::string& message) {
            return render_instrument(mom_text, types, std::move(events), settings, sink, message);
        },
        error);
}
