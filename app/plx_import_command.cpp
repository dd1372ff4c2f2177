// The library browser's Import command: exchange files chosen in an open
// dialog, each imported into a staging folder of its own.
#include <string>
#include <vector>

#include "framework/kyt_file_utils.h"
#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "app/plx_browser.h"
#include "exchange/plx_import.h"
#include "toolkit/kyt_nav_dialogs.h"

namespace {

// The folder the next Import dialog starts in, for the whole process and
// never saved: empty until the first dialog.
std::string& LastImportFolder()
{
    static std::string folder;
    return folder;
}

// The file's name without its last extension: "/a/Pads.backup.cxf" -> "Pads.backup".
std::string FolderNameOf(const std::string& path)
{
    std::string name = KytFindFileName(path.c_str());
    name.push_back('\0');
    KytStripExtension(name.data());
    return name.c_str();
}

}  // namespace

void PlxImport::ForgetLastImportFolder()
{
    LastImportFolder().clear();
}

bool PlxImport::RunImportCommand(KytWindow* window, PlxBrowser* browser)
{
    childNameCache.clear();
    ownerWindow = window;
    KytFileFilter filter;
    filter.Set((std::string(KytRegistry::GetApplicationName()) + " Exchange File").c_str(), "",
               KytRegistry::GetExchangeFileExtension());
    std::string& lastFolder = LastImportFolder();
    if (lastFolder.empty())
        lastFolder = KytGetPathVariable("user_desktop");
    std::vector<std::string> paths;
    int filterIndex = 0;
    const bool confirmed = show_open_file_dialog(window, paths, "Import", &filter, 1, &filterIndex,
                                                 lastFolder.c_str(), 1, true, false);
    filter.Clear();
    if (!confirmed)
        return false;
    if (!paths.empty())
        lastFolder = KytRemoveLastPathComponent(paths.front());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (ImportFileToNewFolder(paths[i], browser))
            continue;
        // A refused file has said why; one that simply held nothing would
        // otherwise end the command half done without a word.
        if (!fileRefused) {
            if (i + 1 < paths.size())
                KytReportWarning(window, __FILE__, __LINE__,
                                 "Nothing was imported from %s. The remaining files were not imported.",
                                 paths[i].c_str());
            else
                KytReportWarning(window, __FILE__, __LINE__, "Nothing was imported from %s.", paths[i].c_str());
        }
        return false;
    }
    return true;
}

bool PlxImport::ImportFileToNewFolder(const std::string& path, PlxBrowser* browser)
{
    childNameCache.clear();
    const std::string name = FolderNameOf(path);
    const NodeRef folder = MakeStagingFolder(name);
    if (!folder)
        return false;
    if (!ImportFile(path, folder)) {
        DeleteStagingFolder(folder, browser);
        return false;
    }
    // A file exported from a folder and named after it: its items go straight
    // into the new folder rather than one level down. The name must match
    // byte for byte; "drums" holding "Drums" stays as it is.
    NodeList children;
    tree->GetChildren(folder->id, children);
    if (children.size() == 1 && children.front()->type == PlxDbTree::Folder &&
        children.front()->GetUtf8Name() == name) {
        const NodeRef inner = children.front();
        NodeList items;
        tree->GetChildren(inner->id, items);
        for (const NodeRef& item : items)
            item->SetParent(folder->id);
        tree->DeleteRow(inner->id);
    }
    if (browser)
        browser->RevealItem(folder);
    return true;
}
