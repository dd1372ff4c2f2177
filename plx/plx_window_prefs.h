// The application preferences the main window and the Preferences dialog
// read and write, with their defaults and clamps: the split bar, the window
// bounds, the factory-restore request, the three unsaved-changes and export
// switches, the responsiveness and the product documents. Each answers false
// (or the default) without a registry instance. UI thread.
#pragma once
#include <string>

namespace PlxWindowPrefs {

// "VSplitter": 240 when missing; negative values clamped to -600..-80,
// positive ones to 80..600 (0 stays 0). The setter stores the clamped value.
int GetSplitter();
bool SetSplitter(int position);
// "WindowX", "WindowY"; "WindowWidth" clamped to 128..2000, "WindowHeight" to 64..1500.
bool SetWindowPosition(int x, int y);
bool SetWindowSize(int width, int height);
// "RestoreFactory": false when missing.
bool GetRestoreFactory();
bool SetRestoreFactory(bool restore);
// "Load_Dirty", "Exit_Dirty", "Export_Sub_Items": true when missing or unreadable.
bool GetLoadDirty();
bool SetLoadDirty(bool value);
bool GetExitDirty();
bool SetExitDirty(bool value);
bool GetExportSubItems();
bool SetExportSubItems(bool value);
// "Responsiveness": 8 when missing, unreadable or outside 1..10; the setter clamps to 1..10.
int GetResponsiveness();
bool SetResponsiveness(int value);
// The product manual (a PDF among the installed documents); false when it is not installed.
bool GetManualPath(std::string& out);
// The PDF document of that name among the installed documents.
bool GetHelpDocumentPath(const std::string& name, std::string& out);

}  // namespace PlxWindowPrefs
