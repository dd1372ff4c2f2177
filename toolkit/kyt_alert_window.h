// The alert window: standard alerts (platform/standard_alert.h) shown as a
// toolkit dialog, the window "2000 Message Box" of the common dialogs. The
// headline is the bold text, the explanation the small one under it, the
// icon follows the alert type (none for a plain alert), and the default,
// cancel and other buttons carry the alert's texts or are hidden. Return
// presses the default button, Escape the cancel button. A program installs
// one with SetAlertService; tests keep their scripted service. UI thread only.
#pragma once
#include "platform/standard_alert.h"

class KytAlertWindow : public AlertService {
public:
    // Runs the alert modally; a failure to load or show it is answered as its
    // status (never reported: the report would be an alert itself).
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override;
};
