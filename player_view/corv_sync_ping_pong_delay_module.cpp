// The synced ping-pong delay's panel: one of its two delay controls at a time.
#include "player_view/corv_sync_ping_pong_delay_module.h"

#include "toolkit/kyt_control.h"

#include <cstring>

void CorvSyncPingPongDelayModule::ShowDelayControl(bool synced)
{
    auto* steps = dynamic_cast<KytControl*>(FindChildById(kDelayStepsId));
    auto* time = dynamic_cast<KytControl*>(FindChildById(kDelayTimeId));
    // Nothing changes unless both are found, so one is not hidden without the other being shown.
    if (!steps || !time)
        return;
    steps->SetVisible(synced);
    time->SetVisible(!synced);
}

bool CorvSyncPingPongDelayModule::HandleNotification(KytNotification* record)
{
    if (record && record->sender && record->sender->GetId() == kSyncId) {
        auto* control = dynamic_cast<KytControl*>(record->sender);
        // A sender with the sync id that is not a KytControl counts as not synced, which shows the
        // time control.
        ShowDelayControl(control && control->GetValue() != 0);
    }
    return CorvModule::HandleNotification(record);
}

bool CorvSyncPingPongDelayModule::ApplyEngineMessage(const t_message& message)
{
    // The state comes from the message and not from the switch, because the base class handles the
    // message only afterwards.
    if (message.kind == message_int && message.index == kSyncId)
        if (dynamic_cast<KytControl*>(FindChildById(kSyncId)))
            ShowDelayControl(message.value.i != 0);
    return CorvModule::ApplyEngineMessage(message);
}

CorvModule* CorvMakeModulePanel(const char* typeName)
{
    // The null test must come first, as strcmp needs a real string; a null name gets the plain
    // panel.
    if (typeName && std::strcmp(typeName, "sync_ping_pong_delay") == 0)
        return new CorvSyncPingPongDelayModule;
    return new CorvModule;
}
