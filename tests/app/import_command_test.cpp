// The Import command over a library in memory: files written by the exchange
// writer, chosen through a scripted open dialog, each imported into a folder
// of its own under the import root.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/standard_alert.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_import.h"
#include "tests/database/library_fixture.h"
#include "tests/framework/temp_home.h"
#include "tests/support/nav_responder.h"
#include "toolkit/kyt_nav_dialogs.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using Names = std::vector<std::string>;

// Fixture for the command over an in-memory library. SetUp fills the library and keeps an exported
// text of it, File turns such a text into a file to import, Run plays the dialog, and Children and
// Messages read back what was added and what the user was told.
class ImportCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // The desktop folder is given a name other than "Desktop", so a start folder that matches
        // it can only come from reading this configuration.
        std::filesystem::create_directories(home.root + "/config");
        WriteFile(home.root + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        std::filesystem::create_directories(home.root + "/Schreibtisch");
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        db.UpgradeSchema();
        // The service returned here goes back in TearDown, because alerts is a member and dies
        // with the fixture.
        previous = SetAlertService(&alerts);
        importer.BeginImport(&db);
        // The last folder is kept in static state that outlives the importer, so it is cleared
        // before and after each test; otherwise a test would start where an earlier one left off.
        PlxImport::ForgetLastImportFolder();
        // A folder Drums of two instruments, exported as the user would.
        const auto drums = db.treeTable->AddItem("Drums", PlxDbTree::Folder, 0, 2, false, true);
        for (const char* name : {"Kick", "Snare"})
            db.patchTable->CreatePatch(drums->id, name, "", "", "", std::string("source ") + name, nullptr, nullptr,
                                       false, 0, 0, 0, 0, true);
        // Taken before the folders below are added, and limited to the one tree id, so the text
        // holds just Drums with Kick and Snare.
        drumsText = Export(drums->id);
        // One parent holds one name whatever its case: "drums" lives elsewhere.
        const auto other = db.treeTable->AddItem("Other", PlxDbTree::Folder, 0, 2, false, true);
        lowerDrums = db.treeTable->AddItem("drums", PlxDbTree::Folder, 0, other->id, false, true);
        db.patchTable->CreatePatch(lowerDrums->id, "Hat", "", "", "", "source Hat", nullptr, nullptr, false, 0, 0, 0,
                                   0, true);
    }
    void TearDown() override
    {
        SetAlertService(previous);
        PlxImport::ForgetLastImportFolder();
    }

    // Writes the selected subtree to a string, so a test can alter the text or save it under
    // whatever file name it needs.
    std::string Export(int32_t treeId)
    {
        PlxExchangeTreeSelection selection(db, {treeId});
        PlxExchangeWriter writer;
        std::ostringstream text;
        writer.Write(&db, selection.Items(), text);
        return text.str();
    }
    // Saves through the exchange file writer and answers the full path. A name with a subfolder
    // needs that folder to exist already.
    std::string File(const std::string& name, const std::string& text)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(PlxWriteExchangeFile(path, text));
        return path;
    }
    // Folders get a trailing "/", so one comparison checks names, kinds and order: {"Drums/"} is a
    // folder, {"Drums"} would be an instrument.
    Names Children(int32_t folder)
    {
        PlxDbTreeTable::NodeList list;
        db.treeTable->GetChildren(folder, list);
        Names names;
        for (const auto& n : list)
            names.push_back(n->GetUtf8Name() + (n->type == PlxDbTree::Folder ? "/" : ""));
        return names;
    }
    // Compares with exact case and answers -1 when there is no such child, so a missing folder
    // shows up as a failed expectation in the caller.
    int32_t Child(int32_t folder, const std::string& name)
    {
        PlxDbTreeTable::NodeList list;
        db.treeTable->GetChildren(folder, list);
        for (const auto& n : list)
            if (n->GetUtf8Name() == name)
                return n->id;
        return -1;
    }
    int32_t ImportRoot() { return db.treeTable->GetImportRoot()->id; }
    // Runs the command with the responder choosing paths (none: cancel);
    // records where the dialog started.
    bool Run(const std::vector<std::string>& paths)
    {
        // The lambda holds paths by reference, so it may run only while this call is active. A
        // test that calls RunImportCommand itself has to set its own responder first.
        responder.respond = [&](NavDialogRef d) {
            startFolder = NavDialogRequestedLocation(d);
            shows.clear();
            // The probe files are created as they are offered. They cover the extension in both
            // cases, a foreign one, and .cxf followed by a second extension.
            for (const char* name : {"a.cxf", "B.CXF", "c.txt", "d.cxf.gz"})
                if (NavDialogFilterItem(d, dir.Write(name, "")))
                    shows.push_back(name);
            NavDialogSetAnswer(d, paths.empty() ? kNavUserActionCancel : kNavUserActionOpen, paths);
            return noErr;
        };
        // False for a cancelled dialog, but also when one of the chosen files imports nothing,
        // even if files before it came in.
        return importer.RunImportCommand(window, nullptr);
    }
    // Cuts each alert before its "File:" line, which names a source position. An alert without
    // that line is kept whole, since find then gives npos.
    Names Messages()
    {
        Names shown;
        for (const auto& a : alerts.Shown())
            shown.push_back(a.message.substr(0, a.message.find("\nFile:  ")));
        return shown;
    }

    // Members are destroyed in reverse order, so the importer goes before the library it was
    // given, and the registry before the home folder it was set up in.
    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    PlxDb db{PlxDb::InMemory{}};
    TempDir dir{"import-command"};
    ScriptedAlertService alerts;
    AlertService* previous = nullptr;
    NavResponder responder;
    PlxImport importer{true};
    KytWindow shell{nullptr};  // never shown: the dialog and the alerts only take it as their parent
    KytWindow* window = &shell;
    std::string drumsText;
    NodeRef lowerDrums;
    std::string startFolder;
    Names shows;  // of a few files, those the dialog lists
};

}  // namespace

TEST_F(ImportCommand, EachFileGetsAFolderNamedAfterItAndASameNamedFolderCollapses)
{
    // Each step builds on the folders left by the ones before. The second Drums.cxf finds its name
    // taken and becomes "Drums 2", yet still collapses, because the exported folder is compared
    // with the file's name. Pads.backup.cxf loses just its last extension.
    struct Step {
        const char* file;
        const char* folder;
        Names holds;
    };
    const Step steps[] = {
        {"Drums.cxf", "Drums", {"Kick", "Snare"}},
        {"Drums.cxf", "Drums 2", {"Kick", "Snare"}},
        {"Beats.cxf", "Beats", {"Drums/"}},
        {"Pads.backup.cxf", "Pads.backup", {"Drums/"}},
    };
    Names made;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.folder);
        EXPECT_TRUE(importer.ImportFileToNewFolder(File(s.file, drumsText), nullptr));
        // Grows with each step, so the check also proves that earlier folders stay untouched and
        // the new one comes last.
        made.push_back(std::string(s.folder) + "/");
        EXPECT_EQ(Children(ImportRoot()), made);
        EXPECT_EQ(Children(Child(ImportRoot(), s.folder)), s.holds);
        EXPECT_EQ(importer.stagingFolderId, Child(ImportRoot(), s.folder));
    }
    EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(ImportCommand, TheCollapseComparesNamesWithCase)
{
    // Exported from "Drums" but saved as drums.cxf: the folder stays inside.
    EXPECT_TRUE(importer.ImportFileToNewFolder(File("drums.cxf", drumsText), nullptr));
    EXPECT_EQ(Children(Child(ImportRoot(), "drums")), Names{"Drums/"});
    // Exported from "drums" and saved as drums.cxf: collapsed.
    EXPECT_TRUE(importer.ImportFileToNewFolder(File("drums.cxf", Export(lowerDrums->id)), nullptr));
    // The first import already took "drums", hence the number; the folder inside matches the
    // file's name exactly and disappears.
    EXPECT_EQ(Children(Child(ImportRoot(), "drums 2")), Names{"Hat"});
}

TEST_F(ImportCommand, TheDialogOffersExchangeFilesAndStartsOnTheDesktopThenWhereTheLastFileWas)
{
    const std::string elsewhere = dir.File("sub");
    // Must exist before File writes sub/Drums.cxf into it.
    std::filesystem::create_directories(elsewhere);
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(startFolder, home.root + "/Schreibtisch");
    const NavDialogDescription& seen = responder.seen;
    EXPECT_EQ(seen.kind, kNavKindGetFile);
    EXPECT_EQ(seen.windowTitle, "Import");
    // One filter: no pop-up, only exchange files listed.
    EXPECT_NE(seen.flags & kNavNoTypePopup, 0u);
    EXPECT_EQ(shows, (Names{"a.cxf", "B.CXF"}));
    EXPECT_NE(seen.flags & kNavAllowMultipleFiles, 0u);
    EXPECT_EQ(seen.preferenceKey, kKytNavPreferenceKeyBase + 1);
    // A cancelled dialog must not leave an empty staging folder behind.
    EXPECT_TRUE(Children(ImportRoot()).empty());

    // Cancelling keeps the desktop; a confirmed run moves to its first file's folder.
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(startFolder, home.root + "/Schreibtisch");
    // The two files lie in different folders, so the next start folder tells which of them was
    // remembered.
    EXPECT_TRUE(Run({File("sub/Drums.cxf", drumsText), File("Beats.cxf", drumsText)}));
    EXPECT_EQ(Children(ImportRoot()), (Names{"Drums/", "Beats/"}));
    EXPECT_EQ(importer.ownerWindow, window);
    // Cancelled at once: this run serves only to read where the dialog starts.
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(startFolder, elsewhere);

    // As a new process would: the desktop again.
    PlxImport::ForgetLastImportFolder();
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(startFolder, home.root + "/Schreibtisch");
}

TEST_F(ImportCommand, AFileThatImportsNothingStopsTheRestAndLeavesNoFolder)
{
    std::string newer = drumsText;
    // The attribute with its quotes is 17 characters long, so the replacement keeps the length. If
    // the writer stopped emitting it, find would give npos and replace would throw instead of
    // letting the case pass unchanged.
    newer.replace(newer.find("appversionmaj=\"4\""), 17, "appversionmaj=\"5\"");
    struct Case {
        const char* name;
        std::string text;
        Names messages;
    };
    // The version refusal has to be the only message of its case: the general "Nothing was
    // imported" must not follow a reason already given.
    const Case cases[] = {
        {"newer", newer,
         {"Cannot import " + dir.File("Second.cxf") +
          "\nThis file was created with version 5 of the software and is not compatible with this version."}},
        {"empty", "", {"Nothing was imported from " + dir.File("Second.cxf") + ". The remaining files were not imported."}},
        {"not XML", "just some words\n",
         {"Nothing was imported from " + dir.File("Second.cxf") + ". The remaining files were not imported."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case imported, or First.cxf would land in "First 2". The list
        // is complete before the deletion starts, and descendants go before their folder so that
        // none is orphaned.
        PlxDbTreeTable::NodeList old;
        db.treeTable->GetChildren(ImportRoot(), old);
        for (const auto& n : old) {
            db.treeTable->DeleteDescendants(n->id);
            db.treeTable->DeleteRow(n->id);
        }
        // Alerts pile up over the whole test, so each case compares only those past this count.
        const size_t before = alerts.Shown().size();
        const std::string first = File("First.cxf", drumsText);
        const std::string third = File("Third.cxf", drumsText);
        // The empty case writes the bytes itself: a gzip of nothing is not empty.
        const std::string second = c.text.empty() ? dir.Write("Second.cxf", "") : dir.Write("Second.cxf", c.text);
        // False although First.cxf succeeded. Its folder stays, the one begun for Second.cxf is
        // gone, and Third.cxf is never reached.
        EXPECT_FALSE(Run({first, second, third}));
        EXPECT_EQ(Children(ImportRoot()), Names{"First/"});
        EXPECT_EQ(Children(Child(ImportRoot(), "First")), Names{"Drums/"});
        Names shown = Messages();
        shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
        EXPECT_EQ(shown, c.messages);
    }
}

TEST_F(ImportCommand, TheLastFileImportingNothingIsNamedWithoutTalkOfTheRest)
{
    // The file that fails has none after it, so the sentence about remaining files must be absent;
    // the import before it is kept.
    EXPECT_FALSE(Run({File("First.cxf", drumsText), dir.Write("Empty.cxf", "")}));
    EXPECT_EQ(Messages(), Names{"Nothing was imported from " + dir.File("Empty.cxf") + "."});
    EXPECT_EQ(Children(ImportRoot()), Names{"First/"});
}

// MOM instrument texts come in beside exchange files, each as an instrument
// named after its file in a staging folder of its own; a text that does not
// compile is refused with the compiler's line, and nothing is added.
TEST_F(ImportCommand, AMomTextImportsAsAnInstrumentAndOneThatDoesNotCompileIsRefused)
{
    CTypeRepository types;
    register_builtin_module_types(types);
    // The importer gets the address of a local, so its runs with these types belong inside this
    // test body.
    importer.SetModuleTypes(&types);
    EXPECT_FALSE(Run({}));
    // Two filters behind "All Readable Documents": exchange files and MOM texts.
    for (const char* name : {"e.mom", "F.MOM"})
        dir.Write(name, "");
    // Run's responder does not offer MOM names, so this one replaces it. It only asks for paths
    // and writes nothing, which is why the files are written before the command runs.
    responder.respond = [&](NavDialogRef d) {
        shows.clear();
        for (const char* name : {"a.cxf", "c.txt", "e.mom", "F.MOM"})
            if (NavDialogFilterItem(d, dir.File(name)))
                shows.push_back(name);
        NavDialogSetAnswer(d, kNavUserActionCancel, {});
        return noErr;
    };
    dir.Write("a.cxf", "");
    dir.Write("c.txt", "");
    EXPECT_FALSE(importer.RunImportCommand(window, nullptr));
    EXPECT_EQ(shows, (Names{"a.cxf", "e.mom", "F.MOM"}));

    const std::string flute = std::string(CORVANE_SOURCE_DIR) + "/examples/flute.mom";
    const std::string poly = std::string(CORVANE_SOURCE_DIR) + "/examples/poly-synth.mom";
    // Both kinds of file go through one run, and the folders come out in the order chosen.
    EXPECT_TRUE(Run({flute, poly, File("Drums.cxf", drumsText)}));
    EXPECT_EQ(Children(ImportRoot()), (Names{"flute/", "poly-synth/", "Drums/"}));
    // The inner Child finds the instrument in the staging folder of the same name: only a folder
    // collapses into its namesake, an instrument stays inside.
    const auto item = db.treeTable->GetRow(Child(Child(ImportRoot(), "poly-synth"), "poly-synth"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, PlxDbTree::Instrument);
    // The tree row's own id is not the patch's; item holds the key into the patch table.
    const auto patch = db.patchTable->GetRow(item->item);
    ASSERT_TRUE(patch);
    std::string source;
    patch->GetSource(source);
    std::ifstream in(poly);
    std::ostringstream text;
    text << in.rdbuf();
    // The stored source must be the file's text unchanged, comments and line ends included.
    EXPECT_EQ(source, text.str());
    EXPECT_FALSE(patch->subpatch);

    // Refusals: the reason (the compiler's, with its line), no folder, and
    // the files after it are not imported.
    const std::string fifo = dir.File("pipe.mom");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so the importer
    // has to refuse it by its type or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string words;
    } cases[] = {
        {dir.Write("Broken.mom", "module main(0 in, 0 out)(x)\n{\n    vco osc(1)(44100, 1024)\n    vco b(1)(44100, 1024);\n}\n"),
         "Broken.mom was not imported: it does not compile.\nBroken.mom:4: "},
        {fifo, "pipe.mom was not imported: it is not a regular file."},
        {dir.Write("Empty.mom", "\n"), "Empty.mom was not imported: it is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Names before = Children(ImportRoot());
        const size_t shown = alerts.Shown().size();
        // The flute text imported well above, so an unchanged folder list shows that the run
        // stopped before reaching it.
        EXPECT_FALSE(Run({c.path, flute}));
        EXPECT_EQ(Children(ImportRoot()), before);
        // Fatal on a wrong count, since back() below needs an alert to read.
        ASSERT_EQ(alerts.Shown().size(), shown + 1);
        EXPECT_NE(alerts.Shown().back().message.find(c.words), std::string::npos) << alerts.Shown().back().message;
    }
}
