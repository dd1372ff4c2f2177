// The eject button: the open or save dialog of a sound file for its module.
#include "player_view/corv_eject_button.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_utf8_converter.h"
#include "toolkit/kyt_nav_dialogs.h"

#include <string>
#include <vector>

// The view and its embedded button share one id and name. The panel above takes the parameter
// index from this view's id when the chosen path arrives.
bool CorvEjectButton::Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite, bool load, int id,
                             const char* name)
{
    if (!parent || !position || !sprite)
        return false;
    loadMode = load;
    const KytSize size = sprite->GetCellSize();
    if (!KytActiveRect::Create(parent, position, &size, nullptr, nullptr, id, name, nullptr))
        return false;
    const KytPoint origin(0, 0);
    return button.Create(this, &origin, 1, sprite, 0, id, name);
}

void CorvEjectButton::Detach()
{
    button.Detach();
    KytActiveRect::Detach();
}

bool CorvEjectButton::HandleNotification(KytNotification* record)
{
    // The sender is matched by address, since its id equals this view's own; every other
    // notification goes to the base class.
    if (!record || record->code != kKytNotifyButton || record->sender != &button)
        return KytActiveRect::HandleNotification(record);
    if (record->a != 0)
        return true;  // the press; the dialog follows the release
    KytFileFilter types[2];
    types[0].Set("WAVE Audio File", "", ".wav");
    types[1].Set("AIFF Audio File", "", ".aiff");
    std::string folder;
    KytRegistry::GetSoundFolderPath(folder);
    int filterIndex = 0;
    std::string chosen;
    int code = 0;
    if (loadMode) {
        std::vector<std::string> paths;
        if (!show_open_file_dialog(GetWindow(), paths, "Open Sound File", types, 2, &filterIndex, folder.c_str(), 3,
                                   false, true) ||
            paths.empty())
            return true;
        // Only the first path is used, however many the dialog returned; the empty() test above
        // keeps front() valid.
        chosen = paths.front();
        code = kNotifySoundFileChosen;
    } else {
        if (!show_save_file_dialog(GetWindow(), chosen, "untitled", "Prepare to record a Sound File", types, 2,
                                   &filterIndex, folder.c_str(), 4, nullptr))
            return true;
        code = kNotifyRecordFileChosen;
    }
    // The converted path lives in this local string, and the notification carries only its
    // pointer. NotifyParent must therefore finish before the function returns, and a receiver that
    // keeps the path must copy it, as CorvModule::PostText does.
    std::string path;
    KytUTF8Converter::Instance().ToFileSystem(chosen, path);
    // The sender is this view, not the embedded button.
    KytNotification chosenFile{this, code, reinterpret_cast<intptr_t>(path.c_str()), 0};
    NotifyParent(&chosenFile);
    return true;
}
