// The library browser's Import command: exchange files and MOM instrument
// texts chosen in an open dialog, each imported into a staging folder of its own.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/kyt_file_utils.h"
#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "app/plx_browser.h"
#include "database/plx_db.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_tree.h"
#include "exchange/plx_import.h"
#include "framework/kyt_time.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"
#include "synth/mom_repository_catalog.h"
#include "synth/type_repository.h"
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

constexpr const char kMomExtension[] = ".mom";

std::string LowerExtension(const std::string& path)
{
    const std::string name = KytFindFileName(path.c_str());
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

}  // namespace

bool PlxImport::IsImportablePath(const std::string& path) const
{
    const std::string extension = LowerExtension(path);
    std::string exchange = KytRegistry::GetExchangeFileExtension() ? KytRegistry::GetExchangeFileExtension() : "";
    for (char& c : exchange)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return (!exchange.empty() && extension == exchange) || (moduleTypes && extension == kMomExtension);
}

bool PlxImport::ImportMomFile(const std::string& path, const TKytRowRef<PlxDbTree>& target)
{
    fileRefused = false;
    const auto refuse = [&](const std::string& why) {
        fileRefused = true;
        KytReportWarning(ownerWindow, __FILE__, __LINE__, "%s was not imported: %s", path.c_str(), why.c_str());
        return false;
    };
    if (!moduleTypes)
        return refuse("MOM texts are not imported here.");
    if (!target || !database || !database->patchTable)
        return false;
    // A FIFO or a device would block the read, or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return refuse("it is not a regular file.");
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > uintmax_t(kMomMaxTextBytes))
        return refuse("it is larger than a MOM text may be.");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in && !in.eof())
        return refuse("it cannot be read.");
    const std::string text = all.str();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return refuse("it is empty.");
    {
        MomBuildLock lock;
        MomCompileOptions options;
        options.trace_to_log = false;
        options.alert_first_error = false;
        const MomCompileResult compiled = mom_compile(lock, text, MomRepositoryCatalog(*moduleTypes), options);
        if (!compiled.ok()) {
            // "some_mom_file:LINE: MESSAGE": the file's own name in front.
            std::string first = compiled.errors.empty() ? std::string("syntax error") : compiled.errors.front();
            const size_t colon = first.find(':');
            if (colon != std::string::npos)
                first = KytFindFileName(path.c_str()) + first.substr(colon);
            while (!first.empty() && first.back() == '\n')
                first.pop_back();
            return refuse("it does not compile.\n" + first + "\nMend the text and import it again.");
        }
    }
    const std::string name = NameInFolder(FolderNameOf(path), target->id);
    const struct tm* now = KytGetLocalTime();
    struct tm date = now ? *now : tm{};
    auto row = database->patchTable->CreatePatch(target->id, name, "", "", "", text, &date, &date, false, 0, 0, 0, 0,
                                                 true);
    if (!row)
        return false;
    TakeName(name, target->id);
    ++count;
    return true;
}

void PlxImport::ForgetLastImportFolder()
{
    LastImportFolder().clear();
}

bool PlxImport::RunImportCommand(KytWindow* window, PlxBrowser* browser)
{
    childNameCache.clear();
    ownerWindow = window;
    // Exchange files, and MOM instrument texts when they can be compiled here.
    KytFileFilter filters[2];
    filters[0].Set((std::string(KytRegistry::GetApplicationName()) + " Exchange File").c_str(), "",
                   KytRegistry::GetExchangeFileExtension());
    filters[1].Set("MOM Instrument Text", "", kMomExtension);
    const int filterCount = moduleTypes ? 2 : 1;
    std::string& lastFolder = LastImportFolder();
    if (lastFolder.empty())
        lastFolder = KytGetPathVariable("user_desktop");
    std::vector<std::string> paths;
    int filterIndex = filterCount > 1 ? -1 : 0;
    const bool confirmed = show_open_file_dialog(window, paths, "Import", filters, filterCount, &filterIndex,
                                                 lastFolder.c_str(), 1, true, filterCount > 1);
    for (KytFileFilter& filter : filters)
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
    const bool imported = moduleTypes && LowerExtension(path) == kMomExtension ? ImportMomFile(path, folder)
                                                                                : ImportFile(path, folder);
    if (!imported) {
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
