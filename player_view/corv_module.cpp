/*
 * Builds a module panel from its layout and then carries values both ways between its controls and
 * the synth. User input climbs from the controls as notifications into HandleNotification, which
 * turns the panel's id and the sender's id into a parameter key, passes the value on and tells the
 * observers. Engine records come down through ApplyEngineMessage, which finds the view by the same
 * parameter index. Nested panels announce themselves to their parent at the end of Create; from
 * then on each size change runs outwards through FitSize and each new arrangement through
 * LayoutChildren, up to the row that holds the outermost panel.
 */
#include "player_view/corv_module.h"

#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "modular/module.h"
#include "modular/parameter.h"
#include "player_view/corv_sprites.h"
#include "app/corv_command.h"
#include "app/player.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"
#include "modular/type_record.h"
#include "synth/corv_synth.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "toolkit/kyt_string_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The source name errors of the panels are reported under.
constexpr const char* kSource = "corv_module";

// The display copy of a key's parameter: a master-chain id reaches the bus's
// module, any other id the instrument's.
std::unique_ptr<Parameter> FindSynthParameter(Synth* synth, int module, int parameter)
{
    if (!synth)
        return nullptr;
    // The returned pointer is wrapped at once, so the caller owns the display copy on both paths.
    if (auto* corv = dynamic_cast<CorvSynth*>(synth))
        return std::unique_ptr<Parameter>(module_display_parameter(corv->FindModuleById(module), parameter));
    return synth->FindParameter(module, parameter);
}

// Needs a non-null synth; HandleNotification returns before this call when there is none.
float SynthParameterValue(Synth* synth, int module, int parameter)
{
    if (auto* corv = dynamic_cast<CorvSynth*>(synth))
        return corv->GetParameterValueById(module, parameter);
    return synth->GetParameterValue(module, parameter);
}

}  // namespace

CorvModule::CorvModule() = default;

// Controls are owned and are detached before deletion. After an earlier Detach the list is empty
// and the loop does nothing; child panels are not owned and are left alone.
CorvModule::~CorvModule()
{
    for (int i = 0; i < controls.Count(); ++i) {
        controls[i]->Detach();
        delete controls[i];
    }
    controls.Clear();
}

bool CorvModule::Create(Plx* app, Player* view, KytActiveRect* parentView, int newId, const char* name,
                        const KytPoint& position, const KytSize& newSize, const t_panel_layout* layout, PlxDb* db,
                        int newDepth, CModuleType* type, const char* newTypeName, bool isFramed, bool isStage)
{
    application = app;
    player = view;
    database = db;
    effectStage = isStage;
    // Only the upper bound is enforced here, so a negative depth passes through and the frame
    // builders test for it.
    depth = std::min(newDepth, 2);
    // Clearing the buffer and copying one byte less than its size keeps the name terminated;
    // longer names are cut to 255 characters.
    std::memset(typeName, 0, sizeof typeName);
    if (newTypeName)
        std::strncpy(typeName, newTypeName, sizeof typeName - 1);

    // The same cleaned name serves as view name, as label and in the recorded control changes.
    // Underscores become blanks, so "low_pass" shows as "low pass".
    displayName = KytStripUniquePrefix(name ? name : "");
    std::replace(displayName.begin(), displayName.end(), '_', ' ');

    if (!KytActiveRect::Create(parentView, &position, &newSize, nullptr, nullptr, newId, displayName.c_str(),
                               nullptr))
        return false;
    // FitSize starts from this size each time and SetModified tests its height, so it must keep
    // the size given here and not follow later widening.
    initialSize = newSize;
    sprites = CorvSprites::GetInstance();
    spriteLibrary = &CorvSprites::GetSpriteLibrary();
    framed = isFramed;

    bool built = true;
    // Three shapes are built: without a frame, just the layout's controls plus a title for a
    // stage; framed without a layout, a sub-patch holder; framed with a layout, a module panel. An
    // unframed panel without a layout succeeds with no controls.
    if (!framed) {
        if (layout)
            BuildControls(*layout, type);
        if (effectStage)
            built = CreateStageTitle(4);
    } else if (!layout) {
        built = CreateSubPatchFrame();
    } else {
        built = CreateModuleFrame();
        if (built)
            BuildControls(*layout, type);
    }
    if (!built)
        return false;
    // Sent last, so the parent never adopts a panel that failed to build, and its FitSize reads
    // the final size.
    KytNotification adopt{this, kNotifyAdopt, 0, 0};
    NotifyParent(&adopt);
    return true;
}

KytSprite* CorvModule::Sprite(int number) const
{
    return sprites ? sprites->GetSprite(unsigned(number)) : nullptr;
}

bool CorvModule::CreateSubPatchFrame()
{
    // Sub-patch frames are sprites 5 and 6 for depths 0 and 1. Without this clamp depth 2 would
    // give 7, which CreateModuleFrame uses for a module at depth 0.
    depth = std::min(depth, 1);
    if (depth >= 0 && sprites && frame.CopyFrom(*sprites->GetStretchSprite(unsigned(5 + depth))))
        frameNumber = 5 + depth;

    // Each nesting level moves the fixed views 2 pixels inwards: at depth 0 the buttons sit at y 2
    // and 143, at depth 1 at y 4 and 141.
    const KytPoint openAt(1, 2 * depth + 2);
    if (!openCloseButton.Create(this, &openAt, 1, Sprite(64), 0, kOpenCloseId, "Open/Close")) {
        KytReportError(nullptr, kSource, __LINE__, "Object initialization error.");
        return false;
    }
    openCloseButton.SetNoFocus(true);
    const KytPoint menuAt(1, 143 - 2 * depth);
    if (!presetMenuButton.Create(this, &menuAt, 1, Sprite(63), 0, kPresetMenuId, "Preset Menu"))
        return false;
    const KytPoint labelAt(0, 2 * depth + 36);
    return nameLabel.Create(this, &labelAt, 87, nullptr, nullptr, 0, true, displayName.c_str(), 0, kUnboundId);
}

// The height picks the frame: from 160 up it is 7 + depth, so depth 1 gives sprite 8; from 120 to
// 159 it is 15; below that there is none. A panel without a frame is still built, and frameNumber
// stays -1 so that Draw skips it.
bool CorvModule::CreateModuleFrame()
{
    const int height = GetSize().height;
    int number = -1;
    if (height >= kPanelHeight) {
        if (depth >= 0 && depth <= 2)
            number = 7 + depth;
        else
            KytReportWarning(nullptr, kSource, __LINE__, "Module nested too deep.\n");
    } else if (height >= kStageHeight) {
        number = 15;
    }
    if (number >= 0 && sprites && frame.CopyFrom(*sprites->GetStretchSprite(unsigned(number))))
        frameNumber = number;

    // The button keeps its distance from the bottom edge and rises 3 pixels per level: height 160
    // at depth 1 gives y 139, height 120 at depth 0 gives y 102.
    const KytPoint menuAt(0, height - 3 * depth - 18);
    if (!presetMenuButton.Create(this, &menuAt, 1, Sprite(effectStage ? 61 : 60), 0, kPresetMenuId, "Preset Menu"))
        return false;
    if (effectStage)
        return CreateStageTitle(9);
    const KytPoint labelAt(9, 2 * depth + 6);
    KytSprite* alphabet = sprites ? sprites->GetAlphabet(2) : nullptr;
    return nameLabel.Create(this, &labelAt, GetSize().width, alphabet, nullptr, 0, false, displayName.c_str(), 0,
                            kUnboundId);
}

// The master stages carry their names in the effect row's title strip, as
// the instrument's panels do in theirs: without them the row is a line of
// unnamed knobs. A stage too narrow for its name (the level meters, 25
// pixels) shows the name's first letter, not a cut-off word.
bool CorvModule::CreateStageTitle(int x)
{
    const KytPoint labelAt(x, 6);
    KytSprite* alphabet = sprites ? sprites->GetAlphabet(2) : nullptr;
    // The room is what remains right of x. With the limit of 40, a framed stage (x 9) shows its
    // full name from width 49 and an unframed one (x 4) from width 44.
    const int room = GetSize().width - x;
    const std::string title = room < kNarrowStage ? displayName.substr(0, 1) : displayName;
    return nameLabel.Create(this, &labelAt, room, alphabet, nullptr, 0, false, title.c_str(), 0, kUnboundId);
}

void CorvModule::BuildControls(const t_panel_layout& layout, CModuleType* type)
{
    if (layout.acceptsFileDrop) {
        acceptsFileDrop = true;
        fileDropParameter = layout.fileDropValue;
    }
    for (size_t i = 0; i < layout.widgets.size(); ++i) {
        const t_panel_widget& widget = layout.widgets[i];
        // The name stays empty when there is no type or the type has no message for this
        // parameter; the control is built all the same.
        char name[256] = {};
        if (type) {
            CMessage* message = type->FindMessage(widget.parameterIndex);
            if (const char* text = message ? message->GetName() : nullptr)
                std::strncpy(name, text, sizeof name - 1);
        }
        // Layout coordinates exclude the frame and title: a widget at (10, 20) lands at (22, 36)
        // in a framed panel and at (10, 36) in an unframed one.
        const KytPoint at(framed ? widget.x + 12 : widget.x, widget.y + 16);
        // Line numbers count from 1. The result is not used, so a line that fails does not stop
        // the ones after it.
        CorvBuildPanelControl(*this, widget, name, at, int(i) + 1);
    }
}

KytActiveRect* CorvModule::GetLastControl() const
{
    return controls.Count() > 0 ? controls[controls.Count() - 1] : nullptr;
}

void CorvModule::Detach()
{
    openCloseButton.Detach();
    presetMenuButton.Detach();
    nameLabel.Detach();
    for (int i = 0; i < controls.Count(); ++i) {
        controls[i]->Detach();
        delete controls[i];
    }
    controls.Clear();
    // The child panels are only forgotten, not deleted, because this panel does not own them.
    childPanels.Clear();
    depth = 0;
    nextChildX = 15;
    initialSize = KytSize(0, 0);
    openState = 0;
    KytActiveRect::Detach();
}

bool CorvModule::Draw(const KytRectangle& update)
{
    KytActiveRect::Draw(update);
    // The frame is drawn over the current width, so it stretches along when FitSize widens a
    // sub-patch.
    if (frameNumber >= 0 && GetSurface())
        frame.Draw(GetSurface(), update, KytPoint(0, 0), GetSize().width);
    return true;
}

// Nesting

void CorvModule::Adopt(KytActiveRect* sender)
{
    if (!sender)
        return;
    // Only panels join: a control of this panel may carry a parameter index
    // equal to a nested module's id.
    bool adopted = false;
    // Matching is by id among the panel's own children, and the Find test keeps a repeated
    // announcement from counting a panel's width twice.
    for (int i = 0; i < GetChildCount(); ++i) {
        auto* panel = dynamic_cast<CorvModule*>(GetChild(i));
        if (panel && panel->GetId() == sender->GetId() && childPanels.Find(panel) < 0) {
            childPanels.Add(panel);
            adopted = true;
        }
    }
    if (adopted)
        FitSize();
}

// Always computed afresh from the initial size, so repeated calls do not add up. With an initial
// width of 30 and visible children of 100 and 80, the width is 30 + 180 - 2 = 208 and nextChildX
// 193; with none visible they are 30 and 15. The 2 pixels come off once, however many children
// there are.
void CorvModule::FitSize()
{
    KytSize fitted = initialSize;
    bool anyVisible = false;
    for (int i = 0; i < childPanels.Count(); ++i) {
        if (childPanels[i]->IsVisible()) {
            fitted.width += childPanels[i]->GetSize().width;
            anyVisible = true;
        }
    }
    if (anyVisible)
        fitted.width -= 2;
    SetSize(fitted);
    nextChildX = fitted.width - 15;
    // Runs after SetSize because the parent adds up its children's current widths.
    if (auto* panel = dynamic_cast<CorvModule*>(GetParent()))
        panel->FitSize();
    else if (auto* row = dynamic_cast<CorvPanelRow*>(GetParent()))
        row->FitToPanels();
}

void CorvModule::LayoutChildren()
{
    // Hidden panels take no room: shown children of widths 100 and 80 go to x 15 and 115.
    int x = 15;
    for (int i = 0; i < childPanels.Count(); ++i) {
        CorvModule* child = childPanels[i];
        if (!child->IsShown())
            continue;
        child->MoveTo(KytPoint(x, 0), true);
        x += child->GetSize().width;
    }
    if (auto* panel = dynamic_cast<CorvModule*>(GetParent()))
        panel->LayoutChildren();
    else if (auto* row = dynamic_cast<CorvPanelRow*>(GetParent()))
        row->LayoutPanels();
}

void CorvModule::ToggleOpen(KytActiveRect* sender, bool pressed)
{
    if (!pressed) {
        // The release only shows the new state.
        openCloseButton.SetSprite(Sprite(openState == 2 ? 65 : 64));
        openCloseButton.Invalidate(nullptr);
        return;
    }
    // Decided from the old state, which changes only at the end of the press. The fit must come
    // before the layout notification, since the parent places its panels by their new widths.
    const bool collapse = openState != 2;
    for (int i = 0; i < childPanels.Count(); ++i)
        childPanels[i]->SetVisible(!collapse);
    FitSize();
    KytNotification layout{sender, kNotifyLayout, 0, 0};
    NotifyParent(&layout);
    openState = collapse ? 2 : 0;
}

// User to engine

void CorvModule::PostControlValue(int value)
{
    CorvControlValueMsg message(value);
    Notify(&message);
}

bool CorvModule::HandleNotification(KytNotification* record)
{
    if (!record)
        return false;
    KytActiveRect* sender = record->sender;
    auto* control = dynamic_cast<KytControl*>(sender);
    const int senderId = sender ? sender->GetId() : kUnboundId;
    // The panel's id is the module and the sender's id the parameter index; together they address
    // one parameter.
    const ParameterKey key{GetId(), senderId};
    PlxParameterSetUI* ui = player ? player->GetParameterSetUi() : nullptr;

    switch (record->code) {
    case kNotifyAdopt:
        Adopt(sender);
        return true;
    case kNotifyLayout:
        LayoutChildren();
        return true;
    // Open/Close acts on the press, the other two reserved buttons on the release. Any other
    // button leaves the switch and is treated below as an ordinary parameter control.
    case kKytNotifyButton:
        if (senderId == kOpenCloseId) {
            ToggleOpen(sender, record->a != 0);
            return true;
        }
        if (senderId == kRevealTypeId) {
            if (record->a == 0)
                OnRevealTypeRelease();
            return true;
        }
        if (senderId == kPresetMenuId) {
            if (record->a == 0)
                OnPresetMenuRelease();
            return true;
        }
        break;
    case kKytNotifyEditBegin:
        if (control) {
            if (ui)
                ui->BeginEdit(key);
            // Kept so that the default path can tell a real change from a control that is back at
            // its starting value. Outside an edit it is -1.
            editStartValue = float(control->GetValue());
        }
        return true;
    case kKytNotifyEditEnd:
        if (control) {
            if (ui)
                ui->EndEdit(key);
            editStartValue = -1.0f;
        }
        return true;
    case kKytNotifyFocus:
        if (player)
            player->SelectControl(GetId(), senderId);
        PostControlValue(control ? control->GetValue() : 0);
        return true;
    case kKytNotifyValueChanged:
        if (control)
            CorvRecordControlChange(this, player, ui, GetId(), senderId, int32_t(record->a), control->GetValue(),
                                    displayName, control->GetName() ? control->GetName() : "", record->b != 0);
        return true;
    case kKytNotifyTextChanged:
        if (auto* text = dynamic_cast<KytStringControl*>(sender)) {
            SetModified(true);
            PostText(senderId, text->GetText().c_str());
        }
        return true;
    case kNotifySoundFileChosen:
        SetModified(true);
        // The path pointer is valid only during this notification; PostText makes its own copy.
        PostText(senderId, record->a ? reinterpret_cast<const char*>(record->a) : "");
        return true;
    case kNotifyRecordFileChosen:
        return true;
    default:
        break;
    }

    // The default row: a control's new position goes to the synth.
    if (!control) {
        PostControlValue(0);
        return true;
    }
    const int position = control->GetValue();
    if (ui)
        ui->SetValue(key, position);
    SynthDocument* document = player ? player->GetDocument() : nullptr;
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!synth) {
        PostControlValue(position);
        return true;
    }
    // Dragging back to the starting value does not set the mark, but it does not clear one set on
    // the way either.
    if (SynthParameterValue(synth, GetId(), senderId) != editStartValue)
        SetModified(true);
    // Observers get the display text when the parameter is found, else the bare position. The text
    // is a local string, so they must not keep the pointer.
    if (std::unique_ptr<Parameter> parameter = FindSynthParameter(synth, GetId(), senderId)) {
        const std::string text = parameter->GetDisplayText();
        CorvControlStringValueMsg message(text.c_str());
        Notify(&message);
    } else {
        PostControlValue(position);
    }
    return true;
}

void CorvModule::PostText(int parameter, const char* text)
{
    PlxParameterSetUI* ui = player ? player->GetParameterSetUi() : nullptr;
    if (!ui)
        return;
    t_message message{};
    message.kind = message_text;
    message.index = parameter;
    message.module = GetId();
    // The copy outlives the caller's text, which may be gone once the notification ends; a null
    // text is sent as an empty string.
    auto* copy = new std::string(text ? text : "");
    message.value.p = copy;
    message.extra.i = 1;  // the receiver owns the copy
    // A full queue drops the record: the copy is still ours.
    if (!ui->PostMessage(message))
        delete copy;
}

// Engine to panel

bool CorvModule::ApplyEngineMessage(const t_message& message)
{
    // May be null when no view has this id; the casts then give null too, and each case below
    // tests for it.
    KytActiveRect* view = FindChildById(message.index);
    auto* control = dynamic_cast<KytControl*>(view);
    switch (message.kind) {
    case message_deferred_call:
        KytRunDeferredCall(message, GetWindow());
        return true;
    case message_int:
        if (!control)
            return false;
        control->SetValue(message.value.i);
        control->Invalidate(nullptr);
        return true;
    // The text must come from malloc, as it is released with free on every path of this case. A
    // view that is not a KytControl still gets the name, but the answer stays false.
    case message_text_copy: {
        char* text = message.value.text;
        bool taken = false;
        if (text && view) {
            if (control) {
                char name[256] = {};
                std::strncpy(name, text, sizeof name - 1);
                control->SetName(name);
                taken = true;
            } else {
                view->SetName(text);
            }
        }
        std::free(text);
        return taken;
    }
    // Answers false even when a string control has shown the text.
    case message_text:
        if (control)
            return false;
        if (auto* strings = dynamic_cast<KytStringControl*>(view); strings && message.value.p)
            strings->SetText(static_cast<const std::string*>(message.value.p)->c_str());
        return false;
    default:
        return false;
    }
}

void CorvModule::SetModified(bool flag)
{
    // A master stage is recognised by its initial height of exactly 120, not by the effectStage
    // flag, so the height passed to Create decides whether the performance or the preset is
    // marked.
    if (initialSize.height == kStageHeight) {
        if (application && application->IsPerformanceDirty() != flag)
            application->SetPerformanceDirty(flag);
        // The LED and the row's mark are reached only when the effect row is the direct parent.
        if (auto* row = dynamic_cast<CorvPanelRow*>(GetParent()); row && row->IsEffectRow()) {
            row->SetModifiedLed(1);
            row->MarkStageModified(this);
        }
        return;
    }
    if (SynthDocument* document = player ? player->GetDocument() : nullptr)
        document->SetPresetDirty(true);
}
