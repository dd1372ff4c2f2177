// The document interface's saves over a copy of the factory library: a
// scripted interface whose bench writes a fixed patch under the name it is
// given, whose Save As dialog and save questions answer from a script and
// log what they were shown, and a real instrument document with its synth.
#pragma once
#include "document/corv_document_ui_commands.h"
#include "database/plx_db_patch.h"
#include "tests/document/document_fixture.h"

#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The bench's patch under a name: one volume, and an include when asked.
inline std::string BenchText(const std::string& name, bool include)
{
    std::string type = name;
    for (char& c : type)
        if (c == ' ')
            c = '_';
    return std::string(include ? "#include \"soft_gain\"\n" : "") + "module main(0 in, 0 out)(" + type +
           ")\n{\n    volume amp(1)(44100, 1024, 0.5);\n}\n";
}

class ScriptedUi : public CorvDocumentUiCommands {
public:
    struct SaveAsAnswer {
        bool ok = true;
        std::string name;   // empty: the proposal
    };

    bool IsBenchDirty() override { return document->IsInstrumentDirty(); }
    bool BenchHoldsSubPatch() override { return subPatch; }
    int GetBenchInletCount() override { return subPatch ? 1 : 0; }
    int GetBenchOutletCount() override { return subPatch ? 1 : 0; }
    void WriteBench(std::ostream& out, const std::string& name) override
    {
        written = BenchText(name, include);
        out << written;
        document->SetInstrumentDirty(false);
    }
    void ToggleMode() override
    {
        log.push_back("toggle");
        document->SetMode(1 - document->GetMode());
    }
    // What the interface's library sync does: a part whose row is gone (here
    // or through another connection) is unlinked and marked changed.
    void SyncWithLibrary() override
    {
        log.push_back("sync");
        const auto Gone = [this](const char* table, const char* key, int32_t id) {
            const std::string sql = std::string("select count(*) from ") + table + " where " + key + " = " +
                                    std::to_string(id);
            sqlite3_stmt* statement = nullptr;
            bool gone = false;
            if (sqlite3_prepare_v2(library->Handle(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                gone = sqlite3_column_int(statement, 0) == 0;
            sqlite3_finalize(statement);
            return gone;
        };
        if (document->GetPresetData() &&
            (!document->HasLibraryPreset() || Gone("Preset", "id_preset", document->GetPresetData()->id))) {
            document->SetPresetRow({}, {});
            document->SetPresetDirty(true);
        }
        if (document->GetMidiLinksData() &&
            (!document->HasLibraryMidiLinks() || Gone("MidiLink", "id_midilink", document->GetMidiLinksData()->id))) {
            document->SetMidiLinksRow({}, {});
            document->SetMidiLinksDirty(true);
        }
    }
    bool SubmitDocumentCommand(KytCustomCommand* command) override
    {
        submitted.emplace_back(command);
        return true;
    }
    bool RunSaveAs(const TreeRef& folder, PlxDbTree::EType type, const std::string& title,
                   std::string& name) override
    {
        log.push_back("save as " + folder->name.utf8 + "|" + std::to_string(int(type)) + "|" + title + "|" + name);
        if (realDialogs)
            return CorvDocumentUiCommands::RunSaveAs(folder, type, title, name);
        SaveAsAnswer answer;
        if (!saveAs.empty()) {
            answer = saveAs.front();
            saveAs.pop_front();
        }
        if (answer.ok && !answer.name.empty())
            name = answer.name;
        return answer.ok;
    }
    int AskSaveChanges(const std::string& name, const char* kind) override
    {
        log.push_back(std::string("ask ") + kind + "|" + name);
        int answer = 2;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
    bool GetExitDirty() override { return realDialogs ? CorvDocumentUiCommands::GetExitDirty() : exitDirty; }
    bool GetLoadDirty() override { return realDialogs ? CorvDocumentUiCommands::GetLoadDirty() : loadDirty; }
    void RunPreferences() override { log.push_back("preferences"); }
    void EditMidiLinks() override { log.push_back("links dialog"); }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    bool realDialogs = false;   // the real Save As dialog and preference keys
    bool subPatch = false;
    bool include = false;
    bool exitDirty = true;
    bool loadDirty = true;
    std::string written;
    std::deque<SaveAsAnswer> saveAs;
    std::deque<int> answers;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<KytCustomCommand>> submitted;
};

// The factory library copied, with the "Soft Gain" sub-patch added; the
// document plays the bench's patch without being stored.
class SavingFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        CloseDocument(doc);
        db.reset();
        std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/OriginalDatabase.cvl", lib,
                                   std::filesystem::copy_options::overwrite_existing);
        db.emplace(lib);
        db->UpgradeSchema();
        AddPatch("Soft Gain", kSoftGain, true);
        doc = MakeDocument();
        ui.BindCommands(app.get(), &*db, doc, nullptr);
        OpenUntitled();
    }
    void TearDown() override
    {
        ui.BindCommands(nullptr, nullptr, nullptr, nullptr);
        DocumentFixture::TearDown();
    }
    // A document that plays the bench's patch and is stored nowhere.
    void OpenUntitled()
    {
        app->SuspendAudio();
        doc->OpenPerformance({}, {}, BenchText("untitled", false), "", "", "", "", 1);
        app->ResumeAudio(false);
        ASSERT_NE(doc->GetSynth(), nullptr) << LastWarning();
        doc->SetInstrumentDirty(true);
    }

    ScriptedUi ui;
};
