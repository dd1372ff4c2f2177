#include "document/corv_toolbar.h"

#include "document/corv_document.h"
#include "database/plx_db.h"
#include "database/plx_db_tree.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "app/plx.h"
#include "app/plx_browser.h"
#include "app/plx_messages.h"
#include "app/synth_document_ui.h"
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_native_controls.h"
#include "toolkit/kyt_text_controls.h"

#include "platform/ui/hitheme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// The save icons' sprites: clean and modified.
constexpr int kInstrumentSprite = 363, kSubPatchSprite = 364, kPresetSprite = 365, kMidiLinksSprite = 366,
              kPerformanceSprite = 367;
constexpr int kInstrumentModifiedSprite = 368, kSubPatchModifiedSprite = 369, kPresetModifiedSprite = 370,
              kMidiLinksModifiedSprite = 371, kPerformanceModifiedSprite = 372;
constexpr int kLightSprite = 44;

struct SaveItem {
    const char* text = nullptr;  // null: no item
    unsigned command = 0;
};

KytSize SpriteSize(int number)
{
    CorvSprites* sprites = CorvSprites::GetInstance();
    KytSprite* sprite = sprites ? sprites->GetSprite(unsigned(number)) : nullptr;
    return sprite ? sprite->GetCellSize() : KytSize(0, 0);
}

KytSprite* Sprite(int number)
{
    CorvSprites* sprites = CorvSprites::GetInstance();
    return sprites ? sprites->GetSprite(unsigned(number)) : nullptr;
}

// The width of a text in the static texts' font, rounded up.
int TextWidth(const char* text)
{
    CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    if (!string)
        return 0;
    HIThemeTextInfo info{0, kThemeStateActive, kThemeSmallSystemFont, 0, 0, 2, kHIThemeTextTruncationNone, 0, false};
    CGFloat width = 0;
    HIThemeGetTextDimensions(string, 0, &info, &width, nullptr, nullptr);
    CFRelease(string);
    return int(std::ceil(width));
}

// A static text wraps at its box's width and drops what does not fit: the
// labels and read-outs are at least as wide as their texts (and the value
// read-out as a value with its unit, "12345 Hz"), never narrower than the
// standard layout's boxes.
int FitWidth(int standard, std::initializer_list<const char*> texts)
{
    int width = standard;
    for (const char* text : texts)
        width = std::max(width, TextWidth(text) + 2);
    return width;
}

}  // namespace

CorvToolbar::CorvToolbar(uint32_t argument) : creationArgument(argument) {}

CorvToolbar::~CorvToolbar()
{
    presetRows.clear();
    names.clear();
    presets.clear();
    midiLinksNames.clear();
    kinds.clear();
}

void CorvToolbar::BuildLayout()
{
    layout.clear();
    const KytSize instrument = SpriteSize(kInstrumentSprite), performance = SpriteSize(kPerformanceSprite),
                  preset = SpriteSize(kPresetSprite), links = SpriteSize(kMidiLinksSprite),
                  light = SpriteSize(kLightSprite);
    const auto set = [this](int id, int kind, int anchor, int x, int y, int w, int h) {
        ToolbarItemLayout& l = layout[id];
        l = ToolbarItemLayout{};
        l.anchorKind = kind;
        l.anchorId = anchor;
        l.x = x;
        l.y = y;
        l.width = w;
        l.height = h;
    };
    set(kInstrumentIcon, 0, 0, 9, 9, instrument.width, instrument.height);
    set(kInstrumentName, 1, kInstrumentIcon, 9, 0, 150, 13);
    set(kPerformanceIcon, 2, kInstrumentIcon, 0, 24 - instrument.height, performance.width, performance.height);
    set(kPerformanceName, 1, kPerformanceIcon, 9, 0, 150, 13);
    set(kPresetIcon, 1, kInstrumentName, 9, 0, preset.width, preset.height);
    set(kPresetPopUp, 1, kPresetIcon, 9, -4, 150, 13);
    set(kMidiLinksIcon, 2, kPresetIcon, 0, 24 - preset.height, links.width, links.height);
    set(kMidiLinksName, 1, kMidiLinksIcon, 9, 0, 150, 13);
    const int voices = FitWidth(55, {"Voices :", "Channel :"}), value = FitWidth(35, {"Value :", "Cpu :"});
    set(kVoicesLabel, 1, kPresetPopUp, 9, 4, voices, 13);
    set(kVoicesPopUp, 1, kVoicesLabel, 5, -4, 80, 25);
    set(kChannelLabel, 2, kVoicesLabel, 0, 11, voices, 13);
    set(kChannelPopUp, 1, kChannelLabel, 5, -4, 80, 25);
    set(kValueLabel, 1, kVoicesPopUp, 36, 4, value, 13);
    set(kValueText, 1, kValueLabel, 5, 0, FitWidth(35, {"12345 Hz"}), 13);
    set(kMidiLabel, 1, kValueText, 9, 0, FitWidth(35, {"Midi :"}), 13);
    set(kMidiLight, 1, kMidiLabel, 5, 1, light.width, light.height);
    set(kModeButton, 2, kMidiLight, light.width - 65, 6, 75, 20);
    set(kCpuLabel, 2, kValueLabel, 0, 11, value, 13);
    set(kCpuText, 2, kValueText, 0, 11, FitWidth(25, {"100.0", "Over"}), 13);
}

const ToolbarItemLayout& CorvToolbar::GetLayout(int id) const
{
    static const ToolbarItemLayout none;
    const auto it = layout.find(id);
    return it != layout.end() ? it->second : none;
}

KytPoint CorvToolbar::GetItemPosition(int id) const
{
    const ToolbarItemLayout& item = GetLayout(id);
    if (item.anchorId == 0)
        return KytPoint(item.x, item.y);
    const ToolbarItemLayout& anchor = GetLayout(item.anchorId);
    KytPoint base = anchor.placed ? KytPoint(anchor.placedX, anchor.placedY) : GetItemPosition(item.anchorId);
    if (item.anchorKind == 1)
        base.x += anchor.width;
    else if (item.anchorKind == 2)
        base.y += anchor.height;
    return KytPoint(base.x + item.x, base.y + item.y);
}

bool CorvToolbar::Create(void* owner, KytActiveRect* parent, int newChannel, int voices)
{
    channel = newChannel;
    voiceCount = voices;
    BuildLayout();
    if (!parent)
        return false;
    const KytPoint origin(0, 0);
    const KytSize size(parent->GetSize().width, kHeight);
    return KytToolbar::Create(owner, parent, &origin, &size);
}

bool CorvToolbar::Setup(void* owner, KytActiveRect* parent, const void* settings)
{
    const auto* values = static_cast<const int*>(settings);
    return Create(owner, parent, values ? values[0] : 1, values ? values[1] : 0);
}

bool CorvToolbar::CreateFor(Plx* application, KytWindow* window, int newChannel, int polyphony, int)
{
    return Create(application, window, newChannel, polyphony);
}

void CorvToolbar::Place(int id)
{
    ToolbarItemLayout& item = layout[id];
    if (KytActiveRect* control = controls[id]) {
        item.placed = true;
        item.placedX = control->GetPosition().x;
        item.placedY = control->GetPosition().y;
    }
}

bool CorvToolbar::CreateControls()
{
    const auto at = [this](int id) { return GetItemPosition(id); };
    const auto size = [this](int id) { return KytSize(GetLayout(id).width, GetLayout(id).height); };
    const auto icon = [&](int id, int sprite) {
        const KytPoint p = at(id);
        controls[id] = AddNotifyRect(&p, Sprite(sprite));
        Place(id);
    };
    const auto text = [&](int id, const char* shown) {
        const KytPoint p = at(id);
        const KytSize s = size(id);
        controls[id] = AddStaticText(&p, &s, id, shown);
        Place(id);
    };
    const auto popUp = [&](int id) {
        const KytPoint p = at(id);
        const KytSize s = size(id);
        controls[id] = AddComboBox(&p, &s, id);
        Place(id);
        return PopUp(id);
    };

    icon(kInstrumentIcon, kInstrumentSprite);
    text(kInstrumentName, "");
    icon(kPerformanceIcon, kPerformanceSprite);
    text(kPerformanceName, "");
    icon(kPresetIcon, kPresetSprite);
    popUp(kPresetPopUp);
    RefreshPresets(true);
    icon(kMidiLinksIcon, kMidiLinksSprite);
    text(kMidiLinksName, "");
    text(kVoicesLabel, "Voices :");
    if (KytComboBox* voices = popUp(kVoicesPopUp)) {
        for (int n = 2; n <= 32; ++n) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", n);
            voices->InsertItem(-1, label, uint32_t(n));
        }
        SetVoiceCount(voiceCount);
        voices->SetNoFocus(true);
    }
    text(kChannelLabel, "Channel :");
    if (KytComboBox* channels = popUp(kChannelPopUp)) {
        channels->InsertItem(-1, "Omni", 0);
        for (int n = 1; n <= 16; ++n) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", n);
            channels->InsertItem(-1, label, uint32_t(n));
        }
        SelectChannel();
        channels->SetNoFocus(true);
    }
    text(kValueLabel, "Value :");
    text(kValueText, "0");
    text(kCpuLabel, "Cpu :");
    text(kCpuText, "0");
    text(kMidiLabel, "Midi :");
    {
        const KytPoint p = at(kMidiLight);
        controls[kMidiLight] = AddLed(&p, Sprite(kLightSprite), kMidiLight);
        Place(kMidiLight);
    }
    {
        const KytPoint p = at(kModeButton);
        const KytSize s = size(kModeButton);
        controls[kModeButton] = AddButton(&p, &s, kModeButton, "Player");
        Place(kModeButton);
    }
    Stretch();
    for (int id : {kPerformanceIcon, kPerformanceName, kInstrumentIcon, kInstrumentName, kPresetIcon, kPresetPopUp,
                   kMidiLinksIcon, kMidiLinksName, kVoicesPopUp, kChannelPopUp, kValueText, kMidiLight, kModeButton})
        if (!controls[id])
            return false;
    return true;
}

void CorvToolbar::KeepModeButtonInView()
{
    KytActiveRect* button = controls[kModeButton];
    if (!button)
        return;
    const KytPoint p = button->GetPosition();
    if (modeX < 0)
        modeX = p.x;
    const int x = std::max(0, std::min(modeX, GetSize().width - button->GetSize().width));
    if (x != p.x) {
        button->MoveTo(KytPoint(x, p.y), false);
        Invalidate(nullptr);
    }
}

void CorvToolbar::Stretch()
{
    // The layout is measured with the mode button at its laid-out place.
    if (KytActiveRect* button = controls[kModeButton]; button && modeX >= 0)
        button->MoveTo(KytPoint(modeX, button->GetPosition().y), false);
    struct Keep {
        CorvToolbar* toolbar;
        ~Keep()
        {
            if (KytActiveRect* button = toolbar->controls[kModeButton])
                toolbar->modeX = button->GetPosition().x;
            toolbar->KeepModeButtonInView();
        }
    } keep{this};
    if (GetSize().width < 500 || !controls[kInstrumentName] || !controls[kPerformanceName] ||
        !controls[kPresetPopUp] || !controls[kMidiLinksName])
        return;
    int right = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        KytActiveRect* item = GetItem(i);
        right = std::max(right, item->GetPosition().x + item->GetSize().width);
    }
    const int extra = GetSize().width - right - 9;
    if (extra == 0)
        return;
    const int half = extra / 2;
    const int presetX = controls[kPresetPopUp]->GetPosition().x;
    const int nameX = controls[kInstrumentName]->GetPosition().x;
    for (int i = 0; i < GetItemCount(); ++i) {
        KytActiveRect* item = GetItem(i);
        const KytPoint p = item->GetPosition();
        if (p.x > presetX)
            item->MoveTo(KytPoint(p.x + extra, p.y), false);
        else if (p.x > nameX)
            item->MoveTo(KytPoint(p.x + half, p.y), false);
    }
    for (int id : {kInstrumentName, kPerformanceName}) {
        const KytSize s = controls[id]->GetSize();
        controls[id]->SetSize(KytSize(s.width + half, s.height));
    }
    for (int id : {kPresetPopUp, kMidiLinksName}) {
        const KytSize s = controls[id]->GetSize();
        controls[id]->SetSize(KytSize(s.width + extra - half, s.height));
    }
    Invalidate(nullptr);
}

bool CorvToolbar::OnResize(bool)
{
    Stretch();
    return true;
}

void CorvToolbar::Detach()
{
    StopTimer();
    KytToolbar::Detach();
    for (KytActiveRect*& control : controls)
        control = nullptr;
    document = nullptr;
    lightCountdown = 0;
    modeX = -1;
}

KytComboBox* CorvToolbar::PopUp(int id) const { return dynamic_cast<KytComboBox*>(GetItemControl(id)); }

PlxDb* CorvToolbar::Library() const
{
    auto* application = static_cast<Plx*>(GetOwner());
    return application ? application->GetLibrary() : nullptr;
}

int32_t CorvToolbar::GetStoredPreset() const
{
    const auto it = presets.find(document);
    return it != presets.end() ? it->second : 0;
}

void CorvToolbar::SetText(int id, const std::string& text)
{
    KytActiveRect* control = GetItemControl(id);
    if (!control || text == (control->GetName() ? control->GetName() : ""))
        return;
    control->SetName(text.c_str());
    control->Invalidate(nullptr);
}

void CorvToolbar::SetIcon(int id, int sprite)
{
    if (KytActiveRect* control = GetItemControl(id)) {
        control->SetSprite(Sprite(sprite));
        control->Invalidate(nullptr);
    }
}

void CorvToolbar::ShowInstrumentIcon(bool modified)
{
    const bool dirty = modified && document;
    if (instrumentKind)
        SetIcon(kInstrumentIcon, dirty ? kInstrumentModifiedSprite : kInstrumentSprite);
    else
        SetIcon(kInstrumentIcon, dirty ? kSubPatchModifiedSprite : kSubPatchSprite);
}

// Presets

void CorvToolbar::RefreshPresets(bool reselect)
{
    KytComboBox* popUp = PopUp(kPresetPopUp);
    if (!popUp)
        return;
    presetGuard = true;
    PlxDbTreeTable::NodeList rows;
    PlxDb* library = Library();
    if (document && library && library->treeTable)
        if (const TKytRowRef<PlxDbTree> instrument = document->GetInstrumentSource())
            library->treeTable->GetChildrenByType(instrument->id, PlxDbTree::Preset, rows);
    if (rows.empty()) {
        while (popUp->GetItemCount() > 0)
            popUp->RemoveItem(popUp->GetItemCount() - 1);
        presetGuard = false;
        return;
    }
    uint32_t remembered = kNoPresetData;
    if (popUp->GetItemCount() > 0)
        popUp->GetItemData(popUp->GetSelectedIndex(), &remembered);
    while (popUp->GetItemCount() > 0)
        popUp->RemoveItem(popUp->GetItemCount() - 1);
    for (const TKytRowRef<PlxDbTree>& row : rows)
        popUp->InsertItem(-1, row->GetName().c_str(), uint32_t(row->id));
    if (reselect)
        SelectPreset(int32_t(remembered));
    presetRows.assign(rows.begin(), rows.end());
    presetGuard = false;
}

void CorvToolbar::SelectPreset(int32_t id)
{
    KytComboBox* popUp = PopUp(kPresetPopUp);
    if (!popUp)
        return;
    const bool outer = presetGuard;
    presetGuard = true;
    int index = popUp->FindItem(uint32_t(id));
    if (index < 0) {
        std::string name = "Untitled Preset";
        if (document)
            document->GetPresetName(name);
        index = popUp->InsertItem(-1, name.c_str(), kNoPresetData);
        popUp->SelectItem(index);
    } else {
        if (id != -1) {
            const int untitled = popUp->FindItem(kNoPresetData);
            if (untitled >= 0)
                popUp->RemoveItem(untitled);
            index = popUp->FindItem(uint32_t(id));
        }
        popUp->SelectItem(index);
    }
    presets[document] = id;
    presetGuard = outer;
}

// Voices and channel

void CorvToolbar::SetVoiceCount(int count)
{
    voiceCount = std::clamp(count, 0, 32);
    KytComboBox* popUp = PopUp(kVoicesPopUp);
    if (!popUp)
        return;
    voicesGuard = true;
    if (voiceCount == 0) {
        int none = popUp->FindItem(kNoVoicesData);
        if (none < 0)
            none = popUp->InsertItem(-1, "N/A", kNoVoicesData);
        popUp->SelectItem(none);
        popUp->SetEnabled(false);
    } else {
        popUp->SetEnabled(true);
        popUp->SelectItem(popUp->FindItem(uint32_t(voiceCount)));
        const int none = popUp->FindItem(kNoVoicesData);
        if (none >= 0)
            popUp->RemoveItem(none);
    }
    voicesGuard = false;
}

void CorvToolbar::SelectChannel()
{
    if (KytComboBox* popUp = PopUp(kChannelPopUp))
        popUp->SelectItem(popUp->FindItem(uint32_t(channel)));
}

// Documents

void CorvToolbar::SetDocument(CorvDocument* shown)
{
    document = shown;
    SetText(kInstrumentName, names[document]);
    RefreshPresets(false);
    SelectPreset(presets.count(document) ? presets[document] : 0);
    SetText(kMidiLinksName, midiLinksNames[document]);
    instrumentKind = kinds.count(document) ? kinds[document] : true;
    ShowInstrumentIcon(document && document->IsInstrumentDirty());
    if (document) {
        SetVoiceCount(document->GetVoiceCount());
        SetIcon(kPresetIcon, document->IsPresetDirty() ? kPresetModifiedSprite : kPresetSprite);
        SetIcon(kMidiLinksIcon, document->IsMidiLinksDirty() ? kMidiLinksModifiedSprite : kMidiLinksSprite);
    } else {
        // No document shown: nothing to count voices of, nothing modified.
        SetVoiceCount(0);
        SetIcon(kPresetIcon, kPresetSprite);
        SetIcon(kMidiLinksIcon, kMidiLinksSprite);
    }
}

void CorvToolbar::Update(KytMsg* msg)
{
    if (auto* add = dynamic_cast<CorvInstrumentAddMsg*>(msg)) {
        names[add->document] = add->name;
        kinds[add->document] = add->isInstrument;
        presets[add->document] = -1;
        midiLinksNames[add->document] = "";
        SetDocument(add->document);
        if (add->modified)
            ShowInstrumentIcon(true);
    } else if (auto* modify = dynamic_cast<CorvInstrumentModifyMsg*>(msg)) {
        names[modify->document] = modify->name;
        kinds[modify->document] = modify->isInstrument;
        SetDocument(document);
    } else if (auto* select = dynamic_cast<CorvInstrumentSelectMsg*>(msg)) {
        SetDocument(select->document);
    } else if (auto* remove = dynamic_cast<CorvInstrumentRemoveMsg*>(msg)) {
        names.erase(remove->document);
        presets.erase(remove->document);
        midiLinksNames.erase(remove->document);
        kinds.erase(remove->document);
        // The removed document's entries leave the items with it.
        if (document == remove->document)
            SetDocument(nullptr);
    } else if (auto* instrumentDirty = dynamic_cast<CorvInstrumentDirtyMsg*>(msg)) {
        SetDocument(instrumentDirty->document);
        ShowInstrumentIcon(instrumentDirty->dirty);
    } else if (auto* preset = dynamic_cast<CorvPresetModifyMsg*>(msg)) {
        RefreshPresets(true);
        const TKytRowRef<PlxDbTree> item = document ? document->GetPresetSource() : TKytRowRef<PlxDbTree>();
        SelectPreset(item ? item->id : -1);
        if (preset->modified)
            SetIcon(kPresetIcon, kPresetModifiedSprite);
    } else if (auto* presetDirty = dynamic_cast<CorvPresetDirtyMsg*>(msg)) {
        SetIcon(kPresetIcon, presetDirty->dirty ? kPresetModifiedSprite : kPresetSprite);
    } else if (auto* links = dynamic_cast<CorvMidiLinksModifyMsg*>(msg)) {
        SetText(kMidiLinksName, links->name);
        midiLinksNames[document] = links->name;
        if (links->modified)
            SetIcon(kMidiLinksIcon, kMidiLinksModifiedSprite);
    } else if (auto* linksDirty = dynamic_cast<CorvMidiLinksDirtyMsg*>(msg)) {
        SetIcon(kMidiLinksIcon, linksDirty->dirty ? kMidiLinksModifiedSprite : kMidiLinksSprite);
    } else if (auto* performance = dynamic_cast<PlxPerformanceModifyMsg*>(msg)) {
        SetText(kPerformanceName, performance->GetName());
        SetIcon(kPerformanceIcon, performance->IsDirty() ? kPerformanceModifiedSprite : kPerformanceSprite);
    } else if (auto* performanceDirty = dynamic_cast<PlxPerformanceDirtyMsg*>(msg)) {
        SetIcon(kPerformanceIcon, performanceDirty->IsDirty() ? kPerformanceModifiedSprite : kPerformanceSprite);
    } else if (auto* mode = dynamic_cast<PlxCurrentModeNotifyMsg*>(msg)) {
        if (KytActiveRect* button = GetItemControl(kModeButton)) {
            button->SetName(mode->GetMode() == 1 ? "Builder" : "Player");
            button->Invalidate(nullptr);
        }
    } else if (auto* cpu = dynamic_cast<PlxCpuUsageChangedMsg*>(msg)) {
        char text[32];
        if (cpu->GetCpuUsage() >= 100.0f)
            std::snprintf(text, sizeof text, "Over");
        else
            std::snprintf(text, sizeof text, "%1.1f", double(cpu->GetCpuUsage()));
        SetText(kCpuText, text);
    } else if (dynamic_cast<PlxMidiReceivedMsg*>(msg)) {
        lightCountdown = 5;
        if (auto* light = dynamic_cast<KytLed*>(GetItemControl(kMidiLight))) {
            light->SetValue(1);
            light->Invalidate(nullptr);
        }
        StartTimer();
    } else if (auto* value = dynamic_cast<CorvControlValueMsg*>(msg)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value->value);
        SetText(kValueText, text);
    } else if (auto* shown = dynamic_cast<CorvControlStringValueMsg*>(msg)) {
        SetText(kValueText, shown->text ? shown->text : "");
    } else if (auto* voices = dynamic_cast<KytNotifyToolbarPolyphonyChangedMsg*>(msg)) {
        SetVoiceCount(voices->GetPolyphony());
    } else if (auto* midi = dynamic_cast<KytNotifyToolbarMidiChannelChangedMsg*>(msg)) {
        channel = std::clamp(midi->GetMidiChannel(), 0, 16);
        SelectChannel();
    }
}

void CorvToolbar::OnTimer()
{
    if (lightCountdown-- > 1)
        return;
    lightCountdown = 0;
    StopTimer();
    if (auto* light = dynamic_cast<KytLed*>(GetItemControl(kMidiLight))) {
        light->SetValue(0);
        light->Invalidate(nullptr);
    }
}

// The user's choices

void CorvToolbar::PopUpSaveMenu(int id)
{
    struct SaveMenu {
        int icon;
        SaveItem items[3];
    };
    static const SaveMenu kMenus[] = {
        {kPerformanceIcon, {{"Save", FourCC("SPer")}, {"Save As...", FourCC("SPeA")}, {}}},
        {kInstrumentIcon, {{"Save", FourCC("save")}, {"Save As...", FourCC("svas")}, {"Locate in browser", FourCC("Loca")}}},
        {kPresetIcon, {{"Save", FourCC("SvPr")}, {"Save As...", FourCC("SvPA")}, {}}},
        {kMidiLinksIcon, {{"Save", FourCC("SvML")}, {"Save As...", FourCC("SMLA")}, {}}},
    };
    const SaveMenu* chosen = nullptr;
    for (const SaveMenu& m : kMenus)
        if (m.icon == id)
            chosen = &m;
    if (!chosen)
        return;
    KytActiveRect* icon = controls[id];
    KytMenu menu;
    if (!icon || !menu.Create())
        return;
    for (int i = 0; i < 3 && chosen->items[i].text; ++i)
        menu.InsertItem(chosen->items[i].text, chosen->items[i].command, 0, i + 1);
    const KytPoint corner(icon->GetPosition().x, icon->GetPosition().y + icon->GetSize().height);
    PopUpMenu(&corner, &menu, 0);
    menu.Dispose();
    ReleaseMouse();
    if (GetParent())
        GetParent()->Invalidate(nullptr);
}

bool CorvToolbar::HandleNotification(KytNotification* record)
{
    if (!record || !record->sender)
        return false;
    KytActiveRect* sender = record->sender;
    if (sender == controls[kPresetPopUp] && record->code == kKytNotifyPopUpChosen) {
        if (presetGuard)
            return true;
        uint32_t data = kNoPresetData;
        PopUp(kPresetPopUp)->GetItemData(int(record->a), &data);
        for (const TKytRowRef<PlxDbTree>& row : presetRows) {
            if (row && uint32_t(row->id) == data) {
                auto* open = new PlxOpenDbRowCmd(row);
                SubmitCommand(open);
                delete open;  // the opener reads it during the call only
                break;
            }
        }
        // The pop-up shows the new preset once the document reports it.
        SelectPreset(GetStoredPreset());
        return true;
    }
    if (sender == controls[kVoicesPopUp] && record->code == kKytNotifyPopUpChosen) {
        if (voicesGuard)
            return true;
        uint32_t data = 0;
        PopUp(kVoicesPopUp)->GetItemData(int(record->a), &data);
        if (data != kNoVoicesData && int(data) != voiceCount) {
            voiceCount = int(data);
            KytPolyphonyChangedMsg changed(voiceCount);
            Notify(&changed);
        }
        return true;
    }
    if (sender == controls[kChannelPopUp] && record->code == kKytNotifyPopUpChosen) {
        uint32_t data = 0;
        PopUp(kChannelPopUp)->GetItemData(int(record->a), &data);
        if (int(data) != channel) {
            channel = int(data);
            KytMidiChannelChangedMsg changed(channel);
            Notify(&changed);
        }
        return true;
    }
    if (sender == controls[kModeButton] && record->code == kKytNotifyButtonPressed) {
        auto* command = new PlxSwitchModeCmd;
        if (!SubmitCommand(command))
            delete command;  // nobody took it
        return true;
    }
    if (record->code == kKytNotifyPress) {
        for (int id : {kPerformanceIcon, kInstrumentIcon, kPresetIcon, kMidiLinksIcon})
            if (sender == controls[id]) {
                PopUpSaveMenu(id);
                return true;
            }
    }
    return KytToolbar::HandleNotification(record);
}
