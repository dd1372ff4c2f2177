// Exchange documents from outside, imported: fuzzer bytes are parsed and
// imported into a library in memory that holds a sub-patch, an instrument
// with a preset and a module type, with every alert answered by a script.
// The import must end and leave a database whose integrity check says "ok".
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedAlertService alerts;
    AlertService* previous = SetAlertService(&alerts);
    {
        PlxDb db{PlxDb::InMemory{}};
        db.UpgradeSchema();
        db.patchTable->CreatePatch(4, "Filter", "", "", "", "a", nullptr, nullptr, true, 0, 0, 0, 0, true);
        const auto piano =
            db.patchTable->CreatePatch(2, "Piano", "", "", "", "p", nullptr, nullptr, false, 0, 0, 0, 0, true);
        db.presetTable->CreatePreset(db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, piano->id)->id, "Soft", "",
                                     "", "", "s", nullptr, nullptr, piano->id, true);
        db.moduleTable->CreateModule(3, "VCO", "vco", "Sources", true);

        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        PlxXmlParser parser;
        parser.Parse(in);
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
    }
    SetAlertService(previous);
    return 0;
}
