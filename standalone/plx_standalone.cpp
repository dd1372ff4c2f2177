// The standalone application object: start-up and exit around the main
// window, and the MIDI realtime records of the audio thread.
#include "standalone/plx_standalone.h"

#include "framework/kyt_report.h"
#include "framework/kyt_timer_callback.h"
#include "standalone/plx_parameter_set_standalone.h"
#include "standalone/plx_window_standalone.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/sync_input_port.h"

// Runs the standalone program from start-up to exit and splits MIDI realtime records between two
// threads. OnInit starts the core, opens the document, takes the clock port and then makes the
// window, whose timer calls OnTimer; OnExit undoes this in reverse. Program changes cross from the
// audio thread through a queue, while clock and transport records are handled at once.
PlxStandalone::PlxStandalone() : Plx(false) {}

PlxStandalone::~PlxStandalone() { delete window; }

CPortFactory* PlxStandalone::CreatePortFactory() { return new CStandalonePortFactory; }

PlxParameterSet* PlxStandalone::CreateParameterSet() { return new PlxParameterSetStandalone; }

bool PlxStandalone::HandleMidiPortNotify(const MidiPortNotify& notify)
{
    switch (notify.kind) {
    case kMidiRealtimeProgramChange:
        programChanges.Push(notify);  // dropped and counted when full
        // The object reports itself idle, so without this wake a queued change could wait for a
        // tick that does not come.
        KytTimerWake();
        return true;
    case kMidiRealtimeSongPosition:
    case kMidiRealtimeStart:
    case kMidiRealtimeStop:
    case kMidiRealtimeContinue:
    case kMidiRealtimeClock:
    case kMidiRealtimeReset: {
        if (clockPort) {
            // The port takes four ints: the kind, two values and an unused zero.
            const int record[4] = {notify.kind, notify.a, notify.b, 0};
            clockPort->HandleRealtimeRecord(record);
        }
        return true;
    }
    default:
        return true;
    }
}

void PlxStandalone::OnTimer()
{
    MidiPortNotify notify{};
    while (programChanges.Pop(notify))
        HandleProgramChange(notify.a, notify.b);
}

void PlxStandalone::TakeClockPort() { clockPort = dynamic_cast<CMidiSyncInputPort*>(GetSyncPort()); }

int PlxStandalone::GetDroppedProgramChanges() const { return int(programChanges.DroppedCount()); }

bool PlxStandalone::OnInit()
{
    if (!Plx::Init())
        return false;
    // From here on the ports run: a failure closes them before answering.
    const auto failed = [this] {
        // Covers failures both before and after the window is made. The pointer is cleared because
        // the destructor deletes it again.
        if (window) {
            window->Detach();
            delete window;
            window = nullptr;
        }
        Plx::Exit();
        return false;
    };
    if (!OpenStartupDocument(false))
        return failed();
    TakeClockPort();
    window = CreateMainWindow();
    if (!window) {
        KytReportError(nullptr, __FILE__, __LINE__, "Memory allocation error.\n");
        return failed();
    }
    if (!window->Open())
        return failed();
    window->SetVisible(true);
    // Joins the timer last, so program changes queued during start-up are handled only once the
    // document and window exist.
    window->AddClient(this);
    return true;
}

void PlxStandalone::OnExit()
{
    if (window) {
        // The window is itself the timer, so it must be left before it is deleted.
        window->RemoveClient(this);
        window->Detach();
        delete window;
        window = nullptr;
    }
    Plx::Exit();
}

KytWindow* PlxStandalone::GetMainWindow() { return window; }
