/*
 * Implements two panel controls that show text in a stretched frame and report user changes to
 * their parent. In the chooser, the open dialog, the neighbour buttons and an accepted drop all
 * end in ChooseFile, which calls SetText to keep path, shortPath and the juce file in step and
 * notifies the parent if the path differs. In the drop-down list, menu commands and step keys end
 * in Choose, which clamps, redraws and reports, while SetValue changes the value silently. Both
 * draw through DrawFramedText, using sprites and fonts that the caller must keep alive.
 */
#include "toolkit/kyt_file_chooser.h"

#include "toolkit/kyt_control_keys.h"
#include "framework/kyt_file_utils.h"
#include "framework/kyt_path_variables.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_nav_dialogs.h"
#include "toolkit/kyt_native_controls.h"
#include "toolkit/kyt_window.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace {

// Paths that are not absolute give the empty File, because juce::File expects an absolute path.
// SelectNeighbour relies on that empty value to tell that there is no file to step from.
juce::File FileOf(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return juce::File();
    return juce::File(juce::String::fromUTF8(path.data(), int(path.size())));
}

std::string Utf8(const juce::String& s) { return s.toStdString(); }

// Lower-cases A to Z only, as the drop test compares extensions.
std::string AsciiLower(std::string s)
{
    // Bytes of multi-byte UTF-8 characters fall outside A to Z and pass unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The frame stretched to width at (0, 0), then, where update overlaps the
// text area (0, 0, textRight, height), the text glyph by glyph from at.
void DrawFramedText(KytSurface* surface, KytSpriteStretch* frame, KytSpriteAlphabet* alphabet,
                    const KytRectangle& update, int width, int textRight, int height, KytPoint at,
                    const std::string& text)
{
    frame->Draw(surface, update, KytPoint(0, 0), width);
    KytRectangle clip;
    // The frame is already drawn by now, so an update that touches just the area right of the text
    // still repaints it.
    if (!update.Intersect(KytRectangle(0, 0, textRight, height), &clip))
        return;
    for (const char c : text) {
        // Without the cast a byte above 127 could become a negative character code. The text is
        // taken byte by byte, so a two-byte UTF-8 character is drawn as two glyphs.
        const auto glyph = static_cast<unsigned char>(c);
        alphabet->DrawChar(surface, clip, at, glyph);
        at.x += alphabet->GetCharWidth(glyph);
    }
}

}  // namespace

KytFileChooserControl::KytFileChooserControl() : file(std::make_unique<juce::File>()) {}

// Defined here because the header just forward-declares juce::File, and unique_ptr needs the
// complete type to delete it.
KytFileChooserControl::~KytFileChooserControl() = default;

bool KytFileChooserControl::Create(KytActiveRect* parent, const KytPoint* position, KytSpriteStretch* frameSprite,
                                   KytSpriteAlphabet* font, const KytFileFilter* types, unsigned typeCount, int w,
                                   int x, int margin, int y, int id, const char* initialPath, const char* start,
                                   const KytRectangle* handle, int previousId, int nextId, bool notifyShort,
                                   const char* name)
{
    // A null types gives an empty list whatever typeCount says, since both ends of the range are
    // then null.
    fileTypes.assign(types, types ? types + typeCount : types);
    previousButtonId = previousId;
    nextButtonId = nextId;
    notifyShortPath = notifyShort;
    bool made = false;
    if (font && frameSprite && !frameSprite->IsVertical()) {
        alphabet = font;
        frame = frameSprite;
        textX = x;
        rightMargin = margin;
        textY = y;
        width = w;
        path = KytExpandPath(initialPath ? initialPath : "", false, 100);
        shortPath = KytAbbreviatePath(path);
        *file = FileOf(path);
        startFolder = start ? start : "";
        const KytSize size(width, frame->GetCellSize().height);
        made = KytActiveRect::Create(parent, position, &size, nullptr, nullptr, id, name, nullptr);
    }
    if (handle)
        dragHandle = *handle;
    SetNoFocus(true);
    StartTimer();
    return made;
}

void KytFileChooserControl::Detach()
{
    // With no types left, DropAnswer refuses drops and the open dialog is given no filters.
    fileTypes.clear();
    KytActiveRect::Detach();
}

void KytFileChooserControl::SetText(const char* text)
{
    const std::string old = path;
    if (text) {
        path = KytExpandPath(text, false, 100);
        shortPath = KytAbbreviatePath(path);
        SetHelpTag(path.c_str());
        *file = FileOf(path);
    } else {
        path.clear();
        shortPath.clear();
        *file = juce::File();
    }
    // The expanded path is compared, not the argument, so text that expands to the path already
    // held causes no redraw.
    if (path != old)
        Invalidate(nullptr);
}

void KytFileChooserControl::ChooseFile(const char* newPath)
{
    const std::string old = path;
    SetText(newPath);
    if (path == old)
        return;
    // The notification carries a pointer into this control's own string. It holds until the path
    // is next set, so a receiver that keeps the text must copy it.
    const std::string& sent = notifyShortPath ? shortPath : path;
    KytNotification n{this, kKytNotifyTextChanged, reinterpret_cast<intptr_t>(sent.c_str()), 0};
    NotifyParent(&n);
}

bool KytFileChooserControl::Draw(const KytRectangle& update)
{
    KytActiveRect::Draw(update);
    if (!surface || !frame || !alphabet)
        return true;
    // Just the last path component is shown. With a view 200 wide and a right margin of 20, the
    // text is clipped at 180; an empty file leaves the bare frame.
    DrawFramedText(surface, frame, alphabet, update, width, size.width - rightMargin, size.height,
                   KytPoint(textX, textY), Utf8(file->getFileName()));
    return true;
}

bool KytFileChooserControl::OnLeftMouseDown(const KytPoint& point, int)
{
    if (dragHandle.Contains(point)) {
        DragFileOut();
        // Remembered until the release, so that a press on the handle does not open the dialog
        // even when the mouse comes up elsewhere in the view.
        handlePressed = true;
    }
    CaptureMouse();
    return false;
}

bool KytFileChooserControl::OnLeftMouseUp(const KytPoint& point, int)
{
    // The capture is given back before the dialog runs, and just when this view still holds it.
    if (window && window->GetCapturingView() == this)
        ReleaseMouse();
    if (point.x < size.width && point.y < size.height && !dragHandle.Contains(point) && !handlePressed)
        RunOpenDialog();
    handlePressed = false;
    return false;
}

void KytFileChooserControl::RunOpenDialog()
{
    // The dialog opens where the current file lies, "/Music" for "/Music/a.mid", and falls back to
    // startFolder while there is no path.
    const std::string folder = path.empty() ? startFolder : Utf8(file->getParentDirectory().getFullPathName());
    std::vector<std::string> chosen;
    int type = 0;
    const KytFileFilter* types = fileTypes.empty() ? nullptr : fileTypes.data();
    // The path changes only if the dialog succeeds with exactly one file that exists; a cancelled
    // dialog leaves everything as it was.
    if (show_open_file_dialog(window, chosen, "Open", types, int(fileTypes.size()), &type, folder.c_str(), 0, false,
                              false) &&
        chosen.size() == 1 && KytFileExists(chosen[0].c_str()))
        ChooseFile(chosen[0].c_str());
}

bool KytFileChooserControl::HandleNotification(KytNotification* record)
{
    // The sender need not be a control. The cast then gives null, and the record goes on to the
    // parent untouched.
    auto* control = dynamic_cast<KytControl*>(record->sender);
    if (record->code == kKytNotifyButtonPressed && control && control->GetValue() == 0) {
        // A matching button's record is consumed even when there is no neighbour to step to. If
        // both ids are equal, the previous button wins.
        if (control->GetId() == previousButtonId) {
            SelectNeighbour(false);
            return true;
        }
        if (control->GetId() == nextButtonId) {
            SelectNeighbour(true);
            return true;
        }
    }
    return NotifyParent(record);
}

void KytFileChooserControl::SelectNeighbour(bool next)
{
    if (*file == juce::File())
        return;
    const juce::File folder = file->getParentDirectory();
    // Files only, hidden ones included, this folder alone.
    const juce::Array<juce::File> found = folder.findChildFiles(juce::File::findFiles, false);
    std::vector<juce::File> midi;
    for (const juce::File& f : found)
        if (f.hasFileExtension(".mid"))
            midi.push_back(f);
    if (midi.empty())
        return;
    auto byName = [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compareIgnoreCase(b.getFileName()) < 0;
    };
    // The folder listing has no promised order, and lower_bound below needs the range sorted by
    // this same comparison.
    std::sort(midi.begin(), midi.end(), byName);
    auto at = std::lower_bound(midi.begin(), midi.end(), *file, byName);
    // The current file may be missing from the list, because it was deleted or has another
    // extension. It is then inserted at its sorted place: with a.mid and c.mid in the folder and
    // b.txt current, previous gives a.mid and next gives c.mid. The iterator is taken from insert,
    // which invalidates the old one.
    if (at == midi.end() || at->getFileName().compareIgnoreCase(file->getFileName()) != 0)
        at = midi.insert(at, *file);
    const size_t index = size_t(at - midi.begin());
    // index is unsigned, so it is tested against 0 before 1 is subtracted. At either end of the
    // list nothing happens.
    if (!next && index > 0)
        ChooseFile(Utf8(midi[index - 1].getFullPathName()).c_str());
    else if (next && index + 1 < midi.size())
        ChooseFile(Utf8(midi[index + 1].getFullPathName()).c_str());
}

// Shared by the three drag handlers: entering and moving pass null to test the data, and receiving
// passes a string. That string is written on a match alone.
int KytFileChooserControl::DropAnswer(KytDataObject* data, std::string* dropped)
{
    if (fileTypes.empty() || !data || data->GetItemCount() != 1 || !data->HasFormat(0, kKytFormatFileUrl))
        return 0;
    std::string p;
    // Four bytes or fewer cannot hold a name plus an extension such as ".mid".
    if (!data->GetString(0, kKytFormatFileUrl, p) || p.size() <= 4)
        return 0;
    // The extension keeps its dot, so the types must list theirs with one. The search covers the
    // whole path: "/a.b/song" yields ".b/song", which matches no ordinary type.
    const size_t dot = p.rfind('.');
    const std::string extension = AsciiLower(dot == std::string::npos ? std::string() : p.substr(dot));
    for (const KytFileFilter& type : fileTypes) {
        if (extension == AsciiLower(type.extension)) {
            if (dropped)
                *dropped = p;
            return 2;
        }
    }
    return 0;
}

int KytFileChooserControl::OnDragEnter(const KytPoint&, KytDataObject* data) { return DropAnswer(data, nullptr); }

bool KytFileChooserControl::OnDragWithin(const KytPoint&, KytDataObject* data) { return DropAnswer(data, nullptr) == 2; }

bool KytFileChooserControl::OnDragReceive(const KytPoint&, KytDataObject* data)
{
    // The data is tested again on receipt, since this is where the path is read out.
    std::string dropped;
    if (DropAnswer(data, &dropped) != 2)
        return false;
    ChooseFile(dropped.c_str());
    return true;
}

void KytFileChooserControl::DragFileOut()
{
    if (!file->existsAsFile())
        return;
    KytDataObjectMac* drag = nullptr;
    try {
        drag = KytDataObjectMac::CreateDrag();
    } catch (...) {
        return;
    }
    if (!drag)
        return;
    // The times are taken before the read, which may itself move the access time.
    const juce::Time modified = file->getLastModificationTime();
    const juce::Time accessed = file->getLastAccessTime();
    const juce::Time created = file->getCreationTime();
    // The whole file is held in memory during the drag, because it is the source for making the
    // file again if the target moves it away. If it cannot be read, no drag starts.
    juce::MemoryBlock content;
    if (!file->loadFileAsData(content)) {
        KytDataObjectMac::DisposeDrag(drag);
        return;
    }
    drag->PutString(0, kKytFormatFileUrl, path);
    KytDataObjectMac::TrackDrag(this, drag, nullptr);
    KytDataObjectMac::DisposeDrag(drag);
    // A target that moved the file away leaves the panel's file missing: make it again.
    if (!file->exists()) {
        file->create();
        file->replaceWithData(content.getData(), content.getSize());
        // The old times are put back only when the full content has been written, and after the
        // write, which itself sets a new modification time.
        if (file->getSize() == juce::int64(content.getSize())) {
            file->setLastModificationTime(modified);
            file->setLastAccessTime(accessed);
            file->setCreationTime(created);
        }
    }
}

bool KytBmpDropDownListStretch::Create(KytActiveRect* parent, const KytPoint* position, int maximumIndex,
                                       unsigned base, KytSpriteStretch* frameSprite, KytSpriteAlphabet* font,
                                       const std::vector<std::string>& texts, int w, int inset, int y, int id,
                                       const char* name)
{
    // Tested before any field is set, so a refused call leaves the list as it was.
    if (!frameSprite || !font)
        return false;
    const KytSize size(w, frameSprite->GetCellSize().height);
    const bool made = KytControl::Create(parent, position, &size, id, name, nullptr, maximumIndex);
    textInset = inset;
    textY = y;
    width = w;
    baseCommand = base;
    alphabet = font;
    frame = frameSprite;
    items = texts;
    SetNoFocus(false);
    return made;
}

void KytBmpDropDownListStretch::Detach()
{
    KytControl::Detach();
    value = 0;
}

void KytBmpDropDownListStretch::SetValue(int newValue)
{
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires ordered
    // bounds. With maximum 4, 9 becomes 4 and -1 becomes 0.
    const int v = std::clamp(newValue, 0, std::max(maximum, 0));
    if (v == value)
        return;
    value = v;
    Invalidate(nullptr);
}

bool KytBmpDropDownListStretch::Draw(const KytRectangle& update)
{
    KytActiveRect::Draw(update);
    if (!surface || !frame || !alphabet)
        return true;
    // maximum is set apart from the number of texts, so value may point past the end; the frame is
    // then drawn without text.
    const std::string shown = value >= 0 && size_t(value) < items.size() ? items[size_t(value)] : std::string();
    // The text stays between the frame's two ends: with a view 120 wide, a last end of 10 and an
    // inset of 4, it is clipped at 106.
    DrawFramedText(surface, frame, alphabet, update, width, size.width - frame->GetLastEnd() - textInset, size.height,
                   KytPoint(textInset + frame->GetFirstEnd(), textY), shown);
    return true;
}

void KytBmpDropDownListStretch::PopUp()
{
    SetFocus();
    KytMenu menu;
    if (menu.Create()) {
        // Item i gets command baseCommand + i, the numbering that GetCommandStatus and
        // ProcessCommand undo. The choice is not read here; it takes effect when its command
        // reaches ProcessCommand.
        for (size_t i = 0; i < items.size(); ++i)
            menu.InsertItem(items[i].c_str(), UInt32(baseCommand + i), 0, int(i));
        const KytPoint origin(0, 0);
        PopUpMenu(&origin, &menu, value + 1);
        menu.Dispose();
    }
    ReleaseMouse();
    if (window)
        window->Invalidate(nullptr);
}

bool KytBmpDropDownListStretch::OnLeftMouseDown(const KytPoint&, int)
{
    PopUp();
    return true;
}

void KytBmpDropDownListStretch::Choose(int index)
{
    const int old = value;
    const int v = std::clamp(index, 0, std::max(maximum, 0));
    // Stepping past either end clamps back to the current value and so reports nothing.
    if (v == old)
        return;
    value = v;
    Invalidate(nullptr);
    // value is already updated when the parent hears of the change; old is kept for the second
    // report.
    KytNotification settled{this, kKytNotifyValueSettled, value, 0};
    NotifyParent(&settled);
    NotifyValueChanged(old, false);
}

bool KytBmpDropDownListStretch::GetCommandStatus(unsigned command, std::string& text, bool& usesMark, bool& checked)
{
    // The range has to match the one in ProcessCommand. With baseCommand 100 and maximum 3 it
    // covers 100 to 103, and command 102 is checked while value is 2. text is left alone.
    if (command >= baseCommand && command <= baseCommand + unsigned(std::max(maximum, 0))) {
        usesMark = true;
        checked = int(command - baseCommand) == value;
        return true;
    }
    return KytControl::GetCommandStatus(command, text, usesMark, checked);
}

bool KytBmpDropDownListStretch::ProcessCommand(unsigned command)
{
    // Commands outside the list's range go to the base class, so baseCommand must leave room for
    // maximum + 1 consecutive numbers.
    if (command >= baseCommand && command <= baseCommand + unsigned(std::max(maximum, 0))) {
        Choose(int(command - baseCommand));
        return true;
    }
    return KytControl::ProcessCommand(command);
}

bool KytBmpDropDownListStretch::HandleKeyDown(int key, int modifiers)
{
    if (key == kKytKeySpace) {
        PopUp();
        return true;
    }
    if (const int step = KytKeyStep(key, 5); step != 0) {
        // The sum may leave the range, as Choose clamps it: from value 1 a step of -5 gives -4 and
        // settles on 0. The key counts as handled even if nothing moved.
        Choose(value + step);
        return true;
    }
    return KytControl::HandleKeyDown(key, modifiers);
}
