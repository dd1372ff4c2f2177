// corv-render's library mode: a private copy of the library, the
// application object without ports, one instrument document.
#include "tools/corv-render/library_render.h"

#include "document/corv_document.h"
#include "document/corv_offline_application.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_queue.h"
#include "modular/midi_state.h"
#include "platform/standard_alert.h"
#include "output_bus/corv_output_bus.h"
#include "tools/corv-render/master_record.h"
#include "tools/corv-render/render_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// Collects the warnings the document shows, for the error message.
class CollectedAlerts : public AlertService {
public:
    // Answers every alert as if OK had been pressed, since nobody is there to press it. The
    // messages pile up one per line.
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        text += alert.message;
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        if (itemHit)
            *itemHit = kAlertStdAlertOKButton;
        return noErr;
    }
    // Never cleared between steps, so the message of a failed preset load also carries the
    // warnings from loading the instrument.
    std::string text;
};

// The library's own header: "SQLite format 3" and a NUL.
bool check_library_file(const std::string& path, std::string& error)
{
    // A file that cannot be opened yields no bytes and ends at the "not a library" message below.
    std::ifstream in(path, std::ios::binary);
    char head[48] = {};
    in.read(head, sizeof head);
    const std::string start(head, static_cast<size_t>(in.gcount()));
    // The explicit length keeps the NUL as the 16th byte; built from the bare literal, the string
    // would stop at 15.
    if (start.size() >= 16 && start.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0)
        return true;
    if (start.rfind("** This file contains an SQLite 2", 0) == 0)
        error = "an SQLite 2 file: this library format is not read";
    else
        error = "not a library (not an SQLite 3 file)";
    return false;
}

// "Folder/Sub/Name": the names from below the top root down to the node.
std::string node_path(const PlxDbTreeTable::NodeRef& node)
{
    std::string path;
    // Stops at the node whose parent is 0, so the top root's own name stays out of the path.
    for (PlxDbTreeTable::NodeRef n = node; n && n->parent != 0; n = n->GetParent()) {
        const std::string& name = n->name.utf8;
        // The walk goes upwards, so names are put in front: "Name", then "Sub/Name", then
        // "Folder/Sub/Name".
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

// The one tree node of a kind with that name; a message when there is none
// or more than one.
PlxDbTreeTable::NodeRef find_one(PlxDb& db, PlxDbTree::EType type, const std::string& name, const char* what,
                                 std::string& error)
{
    PlxDbTreeTable::NodeList found;
    db.treeTable->GetByTypeAndName(type, name, found);
    if (found.size() == 1)
        return found.front();
    if (found.empty()) {
        error = std::string("no ") + what + " is named \"" + name + "\"";
    } else {
        // Lists the path of each match, so that nodes sharing a name can be told apart.
        error = std::to_string(found.size()) + " " + what + "s are named \"" + name + "\":";
        for (const auto& node : found)
            error += "\n  " + node_path(node);
    }
    return {};
}

}  // namespace

bool render_library_instrument_to_wav(const LibraryRenderRequest& request, std::vector<RenderEvent> events,
                                      const RenderSettings& settings, const std::string& path, std::string& error)
{
    if (!check_library_file(request.library, error))
        return false;
    // The document opens a copy: nothing it does reaches the user's file.
    char folder[] = "/tmp/corv-render-library-XXXXXX";
    // mkdtemp replaces the X's in place, which is why folder is a writable array.
    if (!mkdtemp(folder)) {
        error = "cannot make a temporary folder";
        return false;
    }
    // Declared before the database, so it is destroyed after it: the folder goes once the copy is
    // closed. The error_code overload keeps remove_all from reporting a failure by throwing out of
    // the destructor.
    struct Remove {
        std::string folder;
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } removeFolder{folder};
    const std::string copy = std::string(folder) + "/library.cvl";
    std::error_code ec;
    std::filesystem::copy_file(request.library, copy, ec);
    if (ec) {
        error = "cannot read " + request.library + ": " + ec.message();
        return false;
    }

    CollectedAlerts alerts;
    AlertService* previousAlerts = SetAlertService(&alerts);
    // Placed between alerts and db on purpose: warnings raised while the document and database
    // close still reach alerts, and the previous service is back before alerts is destroyed.
    struct RestoreAlerts {
        AlertService* previous;
        ~RestoreAlerts() { SetAlertService(previous); }
    } restoreAlerts{previousAlerts};

    // Optional, so that a failed open can be caught on its own while an opened database lives on
    // past the document that uses it.
    std::optional<PlxDb> db;
    try {
        db.emplace(copy);
    } catch (const std::exception& e) {
        error = std::string("not a library: ") + e.what();
        return false;
    }
    if (!db->treeTable || !db->patchTable) {
        error = "not a library";
        return false;
    }
    try {
        // Sub-patches are looked up just to explain a miss: the name may exist in the library as
        // something that cannot be played by itself.
        PlxDbTreeTable::NodeList subPatches;
        db->treeTable->GetByTypeAndName(PlxDbTree::Library, request.instrument, subPatches);
        const PlxDbTreeTable::NodeRef item = find_one(*db, PlxDbTree::Instrument, request.instrument, "instrument", error);
        if (!item) {
            if (!subPatches.empty())
                error = "\"" + request.instrument + "\" is a sub-patch, not an instrument";
            return false;
        }
        const auto row = db->patchTable->GetRow(item->item);
        PlxDbTreeTable::NodeRef presetNode;
        if (!request.no_preset && !request.preset.empty()) {
            presetNode = find_one(*db, PlxDbTree::Preset, request.preset, "preset", error);
            if (!presetNode)
                return false;
            // The search by name takes no instrument, so the preset found may belong to another
            // one; its id_patch decides.
            const auto preset = db->presetTable->GetRow(presetNode->item);
            if (!preset || preset->id_patch != row->id) {
                error = "the preset \"" + request.preset + "\" is not a preset of \"" + request.instrument + "\"";
                return false;
            }
        } else if (!request.no_preset && row) {
            // Without a default preset presetNode stays empty, and the preset step below is
            // skipped without an error.
            if (const auto preset = row->GetDefaultPreset(false))
                presetNode = db->treeTable->GetByTypeAndItem(PlxDbTree::Preset, preset->id);
        }
        // The default MIDI links do not depend on no_preset; they are loaded even when the preset
        // is left out.
        PlxDbTreeTable::NodeRef linksNode;
        if (row)
            if (const auto links = row->GetDefaultMidiLink())
                linksNode = db->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, links->id);

        CorvOfflineApplication app;
        auto* set = new CorvOfflineParameterSet();
        CorvDocument document;
        document.Initialize(&app, app.GetMidiManager(), app.GetTypeRepository(), settings.rate, &*db, set, nullptr);
        // Closes the document on every way out from here, exceptions included. It is declared
        // after app and document, so both still exist when it runs, and the audio suspension is
        // held for the whole of Close.
        struct CloseDocument {
            CorvOfflineApplication& app;
            CorvDocument& document;
            ~CloseDocument()
            {
                PlxAudioSuspension suspension(app);
                document.Close();
            }
        } closeDocument{app, document};

        // The steps below dereference the synth, so a load that returns true still counts as
        // failed without one.
        if (!document.LoadInstrument(item) || document.GetMode() != 1 || !document.GetSynth()) {
            error = "\"" + request.instrument + "\" cannot be played:\n" + alerts.text;
            return false;
        }
        if (presetNode && !document.LoadPreset(presetNode, 1)) {
            error = "the preset of \"" + request.instrument + "\" cannot be loaded:\n" + alerts.text;
            return false;
        }
        if (linksNode) {
            // The suspension ends with this block, before the first audio block is rendered.
            PlxAudioSuspension suspension(app);
            if (!document.LoadMidiLinks(linksNode)) {
                error = "the MIDI links of \"" + request.instrument + "\" cannot be loaded:\n" + alerts.text;
                return false;
            }
        }
        set->Drain();
        CorvOutputBus* bus = app.GetOutputBus();
        const bool recording = bus && !settings.master_record.empty();
        if (recording &&
            !master_record_start(*bus, *document.GetSynth(), settings.master_record, settings.master_record_wav, error))
            return false;

        sort_render_events(events);
        // Length in frames. With no fixed length and the last event at 3.5 s, the render lasts 4.5
        // s, which at 48000 Hz is 216000 frames.
        const int64_t total = std::llround(render_length_seconds(events, settings) * settings.rate);
        // The WAV file is opened before the callback runs, so an unwritable path fails before any
        // block is rendered. The callback's message is the caller's error string.
        const bool rendered = write_render_to_wav(
            path, settings.rate,
            [&](const RenderBlockSink& sink, std::string& message) {
                std::vector<float> left(static_cast<size_t>(settings.block));
                std::vector<float> right(static_cast<size_t>(settings.block));
                float* buffers[2] = {left.data(), right.data()};
                RenderEventFeed feed(app.GetMidiManager()->GetMidiState(), events, settings.rate);
                for (int64_t pos = 0; pos < total;) {
                    // The last block may be shorter: 216000 frames in blocks of 512 make 421 full
                    // blocks and one of 448.
                    const int n = static_cast<int>(std::min<int64_t>(settings.block, total - pos));
                    // Tested once per block. The WAV keeps the blocks already written, with a
                    // header that matches them, but the call returns false.
                    if (settings.interrupted && *settings.interrupted) {
                        message = "interrupted";
                        return false;
                    }
                    // Room for this block is needed before Render produces it, because rendering
                    // offline can outrun the recorder's writer.
                    if (recording && !master_record_wait(*bus, n, message))
                        return false;
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    feed.DeliverBlockEvents(n);
                    // The result is kept rather than returned at once, so that the block's events
                    // are ended and the parameter set drained even after a failure.
                    const bool ok = document.Render(n, buffers);
                    feed.EndBlockEvents();
                    set->Drain();
                    if (!ok) {
                        message = "the instrument failed while rendering";
                        return false;
                    }
                    // The sink refuses a block when a write fails or when the data would exceed
                    // the size limit of the sound file.
                    if (!sink(left.data(), right.data(), n)) {
                        message = "the rendered samples could not be written";
                        return false;
                    }
                    pos += n;
                }
                // Frames lost by the recorder fail the whole render, even if the WAV itself is
                // complete.
                return !recording || master_record_stop(*bus, *document.GetSynth(), message);
            },
            error);
        return rendered;
    } catch (const std::exception& e) {
        // By now unwinding has already closed the document.
        error = e.what();
        return false;
    }
}
