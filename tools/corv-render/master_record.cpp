// corv-render's master recording through the bus's recorder.
#include "tools/corv-render/master_record.h"

#include "modules/analog/recorder.h"
#include "output_bus/corv_output_bus.h"
#include "synth/synth.h"

#include <chrono>
#include <thread>

namespace {

// What the recorder's dialog answers: the file named on the command line.
std::string g_path;
// The dialog callback has no context argument, so the answer travels through these two variables;
// they must be set before recorder_choose_file runs.
bool g_wav = true;

bool answer(std::string& path, bool& wav)
{
    path = g_path;
    wav = g_wav;
    return true;
}

// The cast relies on the kRecorder stage being a t_recorder. The result may be null, which the
// callers test.
t_recorder* recorder_of(CorvOutputBus& bus)
{
    return static_cast<t_recorder*>(bus.Stage(CorvOutputBus::kRecorder));
}

}  // namespace

bool master_record_start(CorvOutputBus& bus, Synth& synth, const std::string& path, bool wav, std::string& error)
{
    t_recorder* r = recorder_of(bus);
    if (!r) {
        error = "the master chain has no recorder";
        return false;
    }
    g_path = path;
    g_wav = wav;
    // The canned answer is installed just for this one choice, then the previous dialog is put
    // back.
    const t_recorder_dialog previous = recorder_set_dialog(answer);
    recorder_choose_file(r);
    recorder_set_dialog(previous);
    // The dialog step returns nothing that is checked here; a missing sink is the sign that the
    // file was not opened.
    if (!r->sink.load()) {
        error = "cannot record to " + path;
        return false;
    }
    synth.SendPosition(CorvOutputBus::GetRecorderId(), 1, 1);
    if (!(r->flags & recorder_recording)) {
        error = "the master recorder did not start";
        return false;
    }
    return true;
}

bool master_record_wait(CorvOutputBus& bus, int frames, std::string& error)
{
    t_recorder* r = recorder_of(bus);
    // The deadline is set anew on each call, so it limits a single stall and not the whole
    // recording.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kMasterRecordWaitSeconds);
    // With 300 frames free and 512 wanted it polls every millisecond. Without a recorder there is
    // nothing to wait for.
    while (r && recorder_room_frames(r) < frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the master recorder's writer stalled";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool master_record_stop(CorvOutputBus& bus, Synth& synth, std::string& error)
{
    t_recorder* r = recorder_of(bus);
    if (!r)
        return true;
    synth.SendPosition(CorvOutputBus::GetRecorderId(), 2, 1);
    // The count is read after the stop, so losses up to the last block are included.
    if (r->dropped_total > 0) {
        error = std::to_string(r->dropped_total) + " frames could not be recorded.";
        return false;
    }
    return true;
}
