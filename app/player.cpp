/*
 * Keeps a player view connected to its document, records control changes for undo and turns
 * library drops into load commands. Create registers the view with the parameter-set interface and
 * the destructor withdraws it. A CorvCommand reaching HandleCustomCommand goes into the history of
 * the current MIDI program, the same history that Undo and Redo act on. SaveUndoState and
 * RestoreUndoState carry the histories from an old view to its rebuilt successor. During a drag
 * the item's XML is parsed to classify it, and parsed afresh on the drop, where the resulting
 * command is submitted up the chain.
 */
#include "app/player.h"

#include "app/corv_command.h"
#include "app/plx.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_import.h"
#include "exchange/plx_xml_parser.h"
#include "app/synth_document.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_scroll_bar.h"

#include <sstream>

namespace {

// The exchange XML of a drag of exactly one item carrying it, parsed into
// root; false (root untouched) when the drag is anything else.
bool ParseDrag(KytDataObject* data, PlxXmlParser& root)
{
    if (!data || data->GetItemCount() != 1 || !data->HasFormat(0, kKytFormatXml))
        return false;
    std::string text;
    if (!data->GetStringLimited(0, kKytFormatXml, kPlxExchangeMaxBytes, text))
        return false;
    // A text that does not parse leaves the lists empty or partial; one past
    // a bound is no drag of ours.
    if (!root.Parse(text) && root.refused) {
        root.DeleteChildren();
        return false;
    }
    return true;
}

}  // namespace

Player::Player() = default;

Player::~Player()
{
    // The parameter-set interface outlives the view (the document interface
    // owns it): it must not hand the next engine message to a freed view.
    if (parameterSetUi && parameterSetUi->GetOwner() == this)
        parameterSetUi->SetOwner(nullptr);
    // The histories are cleared in the destructor body, while the view's other members and its
    // base still exist for the commands that refer to it.
    for (int i = kHistoryCount - 1; i >= 0; --i)
        histories[i].Clear();
}

bool Player::Create(Plx* app, KytActiveRect* parent, KytCommandHandler* handler, CTypeRepository* types,
                    SynthDocument* doc, PlxParameterSetUI* ui, const KytSize& size,
                    const KytScrollBarInfo* horizontal, const KytScrollBarInfo* vertical, int id, const char* name,
                    KytSprite* sprite)
{
    const KytPoint origin(0, 0);
    KytActiveRect::Create(parent, &origin, &size, horizontal, vertical, id, name, sprite);
    application = app;
    document = doc;
    typeRepository = types;
    parameterSetUi = ui;
    // The links are stored before the view becomes the message target, so an override of
    // HandleEngineMessage finds them set.
    if (parameterSetUi)
        parameterSetUi->SetOwner(this);
    SetSuperHandler(handler);
    return true;
}

void Player::HandleEngineMessage(const t_message&) {}

void Player::SelectControl(int module, int parameter)
{
    if (document)
        document->SelectControl(module, parameter);
}

KytUndoHandler& Player::GetCurrentUndoHistory()
{
    const int program = application ? application->GetProgramBank().GetCurrentIndex() : 0;
    // An index outside 0..127, such as -1 or 128, falls back to history 0 instead of reaching past
    // the array.
    return histories[program >= 0 && program < kHistoryCount ? program : 0];
}

void Player::SaveUndoState(PlayerUndoState& state)
{
    for (int i = 0; i < kHistoryCount; ++i)
        histories[i].SaveHistory(state.histories[i]);
    state.scroll = KytPoint(GetHorizontalBar() ? GetHorizontalBar()->GetValue() : 0,
                            GetVerticalBar() ? GetVerticalBar()->GetValue() : 0);
}

void Player::RestoreUndoState(PlayerUndoState& state)
{
    // The saved commands still name the view (and its parameter-set
    // interface) they were recorded in, which is gone when the view was
    // rebuilt: they send to this one from now on.
    for (int i = 0; i < kHistoryCount; ++i) {
        // Both stacks are retargeted before RestoreHistory, which moves the commands out of state.
        // Commands of other types are left as they are.
        for (auto* stack : {&state.histories[i].undo, &state.histories[i].redo})
            for (KytCommand* command : *stack)
                if (auto* change = dynamic_cast<CorvCommand*>(command))
                    change->Retarget(parameterSetUi, this);
        histories[i].RestoreHistory(state.histories[i]);
    }
    SetScrollPosition(state.scroll);
}

bool Player::IsDocumentRunning() { return document && document->IsRunning(); }

bool Player::GetCommandStatus(unsigned command, std::string& text, bool& usesMark, bool& checked)
{
    if (command == kRedoCommand) {
        // The history is asked before the running check, so it can fill in the text even while the
        // command is disabled.
        const bool can = GetCurrentUndoHistory().GetRedoText(text);
        return can && !IsDocumentRunning();
    }
    if (command == kUndoCommand) {
        const bool can = GetCurrentUndoHistory().GetUndoText(text);
        return can && !IsDocumentRunning();
    }
    return KytActiveRect::GetCommandStatus(command, text, usesMark, checked);
}

bool Player::ProcessCommand(unsigned command)
{
    if (command == kRedoCommand) {
        if (!IsDocumentRunning())
            GetCurrentUndoHistory().Redo();
        // The answer is true even when the running document blocked the step, so the command does
        // not travel on to the base handler.
        return true;
    }
    if (command == kUndoCommand) {
        if (!IsDocumentRunning())
            GetCurrentUndoHistory().Undo();
        return true;
    }
    return KytActiveRect::ProcessCommand(command);
}

bool Player::HandleCustomCommand(KytCustomCommand* command)
{
    if (auto* change = dynamic_cast<CorvCommand*>(command)) {
        GetCurrentUndoHistory().DoCommand(change);
        return true;
    }
    return KytActiveRect::HandleCustomCommand(command);
}

int Player::OnDragEnter(const KytPoint&, KytDataObject* data)
{
    // Only the item count and format are tested here; the XML is not parsed until OnDragWithin or
    // the drop.
    return data && data->GetItemCount() == 1 && data->HasFormat(0, kKytFormatXml) ? 2 : 0;
}

bool Player::OnDragWithin(const KytPoint&, KytDataObject* data)
{
    lastDragKind = ClassifyDrag(data);
    return true;
}

int Player::ClassifyDrag(KytDataObject* data)
{
    if (IsDocumentRunning())
        return kDragInstrument;
    PlxXmlParser root;
    if (!ParseDrag(data, root))
        return kDragInstrument;
    if (!root.patches.empty() || !root.folders.empty() || !root.modules.empty())
        return kDragInstrument;
    PlxDb* library = application ? application->GetLibrary() : nullptr;
    PlxImport importer(false);
    std::string label;
    // Without a library, or with two presets and no MIDI-links map, label stays empty. The search
    // below then finds nothing and the answer is kDragOther.
    if (library) {
        importer.BeginImport(library);
        if (root.presets.size() == 1)
            label = importer.GetItemKindName(root.presets.front()->id);
        else if (root.midiLinks.size() == 1)
            label = importer.GetItemKindName(root.midiLinks.front()->id);
    }
    return label.find("Instrument") != std::string::npos ? kDragInstrument : kDragOther;
}

bool Player::OnDragReceive(const KytPoint&, KytDataObject* data)
{
    PlxXmlParser root;
    if (!ParseDrag(data, root))
        return true;
    // Without a library an identifier resolves to no row.
    PlxDb* library = application ? application->GetLibrary() : nullptr;
    PlxImport importer(false);
    if (library)
        importer.BeginImport(library);
    // An empty reference does not stop the drop: the command is still created and submitted,
    // holding no row.
    auto Resolve = [&](const std::string& id) { return library ? importer.ResolveItemRef(id) : PlxImport::NodeRef(); };
    KytCustomCommand* command = nullptr;
    // A single preset wins over a single map. Two presets and one map fail the first test and
    // yield the map's command; two of each yield none.
    if (root.presets.size() == 1)
        command = new PlxLoadModulePresetCmd(Resolve(root.presets.front()->id));
    else if (root.midiLinks.size() == 1)
        command = new PlxLoadMidiLinksCmd(Resolve(root.midiLinks.front()->id));
    // The command belongs to this method until SubmitCommand returns true; after that it must not
    // be touched here.
    if (command && !SubmitCommand(command))
        delete command;
    return true;
}
