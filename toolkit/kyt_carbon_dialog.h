// Dialogs defined in NIB windows: the dialog base KytCarbonDialog (load,
// run app-modal, commands), the control wrapper KytCarbonControl through
// which dialogs read and write their controls, the live-tracking wrapper
// KytCarbonActionControl, and KytCarbonError, which all of them throw with
// the failing platform status.
//
// How a dialog class works: its constructor loads its window
// (LoadFromNib with the shared bundle and "KYT Common Dialogs") and binds a
// KytCarbonControl member per control ('KYTc' and the id; a missing control
// makes construction fail), then fills them; the owner calls RunModal, reads
// the controls while the hidden window still exists, and destroys the dialog.
// Construction and running are wrapped separately and their failures reported
// with KytReportDialogFailure. UI thread only.
#pragma once
#include "toolkit/kyt_application.h"
#include "platform/ui/data_browser.h"
#include "platform/file_manager.h"
#include "platform/ui/nib.h"
#include "platform/ui/system_controls.h"

#include <exception>
#include <string>

class KytCarbonError {
public:
    explicit KytCarbonError(OSStatus failing) : status(failing) {}
    OSStatus status;
};

class KytCarbonDialog {
public:
    KytCarbonDialog();
    virtual ~KytCarbonDialog();
    KytCarbonDialog(const KytCarbonDialog&) = delete;
    KytCarbonDialog& operator=(const KytCarbonDialog&) = delete;

    // 'ok  ' and 'not!': handled, close. Anything else: not handled, close cleared.
    virtual bool HandleCommand(UInt32 command, bool& close);

    // Creates the window from the bundle's NIB; throws -2 (no URL), -1 (no bundle) or the NIB calls' status.
    void LoadFromNib(const FSRef& bundle, CFStringRef nibName, CFStringRef windowName);
    // The window of "KYT Common Dialogs" in the shared bundle; throws fnfErr without the bundle.
    void LoadCommonDialog(const char* windowName);
    // Shows the window app-modal until a handled command closes it; hides it
    // again and answers the last handled command (0 when none was).
    UInt32 RunModal();
    std::string GetTitle() const;
    void SetTitle(const std::string& title);
    void FocusControl(ControlRef control);
    // Grows the content by dw to the right and dh downwards, kept on screen.
    void GrowBy(int dw, int dh);

    WindowRef GetWindow() const { return window; }
    UInt32 GetResult() const { return result; }

    static OSStatus CommandEventHandler(EventHandlerCallRef call, EventRef event, void* userData);

protected:
    WindowRef window = nullptr;  // owned
    EventHandlerUPP commandProcedure = nullptr;
    UInt32 result = 0;

private:
    std::exception_ptr failure;  // thrown by HandleCommand inside the loop; rethrown by RunModal
};

class KytCarbonControl {
public:
    KytCarbonControl() = default;
    // Looks the control up; missing: null when allowMissing, else throws the lookup's status.
    KytCarbonControl(const KytCarbonDialog* dialog, OSType signature, SInt32 id, bool allowMissing = false);
    KytCarbonControl(WindowRef window, OSType signature, SInt32 id, bool allowMissing = false);

    ControlRef GetControl() const { return control; }

    // Geometry (superview coordinates); 0 and no effect without a control.
    int GetTop() const;
    int GetHeight() const;
    int GetWidth() const;
    void MoveBy(int dx, int dy);
    void SetTop(int y);
    void SetHeight(int h);
    void SizeToFit();
    // A static text resized to the height its text needs: new height - old height.
    int FitTextHeight();

    // State.
    SInt32 GetValue() const;
    void SetValue(SInt32 value);
    void SetMinimum(SInt32 minimum);
    void SetMaximum(SInt32 maximum);
    bool IsEnabled() const;
    // Throw when they fail, a missing control included.
    void Enable(bool redraw);
    void Disable(bool redraw);
    void SetVisible(bool visible, bool redraw);
    SRefCon GetReference() const;
    void SetReference(SRefCon word);

    // Texts, in the application text encoding (UTF-8); null texts are refused with -50.
    std::string GetTitle() const;
    void SetTitle(const std::string& title, bool redraw);
    std::string GetStaticText() const;
    void SetStaticText(CFStringRef text, bool redraw);
    void SetStaticText(const char* text, bool redraw);
    void SetStaticText(const std::string& text, bool redraw);
    std::string GetEditText() const;
    void SetEditText(const std::string& text, bool redraw);
    void SelectAllText();
    void SetKeyFilter(ControlKeyFilterUPP filter);

    // Kind 8: small system font; 9: small bold system font; otherwise the face
    // bits kind & 7 (1 bold, 2 italic, 4 underline). Throws, a missing control included.
    void SetFontStyle(int kind, bool redraw);
    // Kind 0: the stop icon, 1: the note icon, any other: the caution icon.
    void SetAlertIcon(int kind, bool redraw);

protected:
    ControlRef control = nullptr;  // not owned: the window's
};

class KytCarbonActionControl : public KytHandledClass, public KytCarbonControl {
public:
    KytCarbonActionControl(const KytCarbonDialog* dialog, OSType signature, SInt32 id, bool allowMissing = false);
    // Clears the control's reference word, so a late action finds nothing.
    ~KytCarbonActionControl() override;

    // Called while the user drags the control.
    virtual void OnAction() {}

    // The reference word becomes this object's handle; ActionProc becomes the control's action.
    void InstallActionProc();
    static void ActionProc(ControlRef control, ControlPartCode part);
};

// The two stages of a dialog that can fail.
enum class KytDialogStage { kInitializing, kDisplaying };

// Reports the failure being handled (call from a catch block) as a warning:
// a KytCarbonError as "Error %d occured when initializing <name>.\nPlease
// contact Kytmark Systems." (or "displaying"), anything else as "An error
// occured when ...". name is the dialog's name, for example "the about dialog".
// parent: the window the dialog belongs to, which the message is shown over
// (null: none).
void KytReportDialogFailure(const char* sourceFile, int line, const char* name, KytDialogStage stage,
                            void* parent = nullptr);

// The shared resource bundle "Corvane4Common.bundle"; false when it is not installed.
bool KytFindSharedBundle(FSRef* out);
// Writes why a resource (a NIB, named as it is asked for) cannot be loaded to
// standard error and the log.
void KytReportResourceFailure(const std::string& resource, const std::string& why);
