// The main window's menu commands: their status (enabled, text, mark) and
// their actions, the Tab key, and the custom commands the browser and the
// views send to open, reveal and load library items. Document codes go to the
// current document's interface, library codes to the browser; the rest are
// performed here.
#include "app/plx_window.h"

#include "database/plx_db.h"
#include "database/plx_db_module.h"
#include "framework/kyt_file_utils.h"
#include "framework/kyt_names.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "modular/module.h"
#include "platform/ls_find_application.h"
#include "platform/mac_types.h"
#include "app/dialog_about_mac.h"
#include "app/dlg_program_changes_mac.h"
#include "app/edit_midi_link_dialog.h"
#include "app/plx.h"
#include "exchange/plx_import.h"
#include "app/plx_settings_dialogs.h"
#include "preferences/plx_registry.h"
#include "app/synth_document.h"
#include "app/synth_document_ui.h"
#include "modular/type_record.h"
#include "synth/synth.h"
#include "toolkit/kyt_control_keys.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The maker's pages; build settings of this product.
constexpr const char* kHomePage = "https://www.kytmark.example/";
constexpr const char* kForumPage = "https://www.kytmark.example/forum/";
constexpr const char* kSupportPage = "https://www.kytmark.example/support/";

// The Tab key as the toolkit codes it.
constexpr int kTabKey = 0x00400000;

// Packs the four characters with the first in the top byte, so "save" compares as 0x73617665. Each
// name needs four characters, and shorter codes are padded with a space, as in "cut " and "new ".
// The UInt8 casts keep a character above 127 from spreading its sign into the other bytes.
bool IsOneOf(unsigned code, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const OSType c = (OSType(UInt8(name[0])) << 24) | (OSType(UInt8(name[1])) << 16) |
                         (OSType(UInt8(name[2])) << 8) | OSType(UInt8(name[3]));
        if (c == code)
            return true;
    }
    return false;
}

// Codes the current document's interface answers and performs.
const std::initializer_list<const char*> kDocumentCodes = {"Comp", "EdML", "ReMP", "SMLA", "SPeA", "SPer", "SvML", "SvPA",
                                                           "SvPr", "SwMP", "pref", "redo", "save", "svas", "undo"};
// Codes of the library browser.
const std::initializer_list<const char*> kBrowserCodes = {"Expo", "GInf", "NFol", "Rena", "SDPe",
                                                          "clea", "copy", "cut ", "open", "past"};

// The synth's selected control of the document, or null.
t_module* SelectedModule(SynthDocument* document, int* parameter)
{
    Synth* synth = document ? document->GetSynth() : nullptr;
    t_module* module = synth ? synth->GetSelectedModule() : nullptr;
    // Written only when a module is selected, so callers set their own starting value. Those that
    // need just the module pass null.
    if (module && parameter)
        *parameter = synth->GetSelectedParameter();
    return module;
}

bool RestorePending()
{
    // Starts as false, so a registry call that leaves the value alone counts as no restore
    // pending.
    bool pending = false;
    PlxRegistry::GetRestoreFactory(pending);
    return pending;
}

// Sets the flag for the life of a call.
class Guard {
public:
    // The destructor sets the flag to false and does not bring back an earlier value, so callers
    // must test the flag before they make a guard. Copying is barred because the copy's end would
    // clear the flag too soon.
    explicit Guard(bool& flag) : flag(flag) { flag = true; }
    ~Guard() { flag = false; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& flag;
};

}  // namespace

// Serves both the status query and the action. With status true the three pointers are
// dereferenced and must be set; ProcessCommand passes false and leaves them null. Without a
// current interface the answer is false, which disables the command or reports it as not handled.
bool PlxWindow::ForwardToDocument(unsigned code, std::string* text, bool* usesMark, bool* checked, bool status)
{
    SynthDocumentUi* ui = GetCurrentDocumentUi();
    if (!ui)
        return false;
    return status ? ui->GetCommandStatus(code, *text, *usesMark, *checked) : ui->ProcessCommand(code);
}

// Covers two groups of codes: adding and learning a link need a selected control and the player,
// while the remaining four also need that control to have a link already.
bool PlxWindow::MidiLinkStatus(unsigned code, std::string& text)
{
    SynthDocument* document = application->GetCurrentDocument();
    int parameter = 0;
    t_module* module = SelectedModule(document, &parameter);
    const bool player = application->GetMode() == 1;
    if (IsOneOf(code, {"ANML", "ANMC", "LeML", "LeMC"})) {
        // With no control selected, adding is disabled but learning stays enabled; ProcessCommand
        // then hands LearnMidiLink a null module.
        if (!module)
            return IsOneOf(code, {"LeML", "LeMC"});
        // Only these two codes name the control in their text; ANMC and LeMC leave the text alone.
        // A control shown as "Cutoff" gives "Add MIDI Link to Cutoff...". An empty name keeps the
        // text that came in.
        if (IsOneOf(code, {"ANML", "LeML"})) {
            const std::string name = document->GetControlDisplayName(module, parameter);
            if (!name.empty())
                text = (code == FourCC("ANML") ? "Add MIDI Link to " + name + "..." : "Learn MIDI Link for " + name);
        }
        // The text above is set in the builder too, where the command itself is disabled.
        return player;
    }
    // 'FoML', 'FoMC', 'SMMn', 'SMMx': the selected control has a link.
    return player && module && document->GetSynth()->SelectionHasLink();
}

// The groups are tried in turn and the first match answers. What none of them claims goes to
// KytWindow, so a new code needs an entry here and another in ProcessCommand.
bool PlxWindow::GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked)
{
    // This window is the root of the command chain, so a query forwarded to the document or the
    // browser could come back up to it. The flag answers such a nested query with false instead of
    // going round again.
    if (inStatus)
        return false;
    Guard guard(inStatus);
    if (IsOneOf(code, {"ANML", "ANMC", "LeML", "LeMC", "FoML", "FoMC", "SMMn", "SMMx"}))
        return MidiLinkStatus(code, text);
    if (IsOneOf(code, kDocumentCodes))
        return ForwardToDocument(code, &text, &usesMark, &checked, true);
    // Enabled by the browser's visibility, although ProcessCommand sends the action to the
    // document's interface.
    if (code == FourCC("Loca"))
        return IsBrowserVisible();
    if (code == FourCC("Impo"))
        return importer != nullptr;
    // The browser exists only between CreatePanes and Detach; outside that time its commands are
    // disabled rather than forwarded.
    if (IsOneOf(code, kBrowserCodes))
        return browser.IsCreated() && browser.GetCommandStatus(code, text, usesMark, checked);
    if (code == FourCC("Clos"))
        return !application->IsCurrentDocumentReplaceable();
    // With a single document there is no other to step to.
    if (IsOneOf(code, {"Next", "Prev"}))
        return application->GetDocuments().size() > 1;
    if (code == FourCC("PrAP"))
        return !application->IsPlugin() && application->GetAudioPortManager()->SupportsDeviceSelection();
    if (IsOneOf(code, {"PrAS", "PrMS"}))
        return !application->IsPlugin();
    if (code == FourCC("ReFa")) {
        // One command both asks for the restore and calls it off, so its text follows the pending
        // flag, which RestoreFactoryCommand tests as well.
        text = RestorePending() ? "&Cancel Library Restore..." : "Restore Fa&ctory Library...";
        return true;
    }
    if (code == FourCC("ShBr")) {
        text = IsBrowserVisible() ? "Hide Browser" : "Show Browser";
        return true;
    }
    if (code == FourCC("Swit")) {
        SynthDocumentUi* ui = GetCurrentDocumentUi();
        if (!ui)
            return false;
        text = ui->GetModeSwitchTitle();
        // The same two conditions SwitchMode checks before it goes to the player, so the menu item
        // is disabled where the command would only warn. Here they apply in either mode.
        return ui->CanShowPlayer() && !ui->IsEmpty();
    }
    if (code == FourCC("abou")) {
        text = std::string("&About ") + KytRegistry::GetApplicationName() + "...";
        return true;
    }
    if (IsOneOf(code, {"ANOf", "EdPC", "Manu", "QuRe", "new ", "quit", "Web ", "WebF", "WebS"}))
        return true;
    return KytWindow::GetCommandStatus(code, text, usesMark, checked);
}

// True means the code was recognised, even if there was nothing to act on, such as no open
// document. Forwarded codes and "new " return the result of the call instead.
bool PlxWindow::ProcessCommand(unsigned code)
{
    // A command started while another is running is refused. The flag is separate from the status
    // one, so a running command can still have its menu status queried.
    if (inCommand)
        return false;
    Guard guard(inCommand);
    // May be null, which is why each branch that uses it tests it first.
    SynthDocument* document = application->GetCurrentDocument();
    if (IsOneOf(code, {"ANML", "ANMC"})) {
        AddMidiLinkCommand();
        return true;
    }
    if (IsOneOf(code, {"LeML", "LeMC"})) {
        if (document)
            document->LearnMidiLink(SelectedModule(document, nullptr));
        return true;
    }
    if (IsOneOf(code, {"FoML", "FoMC"})) {
        if (document)
            document->ForgetMidiLinks(SelectedModule(document, nullptr));
        return true;
    }
    if (code == FourCC("SMMn") || code == FourCC("SMMx")) {
        if (document)
            code == FourCC("SMMn") ? document->SetMidiLinkMinimum() : document->SetMidiLinkMaximum();
        return true;
    }
    if (code == FourCC("ANOf")) {
        application->RequestAllNotesOff();
        return true;
    }
    if (code == FourCC("Clos")) {
        PlxAudioSuspension suspension(*application);
        SynthDocumentUi* ui = GetCurrentDocumentUi();
        // A document without an interface has nobody to ask and closes at once. The close is not
        // forced, unlike the one in QueryClose, so here a blank replacement may be made.
        if (!application->HasNoCurrentDocument() && (!ui || ui->QuerySaveChanges()))
            application->CloseCurrentDocument(false);
        return true;
    }
    if (IsOneOf(code, kDocumentCodes) || code == FourCC("Loca"))
        return ForwardToDocument(code, nullptr, nullptr, nullptr, false);
    if (code == FourCC("Impo")) {
        if (importer)
            importer->RunImportCommand(this, &browser);
        return true;
    }
    if (IsOneOf(code, kBrowserCodes))
        return browser.IsCreated() && browser.ProcessCommand(code);
    if (code == FourCC("EdPC")) {
        // Null when the window was made without a database, because CreateProgramChanges then
        // makes no record.
        if (programChanges)
            programChanges->Show();
        return true;
    }
    if (code == FourCC("Manu") || code == FourCC("QuRe")) {
        std::string path;
        const bool found = code == FourCC("Manu")
                               ? PlxRegistry::GetManualPath(path)
                               : PlxRegistry::GetHelpDocumentPath(
                                     (std::string(KytRegistry::GetApplicationName()) + " - Quick Reference").c_str(),
                                     path);
        // A missing file does nothing; a file no viewer can show is said, or the user waits for nothing.
        if (found && !KytOpenWithDefaultApp(path.c_str()))
            KytReportWarning(this, __FILE__, __LINE__,
                             "Corvane could not open \"%s\": no application to show PDF documents was found "
                             "(xdg-open failed). Open the file with a PDF viewer of your choice.",
                             path.c_str());
        return true;
    }
    if (code == FourCC("Next")) {
        application->SelectNextDocument();
        return true;
    }
    if (code == FourCC("Prev")) {
        application->SelectPreviousDocument();
        return true;
    }
    if (code == FourCC("PrAP")) {
        CAudioPortManager* ports = application->GetAudioPortManager();
        // The port has no settings window of its own here: the system's sound settings program sets the
        // latency (the JACK buffer size) instead.
        std::string program, title;
        // The steps run from left to right and stop at the first success: the port's own setup
        // program, then finding a system settings program, then launching it. The warning comes
        // only when all of that fails, and an empty program name chooses the text that says none
        // is installed. That text goes in through "%s", so a percent sign in a program's name is
        // not read as a format.
        if (ports->SupportsDeviceSelection() && !ports->OpenSetupApplication(this) &&
            !(LSFindSoundSettingsProgram(program, title) && LSLaunchProgram(program) == noErr))
            KytReportWarning(this, __FILE__, __LINE__, "%s",
                             program.empty()
                                 ? "No sound settings program (QjackCtl, Cadence or PulseAudio Volume Control) is "
                                   "installed: set the latency in your JACK or PulseAudio configuration, and "
                                   "choose the device under Audio Settings..."
                                 : ("Could not start " + program + ".").c_str());
        return true;
    }
    if (code == FourCC("PrAS")) {
        RunAudioSettings();
        return true;
    }
    if (code == FourCC("PrMS")) {
        RunMidiSettings();
        return true;
    }
    if (code == FourCC("ReFa")) {
        RestoreFactoryCommand();
        return true;
    }
    if (code == FourCC("ShBr")) {
        ShowBrowser(!IsBrowserVisible());
        return true;
    }
    if (code == FourCC("Swit")) {
        SwitchMode();
        return true;
    }
    if (code == FourCC("abou")) {
        ShowAbout();
        return true;
    }
    if (code == FourCC("new "))
        return application->NewDocument();
    if (code == FourCC("quit")) {
        QuitIfMainWindow();
        return true;
    }
    if (IsOneOf(code, {"Web ", "WebF", "WebS"})) {
        const char* url = code == FourCC("Web ") ? kHomePage : code == FourCC("WebF") ? kForumPage : kSupportPage;
        if (!KytLaunchUrl(url))
            KytReportWarning(this, __FILE__, __LINE__,
                             "Corvane could not open \"%s\": no web browser was found (xdg-open failed).", url);
        return true;
    }
    return KytWindow::ProcessCommand(code);
}

void PlxWindow::AddMidiLinkCommand()
{
    SynthDocument* document = application->GetCurrentDocument();
    int parameter = 0;
    t_module* module = SelectedModule(document, &parameter);
    // A selected module implies a document and a synth, so neither is tested again below.
    if (!module)
        return;
    // The dialog opens with these values. If it is cancelled they are dropped and no link is made.
    int channel = 1, controller = 17, minimum = 0, maximum = 127;
    // Owned here and freed when the function ends; the dialog only borrows the pointer.
    std::unique_ptr<Parameter> display(module_display_parameter(module, parameter));
    if (!RunEditMidiLink(document->GetControlDisplayName(module, parameter), channel, controller, minimum, maximum,
                         display.get()))
        return;
    // The bounds are scaled from the dialog's 0..127 to the range 0 to 1, so 64 becomes about
    // 0.504. The module is identified by its path, not by its pointer.
    document->AddMidiLink(document->GetSynth()->GetModulePath(module), parameter, 0, channel, controller,
                          PlxMidiLinkBound(minimum), PlxMidiLinkBound(maximum));
}

// Runs from the menu command and also from OnTimer when audio setup has been requested, so an
// override must not rely on a menu having started it. Both callers ignore the result.
bool PlxWindow::RunAudioSettings() { return AudioSettingsModel(this, *application->GetAudioPortManager()).Run(); }

bool PlxWindow::RunMidiSettings() { return MidiSettingsModel(this, *application->GetMidiManager()).Run(); }

bool PlxWindow::RunEditMidiLink(const std::string& name, int& channel, int& controller, int& minimum, int& maximum,
                                Parameter* parameter)
{
    EditMidiLinkModel model(this);
    // Run takes the controller before the channel, the reverse of this function's own order. Both
    // are plain ints, so the compiler would not notice a swap. On cancel the caller's values are
    // left untouched.
    if (!model.Run(true, name, controller, channel, minimum, maximum, parameter))
        return false;
    channel = model.channel;
    controller = model.controller;
    minimum = model.minimum;
    maximum = model.maximum;
    return true;
}

namespace {

// The window's program-changes record: the dialog, which makes its Carbon
// window only when first shown.
class ProgramChangesRecord : public PlxProgramChangesDialog {
public:
    ProgramChangesRecord(KytWindow* window, PlxDb* database, int itemType, Plx* application)
        : dialog(window, database, itemType, application)
    {
    }
    void Show() override { dialog.Show(); }

private:
    DialogProgramChanges dialog;
};

}  // namespace

// The caller owns the result, and Init puts it in a unique_ptr. Without a database there is
// nothing to map and the result is null.
PlxProgramChangesDialog* PlxWindow::CreateProgramChanges(PlxDb* database, int itemType)
{
    return database ? new ProgramChangesRecord(this, database, itemType, application) : nullptr;
}

// The optional control is the VST window's alone (its override); the main
// window of the program and of the Audio Unit build leave it hidden.
bool PlxWindow::ShowAbout() { return DialogAbout(this).Show(false); }

// Deletes nothing itself: it only sets or clears a registry flag, and the messages tell the user
// when the restore will take place. With a restore already pending the command is a cancel and
// asks no question.
void PlxWindow::RestoreFactoryCommand()
{
    if (RestorePending()) {
        PlxRegistry::SetRestoreFactory(false);
        KytRegistry::Synchronize();
        KytReportWarning(this, __FILE__, __LINE__, "The factory library will not be restored.");
        return;
    }
    const bool yes = KytAskYesNoText(
        "Restore Factory Library",
        std::string("This will restore the original performances, instruments, presets and MIDI maps. ") +
            "Everything else will be deleted.\n\n" +
            "This operation can not be undone easily. Before proceeding, we recommend that you make a backup of "
            "your work using the Export command. Please refer to the manual for more details.\n\n" +
            "Are you sure that you want to restore the factory library?");
    if (!yes) {
        PlxRegistry::SetRestoreFactory(false);
        KytRegistry::Synchronize();
        return;
    }
    PlxRegistry::SetRestoreFactory(true);
    // Synchronised straight after the change, because the flag is meant for a later start of the
    // application or plug-in.
    KytRegistry::Synchronize();
    if (application->IsPlugin())
        KytReportWarning(this, __FILE__, __LINE__,
                         "To restore the factory library, you will need to close your project and reopen it.");
    else
        KytReportWarning(this, __FILE__, __LINE__, "The factory library will be restored the next time you launch %s.",
                         KytRegistry::GetApplicationName());
}

bool PlxWindow::HandleKeyDown(int key, int modifiers)
{
    if (key == kTabKey) {
        SynthDocumentUi* ui = GetCurrentDocumentUi();
        // Tab is taken only when the current document can show the player; otherwise it goes on to
        // KytWindow as an ordinary key. With an empty patch in the builder SwitchMode just warns,
        // and the key still counts as used.
        if (ui && ui->CanShowPlayer()) {
            SwitchMode();
            return true;
        }
    }
    return KytWindow::HandleKeyDown(key, modifiers);
}

// The opened flag is the reply to the browser, which reads it after the call. It is set once the
// open has been attempted, even if the user declined a question on the way. An empty row or a type
// not listed leaves it as it came.
void PlxWindow::OpenItem(PlxOpenDbRowCmd& command)
{
    const TreeRef& item = command.row;
    if (!item)
        return;
    PlxAudioSuspension suspension(*application);
    switch (item->type) {
    case PlxDbTree::Instrument:
        // Notes are released before the current sound is replaced; the preset, library and
        // performance cases do the same.
        application->RequestAllNotesOff();
        // The hider must be taken down again after the load, so a new way out between the two
        // calls would leave the pane covered.
        ShowHider(true);
        application->OpenInstrument(item, true, true);
        command.opened = true;
        ShowHider(false);
        break;
    case PlxDbTree::Preset:
        application->RequestAllNotesOff();
        // Load mode 1 makes LoadPreset open the preset's own instrument first and then ask for
        // confirmation, unless the current document takes the preset itself.
        LoadPreset(item, 1);
        command.opened = true;
        break;
    case PlxDbTree::Library:
        application->RequestAllNotesOff();
        application->OpenInstrument(item, true, true);
        command.opened = true;
        break;
    case PlxDbTree::MidiLink:
        LoadMidiLinks(item);
        command.opened = true;
        break;
    case PlxDbTree::Performance:
        application->RequestAllNotesOff();
        ShowHider(true);
        // The player mode is set before the load, and the interface is looked up only afterwards,
        // because loading a performance can change which document is current.
        application->SetCurrentMode(1);
        application->LoadPerformance(item);
        if (SynthDocumentUi* ui = GetCurrentDocumentUi())
            ui->RefreshPlayer();
        command.opened = true;
        ShowHider(false);
        break;
    default:
        break;
    }
}

void PlxWindow::OpenSubpatch(const std::string& name)
{
    PlxAudioSuspension suspension(*application);
    application->RequestAllNotesOff();
    PlxDbTreeTable::NodeList found;
    if (database)
        database->treeTable->GetByTypeAndName(PlxDbTree::Library, name, found);
    // Without a database the list stays empty, so that case ends in the same warning as an unknown
    // name. Where several sub-patches share the name, the first one found is opened.
    if (found.empty()) {
        KytReportWarning(this, __FILE__, __LINE__, "Could not find sub-patch.");
        return;
    }
    application->OpenInstrument(found.front(), true, true);
}

void PlxWindow::RevealItem(const TreeRef& item)
{
    // An item that was not found leaves the browser as it is, so a hidden browser does not open
    // with nothing to show.
    if (!item)
        return;
    // Shown before the reveal, or the item would be brought up in a pane the user cannot see.
    // ShowBrowser does nothing if the browser is already visible.
    ShowBrowser(true);
    browser.RevealItem(item);
}

bool PlxWindow::HandleCustomCommand(KytCustomCommand* command)
{
    // The browser keeps its open command (it reads the opened flag after);
    // every other command taken here becomes the window's.
    if (auto* open = dynamic_cast<PlxOpenDbRowCmd*>(command)) {
        OpenItem(*open);
        return true;
    }
    if (auto* sub = dynamic_cast<PlxOpenSubpatchCmd*>(command)) {
        OpenSubpatch(sub->name);
    } else if (auto* reveal = dynamic_cast<PlxRevealTreeRow*>(command)) {
        if (database)
            RevealItem(database->treeTable->GetRow(reveal->nodeId));
    } else if (auto* type = dynamic_cast<PlxRevealTypeName*>(command)) {
        if (!database)
            return true;
        TreeRef item;
        // The name is tried first as a built-in module's internal name, whose id leads to its tree
        // row.
        if (auto module = database->moduleTable->GetByInternalName(type->name)) {
            item = database->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id);
        } else {
            // Otherwise it is taken as a sub-patch name, with underscores turned into spaces:
            // "Soft_Clip" is looked up as "Soft Clip". The copy leaves the command's own name
            // unchanged.
            std::string name = type->name;
            KytUnderscoresToSpaces(name);
            PlxDbTreeTable::NodeList found;
            database->treeTable->GetByTypeAndName(PlxDbTree::Library, name, found);
            if (!found.empty())
                item = found.front();
        }
        // Still null when neither lookup found a row, and RevealItem then does nothing.
        RevealItem(item);
    } else if (auto* preset = dynamic_cast<PlxLoadModulePresetCmd*>(command)) {
        LoadPreset(preset->preset, 1);
    } else if (auto* links = dynamic_cast<PlxLoadMidiLinksCmd*>(command)) {
        LoadMidiLinks(links->midiLinks);
    } else if (dynamic_cast<PlxSwitchModeCmd*>(command)) {
        SwitchMode();
    } else {
        return KytWindow::HandleCustomCommand(command);
    }
    // Reached only by commands performed above. The open command, which the browser still reads,
    // and a command passed on to KytWindow have both returned before this and must not be deleted
    // here.
    delete command;
    return true;
}
