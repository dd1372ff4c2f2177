// The panel of the tempo-synced ping-pong delay: its delay-steps (1) and
// delay-time (5) controls sit at one place, and the sync switch (8) decides
// which one shows. UI thread only.
#pragma once
#include "player_view/corv_module.h"

class CorvSyncPingPongDelayModule : public CorvModule {
public:
    static constexpr int kDelayStepsId = 1;
    static constexpr int kDelayTimeId = 5;
    static constexpr int kSyncId = 8;

    // A change of the sync control swaps the two delay controls, then the
    // panel's own handling.
    bool HandleNotification(KytNotification* record) override;
    // An engine report of the sync parameter swaps them too, then the panel's
    // own handling.
    bool ApplyEngineMessage(const t_message& message) override;

private:
    // Steps shown when synced, time when not; nothing unless both are controls.
    void ShowDelayControl(bool synced);
};

// The panel the player view makes for a module type: the synced delay's for
// "sync_ping_pong_delay", a plain one for any other. The caller owns it.
CorvModule* CorvMakeModulePanel(const char* typeName);
