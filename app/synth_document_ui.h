// SynthDocumentUi: the abstract base of a document's interface in the main
// window. It takes part in the window's command chain, handles the
// document's commands, switches it between player and builder and saves it;
// the edition implements the pure operations and builds the views. Also
// PlxSwitchModeCmd, the custom command that asks the main window to switch
// the current document between player and builder. UI thread.
#pragma once
#include "toolkit/kyt_command_handler.h"

#include <string>

class Plx;
class PlxDb;
class PlxParameterSetUI;
class SynthDocument;

class SynthDocumentUi : public KytCommandHandler {
public:
    // No super-handler; every link null until Initialize.
    SynthDocumentUi();
    // Deletes a parameter-set interface Detach has not.
    ~SynthDocumentUi() override;

    // Called once by the main window right after it made the interface and
    // the parameter-set interface (whose ownership passes here): stores the
    // five values. Overrides call the base first. True.
    virtual bool Initialize(Plx* application, PlxDb* database, KytCommandHandler* parentHandler,
                            SynthDocument* document, PlxParameterSetUI* parameterSetUi);
    virtual void ApplyMode() = 0;
    // Deletes the parameter-set interface. Called by the main window before
    // it deletes the interface; overrides call the base last.
    virtual void Detach();
    virtual void SetActive(bool active) = 0;
    virtual void SaveInstrument() = 0;
    virtual void SaveInstrumentAs() = 0;
    virtual bool HasRunningSynth() = 0;
    virtual void SaveAll() = 0;
    // The document's IsReusable; false without a document.
    virtual bool IsReusable();
    virtual void RefreshPlayer() {}
    virtual void RefreshPanels() {}
    virtual bool CanShowPlayer() { return false; }
    virtual bool CanClose() { return true; }
    // Empty here, so a menu built from an interface that does not override it
    // shows no mode switch; the edition answers "Show Builder" or "Show Player".
    virtual std::string GetModeSwitchTitle() { return std::string(); }
    // The main window's questions and steps. Each true by default: asked
    // before the document closes (false cancels), before a preset (request 1)
    // or a MIDI link map is loaded into it (false cancels), after Initialize
    // (the views are built), when the window goes (the views are released),
    // and to apply the other mode.
    virtual bool QuerySaveChanges() { return true; }
    virtual bool ConfirmLoadPreset(int) { return true; }
    virtual bool ConfirmLoadMidiLinks() { return true; }
    virtual bool RestoreViews() { return true; }
    virtual bool ReleaseViews() { return true; }
    virtual bool ToggleMode() { return true; }
    // The document has no patch: the document's IsEmpty; true without one.
    virtual bool IsEmpty();

    Plx* GetApplication() const { return application; }
    PlxDb* GetDatabase() const { return database; }
    KytCommandHandler* GetParentHandler() const { return parentHandler; }
    SynthDocument* GetDocument() const { return document; }
    PlxParameterSetUI* GetParameterSetUi() const { return parameterSetUi; }

protected:
    Plx* application = nullptr;                   // not owned
    PlxDb* database = nullptr;                    // not owned
    KytCommandHandler* parentHandler = nullptr;   // the main window, not owned
    SynthDocument* document = nullptr;            // not owned
    PlxParameterSetUI* parameterSetUi = nullptr;  // owned
};

// Posted through the command chain by the toolbar's mode button; the main
// window recognises it by its class.
class PlxSwitchModeCmd : public KytCustomCommand {};
