// Standard alerts over the installed alert service.
#include "platform/standard_alert.h"

#include <atomic>

// Turns alert parameters into a self-contained request, hands it to the service now installed, and
// passes back the button pressed or a failure status. CreateStandardAlert allocates the request
// and RunStandardAlert consumes it, so a created alert is run once. The service is one atomic
// pointer that falls back to the headless instance, so it is never null. ScriptedAlertService
// plays its queued answers in order under its own mutex.
struct OpaqueDialogRef {
    StandardAlertRequest request;
};

namespace {

class Headless : public AlertService {
public:
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        // Nobody can answer: take the cautious button (the "No" of a question).
        *itemHit = alert.hasCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
        return noErr;
    }
};

Headless gHeadless;
std::atomic<AlertService*> gService{&gHeadless};

}  // namespace

// The exchange stores the new service and answers the old one in one atomic step. The first
// install answers the headless service, and passing that pointer back restores it.
AlertService* SetAlertService(AlertService* service) { return gService.exchange(service ? service : &gHeadless); }

AlertService* GetAlertService() { return gService.load(); }

bool IsHeadlessAlertService() { return gService.load() == &gHeadless; }

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* params, UInt32 version)
{
    if (!params || version != kStdCFStringAlertVersionOne)
        return paramErr;
    *params = AlertStdCFStringAlertParamRec{version, false, false, kAlertDefaultOKText, nullptr, nullptr,
                                            kAlertStdAlertOKButton, 0, 0, 0};
    return noErr;
}

OSStatus CreateStandardAlert(AlertType type, const char* error, const char* explanation,
                             const AlertStdCFStringAlertParamRec* params, DialogRef* outAlert)
{
    if (!error || !outAlert)
        return paramErr;
    AlertStdCFStringAlertParamRec defaults;
    GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
    const AlertStdCFStringAlertParamRec& p = params ? *params : defaults;
    // Null becomes an empty string, so the separate has-flags tell "no button" from "a button with
    // empty text": a null cancelText gives hasCancel false, while "" gives true.
    auto text = [](const char* t) { return t == kAlertDefaultOKText ? std::string("OK") : std::string(t ? t : ""); };
    *outAlert = new OpaqueDialogRef{StandardAlertRequest{type, error, explanation ? explanation : "",
                                                         text(p.defaultText), p.cancelText != nullptr,
                                                         text(p.cancelText), p.otherText != nullptr,
                                                         text(p.otherText), bool(p.movable)}};
    return noErr;
}

OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP, DialogItemIndex* itemHit)
{
    if (!alert || !itemHit)
        return paramErr;
    OSStatus status;
    try {
        status = GetAlertService()->Run(alert->request, itemHit);
    } catch (...) {
        status = paramErr;  // a service must not throw through the platform layer
    }
    // Reached on success and failure alike, so the reference is dead afterwards. Only the
    // parameter check above leaves the alert with the caller.
    delete alert;
    return status;
}

void ScriptedAlertService::Answer(DialogItemIndex button)
{
    std::lock_guard<std::mutex> g(lock);
    answers.emplace_back(noErr, button);
}

void ScriptedAlertService::Fail(OSStatus status)
{
    std::lock_guard<std::mutex> g(lock);
    // The 0 is a filler: Run returns a failure status before it would write the button.
    answers.emplace_back(status, 0);
}

OSStatus ScriptedAlertService::Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit)
{
    std::lock_guard<std::mutex> g(lock);
    OSStatus status = noErr;
    DialogItemIndex button = kAlertStdAlertOKButton;
    if (!answers.empty()) {
        status = answers.front().first;
        button = answers.front().second;
        answers.pop_front();
    }
    if (status != noErr)
        return status;
    // Only answered alerts are recorded; a scripted failure uses up its queue entry but leaves
    // shown and itemHit untouched.
    shown.push_back(alert);
    *itemHit = button;
    return noErr;
}

std::vector<StandardAlertRequest> ScriptedAlertService::Shown() const
{
    std::lock_guard<std::mutex> g(lock);
    return shown;
}
