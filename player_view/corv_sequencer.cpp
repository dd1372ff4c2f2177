/*
 * Carries a sequencer module's song or pattern as text between the synth's extra state and the
 * clipboard, driven from the context menu. HasContextMenu must run first: it records the clicked
 * area in contextArea, which the later menu calls read to decide what to offer and what to copy.
 * Copying goes from ProcessCommand through Copy to the synth's WriteExtraState and then to the
 * clipboard data; pasting goes through PasteFromClipboard and ReadPart to ReadExtraState. Both
 * ways find the synth through the player's document, fail when either is absent, and suspend the
 * application's audio while the synth's state is touched.
 */
#include "player_view/corv_sequencer.h"

#include "framework/kyt_report.h"
#include "app/player.h"
#include "app/plx.h"
#include "app/synth_document.h"
#include "synth/panel_layout.h"
#include "synth/synth.h"
#include "toolkit/kyt_data_object.h"

#include <sstream>

namespace {

constexpr const char* kSource = "corv_sequencer";
constexpr UInt32 kCopy = FourCC("copy");
constexpr UInt32 kPaste = FourCC("past");
// The module panel's MIDI-link commands.
constexpr UInt32 kLinkCommands[] = {FourCC("LeMC"), FourCC("ANMC"), FourCC("FoMC"), FourCC("SMMn"), FourCC("SMMx")};

// The application's audio held while the synth's extra state is read or
// written on this thread: the state is the audio thread's otherwise.
class HoldAudio {
public:
    // Suspends here and resumes in the destructor, so an early return or an exception in between
    // still restarts the audio. With no application both ends do nothing.
    explicit HoldAudio(Plx* app) : app(app)
    {
        if (app)
            app->SuspendAudio();
    }
    ~HoldAudio()
    {
        if (app)
            app->ResumeAudio(false);
    }
    // A copy would resume the audio a second time for one suspension.
    HoldAudio(const HoldAudio&) = delete;
    HoldAudio& operator=(const HoldAudio&) = delete;

private:
    Plx* app;
};

}  // namespace

CorvSequencer::CorvSequencer() = default;
CorvSequencer::~CorvSequencer() = default;

bool CorvSequencer::Create(Plx* app, Player* view, KytActiveRect* parentView, int newId, const char* name,
                           const KytPoint& position, const KytSize& newSize, const t_panel_layout* layout,
                           PlxDb* db, int newDepth, CModuleType* type, const char* newTypeName, bool isFramed,
                           bool isStage)
{
    SetNoFocus(false);
    const bool created = CorvModule::Create(app, view, parentView, newId, name, position, newSize, layout, db,
                                            newDepth, type, newTypeName, isFramed, isStage);
    // Cleared first because the layout call takes it by address: it holds false if that call
    // leaves it alone.
    withSongs = false;
    sequencerKind = panel_layout_get_sequencer_kind(layout, &withSongs);
    // Looked up after the base Create, so that children made there can be found. A null result is
    // allowed: Inside then answers false for that area.
    songView = FindChildById(kSongViewId);
    patternView = FindChildById(kPatternViewId);
    return created;
}

void CorvSequencer::Detach()
{
    // Dropped before the base class detaches, as the views are not owned and must not be reached
    // through this panel afterwards.
    songView = nullptr;
    patternView = nullptr;
    CorvModule::Detach();
}

bool CorvSequencer::Inside(const KytPoint& point, KytActiveRect* view) const
{
    KytPoint local;
    // The null test covers a panel before Create or after Detach. A point that cannot be converted
    // to the view's own coordinates counts as outside.
    return view && ConvertPointTo(&point, view, &local) && view->ContainsPoint(local);
}

bool CorvSequencer::HasContextMenu(const KytPoint& point)
{
    // Reset on each click so that an earlier area does not linger. The pattern is tested last, so
    // it wins if the two areas overlap.
    contextArea = kElsewhere;
    if (Inside(point, songView))
        contextArea = kInSong;
    if (Inside(point, patternView))
        contextArea = kInPattern;
    return true;
}

bool CorvSequencer::GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands)
{
    KytActiveRect* hit = HitTest(point, nullptr, false);
    // A click on the panel's own background, or on nothing, offers no link commands. Otherwise the
    // view that was hit also takes the focus, while the menu is still being put together.
    if (hit && hit != this) {
        hit->SetFocus();
        bool linked = hit->GetParent() && hit->GetParent()->GetId() == kLinkedGroupId;
        if (!linked) {
            const int hitId = hit->GetId();
            // Outside the linked group a view qualifies if its id is that of a direct child of
            // this panel. These ids are shut out of that test, but not of the parent test before
            // it.
            const bool reserved = hitId == kRevealTypeId || hitId == kPresetMenuId || hitId == kOpenCloseId ||
                                  hitId == kPatternViewId || hitId == kSongViewId || hitId == kUnboundId;
            for (int i = 0; !reserved && !linked && i < GetChildCount(); ++i)
                linked = GetChild(i)->GetId() == hitId;
        }
        if (linked)
            commands.insert(commands.end(), std::begin(kLinkCommands), std::end(kLinkCommands));
    }
    if (contextArea == kElsewhere)
        return true;
    // The zero entry divides copy and paste from whatever the list already holds, and is left out
    // when they come first.
    if (!commands.empty())
        commands.push_back(0);
    commands.push_back(kCopy);
    commands.push_back(kPaste);
    return true;
}

const KytDataFormat& CorvSequencer::GetPatternFormat() const
{
    switch (sequencerKind) {
    case kPanelSequencerDualGate:
        return kKytFormatSeqDualGate;
    case kPanelSequencerSingleGate:
        return kKytFormatSeqSingleGate;
    case kPanelSequencerControlVoltage:
        return kKytFormatSeqControlVoltage;
    default:
        return kKytFormatSeqPattern;
    }
}

bool CorvSequencer::GetCommandStatus(unsigned command, std::string& title, bool& usesMark, bool& checked)
{
    if (command == kCopy) {
        title = contextArea == kInSong ? "Copy Song" : "Copy Pattern";
        return true;
    }
    if (command == kPaste) {
        KytClipboard& clipboard = KytClipboard::Instance();
        KytDataObject* data = clipboard.BeginRead();
        bool enabled = false;
        // The format must fit the clicked area: with a single-gate pattern on the clipboard, a
        // dual-gate sequencer's pattern area gets false, and the title stays as the caller passed
        // it.
        if (data && contextArea == kInSong && data->HasFormat(0, kKytFormatSeqSong)) {
            title = "Paste Song";
            enabled = true;
        } else if (data && contextArea == kInPattern && data->HasFormat(0, GetPatternFormat())) {
            title = "Paste Pattern";
            enabled = true;
        }
        clipboard.EndRead(data);
        return enabled;
    }
    return CorvModule::GetCommandStatus(command, title, usesMark, checked);
}

bool CorvSequencer::ProcessCommand(unsigned command)
{
    KytClipboard& clipboard = KytClipboard::Instance();
    if (command == kCopy) {
        KytDataObject* data = clipboard.BeginWrite();
        try {
            // Stays false for a click in neither area, so that case ends in the warning too, as
            // does a null data object, which Copy refuses.
            bool copied = false;
            if (contextArea == kInSong)
                copied = CopySong(data);
            else if (contextArea == kInPattern)
                copied = CopyPattern(data);
            if (!copied)
                KytReportWarning(GetWindow(), kSource, __LINE__,
                                 "Internal saving of the preset has failed. Preset not saved.");
        } catch (...) {
            // A failed clipboard write (thrown as a status) copies nothing.
        }
        // Outside the try block, so the write begun above is also ended after an exception.
        clipboard.EndWrite(data);
        return true;
    }
    if (command == kPaste) {
        KytDataObject* data = clipboard.BeginRead();
        if (!PasteFromClipboard(data))
            KytReportWarning(GetWindow(), kSource, __LINE__,
                             "Internal loading of the preset has failed. Preset not loaded.");
        clipboard.EndRead(data);
        return true;
    }
    return CorvModule::ProcessCommand(command);
}

bool CorvSequencer::Copy(KytDataObject* data, int part, const KytDataFormat& format)
{
    SynthDocument* document = player ? player->GetDocument() : nullptr;
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!data || !synth)
        return false;
    std::ostringstream out;
    {
        // The inner scope ends the hold before the clipboard data is filled, so the audio stops
        // just for the state write. A result of -1 puts nothing into the data.
        const HoldAudio hold(application);
        if (synth->WriteExtraState(GetId(), out, part) == -1)
            return false;
    }
    data->PutString(0, format, out.str());
    return true;
}

bool CorvSequencer::ReadPart(const std::string& text, int part)
{
    SynthDocument* document = player ? player->GetDocument() : nullptr;
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!synth)
        return false;
    std::istringstream in(text);
    // The text may come from another program: the module's reader checks it.
    const HoldAudio hold(application);
    return synth->ReadExtraState(GetId(), in, part) == 0;
}

bool CorvSequencer::PasteFromClipboard(KytDataObject* data)
{
    if (!data)
        return false;
    std::string text;
    // Goes by the formats on the clipboard, not by contextArea. Once a song has been fetched its
    // result is final: if the synth refuses it, the pattern is not tried.
    if (data->HasFormat(0, kKytFormatSeqSong) && data->GetString(0, kKytFormatSeqSong, text))
        return ReadPart(text, kSongPart);
    text.clear();
    const KytDataFormat& pattern = GetPatternFormat();
    if (data->HasFormat(0, pattern) && data->GetString(0, pattern, text))
        return ReadPart(text, kPatternPart);
    return false;
}
