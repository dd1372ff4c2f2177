// Two sprite-drawn controls of the module panels: the file chooser, a string
// control holding a file path (name drawn in a bitmap font over a stretched
// frame; a click opens the open dialog, previous/next buttons step through the
// folder's MIDI files, a matching file may be dropped on it and the file
// dragged out of it), and the drop-down list, which shows one of its texts
// and pops up a menu of all of them. UI thread only.
#pragma once
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_file_dialog.h"
#include "toolkit/kyt_rectangle.h"
#include "toolkit/kyt_string_control.h"

#include <memory>
#include <string>
#include <vector>

namespace juce {
class File;
}
class KytSpriteAlphabet;
class KytSpriteStretch;

class KytFileChooserControl : public KytStringControl {
public:
    KytFileChooserControl();
    ~KytFileChooserControl() override;

    // False without alphabet or without a horizontal frame; the file types,
    // button ids, notify-short-path flag and drag handle are kept either way.
    // The path is expanded (a missing file expands to nothing) and also kept
    // abbreviated with a path variable.
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSpriteStretch* frame, KytSpriteAlphabet* alphabet,
                const KytFileFilter* fileTypes, unsigned fileTypeCount, int width, int textX, int rightMargin,
                int textY, int id, const char* initialPath, const char* startFolder, const KytRectangle* dragHandle,
                int previousButtonId, int nextButtonId, bool notifyShortPath, const char* name);
    // Frees the file types, then detaches the view.
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // A press in the drag handle drags the file out; every press captures the mouse.
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    // A release inside the view (outside the handle, after a press outside it) opens the dialog.
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    // 0x400 from the previous or next button (value 0) steps; anything else goes to the parent.
    bool HandleNotification(KytNotification* record) override;
    int OnDragEnter(const KytPoint& point, KytDataObject* data) override;
    bool OnDragWithin(const KytPoint& point, KytDataObject* data) override;
    bool OnDragReceive(const KytPoint& point, KytDataObject* data) override;
    std::string& GetText() override { return path; }
    void SetText(const char* text) override;

    // Sets the path; when it changed, {this, 0x8000, the short or full path} goes to the parent.
    void ChooseFile(const char* path);
    // The previous (false) or next (true) ".mid" file of the folder by name, any case; no wrap.
    void SelectNeighbour(bool next);
    const std::string& GetShortPath() const { return shortPath; }

private:
    // 2 when the drag holds exactly one file of one of the types (read into *path), else 0.
    int DropAnswer(KytDataObject* data, std::string* path);
    void RunOpenDialog();
    void DragFileOut();

    std::vector<KytFileFilter> fileTypes;
    std::string path, shortPath;
    std::unique_ptr<juce::File> file;
    std::string startFolder;
    int textX = 0, rightMargin = 0, textY = 0, width = 0;
    KytRectangle dragHandle;
    int nextButtonId = -1, previousButtonId = -1;
    KytSpriteAlphabet* alphabet = nullptr;  // not owned
    KytSpriteStretch* frame = nullptr;      // not owned
    bool notifyShortPath = false;
    bool handlePressed = false;
};

class KytBmpDropDownListStretch : public KytControl {
public:
    KytBmpDropDownListStretch() = default;
    // False without frame or alphabet. Item i has the menu command baseCommand + i;
    // maximum is the number of items - 1.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, unsigned baseCommand,
                KytSpriteStretch* frame, KytSpriteAlphabet* alphabet, const std::vector<std::string>& items, int width,
                int textInset, int textY, int id, const char* name);
    bool GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned commandId) override;
    bool HandleKeyDown(int key, int modifiers) override;
    // Also resets the value to 0.
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint&, int) override { return true; }
    bool OnLeftDoubleClick(const KytPoint& point, int modifiers) override { return OnLeftMouseDown(point, modifiers); }
    // Clamped to 0..maximum; a change redraws; nothing is reported.
    void SetValue(int newValue) override;
    void Refresh() override {}

    const std::vector<std::string>& GetItems() const { return items; }

private:
    // Moves to index (clamped); a change redraws and reports 0x300 then 0x1001.
    void Choose(int index);
    void PopUp();

    int textInset = 0, textY = 0, width = 0;
    unsigned baseCommand = 0;
    std::vector<std::string> items;
    KytSpriteAlphabet* alphabet = nullptr;  // not owned
    KytSpriteStretch* frame = nullptr;      // not owned
};
