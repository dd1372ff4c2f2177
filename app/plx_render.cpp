// The entries the ports call: the render of one block through the audio gate
// with the output fades, the realtime MIDI callback and the port requests.
#include "modular/midi_state.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/synth_document.h"
#include "framework/kyt_timer_callback.h"
#include "platform/span_clock.h"
#include "port_manager/sync_input_port.h"

#include <algorithm>

// Turns the port's calls on an untyped app pointer into calls on Plx, and produces each audio
// block. Render enters the gate, lets the MIDI manager process its events, has the current
// document fill the buffers and applies a running fade. With the gate closed or an overload
// counting down, it writes a ramp to silence instead. Each completed block leaves its last samples
// and its measured load behind, and these steer the next one. MIDI activity is only flagged there,
// and TakeMidiActivity turns the flag into a notification.
int PlxRenderCallback(int context, int frames, float** buffers, void* app)
{
    if (!app)
        return -1;
    return static_cast<Plx*>(app)->Render(context, frames, buffers) ? 1 : 0;
}

int PlxMidiCallback(const int record[4], void* app)
{
    if (!app)
        return 0;
    const MidiPortNotify notify{record[0], record[1], record[2], record[3], 0};
    return static_cast<Plx*>(app)->HandleMidiPortNotify(notify) ? 1 : 0;
}

// Result is written only by types 8 and 9 and by types without a case of their own; the
// acknowledgements, the rate change and the restore leave it as the caller set it.
int PlxPortRequestCallback(PlxPortRequest* request, void* app)
{
    if (!app || !request || request->data == intptr_t(-1) || request->type < 1 || request->type > 10)
        return -1;
    Plx* plx = static_cast<Plx*>(app);
    CAudioPortManager* ports = plx->GetAudioPortManager();
    switch (request->type) {
    case kAudioPortEventValue:
        ports->AckValueEvent(reinterpret_cast<const CAudioPortEvent*>(request->data));
        break;
    case kAudioPortEventPending:
        plx->ChangeSampleRate(int(request->data));
        break;
    case kAudioPortEventRequest:
        ports->AckRequestEvent(reinterpret_cast<const CAudioPortEvent*>(request->data));
        break;
    case kAudioPortEventReset:
        ports->IsPortAvailable();
        break;
    case 8:
        request->result = plx->BuildStateChunk();
        break;
    case 9:
        // This points into the string Plx holds, not a copy. The next successful build swaps that
        // string, so the caller must be done with the bytes before it sends type 8 again.
        request->result = plx->GetStateChunk().empty() ? 0 : reinterpret_cast<intptr_t>(plx->GetStateChunk().data());
        break;
    case 10:
        if (request->data && request->size > 0)
            plx->RestoreStateChunk(reinterpret_cast<const uint8_t*>(request->data), size_t(request->size));
        break;
    default:
        request->result = 0;
        break;
    }
    return 0;
}

int PlxAudioPortEventCallback(CAudioPortEvent* event, void* app)
{
    if (!event)
        return -1;
    if (event->value == -1)
        return -1;
    // The request is local, so a result written into it is dropped and the event's sender sees
    // only the return code.
    PlxPortRequest request{event->kind, 0, 0, 0, 0};
    // The acknowledgements take the event itself; the rate change its value.
    if (event->kind == kAudioPortEventValue || event->kind == kAudioPortEventRequest)
        request.data = reinterpret_cast<intptr_t>(event);
    else
        request.data = event->value;
    return PlxPortRequestCallback(&request, app);
}

bool Plx::TakeMidiActivity()
{
    // Reads and clears in one step, so activity stored by Render right afterwards is kept for the
    // next call. Three busy blocks between two calls give one notification.
    if (!midiActivity.exchange(false, std::memory_order_acq_rel))
        return false;
    PlxMidiReceivedMsg msg;
    midiActivitySubject.Notify(&msg);
    return true;
}

// Audio thread. Allocates nothing, takes no lock.
bool Plx::Render(int context, int frames, float** buffers)
{
    const bool open = audioGate.Enter(true);
    // Leaves the gate on every return below, also when Enter answered closed, so each Enter is
    // matched by one Leave.
    struct Leave {
        KytAtomicGate& gate;
        ~Leave() { gate.Leave(true); }
    } leave{audioGate};
    // Must precede the accesses to frames - 1 further down, which would index before the buffers
    // for an empty block.
    if (frames <= 0)
        return true;
    if (blockTimed)
        blockStart = SpanClockNow();
    float* left = buffers[0];
    float* right = buffers[1];
    // The port's rate, asked once: it changes only with the audio suspended.
    const int rate = GetOutputSampleRate();
    if (open && overloadCountdown <= 0) {
        if (syncPort)
            syncPort->Advance(frames, static_cast<float>(rate));
        if (midiManager.ProcessEvents(0, frames) > 0) {
            midiActivity.store(true, std::memory_order_release);
            KytTimerWake();  // the window's tick lights the MIDI light
        }
        // A plain load first: the exchange, a locked instruction, only when
        // a request is there (nearly never), not at every block.
        if (allNotesOffRequest.load(std::memory_order_relaxed) &&
            allNotesOffRequest.exchange(false, std::memory_order_acq_rel))
            if (t_midi_state* state = midiManager.GetMidiState())
                midi_state_reset_controllers(state);
        // Loaded once, so the null test and the render call see the same document even if another
        // thread swaps the pointer in between.
        SynthDocument* d = renderDocument.load(std::memory_order_acquire);
        if (!d || !d->Render(frames, buffers))
            return false;
        if (fadeActive) {
            for (int i = 0; i < frames; ++i) {
                left[i] *= fadeGain;
                right[i] *= fadeGain;
                if (fadeRemaining != 0) {
                    // The last step assigns the target instead of adding, so rounding cannot leave
                    // the gain slightly off. From gain 0 to target 1 with step 0.25 and 4
                    // remaining, the samples are scaled by 0, 0.25, 0.5 and 0.75, and the gain
                    // then stands at 1.
                    if (fadeRemaining == 1) {
                        fadeGain = fadeTarget;
                        fadeRemaining = 0;
                    } else {
                        fadeGain += fadeStep;
                        --fadeRemaining;
                    }
                }
            }
            // The exact float comparison works because the final step copied the target.
            if (fadeGain == fadeTarget)
                fadeActive = false;
        }
    } else {
        // Gate closed or overload: a straight ramp from the last sample to 0.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        for (auto [out, last] : {std::pair{left, lastLeft}, std::pair{right, lastRight}}) {
            // One frame is too short for a ramp and would divide by zero below: it repeats the
            // last sample, and the ramp starts in the next block.
            if (last == 0.0f || frames < 2) {
                if (frames == 1)
                    out[0] = last;
                continue;
            }
            // With last 0.8 and 5 frames the step is -0.2, which gives 0.8, 0.6, 0.4, 0.2 and an
            // exact 0.
            const float step = -last / static_cast<float>(frames - 1);
            float v = last;
            for (int i = 0; i < frames - 1; ++i, v += step)
                out[i] = v;
            out[frames - 1] = 0.0f;
        }
    }
    (void)context;
    lastLeft = left[frames - 1];
    lastRight = right[frames - 1];
    midiManager.BeginBlock();
    // Time spent as a percentage of the time the block plays: 256 frames at 48000 Hz last about
    // 5333 microseconds, so 4000 microseconds of work give 75.
    const float load = blockTimed && rate > 0
                           ? static_cast<float>(SpanClockMicros(SpanClockNow() - blockStart)) * 100.0f /
                                 (static_cast<float>(frames) * 1000000.0f) * static_cast<float>(rate)
                           : 0.0f;
    if (!pluginFlag && load > 95.0f) {
        if (overloadCountdown > 0) {
            --overloadCountdown;
            processorLoad = 100.0f;
        } else {
            // The worse the overload, the more blocks are silenced: a load of 120 gives 0.5, cut
            // to 0, plus 1, so one block; a load of 200 gives three.
            overloadCountdown = static_cast<int32_t>((load - 95.0f) * 0.02f) + 1;
        }
    } else if (overloadCountdown > 0) {
        --overloadCountdown;
        processorLoad = 100.0f;
    } else {
        processorLoad = std::min(load, 100.0f);
    }
    return true;
}
