// The offline render loop and its WAV output.
#include "tools/corv-render/offline_render.h"

#include "framework/kyt_queue.h"
#include "framework/kyt_sound_file_writer.h"
#include "modular/engine_limits.h"
#include "modular/midi_state.h"
#include "synth/corv_synth.h"
#include "tools/corv-render/render_output_bus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The UI thread's part, between blocks: deferred calls run, reports are dropped.
void drain(KytSimpleGuiQueueReader& reader)
{
    t_message m;
    while (reader.Pop(m)) {
        if (m.kind == message_text_copy)
            free(m.value.text);
        else if (m.kind == message_deferred_call)
            KytRunDeferredCall(m, nullptr);
    }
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
    if (settings.rate < 1 || settings.block < 1 || settings.block > kEngineBlockSize) {
        error = "bad rate or block size";
        return false;
    }
    sort_render_events(events);
    const int64_t total = std::llround(render_length_seconds(events, settings) * settings.rate);

    std::unique_ptr<t_midi_state, MidiStateFree> midi(midi_state_new());
    if (!midi) {
        error = "out of memory";
        return false;
    }
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader(&gui);
    RenderOutputBus bus;
    // Declared last: the synth goes first, handing back its MIDI channels.
    CorvSynth synth;
    CorvSynthBuildOptions options;
    options.alert_first_error = false;   // the caller prints the errors
    synth.SetBuildOptions(options);
    if (!synth.Initialize(mom_text, types, &gui, nullptr, settings.rate, midi.get(), nullptr, &bus)) {
        error = "the instrument cannot be built:\n";
        for (const std::string& line : synth.BuildErrors())
            error += line;
        return false;
    }
    synth.Start();
    drain(reader);

    std::vector<float> left(static_cast<size_t>(settings.block)), right(static_cast<size_t>(settings.block));
    size_t next = 0;
    for (int64_t pos = 0; pos < total;) {
        const int n = static_cast<int>(std::min<int64_t>(settings.block, total - pos));
        midi_state_begin_block(midi.get());
        for (; next < events.size(); ++next) {
            const RenderEvent& e = events[next];
            const int64_t sample = std::llround(e.seconds * settings.rate);
            if (sample >= pos + n)
                break;
            midi_state_put_event(midi.get(), static_cast<uint32_t>(std::max<int64_t>(sample - pos, 0)), e.status,
                                 e.data1, e.data2);
        }
        RenderTarget target{left.data(), right.data(), 0};
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        synth.Render(midi.get(), &target, n, nullptr);
        drain(reader);
        if (!sink(left.data(), right.data(), n)) {
            error = "the rendered samples could not be written";
            return false;
        }
        pos += n;
    }
    synth.Release();
    return true;
}

bool render_instrument_to_wav(std::string_view mom_text, KYTTypeRepositoryUse& types,
                              std::vector<RenderEvent> events, const RenderSettings& settings,
                              const std::string& path, std::string& error)
{
    // Find out before rendering whether the file can be written at all.
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fclose(f);
    } else {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    int64_t frames = 0;
    {
        KytGenericSoundSink wav(settings.rate, 16, 2, true, path.c_str());
        wav.Start();
        const RenderBlockSink sink = [&](const float* l, const float* r, int n) {
            const float* data[2] = {l, r};
            // Offline there is time to wait while the writer thread catches up.
            while (wav.Write(2, n, data) == 0) {
                if (wav.HadFileError())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            frames += n;
            return !wav.HadFileError();
        };
        const bool rendered = render_instrument(mom_text, types, std::move(events), settings, sink, error);
        wav.Finish();
        if (!rendered)
            return false;
    }   // the writer thread writes the rest and closes the file
    struct stat st {};
    const int64_t expected = kKytWavHeaderSize + frames * 4;
    if (stat(path.c_str(), &st) != 0 || st.st_size != expected) {
        error = "could not write " + path + " completely";
        return false;
    }
    return true;
}
