// The recorders' "Save Audio File" dialog: the toolkit's save dialog offering
// 16-bit WAV and AIFF, installed for the recorders' file choice.
#pragma once
#include <string>

// UI thread. The dialog: true when the user saved; path is the file, wav
// whether the WAV type was chosen.
bool corv_recorder_save_dialog(std::string& path, bool& wav);
// UI thread. Installs it for the recorders unless a dialog is installed already.
void corv_install_recorder_dialog();
