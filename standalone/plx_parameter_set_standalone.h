// The standalone program's parameter set and its interface side: the engine's
// messages travel through a plain lock-free queue, drained on the main
// window's timer into the player view that registered as the owner.
#pragma once
#include "framework/kyt_queue.h"
#include "framework/kyt_timer_callback.h"
#include "app/plx_parameter_set.h"

#include <memory>

class PlxParameterSetStandalone : public PlxParameterSet {
public:
    // Audio thread: the engine-to-interface queue (10000 nodes).
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
    KytSimpleGuiQueueWriter& GetWriter() { return writer; }

private:
    KytSimpleGuiQueueWriter writer;
};

class PlxParameterSetUIStandalone : public PlxParameterSetUI, public KytTimerClient {
public:
    // The set must be a PlxParameterSetStandalone: any other kind throws
    // std::bad_cast (nothing is left registered or allocated).
    explicit PlxParameterSetUIStandalone(PlxParameterSet* set);
    // Leaves the timer it was registered on.
    ~PlxParameterSetUIStandalone() override;

    // Registers on the window's timer (null: none); each tick drains the queue.
    void SetTimer(KytTimerCallback* timer);
    void BeginParameterEdit(const ParameterKey&) override {}
    // The synth's parameter through the set.
    void SetParameter(const ParameterKey& key, int32_t value) override;
    void EndParameterEdit(const ParameterKey&) override {}
    // Every waiting message to the owner, oldest first; without an owner the
    // text copies are freed and deferred calls run, so nothing leaks.
    void ProcessGuiQueue() override;
    void OnTimer() override { ProcessGuiQueue(); }
    // Drained at every tick; the GUI queue's writer wakes the timer (KytTimerWake) when it queues more.
    bool IsIdle() const override { return true; }

private:
    std::unique_ptr<KytSimpleGuiQueueReader> reader;
    KytTimerCallback* timer = nullptr;  // not owned
};
