// System controls placed in a toolkit view tree: the push button KytButton
// and the pop-up list KytComboBox. Each keeps its own native view hidden and
// shows the system control as its alternate view; the control's command,
// a fresh id no other handler knows, comes back to its ProcessCommand.
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

#include <map>

// Notification codes of these controls.
enum : int {
    kKytNotifyButtonPressed = 0x400,  // a = false
    kKytNotifyPopUpChosen = 0x800,    // a = the chosen item's index
};

class KytButton : public KytControl {
public:
    // (width + 2) x (theme push-button height + 2), a push button titled title inside.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* title);
    // Its own command: {this, 0x400, false} to the parent; anything else goes to the command handler.
    bool ProcessCommand(unsigned commandId) override;
    void Detach() override { KytControl::Detach(); }
    // The view's name and the button's title.
    void SetName(const char* text) override;
    void Refresh() override {}
    int GetControlKind() const override { return 0; }
};

// The value is the selected item's 0-based index. Its maximum is the larger
// of 127 and the item count - 1, so every item of a long list can be told.
class KytComboBox : public KytControl {
public:
    ~KytComboBox() override = default;

    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* name);
    // Inserts after the 1-based item position (-1 appends) with a data word;
    // the new item's 0-based index, or -1. The first item inserted is selected.
    int InsertItem(int position, const char* text, UInt32 data);
    bool RemoveItem(int index);
    // The index of the item holding the data word, or -1.
    int FindItem(UInt32 data);
    bool GetItemData(int index, UInt32* data) const;
    int GetItemCount() const;
    // Shows the item; no notification.
    bool SelectItem(int index);
    int GetSelectedIndex() const { return GetValue(); }
    // One of its items: the value becomes its index, {this, 0x800, index} goes
    // to the parent, and the answer is false so the command goes on up.
    bool ProcessCommand(unsigned commandId) override;
    // Disposes the menu, then detaches the control.
    void Detach() override;
    const char* GetName() const override { return KytControl::GetName(); }
    // The view's name only: the pop-up shows its chosen item.
    void SetName(const char* text) override { KytActiveRect::SetName(text); }
    int GetControlKind() const override { return 0; }
    MenuRef GetMenu() const { return menu; }

private:
    void RefreshRange();

    MenuRef menu = nullptr;                // owned
    std::map<UInt32, UInt32> dataToCommand;  // data word -> command id
    std::map<UInt32, UInt32> commandToData;  // command id -> data word
};
