// The standalone program's application object: the application core and the
// toolkit's application in one. MIDI program changes arrive on the audio
// thread and are queued for the UI thread's timer tick (handling one suspends
// audio, which the audio thread cannot wait for); clock and transport go to
// the MIDI clock port. The product's subclass makes the documents and the
// main window.
#pragma once
#include "framework/kyt_interrupt_safe_queue.h"
#include "app/plx.h"
#include "toolkit/kyt_application.h"

class CMidiSyncInputPort;
class PlxWindowStandalone;

class PlxStandalone : public Plx, public KytApplication {
public:
    // Program changes waiting for the UI thread, at most.
    static constexpr int kQueueNodes = 1024;

    // Not a plug-in; the queue's pool is allocated here.
    PlxStandalone();
    ~PlxStandalone() override;
    // The application core's start and the toolkit's whole life.
    using Plx::Init;
    using KytApplication::Init;

    // Audio thread; never allocates or locks. A program change (kind 2) is
    // queued (dropped when no node is free); song position, start, stop,
    // continue, clocks and reset go to the MIDI clock port when there is one.
    // True, except for a record nobody could take.
    bool HandleMidiPortNotify(const MidiPortNotify& notify) override;
    // UI thread: the queued program changes in arrival order.
    void OnTimer() override;
    // The program-change queue is drained at every tick and wakes the timer when it gets more.
    bool IsIdle() const override { return true; }

    // Plx::Init, the startup document, the clock port, the main window made,
    // opened, shown and ticking this object. A failure after Plx::Init takes
    // down what was made and closes what Plx::Init opened (ports, library)
    // before answering false, so no audio callback outlives the object.
    bool OnInit() override;
    // Leaves the window's timer, takes the window down, then Plx::Exit.
    void OnExit() override;
    KytWindow* GetMainWindow() override;

    // The standalone ports (audio and MIDI devices of the machine).
    CPortFactory* CreatePortFactory() override;
    // A set whose engine messages the main window's timer drains.
    PlxParameterSet* CreateParameterSet() override;
    // The build's main window, not yet opened; null when it cannot be made.
    virtual PlxWindowStandalone* CreateMainWindow() = 0;

    PlxWindowStandalone* GetWindow() const { return window; }
    CMidiSyncInputPort* GetClockPort() const { return clockPort; }
    // The records dropped because the queue was full.
    int GetDroppedProgramChanges() const;

protected:
    // The sync port becomes the clock port when it follows MIDI clock.
    void TakeClockPort();

private:
    KytInterruptSafeQueue<MidiPortNotify> programChanges{kQueueNodes};
    CMidiSyncInputPort* clockPort = nullptr;  // the sync port when it follows MIDI clock; not owned
    PlxWindowStandalone* window = nullptr;    // owned
};
