/*
 * Shows the navigation dialogs as toolkit dialogs, either a folder browser for open, save and
 * choose-folder or the save-changes alert. Run picks the class from the dialog's description, runs
 * it modally and leaves the outcome in the NavDialogRef through NavDialogSetAnswer. In the
 * browser, commands arrive at HandleCommand: moving between folders refills the list through Enter
 * and Fill, and the default button goes through Accept, which decides whether the dialog may
 * close. The list and the browser share row ids: row n stands for items[n - 1], so the items and
 * the rows must be rebuilt together.
 */
#include "toolkit/kyt_nav_dialog_window.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_carbon_list_view.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace {

namespace fs = std::filesystem;

constexpr OSType kSig = FourCC("KYTc");
constexpr UInt32 kUp = FourCC("NvUp");
constexpr UInt32 kDontSave = FourCC("NvDS");
// The low byte is zero so that an index can be added to it. HandleCommand subtracts the base
// again, so entry 2 is sent as base + 2 and comes back as 2.
constexpr UInt32 kPopupBase = FourCC("NvP\0");  // + the entry's index
constexpr DataBrowserPropertyID kName = FourCC("name");

// Takes the bytes from the highest down, so 0x4B595430 becomes "KYT0".
std::string FourChars(UInt32 c)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((c >> shift) & 0xFF);
    return s;
}

class Browser;

// The folder list: a double click on a folder enters it.
class FolderList : public KytCarbonListView {
public:
    FolderList(const KytCarbonDialog* dialog, Browser* browser) : KytCarbonListView(dialog, 13010), browser(browser) {}
    void OnItemDoubleClicked(DataBrowserItemID row) override;

private:
    Browser* browser;
};

// The open, save and choose-folder dialog.
class Browser : public KytCarbonDialog {
public:
    // Members are initialised in the order they are declared, so the comma expression in
    // nameLabel's initialiser loads the dialog layout before the first control is looked up in it.
    // A control declared above nameLabel would be looked up before the layout exists.
    explicit Browser(NavDialogRef dialog)
        : d(dialog),
          what(NavDialogDescribe(dialog)),
          nameLabel((LoadCommonDialog("13000 Navigation"), this), kSig, 13002),
          name(this, kSig, 13003),
          location(this, kSig, 13004),
          formatLabel(this, kSig, 13011),
          popup(this, kSig, 13012),
          action(this, kSig, 13001),
          cancel(this, kSig, 13021),
          list(this, this)
    {
        const bool save = what.kind == kNavKindPutFile;
        SetTitle(!what.windowTitle.empty() ? what.windowTitle : what.clientName);
        const char* verb = save ? "Save" : what.kind == kNavKindChooseFolder ? "Choose" : "Open";
        action.SetTitle(what.actionButtonLabel.empty() ? verb : what.actionButtonLabel, false);
        if (!what.cancelButtonLabel.empty())
            cancel.SetTitle(what.cancelButtonLabel, false);
        nameLabel.SetVisible(save, false);
        name.SetVisible(save, false);
        // The pop-up needs both entries and a dialog that does not forbid it; otherwise the label
        // and the control are hidden and no menu is built.
        const bool hasPopup = !(what.flags & kNavNoTypePopup) && !what.popup.empty();
        formatLabel.SetVisible(hasPopup, false);
        popup.SetVisible(hasPopup, false);
        if (hasPopup)
            FillPopup();
        if (list.Setup(1, kName) != noErr)
            throw KytCarbonError(paramErr);
        list.SetSortColumn(kName, true);

        // The remembered folder is only the starting guess. The start event gives the dialog's
        // event handler the chance to ask for a location, which is therefore read after the event
        // and wins if it is an existing folder.
        folder = Remembered();
        NavDialogSendEvent(d, kNavCBStart);
        if (const std::string asked = NavDialogRequestedLocation(d); IsFolder(asked))
            folder = asked;
        // Entries count from 0 and the control's values from 1, so entry 2 is shown by value 3. A
        // negative entry leaves the value 1 set by FillPopup.
        if (hasPopup && NavDialogSelectedPopupEntry(d) >= 0)
            popup.SetValue(NavDialogSelectedPopupEntry(d) + 1);
        // Taken after the start event, so redraws asked for up to here don't cause a second fill
        // later; the Fill below covers them.
        redraws = NavDialogRedrawCount(d);
        if (save) {
            std::string proposed;
            NavDialogGetSaveFileName(d, &proposed);
            name.SetEditText(proposed, false);
            FocusControl(name.GetControl());
            name.SelectAllText();
        }
        Fill();
    }

    // The return value says whether the command was handled, while close says whether the dialog
    // ends. A refused OK is therefore handled with close left false.
    bool HandleCommand(UInt32 command, bool& close) override
    {
        close = false;
        if (command == kUp) {
            // The parent of "/" is "/" itself, so going up at the root just lists it again.
            Enter(fs::path(folder).parent_path().string());
            return true;
        }
        if (command >= kPopupBase && command < kPopupBase + what.popup.size()) {
            PopupChosen(int(command - kPopupBase));
            return true;
        }
        if (command == kHICommandCancel) {
            NavDialogSetAnswer(d, kNavUserActionCancel, {});
            close = true;
            return true;
        }
        if (command == kHICommandOK) {
            close = Accept();
            return true;
        }
        return false;
    }

    // Enters a folder row, or for an open dialog opens a file row.
    void Open(DataBrowserItemID row)
    {
        // Row ids are 1-based, so row 3 is items[2]; 0 and ids past the end are ignored.
        if (row == 0 || row > items.size())
            return;
        if (items[row - 1].folder)
            Enter(items[row - 1].path);
    }

    const std::string& Folder() const { return folder; }

private:
    struct Item {
        std::string path;
        bool folder;
    };

    static bool IsFolder(const std::string& path)
    {
        // With an error code, a missing or unreadable path is answered as false instead of
        // throwing.
        std::error_code ec;
        return !path.empty() && fs::is_directory(path, ec);
    }

    // Tries the stored folder, then HOME, then "/". A stored folder is checked again because it
    // may have been removed since, and a preference key of 0 skips the lookup, just as Remember
    // skips the store.
    std::string Remembered() const
    {
        std::string remembered;
        KytRegistry* registry = KytRegistry::Instance();
        if (registry && what.preferenceKey &&
            registry->GetString(false, KytNavFolderPreference(what.preferenceKey).c_str(), remembered) &&
            IsFolder(remembered))
            return remembered;
        const char* home = getenv("HOME");
        return home && IsFolder(home) ? home : "/";
    }

    void Remember() const
    {
        if (KytRegistry* registry = KytRegistry::Instance(); registry && what.preferenceKey)
            registry->SetString(false, KytNavFolderPreference(what.preferenceKey).c_str(), folder);
    }

    void FillPopup()
    {
        MenuRef menu = nullptr;
        if (CreateNewMenu(0, 0, &menu) != noErr)
            throw KytCarbonError(memFullErr);
        for (size_t i = 0; i < what.popup.size(); ++i) {
            // A separator gets no command, but it still takes up an index. Commands and control
            // values thus stay in step with what.popup: in {A, "-", B}, B is entry 2 and value 3.
            const bool separator = what.popup[i] == "-";
            CFStringRef text = CFStringCreateWithCString(nullptr, what.popup[i].c_str(), kCFStringEncodingUTF8);
            AppendMenuItemTextWithCFString(menu, text, separator ? MenuItemAttributes(kMenuItemAttrSeparator) : 0,
                                           separator ? 0 : MenuCommand(kPopupBase + i), nullptr);
            if (text)
                CFRelease(text);
        }
        SetControlPopupMenuHandle(popup.GetControl(), menu);
        DisposeMenu(menu);
        popup.SetMaximum(SInt32(what.popup.size()));
        popup.SetMinimum(1);
        popup.SetValue(1);
    }

    void PopupChosen(int entry)
    {
        // The typed name is handed over before the event and read back after it, so the handler
        // works on what the user typed and any change it makes to the name shows in the field.
        if (what.kind == kNavKindPutFile)
            NavDialogSetSaveFileName(d, name.GetEditText());
        NavDialogSendEvent(d, kNavCBPopupMenuSelect, entry);
        if (what.kind == kNavKindPutFile) {
            std::string changed;
            NavDialogGetSaveFileName(d, &changed);
            name.SetEditText(changed, true);
        }
        // The list is rebuilt only if the handler asked for a redraw, which shows as a count
        // different from the last one seen.
        if (NavDialogRedrawCount(d) != redraws) {
            redraws = NavDialogRedrawCount(d);
            Fill();
        }
    }

    void Enter(const std::string& to)
    {
        if (!IsFolder(to))
            return;
        // The argument may refer to a path inside items, which Fill clears. It has to be copied
        // into folder first and must not be used after Fill.
        folder = to;
        Fill();
    }

    // The folder's items the dialog shows: folders (only they for choose-folder)
    // and what the object filter lets through; hidden names never.
    void Fill()
    {
        list.RemoveAllItems();
        items.clear();
        // The folder's name, as the dialog's "where" line shows it.
        const std::string leaf = fs::path(folder).filename().string();
        // The root has no last component, so "/" is shown whole, while "/Users/Shared" is shown as
        // "Shared".
        location.SetStaticText(leaf.empty() ? folder : leaf, true);
        std::error_code ec;
        std::vector<Item> found;
        // An error from opening or advancing ends the loop without throwing, so an unreadable
        // folder gives an empty list and a later failure keeps what was found before it.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            if (leaf.empty() || leaf[0] == '.')
                continue;
            // Kept apart from ec: an item whose type can't be read counts as a file and does not
            // end the whole listing.
            std::error_code kind;
            const bool isFolder = it->is_directory(kind);
            if (what.kind == kNavKindChooseFolder && !isFolder)
                continue;
            // The filter is asked about folders as well, so it can hide them too.
            if (!NavDialogFilterItem(d, it->path().string()))
                continue;
            found.push_back(Item{it->path().string(), isFolder});
        }
        // The paths share the same folder, so comparing them whole orders the items by name,
        // ignoring case.
        std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) {
            return strcasecmp(a.path.c_str(), b.path.c_str()) < 0;
        });
        items = found;
        for (size_t i = 0; i < items.size(); ++i) {
            std::string shown = fs::path(items[i].path).filename().string();
            if (items[i].folder)
                shown += "/";
            // Ids start at 1 because the data browser reserves 0 for no item. The trailing "/" is
            // for display only; items keeps the plain path.
            list.AddItem(DataBrowserItemID(i + 1), shown.c_str());
        }
    }

    std::vector<DataBrowserItemID> Selected() const
    {
        return std::vector<DataBrowserItemID>(list.GetSelectedRows().begin(), list.GetSelectedRows().end());
    }

    // The default button: true when the dialog closes with an answer.
    bool Accept()
    {
        const std::vector<DataBrowserItemID> rows = Selected();
        if (what.kind == kNavKindPutFile) {
            const std::string typed = name.GetEditText();
            if (typed.empty())
                return false;
            // A "/" would lead out of the shown folder, and joining a name that starts with one
            // would drop the folder altogether. "." and ".." name folders rather than a new file.
            if (typed.find('/') != std::string::npos || typed == "." || typed == "..") {
                // The name is data: it goes in as an argument, never as the format.
                KytShowStandardAlert(kKytAlertStop, ("The name \"" + typed + "\" cannot be used.").c_str(),
                                     "A name may not contain \"/\" or be \".\" or \"..\". Please choose another name.",
                                     kKytStandardButton, nullptr, nullptr);
                return false;
            }
            std::error_code ec;
            if (fs::exists(fs::path(folder) / typed, ec)) {
                const std::string where = fs::path(folder).filename().string();
                const int answer = KytShowStandardAlert(
                    kKytAlertCaution, ("\"" + typed + "\" already exists. Do you want to replace it?").c_str(),
                    ("An item with the same name already exists in \"" + (where.empty() ? folder : where) +
                     "\". Replacing it will overwrite its current contents.")
                        .c_str(),
                    "Replace", "Cancel", nullptr);
                // Only the first button, Replace, goes on; any other answer leaves the dialog open
                // with the name still in its field.
                if (answer != 1)
                    return false;
            }
            Remember();
            // Folder and name are answered separately; show_save_file_dialog joins them into a
            // path.
            NavDialogSetAnswer(d, kNavUserActionSaveAs, {folder}, typed);
            return true;
        }
        if (what.kind == kNavKindChooseFolder) {
            std::string chosen = folder;
            // One selected row is the choice; otherwise it is the folder being shown. With "Loops"
            // selected in "/Music" the answer is "/Music/Loops", while Remember stores "/Music".
            if (rows.size() == 1 && rows[0] <= items.size())
                chosen = items[rows[0] - 1].path;
            Remember();
            NavDialogSetAnswer(d, kNavUserActionChoose, {chosen});
            return true;
        }
        // A single selected folder is entered, not answered, so the default button acts like a
        // double click there.
        if (rows.size() == 1 && rows[0] <= items.size() && items[rows[0] - 1].folder) {
            Enter(items[rows[0] - 1].path);
            return false;
        }
        std::vector<std::string> files;
        // In a larger selection folders are skipped and just the files are answered; with no file
        // left the dialog stays open.
        for (DataBrowserItemID row : rows)
            if (row <= items.size() && !items[row - 1].folder)
                files.push_back(items[row - 1].path);
        if (files.empty())
            return false;
        if (!(what.flags & kNavAllowMultipleFiles))
            files.resize(1);
        Remember();
        NavDialogSetAnswer(d, kNavUserActionOpen, files);
        return true;
    }

    NavDialogRef d;
    // A reference to the dialog's own description, so the NavDialogRef must outlive this object.
    const NavDialogDescription& what;
    KytCarbonControl nameLabel, name, location, formatLabel, popup, action, cancel;
    FolderList list;
    std::string folder;
    std::vector<Item> items;
    int redraws = 0;
};

// Defined down here because it needs the complete Browser class.
void FolderList::OnItemDoubleClicked(DataBrowserItemID row) { browser->Open(row); }

class SaveChanges : public KytCarbonDialog {
public:
    explicit SaveChanges(const NavDialogDescription& what)
        : message((LoadCommonDialog("13100 Save Changes"), this), kSig, 13105)
    {
        SetTitle(!what.windowTitle.empty() ? what.windowTitle : what.clientName);
        message.SetStaticText(what.message, false);
    }
    bool HandleCommand(UInt32 command, bool& close) override
    {
        // Don't Save has to close the alert here; the other commands are left to the base class.
        if (command == kDontSave) {
            close = true;
            return true;
        }
        return KytCarbonDialog::HandleCommand(command, close);
    }
    KytCarbonControl message;
};

}  // namespace

std::string KytNavFolderPreference(UInt32 preferenceKey) { return "Navigation folder " + FourChars(preferenceKey); }

// Exceptions from building or running a dialog stop here and become a status: a KytCarbonError or
// thrown OSStatus keeps its own, anything else gives paramErr.
OSStatus KytNavDialogWindow::Run(NavDialogRef dialog)
{
    if (!dialog)
        return paramErr;
    try {
        if (NavDialogDescribe(dialog).kind == kNavKindAskSaveChanges) {
            SaveChanges alert(NavDialogDescribe(dialog));
            const UInt32 closed = alert.RunModal();
            // RunModal's result is read as the command that closed the alert, and whatever is
            // neither OK nor Don't Save counts as cancel.
            NavDialogSetAnswer(dialog,
                               closed == kHICommandOK ? kNavUserActionSaveChanges
                               : closed == kDontSave  ? kNavUserActionDontSaveChanges
                                                      : kNavUserActionCancel,
                               {});
            return noErr;
        }
        Browser browser(dialog);
        // A result of 0 is recorded as a cancel, so the caller doesn't find the dialog without an
        // answer.
        if (browser.RunModal() == 0)
            NavDialogSetAnswer(dialog, kNavUserActionCancel, {});
        return noErr;
    } catch (const KytCarbonError& e) {
        return e.status;
    } catch (OSStatus s) {
        return s;
    } catch (...) {
        return paramErr;
    }
}
