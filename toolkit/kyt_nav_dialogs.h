// The open, save, choose-folder and save-changes dialogs. Each runs
// app-modal on the UI thread and returns when its dialog has closed; every
// failure inside is caught, what was made is released, and the answer is
// false (2, "don't save", for ask_save_changes). The window may be null; else
// the open, folder and save-changes dialogs cancel its mouse tracking.
#pragma once
#include "toolkit/kyt_file_dialog.h"

#include <string>
#include <vector>

class KytWindow;

// Preference keys: 'KYT0' + keyIndex for each use of a file dialog, 'KYT5' for the save-changes alert.
constexpr UInt32 kKytNavPreferenceKeyBase = FourCC("KYT0");
constexpr UInt32 kKytNavSaveChangesKey = FourCC("KYT5");
// The first entries of an open dialog's pop-up that offers every type.
constexpr const char* kKytAllReadableDocuments = "All Readable Documents";

// True when the user opened at least one item; its paths are appended (only
// the first without allowMultiple). filterIndex: in, the filter to start
// with; out, the one chosen (-1 for "All Readable Documents").
bool show_open_file_dialog(KytWindow* window, std::vector<std::string>& paths, const char* title,
                           const KytFileFilter* filters, int filterCount, int* filterIndex, const char* startFolder,
                           int keyIndex, bool allowMultiple, bool allTypes);
// True when the user chose a place and a name: path is the file to write.
// When reply is given it receives the reply, which the caller completes with
// KytCompleteSaveReply after writing the file; else the reply is disposed.
// The start folder is not used: the dialog reopens the folder remembered under its key.
bool show_save_file_dialog(KytWindow* window, std::string& path, const char* name, const char* title,
                           const KytFileFilter* filters, int filterCount, int* filterIndex, const char* startFolder,
                           int keyIndex, NavReplyRecord** reply);
// True when exactly one folder was chosen; path is its path.
bool show_choose_folder_dialog(KytWindow* window, std::string& path, const char* title, const char* startFolder,
                               int keyIndex);
// "Do you want to save the changes you made to the <kind in lower case> "<name>"?":
// 1 save, 2 don't save, 3 cancel.
int ask_save_changes(KytWindow* window, const char* name, const char* kind);
