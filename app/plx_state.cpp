// The application state: the plx-state text (channel, omni mode, the current
// performance with the output bus settings, the current document and, for the
// plug-ins, the program bank), its application after a parse, and the binary
// chunk a host keeps.
//
// State chunk:
//   offset  size  content
//   0       4     total size in bytes, big-endian (14 + the text's length)
//   4       10    "Chunk Data", no terminator
//   14      rest  the plx-state text, UTF-8, no terminator
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_text_utils.h"
#include "output_bus/corv_output_bus.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/plx_xml_state_parser.h"
#include "app/synth_document.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

namespace {

constexpr char kChunkTag[] = "Chunk Data";
constexpr size_t kChunkHeader = 14;  // size word and tag

std::string Escaped(const std::string& text)
{
    std::string out;
    KytXmlEscape(text, out);
    return out;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// A slot counts as filled once something set it: an empty slot's session is "none".
bool IsFilled(const PlxMidiProgram& p) { return p.sessionId != "none"; }

void WriteProgram(std::ostream& out, int number, const PlxMidiProgram& p)
{
    char date[21];
    KytDbFormatDate(p.date, date);
    out << "<plx-midi-program number=\"" << number << "\" name=\"" << Escaped(p.name) << "\" database-key=\""
        << p.key << "\" database-date=\"" << date << "\" dirty=\"" << Bool(p.dirty) << "\" initialized=\""
        << Bool(p.initialized) << "\" session-id=\"" << Escaped(p.sessionId) << "\">" << Escaped(p.source)
        << "</plx-midi-program>\n";
}

}  // namespace

void Plx::WriteState(std::ostream& out, bool currentProgramOnly)
{
    // A host may save after a failed open: without a document there is no
    // state to write, and the chunk request answers 0.
    SynthDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // The paths and voice count written name one state of the library.
    KytDbReadSnapshot snapshot(library);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!DOCTYPE plx-state SYSTEM \"plx-state.dtd\">\n"
        << "<plx-state version=\"2\" midi-channel=\"" << midiChannel << "\" omni-mode=\"" << Bool(omni) << "\">\n"
        << "<performance polyphony=\"" << document->GetPolyphony() << "\" state=\""
        << (mode == 1 ? "player" : "builder") << "\">\n";
    if (currentPerformanceItem) {
        // The path of a performance stored in the library, so a restored
        // project finds it again; an unstored one leaves the element empty.
        out << "<performance-path>";
        if (IsCurrentPerformanceStored())
            PlxDbTree::WritePath(currentPerformanceItem, out);
        out << "</performance-path>\n";
    }
    out << "<performance-name>" << Escaped(performanceName) << "</performance-name>\n";
    if (outputBus) {
        std::ostringstream preset, links;
        outputBus->WriteStageState(preset, 0);
        outputBus->WriteMidiLinks(links);
        out << "<performance-preset-name>" << Escaped(effectPresetName) << "</performance-preset-name>"
            << "<performance-preset-data>" << Escaped(std::move(preset).str()) << "</performance-preset-data>"
            << "<performance-midilink-data>" << Escaped(std::move(links).str()) << "</performance-midilink-data>\n";
    }
    out << "</performance>\n";
    document->WriteStateXml(out);

    const int current = programBank.GetCurrentIndex() + 1;
    bool anyFilled = false;
    for (int n = 1; n <= programBank.Count() && !anyFilled; ++n)
        anyFilled = IsFilled(*programBank.GetProgram(n));
    if (currentProgramOnly || anyFilled) {
        out << "<plx-midi-bank current-program=\"" << current << "\">\n";
        for (int n = 1; n <= programBank.Count(); ++n) {
            const PlxMidiProgram& p = *programBank.GetProgram(n);
            if (currentProgramOnly ? n == current : IsFilled(p))
                WriteProgram(out, n, p);
        }
        out << "</plx-midi-bank>\n";
    }
    out << "</plx-state>\n";
}

void Plx::ApplyState(PlxXmlStateParser& parser, bool wholeBank)
{
    if (parser.version != 1 && parser.version != 2)
        return;
    // Every path, row and text a restore looks up comes from one state of
    // the library, read under one lock (in rollback mode another process's
    // commit waits the restore's milliseconds in its busy handler).
    KytDbReadSnapshot snapshot(library);
    XmlPerformanceState* performance = parser.version == 2 ? parser.keptPerformance : nullptr;
    if (parser.version == 2) {
        // A channel outside 1..16 would reach the manager and the toolbar.
        if (parser.midiChannel != midiChannel && parser.midiChannel >= 1 && parser.midiChannel <= 16) {
            midiChannel = parser.midiChannel;
            midiManager.SetChannel(midiChannel);
            KytNotifyToolbarMidiChannelChangedMsg msg(midiChannel);
            Notify(&msg);
        }
        if (parser.omniMode != omni) {
            omni = parser.omniMode;
            midiManager.SetOmni(omni);
        }
        if (performance && outputBus) {
            SetCurrentMode(performance->player ? 1 : 0);
            TreeRef node = performance->path ? FindTreeItemByPath(performance->path->components) : TreeRef();
            if (!(node && LoadPerformance(node)))
                SetCurrentPerformance(TreeRef(), PerformanceRef(), performance->name, false);
            // The texts are read once, so the streams take them over (a
            // grown state's are megabytes, copied and faulted in afresh).
            std::istringstream preset(std::move(performance->presetData));
            outputBus->ReadStageState(preset, 0);
            std::istringstream links(std::move(performance->midiLinkData));
            outputBus->ReadMidiLinks(links);
            effectPresetName = performance->presetName;
            SetPerformanceDirty(false);
        }
    }

    const std::vector<XmlDocument*>& entities = parser.documents;
    if (!entities.empty()) {
        PlxAudioSuspension suspension(*this);
        // Close until only the blank placeholder (or nothing) is left; each
        // round closes one, so the count bounds the rounds.
        for (size_t rounds = documents.size() + 1; rounds > 0 && !IsCurrentDocumentReplaceable(); --rounds)
            CloseCurrentDocument(false);
        // The first is restored last, so it ends up current.
        for (size_t i = 1; i < entities.size(); ++i)
            RestoreDocumentState(entities[i]);
        RestoreDocumentState(entities[0]);
    }

    if (performance) {
        SynthDocument* document = GetCurrentDocument();
        if (document && performance->polyphony >= 1 && performance->polyphony <= 32)
            document->SetPolyphony(performance->polyphony);
        SetCurrentMode(performance->player ? 1 : 0);
        if (document)
            document->SetMode(mode);
    }
    if (parser.version == 2 && parser.bank) {
        const XmlPlxMidiBank& bank = *parser.bank;
        const PlxMidiProgram empty;
        for (int i = 0; i < XmlPlxMidiBank::kSlots; ++i)
            if (bank.read.test(size_t(i)))
                programBank.SetProgram(i + 1, bank.programs[size_t(i)]);
            else if (wholeBank)
                programBank.SetProgram(i + 1, empty);
        programBank.SetCurrentIndex(bank.currentProgram - 1);
    } else if (parser.version == 2 && wholeBank) {
        // The writer leaves out a bank with no filled slot: it was empty.
        programBank.Clear();
    }
}

void Plx::RestoreDocumentState(const XmlDocument* entity)
{
    if (!entity)
        return;
    PlxAudioSuspension suspension(*this);
    auto resolve = [this](const XmlPath* path) { return path ? FindTreeItemByPath(path->components) : TreeRef(); };
    TreeRef instrument = resolve(entity->patchPath);
    const TreeRef preset = resolve(entity->presetPath);
    const TreeRef links = resolve(entity->midiLinkPath);
    // The instrument that holds the item: a preset path names an item below it.
    while (instrument && instrument->type != PlxDbTree::Instrument && instrument->type != PlxDbTree::Library &&
           instrument->type != PlxDbTree::Module && instrument->type != PlxDbTree::TopRoot)
        instrument = instrument->GetParent();
    if (instrument && instrument->type == PlxDbTree::Instrument) {
        if (OpenInstrument(instrument, !preset, !links))
            if (SynthDocument* document = GetCurrentDocument())
                document->RestoreState(preset, links, *entity);
        return;
    }
    // Nothing in the library to open: the document rebuilds from its own texts.
    const bool noneCurrent = GetCurrentDocument() == nullptr;
    SynthDocument* document = AddDocument();
    if (!document)
        return;
    if (noneCurrent) {
        // A failed open leaves no document current. The restored one takes
        // its place: else it would play nothing, a save would write nothing,
        // and the next restore, finding nothing current to close, would add
        // another beside it, one more at every restore.
        placeholder = false;
        PlxNewDocumentMsg added(document);
        Notify(&added);
        SetCurrent(std::find(documents.begin(), documents.end(), document));
        PlxCurrentDocChangedMsg changed(nullptr, document);
        Notify(&changed);
    }
    document->RestoreState(preset, links, *entity);
}

intptr_t Plx::BuildStateChunk()
{
    std::ostringstream text;
    WriteState(text);
    const std::string state = std::move(text).str();
    if (state.empty())
        return 0;
    const uint32_t total = uint32_t(kChunkHeader + state.size());
    std::string chunk;
    chunk.reserve(total);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(char((total >> shift) & 0xFF));
    chunk.append(kChunkTag, kChunkHeader - 4);
    chunk += state;
    stateChunk.swap(chunk);
    return intptr_t(total);
}

void Plx::RestoreStateChunk(const uint8_t* chunk, size_t length)
{
    if (!chunk || length < kChunkHeader || std::memcmp(chunk + 4, kChunkTag, kChunkHeader - 4) != 0)
        return;
    const size_t size = size_t(chunk[0]) << 24 | size_t(chunk[1]) << 16 | size_t(chunk[2]) << 8 | size_t(chunk[3]);
    // The size comes from the host's bytes: never read past what it handed over.
    if (size < kChunkHeader || size > length)
        return;
    PlxXmlStateParser parser;
    try {
        if (parser.Parse(std::string_view(reinterpret_cast<const char*>(chunk) + kChunkHeader, size - kChunkHeader)))
            ApplyState(parser, true);
    } catch (...) {
        // a restore that fails leaves what it could not apply
    }
    parser.Clear();
}
