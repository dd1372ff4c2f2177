// The importer over a library in memory, fed documents written by hand: the
// version check, reuse of identical items, clashing sub-patch names, the
// links made at the end, the staging folder's groups and bad files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/standard_alert.h"
#include "exchange/plx_import.h"
#include "exchange/plx_xml_parser.h"
#include "tests/database/library_fixture.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/run_command.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;

// Wraps a body in a whole exchange document. The version argument is raw attribute text, so a case
// can swap the three numbers while the format's own version="2" stays put. The default, 4.1.8, is
// the lowest version that VersionTable expects to count as current, so documents built with it
// import without the conversion hook being called.
std::string Doc(const std::string& body, const std::string& version = "appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"8\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<corvane-exchange-file version=\"2\" " +
           version + ">\n" + body + "</corvane-exchange-file>\n";
}

// The id text carries the kind: a sub-patch with id 2 is written as "Library 2" and an instrument
// with id 2 as "Instrument 2", so equal numbers of different kinds do not collide. What goes into
// inner follows the source element: presets, maps, default ids or the list made by Uses.
std::string Patch(const std::string& name, int id, const std::string& source, bool sub, const std::string& inner = "",
                  bool check = false)
{
    return "<patch name=\"" + name + "\" id=\"" + (sub ? "Library " : "Instrument ") + std::to_string(id) +
           "\" check-presence-on-import = \"" + (check ? "true" : "false") + "\" is-subpatch = \"" +
           (sub ? "true" : "false") + "\" is-selected = \"false\">\n<source>" + source + "</source>\n" + inner +
           "</patch>\n";
}

// The owner is written as a plain name, and the staging folder groups loose presets by it.
// References from performances and from default-preset-id go by the id text instead, such as
// "Preset 12".
std::string Preset(const std::string& name, int id, const std::string& source, const std::string& owner = "Owner",
                   bool check = false)
{
    return "<preset name=\"" + name + "\" id=\"Preset " + std::to_string(id) + "\" check-presence-on-import = \"" +
           (check ? "true" : "false") + "\"  is-selected = \"false\">\n<source>" + source +
           "</source>\n<patch-name>" + owner + "</patch-name>\n</preset>";
}

// Lists the sub-patches a patch needs by their ids in the file. Uses({7}) writes "Library 7", so
// the number has to be that of a Patch built with sub set to true; the ids of instruments cannot
// be named here.
std::string Uses(std::initializer_list<int> ids)
{
    std::string text = "<subpatches-used>\n";
    for (int id : ids)
        text += "<patch-id ref=\"Library " + std::to_string(id) + "\"/>\n";
    return text + "</subpatches-used>\n";
}

// Joins the first column of the rows that SQLite answers with. A sound database gives the single
// row "ok", while a damaged one gives descriptions of its problems, so a comparison with "ok"
// covers both.
std::string IntegrityCheck(PlxDb& db)
{
    struct Sink : KytDbCallback {
        std::string text;
        bool OnRow(int32_t, char** values, char**) override
        {
            text += values[0] ? values[0] : "";
            return true;
        }
    } sink;
    db.Query(&sink, "PRAGMA integrity_check");
    return sink.text;
}

// An importer that records the texts the hook is called with.
class RecordingImport : public PlxImport {
public:
    RecordingImport() : PlxImport(true) {}
    // Leaves the text as it came, so the sources stored by the import stay those of the document.
    // An entry reads text/kind/part/version: "b/10/1/4.1.7" is the text b of kind 10, part 1, from
    // a file of version 4.1.7.
    void ConvertImportedText(std::string& text, ItemKind kind, int part, int major, int minor, int revision) override
    {
        calls.push_back(text + "/" + std::to_string(kind) + "/" + std::to_string(part) + "/" +
                        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision));
    }
    std::vector<std::string> calls;
};

// Gives each test a fresh library in memory, an importer bound to it and a service that records
// alerts. Run sends a document through a real file and ImportFile; the other helpers read the
// outcome back from the tree and the tables. Two kinds of number must be kept apart: a tree node
// has its own id, used for parents and children, and an item, the row id in the table of its type,
// used by links, presets and performances.
class Import : public testing::Test {
protected:
    // The schema is brought up to date before the importer gets the database. The alert service
    // outlives the test, so the one in place is kept for TearDown to put back.
    void SetUp() override
    {
        db.UpgradeSchema();
        previous = SetAlertService(&alerts);
        importer.BeginImport(&db);
    }
    void TearDown() override { SetAlertService(previous); }

    // Imports text as a plain file into folder; the alerts shown meanwhile.
    std::vector<std::string> Run(const std::string& text, int32_t folder, bool* imported = nullptr)
    {
        const std::string path = dir.File("in.cxf");
        WriteFile(path, text);
        // The service keeps its alerts for the whole test. Their number before the import marks
        // where the new ones start, so a second Run does not return those of the first.
        const size_t before = alerts.Shown().size();
        const bool ok = importer.ImportFile(path, db.treeTable->GetRow(folder));
        if (imported)
            *imported = ok;
        std::vector<std::string> shown;
        const auto all = alerts.Shown();
        // Cuts a message at its "File:" line, which spares the expected texts the temporary path.
        // Where that line does not occur, find gives npos and substr keeps the whole message.
        for (size_t i = before; i < all.size(); ++i)
            shown.push_back(all[i].message.substr(0, all[i].message.find("\nFile:  ")));
        return shown;
    }
    // Node 2, the default parent, is also where the tests put the instruments they create
    // directly.
    NodeRef Folder(const std::string& name, int32_t parent = 2)
    {
        return db.treeTable->AddItem(name, PlxDbTree::Folder, 0, parent, false, true);
    }
    std::vector<std::string> Children(int32_t folder)
    {
        PlxDbTreeTable::NodeList list;
        db.treeTable->GetChildren(folder, list);
        std::vector<std::string> names;
        for (const auto& n : list)
            names.push_back(n->GetUtf8Name());
        return names;
    }
    std::string Source(const std::string& name, PlxDbTree::EType type)
    {
        PlxDbTreeTable::NodeList list;
        db.treeTable->GetByTypeAndName(type, name, list);
        if (list.empty())
            return "<none>";
        return db.patchTable->GetRow(list.front()->item)->source;
    }
    // Answers the row id in the patch table, not the id of the tree node; 0 means that no node of
    // that type has the name.
    int32_t PatchId(const std::string& name, PlxDbTree::EType type)
    {
        PlxDbTreeTable::NodeList list;
        db.treeTable->GetByTypeAndName(type, name, list);
        return list.empty() ? 0 : list.front()->item;
    }
    // The ids are sorted so that a comparison does not depend on the order in which the link rows
    // come back.
    std::vector<int32_t> Links(int32_t patch)
    {
        PlxDbPatchLinkTable::RowList list;
        db.patchLinkTable->GetByPatch(patch, list);
        std::vector<int32_t> ids;
        for (const auto& l : list)
            ids.push_back(l->id_subpatch);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The order of these fields matters: they are destroyed from last to first, so the importer,
    // which was given the address of db, goes while the database still exists.
    PlxDb db{PlxDb::InMemory{}};
    TempDir dir{"import"};
    ScriptedAlertService alerts;
    AlertService* previous = nullptr;
    RecordingImport importer;
};

}  // namespace

TEST_F(Import, VersionTable)
{
    struct Case {
        const char* version;
        bool older;
    };
    // The numbers are compared from major to revision, against 4.1.8. So 4.2.0 is current although
    // its revision 0 is below 8, and 3.9.9 is older although both of its nines are higher.
    const Case cases[] = {
        {"appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"8\"", false},
        {"appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"9\"", false},
        {"appversionmaj=\"4\" appversionmin=\"2\" appversionrev=\"0\"", false},
        {"appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"7\"", true},
        {"appversionmaj=\"3\" appversionmin=\"9\" appversionrev=\"9\"", true},
        {"", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        importer.calls.clear();
        // A new folder for each case, v0, v1 and so on, keeps the names I, P and F free; in a
        // shared folder the later imports would get numbers behind their names.
        const auto folder = Folder("v" + std::to_string(n++));
        Run(Doc(Patch("I", 1, "src", false) + Preset("P", 1, "ps") +
                    "<performance name=\"F\"><fx-preset-source>a</fx-preset-source><fx-midi-source>b</fx-midi-source>"
                    "</performance>",
                c.version),
            folder->id);
        EXPECT_EQ(importer.fileIsOlder, c.older);
        if (c.older) {
            // The expected version is read back from the importer, so this checks that the hook is
            // told the same version as the importer holds.
            const std::string v = std::to_string(importer.fileVersionMajor) + "." +
                                  std::to_string(importer.fileVersionMinor) + "." +
                                  std::to_string(importer.fileVersionRevision);
            // The calls follow the order of the document. Kind 4 is the source of an instrument, 1
            // that of a preset and 10 a text of a performance, where part 0 is the fx preset
            // source and part 1 the fx midi source.
            EXPECT_EQ(importer.calls, (std::vector<std::string>{"src/4/0/" + v, "ps/1/0/" + v, "a/10/0/" + v,
                                                                 "b/10/1/" + v}));
        } else {
            EXPECT_TRUE(importer.calls.empty());
        }
        EXPECT_EQ(Children(folder->id), (std::vector<std::string>{"I", "P", "F"}));
    }

    const auto folder = Folder("newer");
    bool imported = true;
    // A higher major version is refused whole, unlike the higher minor version 4.2.0 in the table.
    // The flag starts as true, so a false can only have come from the import.
    const auto shown = Run(Doc(Patch("I", 1, "src", false), "appversionmaj=\"5\" appversionmin=\"0\" appversionrev=\"0\""),
                           folder->id, &imported);
    EXPECT_FALSE(imported);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Cannot import " + dir.File("in.cxf") +
                            "\nThis file was created with version 5 of the software and is not compatible with this "
                            "version.");
    EXPECT_TRUE(Children(folder->id).empty());
}

TEST_F(Import, SameFileTwiceReusesSubPatchesAndNumbersInstruments)
{
    const auto folder = Folder("target");
    // S is nested inside X, has a preset of its own, and is tied to X by the id in Uses({2}).
    // Neither patch nor preset asks for the presence check, yet the sub-patch is still compared
    // with the library.
    const std::string text = Doc(Patch("X", 1, "#include \"s\"\n", false,
                                       "<subpatches>\n" +
                                           Patch("S", 2, "sub", true,
                                                 "<presets>" + Preset("SP", 5, "sp", "S") + "</presets>\n") +
                                           "</subpatches>\n" + Uses({2})));
    bool imported = false;
    EXPECT_TRUE(Run(text, folder->id, &imported).empty());
    EXPECT_TRUE(imported);
    const auto second = Run(text, folder->id, &imported);
    EXPECT_TRUE(imported);
    EXPECT_EQ(Children(folder->id), (std::vector<std::string>{"X", "X 2"}));
    PlxDbTreeTable::NodeList subs;
    db.treeTable->GetByTypeAndName(PlxDbTree::Library, "S", subs);
    ASSERT_EQ(subs.size(), 1u);
    // Reuse stops at the sub-patch itself. Its preset is created again below the existing S, and
    // since SP is taken there it becomes "SP 2".
    EXPECT_EQ(Children(subs.front()->id), (std::vector<std::string>{"SP", "SP 2"}));
    EXPECT_EQ(second, (std::vector<std::string>{
                          "Here is the list of the sub-patches not imported because they are already in your "
                          "database :\n\n- S"}));
    // In the second import the file's "Library 2" has to stand for the S that was there before,
    // although no row was created for it. Otherwise "X 2" would end up without its link.
    EXPECT_EQ(Links(PatchId("X 2", PlxDbTree::Instrument)), std::vector<int32_t>{subs.front()->item});
}

TEST_F(Import, AClashingSubPatchIsRenamedAndOnlyTheImportedInstrumentFollows)
{
    // The library's own Filter holds "source A" and the file's holds "source B". The same name
    // with another source is a clash, where the same name with the same source would be reused.
    auto filter = db.patchTable->CreatePatch(4, "Filter", "", "", "", "source A", nullptr, nullptr, true, 0, 0, 0, 0,
                                             true);
    auto own = db.patchTable->CreatePatch(2, "Own", "", "", "", "#include \"filter\"\n", nullptr, nullptr, false, 0,
                                          0, 0, 0, true);
    std::list<std::string> missing;
    // Own was created directly and not imported, so its link to Filter has to be made here. The
    // last check of the test needs it to show that the link did not move to the new sub-patch.
    own->UpdateSubPatchLinks(missing);
    const auto staging = importer.MakeStagingFolder("In");
    const auto shown =
        Run(Doc(Patch("Filter", 7, "source B", true) + Patch("Uses it", 3, "#include \"filter\"\n", false, Uses({7}))),
            staging->id);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Here is the list of the sub-patches renamed because of a name clash :\nFilter 2\n");
    EXPECT_EQ(Source("Filter 2", PlxDbTree::Library), "source B\n");  // the rename rewrites it line by line
    // An include names a sub-patch in lower case with an underscore for the space, so after the
    // rename to "Filter 2" the line has to say filter_2. The link checked next must agree with it.
    EXPECT_EQ(Source("Uses it", PlxDbTree::Instrument), "#include \"filter_2\"\n");
    EXPECT_EQ(Links(PatchId("Uses it", PlxDbTree::Instrument)),
              std::vector<int32_t>{PatchId("Filter 2", PlxDbTree::Library)});
    // The rewriting is confined to what came from the file. If it went by name through the whole
    // library, Own would now include the wrong filter and change its behaviour.
    EXPECT_EQ(Source("Own", PlxDbTree::Instrument), "#include \"filter\"\n");
    EXPECT_EQ(Links(own->id), std::vector<int32_t>{filter->id});
}

TEST_F(Import, PerformancesWhoseInstrumentIsCheckedForPresence)
{
    auto inst = db.patchTable->CreatePatch(2, "Piano", "", "", "", "same", nullptr, nullptr, false, 0, 0, 0, 0, true);
    const int32_t instNode = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, inst->id)->id;
    auto preset = db.presetTable->CreatePreset(instNode, "Soft", "", "", "", "soft", nullptr, nullptr, inst->id, true);
    // The performance stands before the instrument and preset that it names, so its ids mean
    // nothing yet when it is read, and the links have to wait for the rest of the file. "MidiLink
    // 8" occurs nowhere else in the document.
    const std::string performance =
        "<performance name=\"Gig\"><instrument-id>Instrument 9</instrument-id><preset-id>Preset 4</preset-id>"
        "<midi-link-id>MidiLink 8</midi-link-id></performance>";
    // Instrument and preset are both marked for the presence check. The two sources decide whether
    // they match the library's Piano ("same") and Soft ("soft").
    auto doc = [&](const std::string& source, const std::string& presetSource) {
        return Doc(performance + Patch("Piano", 9, source, false,
                                       "<presets>" + Preset("Soft", 4, presetSource, "Piano", true) + "</presets>\n",
                                       true));
    };
    // Three performances called Gig exist by the end, so a search by name would be ambiguous. This
    // one goes through the rows and picks the one whose tree node lies in the given folder; if
    // there is none, it gives an empty reference.
    auto gig = [&](int32_t folder) {
        PlxDbPerformanceTable::RowList list;
        db.performanceTable->GetRowsWhere("1", list);
        for (const auto& p : list)
            if (db.treeTable->GetByTypeAndItem(PlxDbTree::Performance, p->id)->parent == folder)
                return p;
        return TKytRowRef<PlxDbPerformance>();
    };

    // Identical instrument and preset: nothing created but the performance,
    // linked to them; the " Data" folder goes again; no map in the file: 0.
    const auto same = Folder("same");
    EXPECT_TRUE(Run(doc("same", "soft"), same->id).empty());
    EXPECT_EQ(Children(same->id), std::vector<std::string>{"Gig"});
    EXPECT_EQ(gig(same->id)->id_patch, inst->id);
    EXPECT_EQ(gig(same->id)->id_preset, preset->id);
    EXPECT_EQ(gig(same->id)->id_midilink, 0);
    // The performance is the one item counted; the instrument and the preset that were found in
    // the library do not add to it.
    EXPECT_EQ(importer.count, 1);

    // A different instrument of that name: the question; No links the first.
    const auto no = Folder("no");
    // The answer is set before the import, because the question comes up inside ImportFile. Cancel
    // stands for No here and OK for Yes below.
    alerts.Answer(kAlertStdAlertCancelButton);
    auto shown = Run(doc("other", "loud"), no->id);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "A performance you are importing requires instrument Piano.\n An instrument with that name "
                        "already exists on your computer, but is different.\n Do you want to import the new one?");
    EXPECT_EQ(alerts.Shown().back().title, "Import Patch?");
    // With No, the instrument stays out, but the file's preset "loud" differs from the library's
    // "soft" and is still created. It has no new instrument to sit under, so the "Piano Data"
    // folder holds it.
    EXPECT_EQ(Children(no->id), (std::vector<std::string>{"Piano Data", "Gig"}));
    EXPECT_EQ(gig(no->id)->id_patch, inst->id);
    const auto data = db.treeTable->GetChildByName(no->id, "Piano Data");
    ASSERT_TRUE(data);
    EXPECT_EQ(Children(data->id), std::vector<std::string>{"Soft"});
    // The new preset belongs to the library's Piano, so the performance refers to an instrument
    // and a preset that fit together.
    EXPECT_EQ(db.presetTable->GetRow(gig(no->id)->id_preset)->id_patch, inst->id);

    // Yes: the file's instrument is created beside.
    const auto yes = Folder("yes");
    alerts.Answer(kAlertStdAlertOKButton);
    Run(doc("other", "loud"), yes->id);
    // The new instrument keeps the plain name Piano although the library has one already, because
    // that one lies in another folder. No "Piano Data" folder remains, as the preset has an
    // instrument to go under.
    EXPECT_EQ(Children(yes->id), (std::vector<std::string>{"Piano", "Gig"}));
    EXPECT_EQ(gig(yes->id)->id_patch, db.treeTable->GetChildByName(yes->id, "Piano")->item);
    EXPECT_NE(gig(yes->id)->id_patch, inst->id);
}

TEST_F(Import, ReportsListTenNamesThenAndMore)
{
    // Ten is the longest list shown in full and eleven the shortest that is cut, so these two
    // totals test both sides of the limit.
    for (int total : {10, 11}) {
        SCOPED_TRACE(total);
        std::string body;
        // The total is part of the name, so the round with 11 does not meet sub-patches left by
        // the round with 10. The shared source does no harm, since the names differ.
        for (int i = 0; i < total; ++i)
            body += Patch("S" + std::to_string(total) + "_" + std::to_string(i), i + 1, "same", true);
        const auto folder = Folder("f" + std::to_string(total));
        Run(Doc(body), folder->id);
        const auto shown = Run(Doc(body), folder->id);
        ASSERT_EQ(shown.size(), 1u);
        std::string expected =
            "Here is the list of the sub-patches not imported because they are already in your database :\n";
        // The list runs from the last sub-patch back. With 11 it goes from S11_10 down to S11_1,
        // and S11_0 is the one that "and more ..." stands for; with 10 it goes from S10_9 down to
        // S10_0.
        for (int i = total - 1; i >= total - 10; --i)
            expected += "\n- S" + std::to_string(total) + "_" + std::to_string(i);
        if (total == 11)
            expected += "\n- and more ...";
        EXPECT_EQ(shown[0], expected);
    }
}

TEST_F(Import, LoosePresetsInTheStagingFolderAreGroupedByOwnerRuns)
{
    const auto staging = importer.MakeStagingFolder("Import");
    // A group lasts while the owner stays the same: a and b share "Piano presets", c opens "Organ
    // presets", and d opens a second Piano group because the run was broken. The map gets a folder
    // of its own kind although its owner is Organ too.
    Run(Doc(Preset("a", 1, "1", "Piano") + Preset("b", 2, "2", "Piano") + Preset("c", 3, "3", "Organ") +
            Preset("d", 4, "4", "Piano") + "<midilink name=\"m\" id=\"MidiLink 1\"><patch-name>Organ</patch-name>"
            "</midilink>\n"),
        staging->id);
    EXPECT_EQ(Children(staging->id),
              (std::vector<std::string>{"Piano presets", "Organ presets", "Piano presets 2", "Organ midi links"}));
    EXPECT_EQ(Children(db.treeTable->GetChildByName(staging->id, "Piano presets")->id),
              (std::vector<std::string>{"a", "b"}));
    // Elsewhere, and for a drop target's importer, no groups.
    const auto plain = Folder("plain");
    Run(Doc(Preset("a", 1, "1", "Piano")), plain->id);
    EXPECT_EQ(Children(plain->id), std::vector<std::string>{"a"});
}

TEST_F(Import, UnknownModuleTypeSkipsOnlyItself)
{
    auto vco = db.moduleTable->CreateModule(3, "VCO", "vco", "Sources", true);
    auto lfo = db.moduleTable->CreateModule(3, "LFO", "lfo", "Sources", true);
    const auto folder = Folder("m");
    // The unknown module stands between two known ones. Its preset p2 must neither be created nor
    // fall to vco, and reading must go on so that lfo still gets p3.
    const auto shown = Run(Doc("<module name=\"vco\"><presets>" + Preset("p1", 1, "1") +
                               "</presets></module>\n<module name=\"nosuch\"><presets>" + Preset("p2", 2, "2") +
                               "</presets></module>\n<module name=\"nosuch\"/><module name=\"lfo\"><presets>" +
                               Preset("p3", 3, "3") + "</presets></module>\n"),
                           folder->id);
    // The name nosuch occurs twice in the document, but there is a single alert.
    EXPECT_EQ(shown, std::vector<std::string>{"Can't import module content. nosuch not found."});
    EXPECT_EQ(Children(folder->id), (std::vector<std::string>{"p1", "p3"}));
    // For the preset of a module, id_patch holds the row id of the module. Checking both presets
    // shows that the current module changes along with the element.
    EXPECT_EQ(db.presetTable->GetRow(db.treeTable->GetChildByName(folder->id, "p1")->item)->id_patch, vco->id);
    EXPECT_EQ(db.presetTable->GetRow(db.treeTable->GetChildByName(folder->id, "p3")->item)->id_patch, lfo->id);
}

TEST_F(Import, DefaultPresetAndMapComeAcross)
{
    const auto folder = Folder("d");
    // B is the second preset, so an importer that simply took the first one would fail here. J
    // names an id that no preset in the file has, which has to end in an alert and a default of 0.
    const auto shown =
        Run(Doc(Patch("I", 1, "x", false,
                      "<presets>" + Preset("A", 11, "a") + Preset("B", 12, "b") +
                          "</presets>\n<default-preset-id ref=\"Preset 12\"/>\n<midilinks>\n<midilink name=\"M\" "
                          "id=\"MidiLink 3\"></midilink>\n</midilinks>\n<default-midilink-id ref=\"MidiLink 3\"/>\n") +
                Patch("J", 2, "y", false, "<default-preset-id ref=\"Preset 99\"/>\n")),
            folder->id);
    EXPECT_EQ(shown, std::vector<std::string>{"The default preset of J is not in the file; it has none."});
    const auto patch = db.patchTable->GetRow(PatchId("I", PlxDbTree::Instrument));
    const auto node = db.treeTable->GetChildByName(folder->id, "I");
    // The file says "Preset 12", but the patch has to store the id that B received in this
    // library. The map's id is translated in the same way.
    EXPECT_EQ(patch->id_preset_defaut, db.treeTable->GetChildByName(node->id, "B")->item);
    EXPECT_EQ(patch->id_midi_link_defaut, db.treeTable->GetChildByName(node->id, "M")->item);
    EXPECT_EQ(db.patchTable->GetRow(PatchId("J", PlxDbTree::Instrument))->id_preset_defaut, 0);
}

TEST_F(Import, LinksSurviveAPairThatNamesNothing)
{
    const auto folder = Folder("l");
    // S is 5 and Self is 6, and Self lists itself; no patch is 77. All four stand side by side in
    // the document, so the links come from the id lists and not from nesting.
    Run(Doc(Patch("S", 5, "s", true) + Patch("Self", 6, "#include \"self\"\n", true, Uses({6})) +
            Patch("Second", 2, "#include \"s\"\n", false, Uses({5})) +
            Patch("First", 1, "#include \"missing\"\n", false, Uses({77}))),
        folder->id);
    // The pairs are walked most recent first: First's, which names nothing
    // in the file, then Second's and Self's. Each pair that maps gets its
    // link, whatever came before; none links a patch to itself.
    EXPECT_EQ(Links(PatchId("Second", PlxDbTree::Instrument)), std::vector<int32_t>{PatchId("S", PlxDbTree::Library)});
    EXPECT_TRUE(Links(PatchId("First", PlxDbTree::Instrument)).empty());
    EXPECT_TRUE(Links(PatchId("Self", PlxDbTree::Library)).empty());
}

TEST_F(Import, BadFilesImportNothingOrWhatParsed)
{
    const auto folder = Folder("bad");
    bool imported = true;
    // A path that cannot be opened gives false without an alert, so the caller has only the result
    // to go by.
    EXPECT_FALSE(importer.ImportFile(dir.File("missing.cxf"), folder));
    EXPECT_TRUE(alerts.Shown().empty());

    // A truncated gzip file: zlib gives nothing of a damaged piece.
    const std::string text = Doc(Patch("Kept", 1, "k", false) + Patch("Lost", 2, "l", false));
    const std::string gz = dir.File("cut.cxf");
    gzFile out = gzopen(gz.c_str(), "wb");
    gzwrite(out, text.data(), unsigned(text.size()));
    gzclose(out);
    std::string bytes = ReadFile(gz);
    // A gzip file ends in 8 bytes of checksum and length, so cutting 30 also takes away the end of
    // the compressed data. Kept comes first in the text, yet it is not imported either.
    WriteFile(gz, bytes.substr(0, bytes.size() - 30));
    EXPECT_FALSE(importer.ImportFile(gz, folder));
    EXPECT_TRUE(Children(folder->id).empty());
    EXPECT_TRUE(alerts.Shown().empty());

    // A performance naming a preset the file does not hold keeps preset 0.
    const auto perf = Folder("perf");
    // The flag still holds true from its start, and the import has to succeed: an unknown
    // reference costs the performance its link but does not make the file a bad one.
    Run(Doc("<performance name=\"P\"><preset-id>Preset 42</preset-id></performance>"), perf->id, &imported);
    EXPECT_TRUE(imported);
    EXPECT_EQ(db.performanceTable->GetRow(db.treeTable->GetChildByName(perf->id, "P")->item)->id_preset, 0);

    // Noise: nothing.
    const auto noise = Folder("noise");
    // The first two bytes are the gzip signature, so the noise looks like a compressed file until
    // its header is read.
    Run("\x1f\x8b garbage", noise->id, &imported);
    EXPECT_FALSE(imported);
    EXPECT_TRUE(Children(noise->id).empty());
    // Checked last, so that it covers the database after the failed imports as well as the good
    // one.
    EXPECT_EQ(IntegrityCheck(db), "ok");
}

namespace {

// The exchange document form of the hostile table: text of an element the
// format ignores, folders (entities) for the nesting.
hostile_xml::Form ExchangeForm()
{
    return {"<corvane-exchange-file version=\"2\" appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"8\">",
            "</corvane-exchange-file>", "note", "<folder name=\"f\" type=\"PatchFolder\">", "</folder>",
            "line 1: entities nested deeper than 64"};
}

}  // namespace

// Hostile files imported into a library on disk: each ends in time, a text
// past a bound is refused whole with its reason, and the library file is the
// same byte for byte (sha256sum, before and after).
TEST(ImportHostile, EachEndsInTimeAndTheLibraryIsUnchanged)
{
    TempDir dir{"import-hostile"};
    const std::string library = dir.File("library.cvl");
    // The library is a file here, unlike in the fixture, because the test compares its bytes. It
    // has to be created before PlxDb opens it by path.
    PlxDbCreateLibraryFile(library);
    PlxDb db(library);
    db.UpgradeSchema();
    ScriptedAlertService alerts;
    AlertService* previous = SetAlertService(&alerts);
    PlxImport importer(true);
    importer.BeginImport(&db);
    // Made before the digest is taken. The schema upgrade and this folder both write to the
    // library, and afterwards any difference must come from an import.
    const auto target = db.treeTable->AddItem("target", PlxDbTree::Folder, 0, 2, false, true);
    ASSERT_TRUE(target);
    const std::string digest = testsupport::RunCommand("sha256sum < '" + library + "'");
    // The sum is 64 hex digits, followed by two spaces, a dash for standard input and a line end:
    // 68 characters. An error text from the command would be caught here and not be compared with
    // itself at the end.
    ASSERT_EQ(digest.size(), 68u) << digest;
    const std::string path = dir.File("hostile.cxf");
    for (const hostile_xml::Row& row : hostile_xml::Table(ExchangeForm())) {
        SCOPED_TRACE(row.what);
        WriteFile(path, row.text);
        const size_t before = alerts.Shown().size();
        const hostile_xml::Stopwatch clock;
        EXPECT_FALSE(importer.ImportFile(path, target));
        EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds);
        const auto shown = alerts.Shown();
        // An alert is expected for a text that passes a bound. Rows without a refusal and those
        // about something unclosed end silently, and for them the number of alerts must not
        // change.
        if (row.refusal && std::string_view(row.refusal).find("unclosed") == std::string_view::npos) {
            ASSERT_EQ(shown.size(), before + 1);
            const std::string& message = shown.back().message;
            // A position of 0 from rfind means that the message begins with this text; the reason
            // from the table may then follow anywhere.
            EXPECT_EQ(message.rfind("Cannot import " + path + "\nThe file is refused: line 1: ", 0), 0u) << message;
            EXPECT_NE(shown.back().message.find(row.refusal), std::string::npos) << shown.back().message;
        } else {
            EXPECT_EQ(shown.size(), before) << "an XML error or a correct read imports what it read: nothing here";
        }
    }
    // One comparison after the whole table is enough, since a change made by any row would still
    // show.
    EXPECT_EQ(testsupport::RunCommand("sha256sum < '" + library + "'"), digest);
    SetAlertService(previous);
}

