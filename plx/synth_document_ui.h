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
