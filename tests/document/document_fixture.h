// An instrument document over a real library file, the real application
// object (its ports never opened) and the built-in module types: sub-patches
// and instruments are stored as the library stores them, and the document's
// warnings are collected in place of alerts.
#pragma once
#include "document/corv_document.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "platform/standard_alert.h"
#include "output_bus/corv_output_bus.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using TestParameterSet = CorvOfflineParameterSet;
using TestApplication = CorvOfflineApplication;

class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousAlerts = SetAlertService(&alerts);
        lib = folder.File("test.cvl");
        PlxDbCreateLibraryFile(lib);
        db.emplace(lib);
        app = std::make_unique<TestApplication>();
        doc = MakeDocument();
    }
    void TearDown() override
    {
        CloseDocument(doc);
        app.reset();
        db.reset();
        SetAlertService(previousAlerts);
    }

    CorvDocument* MakeDocument()
    {
        auto* d = new CorvDocument();
        d->Initialize(app.get(), app->GetMidiManager(), app->GetTypeRepository(), 44100, &*db,
                      new TestParameterSet(), nullptr);
        return d;
    }
    void CloseDocument(CorvDocument*& d)
    {
        if (!d)
            return;
        app->SuspendAudio();
        d->Close();
        app->ResumeAudio(false);
        delete d;
        d = nullptr;
    }

    // A library patch (sub-patch or instrument) in the root of its kind; its tree item.
    PlxDbTreeTable::NodeRef AddPatch(const std::string& name, const std::string& source, bool subPatch)
    {
        PlxDbTreeTable& tree = *db->treeTable;
        const auto root = subPatch ? tree.GetLibraryRoot() : tree.GetPatchRoot();
        auto row = db->patchTable->CreatePatch(root->id, name, "", "", "", source, nullptr, nullptr, subPatch, 1, 1,
                                               0, 0, true);
        return tree.GetByTypeAndItem(subPatch ? PlxDbTree::Library : PlxDbTree::Instrument, row->id);
    }
    PlxDbTreeTable::NodeRef AddPreset(const std::string& name, const std::string& source, int32_t patchId)
    {
        auto row = db->presetTable->CreatePreset(db->treeTable->GetPatchRoot()->id, name, "", "", "", source,
                                                 nullptr, nullptr, patchId, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id);
    }
    PlxDbTreeTable::NodeRef AddMidiLinks(const std::string& name, const std::string& source, int32_t patchId)
    {
        auto row = db->midiLinkTable->CreateMidiLink(db->treeTable->GetPatchRoot()->id, name, "", "", "", source,
                                                     nullptr, nullptr, patchId, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, row->id);
    }

    // The message of the last warning, or "".
    std::string LastWarning() const
    {
        const auto shown = alerts.Shown();
        return shown.empty() ? std::string() : shown.back().message;
    }
    size_t Warnings() const { return alerts.Shown().size(); }

    testsupport::TempDir folder{"corv-document"};
    std::string lib;
    std::optional<PlxDb> db;
    std::unique_ptr<TestApplication> app;
    CorvDocument* doc = nullptr;
    ScriptedAlertService alerts;
    AlertService* previousAlerts = nullptr;
};

// Sub-patch and instrument texts of the nested fixture: "Soft Gain"; "Soft
// Amp", which includes it; an instrument that includes both.
inline const char kSoftGain[] =
    "module soft_gain(1 in, 1 out)(int dummy)\n"
    "{\n"
    "    volume g(1)(44100, 1024, 0.5);\n"
    "    wire(in, 1, g, 1);\n"
    "    wire(g, 1, out, 1);\n"
    "}\n";
inline const char kSoftAmp[] =
    "#include \"soft_gain\"\n"
    "module soft_amp(1 in, 1 out)(int dummy)\n"
    "{\n"
    "    soft_gain sg(1)(0);\n"
    "    wire(in, 1, sg, 1);\n"
    "    wire(sg, 1, out, 1);\n"
    "}\n";
inline const char kNested[] =
    "#include \"soft_gain\"\n"
    "#include \"soft_amp\"\n"
    "module main(0 in, 0 out)(nested)\n"
    "{\n"
    "    constant c(0)(44100, 1024, 0.5);\n"
    "    soft_amp a(1)(0);\n"
    "    stereo_audio_out speaker(1)(44100, 1024);\n"
    "    wire(c, 1, a, 1);\n"
    "    wire(a, 1, speaker, 1);\n"
    "    wire(a, 1, speaker, 2);\n"
    "}\n";
