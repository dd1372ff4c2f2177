// NIB dialogs, their control wrappers and the failure reports of dialogs.
#include "toolkit/kyt_carbon_dialog.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

void Check(OSStatus status)
{
    // Throws at once, so a caller that owns a reference must release it before it passes the
    // status here.
    if (status != noErr)
        throw KytCarbonError(status);
}

// A new CFString from text in the application encoding; -50 when it cannot be made.
CFStringRef MakeString(const char* text)
{
    // The caller owns the string and must release it on every path, also when a later call throws.
    // Null text and text that is not valid UTF-8 end in the same error.
    CFStringRef s = text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
    if (!s)
        throw KytCarbonError(paramErr);
    return s;
}

// Only reads the string, whose reference stays with the caller. TakeString is the counterpart that
// also releases it.
std::string Utf8(CFStringRef s)
{
    std::string text;
    if (s)
        CFStringCopyUtf8(s, text);
    return text;
}

// For strings from Copy calls and control data, which the receiver has to release. Passing a
// borrowed string here would release it once too often. Null gives an empty text.
std::string TakeString(CFStringRef s)
{
    std::string text;
    if (s) {
        CFStringCopyUtf8(s, text);
        CFRelease(s);
    }
    return text;
}

const EventTypeSpec kCommandProcess[] = {{kEventClassCommand, kEventCommandProcess}};

}  // namespace

// ---- KytCarbonDialog

KytCarbonDialog::KytCarbonDialog() : commandProcedure(NewEventHandlerUPP(CommandEventHandler)) {}

KytCarbonDialog::~KytCarbonDialog()
{
    // Control wrappers that are members of a derived dialog are destroyed before this runs, so
    // KytCarbonActionControl can still clear the reference word of a control that exists.
    if (window)
        DisposeWindow(window);
}

bool KytCarbonDialog::HandleCommand(UInt32 command, bool& close)
{
    // close is written in both cases, so an override that passes unknown commands on to this
    // method gets a definite answer for them too.
    close = command == kHICommandOK || command == kHICommandCancel;
    return close;
}

void KytCarbonDialog::LoadFromNib(const FSRef& bundleRef, CFStringRef nibName, CFStringRef windowName)
{
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &bundleRef);
    if (!url)
        throw KytCarbonError(-2);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    if (!bundle) {
        CFRelease(url);
        throw KytCarbonError(-1);
    }
    IBNibRef nib = nullptr;
    // From here on failures are kept in status instead of thrown, because the nib, the bundle and
    // the URL must be released first.
    OSStatus status = CreateNibReferenceWithCFBundle(bundle, nibName, &nib);
    WindowRef made = nullptr;
    if (status != noErr) {
        // The reason is fetched directly after the failing call, before the clean-up makes other
        // calls.
        KytReportResourceFailure(Utf8(nibName), NibLastError());
    } else if ((status = CreateWindowFromNib(nib, windowName, &made)) != noErr) {
        const std::string window = Utf8(windowName);
        // A window name that is not in the NIB gets its own text, since it points to a wrong name
        // or a NIB that does not match. Other failures show the status number.
        KytReportResourceFailure(Utf8(nibName),
                                 status == kIBCarbonRuntimeCantFindObject
                                     ? "no window \"" + window + "\""
                                     : "the window \"" + window + "\" cannot be made (error " +
                                           std::to_string(status) + ")");
    }
    // released on failure as well as on success
    if (nib)
        DisposeNibReference(nib);
    CFRelease(bundle);
    CFRelease(url);
    // Throws only after everything acquired above has been released.
    Check(status);
    // The old window goes only once the new one exists, so a failed load leaves the dialog with
    // the window it had.
    if (window)
        DisposeWindow(window);
    window = made;
}

void KytCarbonDialog::LoadCommonDialog(const char* windowName)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        throw KytCarbonError(fnfErr);
    CFStringRef name = MakeString(windowName);
    // LoadFromNib does not take over the name, so it is released here on failure as well as on
    // success.
    try {
        LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), name);
    } catch (...) {
        CFRelease(name);
        throw;
    }
    CFRelease(name);
}

UInt32 KytCarbonDialog::RunModal()
{
    EventHandlerRef handler = nullptr;
    // The handler receives this object as its user data, so the dialog must stay alive until the
    // handler is removed below. The window must have been loaded before.
    Check(InstallEventHandler(GetWindowEventTarget(window), commandProcedure, std::size(kCommandProcess),
                              kCommandProcess, this, &handler));
    // Drops a failure left from an earlier run, which would otherwise be thrown after this one.
    failure = nullptr;
    ShowWindow(window);
    // Returns only when CommandEventHandler quits the loop, either for a closing command or for a
    // failure.
    RunAppModalLoopForWindow(window);
    RemoveEventHandler(handler);
    HideWindow(window);
    // Thrown only now, with the handler removed and the window hidden. The exchange empties the
    // member so that the dialog does not keep the exception.
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
    return result;
}

OSStatus KytCarbonDialog::CommandEventHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* dialog = static_cast<KytCarbonDialog*>(userData);
    // Answering eventNotHandledErr lets the event travel on to the next handler, so commands that
    // are not the dialog's still reach the application.
    if (!dialog || GetEventClass(event) != kEventClassCommand || GetEventKind(event) != kEventCommandProcess)
        return eventNotHandledErr;
    HICommand command{};
    if (const OSStatus s = GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command,
                                             nullptr, &command);
        s != noErr)
        return s;
    bool close = false;
    try {
        // An unhandled command leaves result alone and cannot close the dialog, whatever close
        // says.
        if (!dialog->HandleCommand(command.commandID, close))
            return eventNotHandledErr;
    } catch (...) {
        // a failure must not cross the event loop: the run ends and RunModal throws it
        dialog->failure = std::current_exception();
        QuitAppModalLoopForWindow(dialog->window);
        return noErr;
    }
    // Recorded for handled commands that keep the window open as well. A later one replaces it, so
    // after such a command and then Cancel, RunModal answers Cancel.
    dialog->result = command.commandID;
    if (close)
        QuitAppModalLoopForWindow(dialog->window);
    return noErr;
}

std::string KytCarbonDialog::GetTitle() const
{
    if (!window)
        return std::string();
    CFStringRef title = nullptr;
    Check(CopyWindowTitleAsCFString(window, &title));
    // The copied title belongs to this method, and TakeString releases it after the conversion.
    return TakeString(title);
}

void KytCarbonDialog::SetTitle(const std::string& title)
{
    CFStringRef s = MakeString(title.c_str());
    // The status is held back until the string is released, because Check may throw.
    const OSStatus status = SetWindowTitleWithCFString(window, s);
    CFRelease(s);
    Check(status);
}

void KytCarbonDialog::FocusControl(ControlRef control)
{
    // Asking for the next part of a control that already has the focus would move on from its
    // current part, so the focus is cleared first.
    Check(ClearKeyboardFocus(window));
    Check(SetKeyboardFocus(window, control, kControlFocusNextPart));
}

void KytCarbonDialog::GrowBy(int dw, int dh)
{
    Rect bounds;
    Check(GetWindowBounds(window, kWindowContentRgn, &bounds));
    // Only the right and bottom edges move, so the window keeps its top left corner at this point.
    // Rect holds 16-bit coordinates, hence the casts.
    bounds.right = SInt16(bounds.right + dw);
    bounds.bottom = SInt16(bounds.bottom + dh);
    Check(SetWindowBounds(window, kWindowContentRgn, &bounds));
    // Uses the structure region, so the title bar and frame count too. A window that has grown
    // past the edge of the screen may be moved by this.
    Check(ConstrainWindowToScreen(window, kWindowStructureRgn, kWindowConstrainStandardOptions, nullptr, nullptr));
}

// ---- KytCarbonControl

KytCarbonControl::KytCarbonControl(const KytCarbonDialog* dialog, OSType signature, SInt32 id, bool allowMissing)
    : KytCarbonControl(dialog ? dialog->GetWindow() : nullptr, signature, id, allowMissing)
{
}

KytCarbonControl::KytCarbonControl(WindowRef window, OSType signature, SInt32 id, bool allowMissing)
{
    const ControlID controlId{signature, id};
    const OSStatus status = GetControlByID(window, &controlId, &control);
    if (status != noErr) {
        // The other methods recognise a missing control by null, so the member is set explicitly
        // after a failed lookup.
        control = nullptr;
        if (!allowMissing)
            throw KytCarbonError(status);
    }
}

int KytCarbonControl::GetTop() const
{
    Rect r{0, 0, 0, 0};
    return control ? GetControlBounds(control, &r)->top : 0;
}

int KytCarbonControl::GetHeight() const
{
    Rect r{0, 0, 0, 0};
    GetControlBounds(control, &r);
    return r.bottom - r.top;
}

int KytCarbonControl::GetWidth() const
{
    Rect r{0, 0, 0, 0};
    GetControlBounds(control, &r);
    return r.right - r.left;
}

void KytCarbonControl::MoveBy(int dx, int dy)
{
    if (!control)
        return;
    Rect r;
    GetControlBounds(control, &r);
    // The fields of a Rect are in the order top, left, bottom, right, so dy comes first here.
    // Opposite edges move by the same amount and the size stays.
    r = Rect{SInt16(r.top + dy), SInt16(r.left + dx), SInt16(r.bottom + dy), SInt16(r.right + dx)};
    SetControlBounds(control, &r);
}

void KytCarbonControl::SetTop(int y)
{
    if (!control)
        return;
    Rect r;
    GetControlBounds(control, &r);
    // The bottom edge follows to keep the height: a control from 10 to 30 set to top 50 ends at
    // 70.
    r = Rect{SInt16(y), r.left, SInt16(y + r.bottom - r.top), r.right};
    SetControlBounds(control, &r);
}

void KytCarbonControl::SetHeight(int h)
{
    if (!control)
        return;
    Rect r;
    GetControlBounds(control, &r);
    r.bottom = SInt16(r.top + h);
    SetControlBounds(control, &r);
}

void KytCarbonControl::SizeToFit()
{
    if (!control)
        return;
    Rect best;
    // GetBestControlRect also answers a text baseline, which is not needed here.
    SInt16 baseline = 0;
    Check(GetBestControlRect(control, &best, &baseline));
    SetControlBounds(control, &best);
}

int KytCarbonControl::FitTextHeight()
{
    if (!control)
        return 0;
    SInt16 needed = 0;
    Check(GetControlData(control, 0, kControlStaticTextTextHeightTag, sizeof needed, &needed, nullptr));
    const int before = GetHeight();
    SetHeight(needed);
    // The difference tells the caller how far to move what lies below or how much to grow the
    // window. A text that goes from 16 to 48 pixels answers 32, and one that needs less room
    // answers a negative number.
    return needed - before;
}

SInt32 KytCarbonControl::GetValue() const { return control ? GetControl32BitValue(control) : 0; }

void KytCarbonControl::SetValue(SInt32 value)
{
    if (control)
        SetControl32BitValue(control, value);
}

void KytCarbonControl::SetMinimum(SInt32 minimum)
{
    if (control)
        SetControl32BitMinimum(control, minimum);
}

void KytCarbonControl::SetMaximum(SInt32 maximum)
{
    if (control)
        SetControl32BitMaximum(control, maximum);
}

bool KytCarbonControl::IsEnabled() const { return control && IsControlEnabled(control); }

void KytCarbonControl::Enable(bool redraw)
{
    // A missing control becomes an error status, so Check throws and the redraw below is reached
    // only with a control.
    Check(control ? EnableControl(control) : OSStatus(errUnknownControl));
    if (redraw)
        HIViewSetNeedsDisplay(control, true);
}

void KytCarbonControl::Disable(bool redraw)
{
    Check(control ? DisableControl(control) : OSStatus(errUnknownControl));
    if (redraw)
        HIViewSetNeedsDisplay(control, true);
}

void KytCarbonControl::SetVisible(bool visible, bool redraw)
{
    if (control)
        SetControlVisibility(control, visible, redraw);
}

SRefCon KytCarbonControl::GetReference() const { return control ? GetControlReference(control) : 0; }

void KytCarbonControl::SetReference(SRefCon word)
{
    if (control)
        SetControlReference(control, word);
}

std::string KytCarbonControl::GetTitle() const
{
    if (!control)
        return std::string();
    CFStringRef title = nullptr;
    Check(CopyControlTitleAsCFString(control, &title));
    return TakeString(title);
}

void KytCarbonControl::SetTitle(const std::string& title, bool redraw)
{
    if (!control)
        return;
    CFStringRef s = MakeString(title.c_str());
    const OSStatus status = SetControlTitleWithCFString(control, s);
    CFRelease(s);
    Check(status);
    // Draw1Control draws at once, whereas HIViewSetNeedsDisplay, used when enabling and disabling,
    // only marks the control for the next update.
    if (redraw)
        Draw1Control(control);
}

std::string KytCarbonControl::GetStaticText() const
{
    if (!control)
        return std::string();
    CFStringRef text = nullptr;
    // The control hands out a string that the caller must release, which TakeString does.
    Check(GetControlData(control, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr));
    return TakeString(text);
}

void KytCarbonControl::SetStaticText(CFStringRef text, bool redraw)
{
    // Tested before the control, so null text throws even when the control is missing.
    if (!text)
        throw KytCarbonError(paramErr);
    if (!control)
        return;
    // The data is the reference itself, so its address and the size of a reference are passed, not
    // the characters.
    Check(SetControlData(control, 0, kControlStaticTextCFStringTag, sizeof text, &text));
    if (redraw)
        Draw1Control(control);
}

void KytCarbonControl::SetStaticText(const char* text, bool redraw)
{
    CFStringRef s = MakeString(text);
    try {
        // The control does not take over the caller's reference, so the string made here is
        // released on both paths.
        SetStaticText(s, redraw);
    } catch (...) {
        CFRelease(s);
        throw;
    }
    CFRelease(s);
}

void KytCarbonControl::SetStaticText(const std::string& text, bool redraw) { SetStaticText(text.c_str(), redraw); }

std::string KytCarbonControl::GetEditText() const
{
    if (!control)
        return std::string();
    CFStringRef text = nullptr;
    Check(GetControlData(control, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr));
    return TakeString(text);
}

void KytCarbonControl::SetEditText(const std::string& text, bool redraw)
{
    if (!control)
        return;
    CFStringRef s = MakeString(text.c_str());
    const OSStatus status = SetControlData(control, 0, kControlEditTextCFStringTag, sizeof s, &s);
    // Released before the status is checked, so a refused text does not leak the string.
    CFRelease(s);
    Check(status);
    if (redraw)
        Draw1Control(control);
}

void KytCarbonControl::SelectAllText()
{
    if (!control)
        return;
    CFStringRef text = nullptr;
    Check(GetControlData(control, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr));
    // the selection counts characters, as the edit text does
    std::string utf8 = TakeString(text);
    SInt16 length = 0;
    // Bytes of the form 10xxxxxx continue a character in UTF-8 and are skipped. An e with an acute
    // accent is the two bytes C3 A9 and counts as 1.
    for (unsigned char c : utf8)
        length = SInt16(length + ((c & 0xC0) != 0x80));
    // The selection record holds 16-bit positions, and the range from 0 to the length covers the
    // whole text.
    const ControlEditTextSelectionRec all{0, length};
    Check(SetControlData(control, 0, kControlEditTextSelectionTag, sizeof all, &all));
    Draw1Control(control);
}

void KytCarbonControl::SetKeyFilter(ControlKeyFilterUPP filter)
{
    if (!filter)
        throw KytCarbonError(paramErr);
    if (control)
        Check(SetControlData(control, 0, kControlEditTextKeyFilterTag, sizeof filter, &filter));
}

void KytCarbonControl::SetFontStyle(int kind, bool redraw)
{
    if (!control)
        throw KytCarbonError(errUnknownControl);
    ControlFontStyleRec style{};
    // The current style is read first because the colour and justification are written back under
    // their masks. Starting from an empty record would reset them.
    Check(GetControlData(control, 0, kControlFontStyleTag, sizeof style, &style, nullptr));
    if (kind == 8 || kind == 9) {
        // Sets the font and leaves out the face mask, so the face bits of the record are not
        // applied.
        style.flags = kControlUseFontMask | kControlUseForeColorMask | kControlUseJustMask;  // 0x49
        style.font = kind == 8 ? kControlFontSmallSystemFont : kControlFontSmallBoldSystemFont;
    } else {
        style.flags = kControlUseFaceMask | kControlUseForeColorMask | kControlUseJustMask;  // 0x4A
        // The font mask is not set, so the control keeps its font. Kind 3 gives bold italic and 0
        // a plain face, and only the low three bits count: 10 is the same as 2, italic.
        style.style = SInt16(kind & 7);
    }
    Check(SetControlFontStyle(control, &style));
    if (redraw)
        HIViewSetNeedsDisplay(control, true);
}

void KytCarbonControl::SetAlertIcon(int kind, bool redraw)
{
    if (!control)
        return;
    const OSType type = kind == 0 ? kAlertStopIcon : kind == 1 ? kAlertNoteIcon : kAlertCautionIcon;
    IconRef icon = nullptr;
    Check(GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, &icon));
    ControlButtonContentInfo content{};
    content.contentType = kControlContentIconRef;
    // contentType names the member of the union that is filled, so the two must be changed
    // together.
    content.u.iconRef = icon;
    const OSStatus status = SetControlData(control, 0, kControlIconContentTag, sizeof content, &content);
    // GetIconRef acquired a reference, which is given back before Check can throw.
    ReleaseIconRef(icon);
    Check(status);
    if (redraw)
        Draw1Control(control);
}

// ---- KytCarbonActionControl

KytCarbonActionControl::KytCarbonActionControl(const KytCarbonDialog* dialog, OSType signature, SInt32 id,
                                               bool allowMissing)
    : KytCarbonControl(dialog, signature, id, allowMissing)
{
}

KytCarbonActionControl::~KytCarbonActionControl()
{
    if (control)
        SetControlReference(control, 0);
}

void KytCarbonActionControl::InstallActionProc()
{
    if (!control)
        return;
    // The word holds a handle and not a pointer, so ActionProc looks the object up instead of
    // using an address that may be out of date. It is set before the action so that the first call
    // already finds it.
    SetControlReference(control, SRefCon(GetHandle()));
    SetControlAction(control, NewControlActionUPP(ActionProc));
}

void KytCarbonActionControl::ActionProc(ControlRef control, ControlPartCode)
{
    const SRefCon word = GetControlReference(control);
    // Zero is the word of a control whose wrapper is gone. The upper limit keeps the cast below
    // from cutting a larger word down to the handle of some other object.
    if (word <= 0 || word > SRefCon(UINT32_MAX))
        return;
    // A handle of another class fails the cast, and the action is then ignored.
    if (auto* target = dynamic_cast<KytCarbonActionControl*>(KytHandledClass::FromHandle(uint32_t(word))))
        target->OnAction();
}

// ---- reports

void KytReportDialogFailure(const char* sourceFile, int line, const char* name, KytDialogStage stage, void* parent)
{
    const char* doing = stage == KytDialogStage::kInitializing ? "initializing" : "displaying";
    try {
        // Throws the exception being handled again so that the clauses below can sort it by type.
        // Outside a catch block there is none, and this statement would end the program.
        throw;
    } catch (const KytCarbonError& e) {
        KytReportWarning(parent, sourceFile, line, "Error %d occured when %s %s.\nPlease contact Kytmark Systems.",
                         int(e.status), doing, name);
    } catch (...) {
        KytReportWarning(parent, sourceFile, line, "An error occured when %s %s.\nPlease contact Kytmark Systems.",
                         doing, name);
    }
}

void KytReportResourceFailure(const std::string& resource, const std::string& why)
{
    // Standard error as well as the log: the alert that would show it may be
    // what failed to load.
    std::fprintf(stderr, "corvane: the resource \"%s\" cannot be loaded: %s\n", resource.c_str(), why.c_str());
    // Pushes the text out at once, in case the failure that caused it also ends the program.
    std::fflush(stderr);
    KytLog(__FILE__, __LINE__, "the resource \"%s\" cannot be loaded: %s\n", resource.c_str(), why.c_str());
}

bool KytFindSharedBundle(FSRef* out) { return KytRegistry::FindResourceFile("Corvane4Common.bundle", nullptr, out); }
