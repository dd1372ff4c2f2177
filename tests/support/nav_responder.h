// A scripted user in place of the navigation dialogs' window: it records what
// each dialog shows, sends the start event, then answers as the test says.
#pragma once
#include "platform/ui/navigation_services.h"

#include <functional>

class NavResponder : public NavDialogService {
public:
    NavResponder() { previous = SetNavDialogService(this); }
    ~NavResponder() override { SetNavDialogService(previous); }
    NavResponder(const NavResponder&) = delete;
    NavResponder& operator=(const NavResponder&) = delete;
    OSStatus Run(NavDialogRef dialog) override
    {
        seen = NavDialogDescribe(dialog);
        NavDialogSendEvent(dialog, kNavCBStart);
        return respond ? respond(dialog) : noErr;
    }
    // Answers the dialog (NavDialogSetAnswer); null: the dialog ends unanswered.
    std::function<OSStatus(NavDialogRef)> respond;
    NavDialogDescription seen{};
    NavDialogService* previous;
};
