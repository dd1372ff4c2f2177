// The push button and the pop-up list of toolkit views.
#include "toolkit/kyt_native_controls.h"

#include "toolkit/kyt_system_version.h"
#include "platform/ui/system_controls.h"

#include <algorithm>

namespace {

// A command id for a system control. The counter starts at 0, which means
// "no command": it is passed over.
UInt32 FreshCommandId()
{
    int id = KytActiveRect::NextControlId();
    if (id == 0)
        id = KytActiveRect::NextControlId();
    return UInt32(id);
}

SInt32 ThemeHeight(ThemeMetric metric)
{
    SInt32 h = 0;
    // A theme that cannot supply the metric gives a height of 25, so the controls can still be
    // laid out.
    return GetThemeMetric(metric, &h) == noErr ? h : 25;
}

}  // namespace

// ---- KytButton

bool KytButton::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId, const char* title)
{
    // Only the width of the size is used; the height comes from the theme.
    if (!sz)
        return false;
    const SInt32 h = ThemeHeight(kThemeMetricPushButtonHeight);
    // The view is larger than the native control: for a width of 80 and a theme height of 20 the
    // view is 82 by 22 and the button 76 by 20.
    const KytSize outer(sz->width + 2, h + 2);
    if (!KytControl::Create(newParent, pos, &outer, newId, title, nullptr, 127))
        return false;
    const Rect bounds{0, 0, SInt16(h), SInt16(sz->width - 4)};
    CFStringRef text = CFStringCreateWithCString(nullptr, title ? title : "", kCFStringEncodingUTF8);
    ControlRef button = nullptr;
    const OSStatus made = CreatePushButtonControl(nullptr, &bounds, text, &button);
    if (text)
        CFRelease(text);
    // The view created above stays when the native button cannot be made.
    if (made != noErr || !button)
        return false;
    const OSStatus commanded = SetControlCommandID(button, FreshCommandId());
    SetAlternateView(button);  // the view keeps the one reference
    AttachNativeControl();
    // A failure to set the command id is reported only now, with the control already attached;
    // without the id, ProcessCommand could not recognise a click.
    return commanded == noErr;
}

bool KytButton::ProcessCommand(unsigned commandId)
{
    // The click arrives as a command, matched against the id Create gave the control. A match is
    // reported to the parent and ends the search; other commands go on to the base handler.
    UInt32 own = 0;
    if (alternateView && GetControlCommandID(alternateView, &own) == noErr && own == commandId) {
        KytNotification n{this, kKytNotifyButtonPressed, 0, 0};
        NotifyParent(&n);
        return true;
    }
    return KytCommandHandler::ProcessCommand(commandId);
}

void KytButton::SetName(const char* text)
{
    // The name is stored even when there is no native control to show it. A null text appears as
    // an empty title.
    KytActiveRect::SetName(text);
    if (!alternateView)
        return;
    if (CFStringRef title = CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8)) {
        SetControlTitleWithCFString(alternateView, title);
        CFRelease(title);
    }
}

// ---- KytComboBox

bool KytComboBox::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId, const char* newName)
{
    if (!sz)
        return false;
    const SInt32 h = ThemeHeight(kThemeMetricPopupButtonHeight);
    const KytSize outer(sz->width, h + 2);
    if (!KytControl::Create(newParent, pos, &outer, newId, newName, nullptr, 127))
        return false;
    // If the pop-up control cannot be made further down, this menu stays held until Detach
    // disposes of it.
    if (CreateNewMenu(0, 0, &menu) != noErr) {
        menu = nullptr;
        return false;
    }
    InsertMenu(menu, -1);
    const Rect bounds{0, 0, SInt16(h), SInt16(sz->width - 4)};
    ControlRef popup = nullptr;
    const OSStatus made =
        CreatePopupButtonControl(nullptr, &bounds, CFSTR("test"), -12345, false, 0, 0, 0, &popup);
    if (made == noErr && popup && KytSystemVersion > 0x108F) {
        const SInt16 extra = 2;
        SetControlData(popup, 0, kControlPopupButtonExtraHeightTag, sizeof extra, &extra);
    }
    if (made != noErr || !popup)
        return false;
    SetAlternateView(popup);
    AttachNativeControl();
    // The control is made without a menu of its own; from here on it shows the items of menu,
    // which InsertItem and RemoveItem change directly.
    SetControlPopupMenuHandle(popup, menu);
    return true;
}

void KytComboBox::RefreshRange()
{
    // Must run after each change in the number of items. The native control counts from 1, and 0
    // means an empty list, while the view's value counts from 0. With 200 items the control runs
    // from 1 to 200 and maximum is 199; with 3 items maximum stays at 127.
    const int count = GetItemCount();
    if (alternateView) {
        SetControlMinimum(alternateView, SInt16(count ? 1 : 0));
        // Capped because the control's limit is a signed 16-bit number.
        SetControlMaximum(alternateView, SInt16(std::min(count, 32767)));
    }
    maximum = std::max(127, count - 1);
}

int KytComboBox::InsertItem(int position, const char* text, UInt32 data)
{
    if (!menu || !text)
        return -1;
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    if (!s)
        return -1;
    // The item is known by its own command id, not by its position, so its data word is still
    // found after other items are inserted or removed before it.
    const UInt32 command = FreshCommandId();
    // -1 stands for appending: an index past the last item makes the menu add at the end.
    const MenuItemIndex after = position == -1 ? MenuItemIndex(0xFFFF) : MenuItemIndex(std::clamp(position, 0, 0xFFFF));
    const OSStatus inserted = InsertMenuItemTextWithCFString(menu, s, after, 0, command);
    CFRelease(s);
    if (inserted != noErr)
        return -1;
    RefreshRange();
    // The first item becomes the selection, as 1 in the control and 0 in the view. The range is
    // refreshed before this so that 1 is a permitted value.
    if (CountMenuItems(menu) == 1) {
        if (alternateView)
            SetControlValue(alternateView, 1);
        KytControl::SetValue(0);
    }
    // If two items carry the same data word, this map keeps the later one, while commandToData
    // knows both.
    dataToCommand[data] = command;
    commandToData[command] = data;
    return position == -1 ? GetItemCount() - 1 : position;
}

bool KytComboBox::RemoveItem(int index)
{
    MenuCommand command = 0;
    // The command id must be read before the item is deleted, since it is the key to both maps.
    if (!menu || index < 0 || index >= GetItemCount() ||
        GetMenuItemCommandID(menu, MenuItemIndex(index + 1), &command) != noErr)
        return false;
    auto entry = commandToData.find(command);
    if (entry != commandToData.end()) {
        auto back = dataToCommand.find(entry->second);
        // The data word may by now belong to another item. If word 7 was inserted with commands
        // 101 and 102, removing the item of 101 leaves the entry for 102, and FindItem(7) still
        // works.
        if (back != dataToCommand.end() && back->second == command)
            dataToCommand.erase(back);
        commandToData.erase(entry);
    }
    DeleteMenuItem(menu, MenuItemIndex(index + 1));
    RefreshRange();
    return true;
}

int KytComboBox::FindItem(UInt32 data)
{
    // a data word never inserted holds no item (it is not entered: command id 0 could be an item's)
    auto found = dataToCommand.find(data);
    if (!menu || found == dataToCommand.end())
        return -1;
    MenuRef in = nullptr;
    MenuItemIndex item = 0;
    // The menu is searched for the item's present position, so no index has to be kept up to date.
    // A match found in another menu, such as a submenu, is rejected.
    if (GetIndMenuItemWithCommandID(menu, found->second, 1, &in, &item) != noErr || in != menu)
        return -1;
    return int(item) - 1;
}

bool KytComboBox::GetItemData(int index, UInt32* data) const
{
    MenuCommand command = 0;
    // An index past the end is caught by the failing command lookup. On false the caller's data is
    // left untouched.
    if (!menu || !data || index < 0 || GetMenuItemCommandID(menu, MenuItemIndex(index + 1), &command) != noErr)
        return false;
    auto found = commandToData.find(command);
    if (found == commandToData.end())
        return false;
    *data = found->second;
    return true;
}

int KytComboBox::GetItemCount() const { return menu ? CountMenuItems(menu) : 0; }

bool KytComboBox::SelectItem(int index)
{
    // The native control counts from 1, the view from 0.
    if (alternateView)
        SetControl32BitValue(alternateView, index + 1);
    KytControl::SetValue(index);
    return true;
}

bool KytComboBox::ProcessCommand(unsigned commandId)
{
    MenuRef in = nullptr;
    MenuItemIndex item = 0;
    // Id 0 means no command and is kept out of the search, as it could match an item that has
    // none.
    if (menu && commandId != 0 && GetIndMenuItemWithCommandID(menu, commandId, 1, &in, &item) == noErr && in == menu) {
        // Stored before the parent is notified, because the notification carries GetValue().
        KytControl::SetValue(int(item) - 1);
        KytNotification n{this, kKytNotifyPopUpChosen, GetValue(), 0};
        NotifyParent(&n);
        return false;  // the command goes on up unhandled
    }
    return KytCommandHandler::ProcessCommand(commandId);
}

void KytComboBox::Detach()
{
    if (menu) {
        HIToolboxDeleteMenuRef(menu);  // exactly this menu: every run-time menu has id 0
        DisposeMenu(menu);
        menu = nullptr;
    }
    // The command ids belonged to the items of the disposed menu, so both maps are emptied with
    // it.
    dataToCommand.clear();
    commandToData.clear();
    KytControl::Detach();
}
