// The recorders' save dialog.
#include "document/corv_recorder_dialog.h"

#include "modules/analog/recorder.h"
#include "toolkit/kyt_file_dialog.h"
#include "toolkit/kyt_nav_dialogs.h"

namespace {

// The preference slot the dialog remembers its folder under, between calls.
constexpr int kRecorderDialogKey = 3;

}  // namespace

bool corv_recorder_save_dialog(std::string& path, bool& wav)
{
    KytFileFilter filters[2];
    filters[0].Set("WAV Audio File (16 bits)", "", ".wav");
    filters[1].Set("AIFF Audio File (16 bits)", "", ".aiff");
    int chosen = 0;
    NavReplyRecord* reply = nullptr;
    if (!show_save_file_dialog(nullptr, path, "untitled", "Save Audio File", filters, 2, &chosen, nullptr,
                               kRecorderDialogKey, &reply))
        return false;
    if (reply)
        KytCompleteSaveReply(reply);
    wav = chosen == 0;
    return true;
}

void corv_install_recorder_dialog()
{
    if (!recorder_get_dialog())
        recorder_set_dialog(corv_recorder_save_dialog);
}
