// Exchange documents from outside, imported: fuzzer bytes are parsed and
// imported into a library in memory that holds a sub-patch, an instrument
// with a preset and a module type, with every alert answered by a script.
// The import must end and leave a database whose integrity check says "ok".
// Inputs grow to 1 MiB (seeds with long tokens among them), 2 s each.
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/standard_alert.h"
#include "exchange/plx_import.h"
#include "exchange/plx_xml_parser.h"

namespace {

struct Integrity : KytDbCallback {
    std::string text;
    bool OnRow(int32_t, char** values, char**) override
    {
        text += values[0] ? values[0] : "";
        return true;
    }
};

// The library, made once: building its schema was most of an input's time.
// Each input imports inside a transaction that is rolled back after the
// check, so every input meets the same library.
PlxDb& Library()
{
    static PlxDb* db = [] {
        auto* d = new PlxDb(PlxDb::InMemory{});
        d->UpgradeSchema();
        d->patchTable->CreatePatch(4, "Filter", "", "", "", "a", nullptr, nullptr, true, 0, 0, 0, 0, true);
        const auto piano =
            d->patchTable->CreatePatch(2, "Piano", "", "", "", "p", nullptr, nullptr, false, 0, 0, 0, 0, true);
        d->presetTable->CreatePreset(d->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, piano->id)->id, "Soft",
                                     "", "", "", "s", nullptr, nullptr, piano->id, true);
        d->moduleTable->CreateModule(3, "VCO", "vco", "Sources", true);
        return d;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedAlertService alerts;
    AlertService* previous = SetAlertService(&alerts);
    {
        PlxDb& db = Library();
        db.BeginTransaction();
        PlxXmlParser parser;
        parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        PlxImport importer(true);
        importer.BeginImport(&db);
        const auto staging = importer.MakeStagingFolder("Import");
        try {
            importer.ImportEntities(parser, staging);
        } catch (const KytDbException&) {
            // a refused statement leaves the library as it was
        }
        parser.DeleteChildren();
        Integrity check;
        db.Query(&check, "PRAGMA integrity_check");
        if (check.text != "ok")
            abort();
        db.RollbackTransaction();
        if (db.TransactionDepth() != 0)
            abort();
    }
    SetAlertService(previous);
    return 0;
}
