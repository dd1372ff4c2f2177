// The library browser's menu commands: their status by the selection, their
// actions, the context menu, and the two longer ones, New Folder and Export.
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "framework/kyt_utf8_converter.h"
#include "app/dialog_edit_info_mac.h"
#include "app/dialog_generic_textbox.h"
#include "app/dialog_rename_mac.h"
#include "app/plx.h"
#include "app/plx_browser.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_nav_dialogs.h"

namespace {

// The stored "Default_Instrument".
int DefaultInstrument()
{
    // Starts at 0, the value ProcessCommand stores to clear the default, so an id the registry
    // call leaves untouched reads as no default.
    int id = 0;
    PlxRegistry::GetDefaultInstrument(id);
    return id;
}

// Takes exactly four characters plus the terminator, so a literal of another length does not
// compile; this is why "cut " carries a trailing blank. Being constexpr, the result can serve as a
// case label.
constexpr unsigned Code(const char (&c)[5]) { return FourCC(c); }

// The one selected browser item, or null when the selection is not exactly one item.
PlxBrowserItem* OneItem(KytTreeView& tree)
{
    std::vector<KytTreeViewItem*> selected;
    tree.GetSelectedItems(selected);
    // The cast also gives null when the single selected item is not a browser item, so callers
    // need only one null test.
    return selected.size() == 1 ? dynamic_cast<PlxBrowserItem*>(selected[0]) : nullptr;
}

PlxDbTree::EType TypeOf(const PlxBrowserItem* item)
{
    // A null item or one without a node gives the value 0 instead of a dereference, so OneItem's
    // result can be passed in unchecked.
    return item && item->GetRow() ? item->GetRow()->type : PlxDbTree::EType(0);
}

// Serves as menu text and as the test for whether a type can be opened: null means it cannot.
// GetCommandStatus and ProcessCommand both rely on it, so a type added here is enabled and handled
// together.
const char* OpenText(PlxDbTree::EType type)
{
    switch (type) {
    case PlxDbTree::Instrument: return "Open Inst&rument";
    case PlxDbTree::Library: return "Open Sub-Patc&h";
    case PlxDbTree::Preset: return "Open P&reset";
    case PlxDbTree::MidiLink: return "Open &MidiLinks";
    case PlxDbTree::Performance: return "Open &Performance";
    default: return nullptr;
    }
}

// Works like OpenText for the info dialog. Performances can be opened but have no entry here, so
// "GInf" stays disabled for them.
const char* InfoText(PlxDbTree::EType type)
{
    switch (type) {
    case PlxDbTree::Instrument: return "Instrument &Info...";
    case PlxDbTree::Library: return "Sub-Patch &Info...";
    case PlxDbTree::Preset: return "Preset &Info...";
    case PlxDbTree::MidiLink: return "Midi Link &Info...";
    default: return nullptr;
    }
}

// Suspends the audio of an application for one scope.
class AudioSuspension {
public:
    // A null application is allowed; both the constructor and the destructor then do nothing.
    explicit AudioSuspension(Plx* application) : application(application)
    {
        if (application)
            application->SuspendAudio();
    }
    ~AudioSuspension()
    {
        if (application)
            application->ResumeAudio(false);
    }
    // A copy would resume the audio a second time, and possibly while the first scope still needs
    // it suspended.
    AudioSuspension(const AudioSuspension&) = delete;
    AudioSuspension& operator=(const AudioSuspension&) = delete;

private:
    Plx* application;
};

}  // namespace

std::string& PlxBrowser::ExportFolder()
{
    // One string for the whole process, shared by all browsers and returned by reference, so that
    // Export can store the next start folder through it.
    static std::string folder;
    return folder;
}

bool PlxBrowser::GetCommandStatus(unsigned code, std::string& menuText, bool& hasMark, bool& markOn)
{
    PlxBrowserItem* one = OneItem(treeView);
    const PlxDbTree::EType type = TypeOf(one);
    const bool editing = treeView.IsEditingText();
    switch (code) {
    case Code("NFol"):
        return one && !one->GetRow()->IsInModuleFolder() && one->IsContainer();
    case Code("open"):
        // The menu text is replaced only when the command is enabled; otherwise the caller's text
        // stays as it was.
        if (const char* text = OpenText(type)) {
            menuText = text;
            return true;
        }
        return false;
    case Code("Impo"):
        return true;
    case Code("Expo"):
        return treeView.GetSelectedCount() > 0;
    case Code("GInf"):
        if (const char* text = InfoText(type)) {
            menuText = text;
            return true;
        }
        return false;
    case Code("Rena"):
        return one && !one->IsTopLevel() && one->GetRow()->IsEditable();
    case Code("SDPe"):
        // Set before the type test, so the disabled command has a text too.
        menuText = "Set as Default";
        if (type != PlxDbTree::Performance)
            return false;
        menuText = "Set Performance as Default";
        hasMark = true;
        markOn = one->GetRow()->item == DefaultInstrument();
        return true;
    case Code("clea"):
        return editing || treeView.CanDeleteSelection(false);
    case Code("copy"):
        return editing || treeView.GetSelectedCount() > 0;
    case Code("past"):
        // With no text being edited, paste needs library data on the clipboard and at most one
        // selected item; an empty selection is enough.
        return editing ||
               (treeView.GetSelectedCount() <= 1 && KytClipboard::Instance().HasFormat(kKytFormatDatabase));
    case Code("cut "):
        // Cut exists for text only; selected library items can be copied or cleared but not cut.
        return editing;
    case Code("undo"):
        if (editing)
            return true;
        break;
    default: break;
    }
    return KytActiveRect::GetCommandStatus(code, menuText, hasMark, markOn);
}

bool PlxBrowser::ProcessCommand(unsigned code)
{
    switch (code) {
    case Code("NFol"):
        NewFolder();
        return true;
    case Code("open"):
        // The selection is tested again here, so a command that arrives without a matching item
        // does nothing yet still counts as handled.
        if (PlxBrowserItem* one = OneItem(treeView); one && OpenText(TypeOf(one))) {
            auto* command = new PlxOpenDbRowCmd(one->GetRow());
            SubmitCommand(command);
            delete command;
        }
        return true;
    case Code("Impo"):
        if (importer) {
            // Keeps the audio suspended until the import command returns or throws.
            AudioSuspension suspension(application);
            importer->RunImportCommand(GetWindow(), this);
        }
        return true;
    case Code("Expo"):
        Export();
        return true;
    case Code("GInf"):
        if (PlxBrowserItem* one = OneItem(treeView); one && InfoText(TypeOf(one))) {
            EditInfoModel model(GetWindow(), library, one->GetRow());
            model.Edit();
        }
        return true;
    case Code("Rena"):
        if (PlxBrowserItem* one = OneItem(treeView)) {
            RenameModel model(GetWindow());
            model.Run(one);
        }
        return true;
    case Code("SDPe"):
        if (PlxBrowserItem* one = OneItem(treeView); one && TypeOf(one) == PlxDbTree::Performance) {
            const int32_t id = one->GetRow()->item;
            // Works as a toggle: with 12 selected, a stored default of 7 becomes 12, and choosing
            // the command again stores 0.
            PlxRegistry::SetDefaultInstrument(id == DefaultInstrument() ? 0 : id);
        }
        return true;
    case Code("clea"):
        // The text edit gets the first chance; the selected items are deleted only when ClearText
        // returns false. Copy and paste below follow the same order.
        if (!treeView.ClearText())
            DeleteSelection();
        return true;
    case Code("copy"):
        if (!treeView.CopyText()) {
            KytClipboard& clipboard = KytClipboard::Instance();
            try {
                KytDataObject* data = clipboard.BeginWrite();
                CopyToClipboard(data);
                clipboard.EndWrite(data);
            } catch (...) {
                // A library that cannot be read leaves the clipboard as it was.
            }
        }
        return true;
    case Code("past"):
        if (!treeView.PasteText()) {
            KytClipboard& clipboard = KytClipboard::Instance();
            KytDataObject* data = clipboard.BeginRead();
            PasteFromClipboard(data);
            clipboard.EndRead(data);
        }
        return true;
    case Code("cut "):
        treeView.CutText();
        return true;
    case Code("undo"):
        // Undo is taken only during a text edit; otherwise it goes on to the base class, matching
        // GetCommandStatus.
        if (treeView.IsEditingText())
            return treeView.UndoText(), true;
        break;
    default: break;
    }
    return KytActiveRect::ProcessCommand(code);
}

bool PlxBrowser::HasContextMenu(const KytPoint&) { return true; }

bool PlxBrowser::GetContextMenuCommands(const KytPoint&, std::vector<UInt32>& commands)
{
    static constexpr UInt32 kCommands[] = {Code("NFol"), Code("open"), 0, Code("Impo"), Code("Expo"), 0,
                                           Code("undo"), Code("redo"), Code("copy"), Code("past"), Code("clea"), 0,
                                           Code("Rena"), 0};
    commands.insert(commands.end(), std::begin(kCommands), std::end(kCommands));
    const PlxBrowserItem* one = OneItem(treeView);
    // The last menu entry depends on the selection: the default mark for one performance when
    // performances are in use, otherwise the info command, also when nothing or several items are
    // selected.
    const bool performance = KytRegistry::UsesPerformances() && TypeOf(one) == PlxDbTree::Performance;
    commands.push_back(performance ? Code("SDPe") : Code("GInf"));
    return true;
}

void PlxBrowser::NewFolder()
{
    const std::vector<PlxBrowserItem*> selected = GetSelectedBrowserItems();
    if (selected.empty() || !selected[0]->IsContainer() || !treeTable)
        return;
    // Holds the node itself rather than the item, since the tree view may delete the item while
    // the dialogs run or the folder is added.
    const NodeRef parent = selected[0]->GetRow();
    std::string name = "Untitled Folder";
    treeTable->MakeUniqueChildName(name, parent->id, false, false);
    DialogGenericTextbox ask(GetWindow());
    if (!ask.Run("New Folder", "Enter folder name:", name) || name.empty())
        return;
    // MakeUniqueChildName changes a name that is taken, so an unchanged candidate means the name
    // is free. Otherwise the changed candidate becomes the next proposal, and the loop goes on
    // until a free name is entered or the user cancels or leaves it empty.
    for (;;) {
        std::string candidate = name;
        treeTable->MakeUniqueChildName(candidate, parent->id, false, false);
        if (candidate == name) {
            // Stays null when AddItem throws a database exception, so that case and an empty
            // result share one warning.
            NodeRef made;
            try {
                made = treeTable->AddItem(name, PlxDbTree::Folder, 0, parent->id, false, false);
            } catch (const KytDbException&) {
                // reported below, as a node that did not come back
            }
            if (made)
                RevealItem(made);
            else
                KytReportWarning(GetWindow(), __FILE__, __LINE__, "Could not create folder.");
            return;
        }
        name = candidate;
        KytReportWarning(GetWindow(), __FILE__, __LINE__, "An item with that name already exists.");
        DialogGenericTextbox again(GetWindow());
        if (!again.Run("New Folder", "Enter folder name:", name) || name.empty())
            return;
    }
}

void PlxBrowser::Export()
{
    // Spans the save dialog as well as the writing, and ends on each way out, the rethrow
    // included.
    AudioSuspension suspension(application);
    const std::vector<PlxBrowserItem*> selected = GetSelectedBrowserItems();
    if (selected.empty())
        return;
    std::string& folder = ExportFolder();
    if (folder.empty())
        folder = KytGetPathVariable("user_desktop");

    std::string name = "Untitled";
    // A single item proposes its own name, converted to UTF-8 for the dialog; several items keep
    // "Untitled".
    if (selected.size() == 1)
        KytUTF8Converter::Instance().ToUtf8(selected[0]->GetRow()->GetName(), name);

    KytFileFilter filter;
    filter.Set((std::string(KytRegistry::GetApplicationName()) + " Exchange Files").c_str(), "",
               KytRegistry::GetExchangeFileExtension());
    std::string path;
    // The dialog may hand back a reply record, which must then be either completed or disposed of
    // on every path below.
    NavReplyRecord* reply = nullptr;
    if (show_save_file_dialog(GetWindow(), path, name.c_str(), "Export", &filter, 1, nullptr, folder.c_str(), 2,
                              &reply)) {
        std::string fileSystemPath;
        // The converted path is for writing only; the remembered folder is cut from the
        // unconverted one.
        KytUTF8Converter::Instance().ToFileSystem(path, fileSystemPath);
        busyCursor.Apply();
        // The export is collected in memory first, so a library error while reading is thrown
        // before the target file is written.
        std::ostringstream text;
        // Built element by element because PlxExchangeItem is the second base class: each pointer
        // needs converting, and reinterpreting the vector would give wrong addresses.
        const std::vector<const PlxExchangeItem*> items(selected.begin(), selected.end());
        bool written = false;
        try {
            exchangeWriter.Write(library, items, text);
            written = PlxWriteExchangeFile(fileSystemPath, text.str());
        } catch (...) {
            // A damaged library: the caller reports it; the dialog's reply goes.
            idleCursor.Apply();
            folder = KytRemoveLastPathComponent(path);
            if (reply) {
                NavDisposeReply(reply);
                delete reply;
            }
            throw;
        }
        idleCursor.Apply();
        if (written) {
            KytCompleteSaveReply(reply);
        } else if (reply) {
            // NavDisposeReply releases what the record refers to, and the delete frees the record
            // itself.
            NavDisposeReply(reply);
            delete reply;
        }
        // Remembered even when writing failed, but not when the dialog was cancelled.
        folder = KytRemoveLastPathComponent(path);
    }
    filter.Clear();
}
