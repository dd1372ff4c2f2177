// The "filedlg" fixture: the program's file dialogs and the two sprite
// controls of file choice, over a folder the fixture makes in the working
// folder ("demo-files": two sound files, a text file, two MIDI files, a
// hidden file and a subfolder). Paths are logged relative to the working folder.
//   "Open..."    the open dialog with WAV and AIFF and all readable documents, multiple files allowed
//   "Save..."    the save dialog for "Take 2" with WAV and AIFF, key 1 (remembering demo-files);
//                it refuses a name with "/" and asks before replacing (alerts are logged)
//   "Folder..."  the choose-folder dialog starting in demo-files
//   "Ask..."     asks whether to save the changes to the performance "Pad 1"
// Below them a file chooser of MIDI files (id 60; the handle is its right
// 16 pixels) and a drop-down list of three waves (id 61, commands 7000-7002).
#include "demo.h"

#include "toolkit/kyt_file_chooser.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_nav_dialog_window.h"
#include "toolkit/kyt_nav_dialogs.h"
#include "toolkit/kyt_native_controls.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

namespace fs = std::filesystem;

std::string Files() { return (fs::current_path() / "demo-files").string(); }

// A path as the log shows it: relative to the working folder.
std::string Shown(const std::string& path)
{
    const std::string cwd = fs::current_path().string() + "/";
    return path.rfind(cwd, 0) == 0 ? path.substr(cwd.size()) : path;
}

KytFileFilter Filter(const char* description, const char* extension)
{
    KytFileFilter f;
    f.Set(description, "", extension);
    return f;
}

const KytFileFilter kSound[] = {Filter("WAV Audio File (16 bits)", ".wav"), Filter("AIFF Audio File (16 bits)", ".aiff")};

class FilePanel : public DemoPanel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        if (n->code == kKytNotifyTextChanged) {
            DemoLog("chooser: %s", Shown(reinterpret_cast<const char*>(n->a)).c_str());
            return true;
        }
        DemoPanel::HandleNotification(n);
        if (n->code != kKytNotifyButtonPressed || !n->sender)
            return false;
        const std::string which = n->sender->GetName();
        KytWindow* w = GetWindow();
        if (which == "Open...") {
            std::vector<std::string> paths;
            int index = 0;
            const bool opened =
                show_open_file_dialog(w, paths, "Import", kSound, 2, &index, Files().c_str(), 0, true, true);
            DemoLog("open: %d filter %d", opened, index);
            for (const std::string& p : paths)
                DemoLog("  %s", Shown(p).c_str());
        } else if (which == "Save...") {
            std::string path;
            int index = 0;
            const bool saved = show_save_file_dialog(w, path, "Take 2", "Record", kSound, 2, &index, nullptr, 1, nullptr);
            DemoLog("save: %d %s filter %d", saved, Shown(path).c_str(), index);
        } else if (which == "Folder...") {
            std::string path;
            const bool chosen = show_choose_folder_dialog(w, path, "Choose Sound File Folder", Files().c_str(), 6);
            DemoLog("folder: %d %s", chosen, Shown(path).c_str());
        } else if (which == "Ask...") {
            DemoLog("ask: %d", ask_save_changes(w, "Pad 1", "Performance"));
        }
        return true;
    }
};

template <typename T>
T* Make()
{
    T* view = new T;
    DemoKeep(view);
    return view;
}

void MakeFiles()
{
    const std::string root = Files();
    fs::create_directories(root + "/Loops");
    for (const char* name : {"Take 1.wav", "Drums.AIFF", "notes.txt", "Song.mid", "Verse.MID", ".hidden.wav"})
        std::ofstream(root + "/" + name) << name;
}

bool FileDialogsFixture(DemoWindow& w)
{
    static KytNavDialogWindow dialogs;
    SetNavDialogService(&dialogs);
    DemoLogAlerts();
    MakeFiles();
    if (KytRegistry* registry = KytRegistry::Instance())
        registry->SetString(false, KytNavFolderPreference(kKytNavPreferenceKeyBase + 1).c_str(), Files());
    KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
    if (!lib.Load("more_corv_controls"))
        return false;
    auto* panel = Make<FilePanel>();
    const KytPoint p0(10, 10);
    const KytSize s0(520, 200);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 20, "panel", KytActiveRect::kToolbarBackground);
    int x = 10;
    for (const char* title : {"Open...", "Save...", "Folder...", "Ask..."}) {
        auto* button = Make<KytButton>();
        const KytPoint at(x, 10);
        const KytSize size(100, 0);
        ok = button->Create(panel, &at, &size, 30 + x, title) && ok;
        x += 110;
    }
    static const KytFileFilter midi[] = {Filter("MIDI File", ".mid")};
    auto* chooser = Make<KytFileChooserControl>();
    const KytPoint pc(10, 60);
    const KytRectangle handle(200 - 16, 0, 200, 20);
    ok = chooser->Create(panel, &pc, lib.GetStretch("FrameTitle"), lib.GetAlphabet("CorvaneAlphabet"), midi, 1, 200, 6,
                         18, 3, 60, (Files() + "/Song.mid").c_str(), Files().c_str(), &handle, -1, -1, false,
                         "chooser") &&
         ok;
    auto* list = Make<KytBmpDropDownListStretch>();
    const KytPoint pl(10, 100);
    ok = list->Create(panel, &pl, 2, 7000, lib.GetStretch("FrameTitle"), lib.GetAlphabet("CorvaneAlphabet"),
                      {"Sine", "Saw", "Square"}, 120, 2, 3, 61, "waves") &&
         ok;
    list->SetValue(1);
    return ok;
}

const bool registered = [] {
    DemoFixtures()["filedlg"] = FileDialogsFixture;
    return true;
}();

}  // namespace
