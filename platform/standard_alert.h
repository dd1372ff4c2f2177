// Standard alert stand-in: the Carbon standard-alert calls over an injectable
// alert service. The program installs the toolkit's alert window; tests
// install a scripted answerer; without either, a headless service answers
// without showing anything. Texts are UTF-8.
#pragma once
#include "platform/mac_types.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef SInt16 AlertType;
enum : AlertType { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };

typedef SInt16 DialogItemIndex;
enum : DialogItemIndex {
    kAlertStdAlertOKButton = 1,      // the default button
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
};

// Marker for "the platform's standard text" of the default button ("OK"),
// recognised by its address.
inline constexpr char kAlertStandardOKMarker[] = "OK";
inline constexpr const char* kAlertDefaultOKText = kAlertStandardOKMarker;

struct AlertStdCFStringAlertParamRec {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    const char* defaultText;  // kAlertDefaultOKText for "OK", null for no button
    const char* cancelText;   // null: no cancel button
    const char* otherText;    // null: no other button
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;
    UInt32 flags;
};
constexpr UInt32 kStdCFStringAlertVersionOne = 1;

// One alert as the service sees it.
struct StandardAlertRequest {
    AlertType type;
    std::string title;
    std::string message;
    std::string defaultText;  // "OK" for the standard marker
    bool hasCancel;
    std::string cancelText;
    bool hasOther;
    std::string otherText;
    bool movable;
};

class AlertService {
public:
    virtual ~AlertService() = default;
    // UI thread. Shows the alert modally and answers the button pressed, or a
    // failure status (the alert could not be shown).
    virtual OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) = 0;
};

// Any thread. Installs a service (not owned; null restores the headless one)
// and answers the previous one.
AlertService* SetAlertService(AlertService* service);
AlertService* GetAlertService();
// True while no service is installed: the headless one answers the cancel
// button when there is one, else the default button, and shows nothing.
bool IsHeadlessAlertService();

struct OpaqueDialogRef;
typedef OpaqueDialogRef* DialogRef;
typedef void* ModalFilterUPP;

// UI thread, the three of them.
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* params, UInt32 version);
// Makes an alert (title = error, message = explanation); paramErr for a null
// title or output. RunStandardAlert shows it through the service and disposes of it.
OSStatus CreateStandardAlert(AlertType type, const char* error, const char* explanation,
                             const AlertStdCFStringAlertParamRec* params, DialogRef* outAlert);
OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filter, DialogItemIndex* itemHit);

// Fake backend: answers alerts from a script and records them. Thread-safe.
class ScriptedAlertService : public AlertService {
public:
    // Queues the next answer: a button, or a failure status to report instead.
    void Answer(DialogItemIndex button);
    void Fail(OSStatus status);
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override;
    // Alerts shown so far, oldest first; with no answer queued the default button is pressed.
    std::vector<StandardAlertRequest> Shown() const;

private:
    mutable std::mutex lock;
    std::deque<std::pair<OSStatus, DialogItemIndex>> answers;
    std::vector<StandardAlertRequest> shown;
};
