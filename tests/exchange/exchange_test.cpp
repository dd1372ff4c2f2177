// Exchange documents in memory: the reader's defaults and tolerance, hostile
// input, the writer's escaping, a round trip of every field, the export
// file's failure path and the drag flavour.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>

#include "toolkit/kyt_data_object.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_xml_parser.h"
#include "tests/database/library_fixture.h"

namespace {

// Opens a document with version 2 and application version 4.1.8, numbers that differ from the
// reader's defaults so that a case can tell them apart. The root element stays open: a text built
// on this needs kTail to be well formed, and the truncated case leaves it out deliberately.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<corvane-exchange-file version=\"2\" appversionmaj=\"4\" appversionmin=\"1\" appversionrev=\"8\">\n";
const std::string kTail = "</corvane-exchange-file>\n";

// Parses text; the parser is cleaned up by the caller's scope.
bool Parse(PlxXmlParser& parser, const std::string& text)
{
    // Parse takes a stream, so the text is wrapped in one that lives only for this call. What the
    // parser collected has to be released with DeleteChildren by the test.
    std::istringstream in(text);
    return parser.Parse(in);
}

std::string Date(const struct tm& date)
{
    // An unset date is an all-zero tm. Since tm_year counts from 1900, a year of 0 serves as the
    // mark for "no date" and gives an empty text.
    if (date.tm_year == 0)
        return "";
    // Room for the 20 characters of a form such as 2021-03-04T05:06:07Z and the terminating zero.
    char text[21];
    KytDbFormatDate(date, text);
    return text;
}

}  // namespace

TEST(ExchangeReader, DefaultsAndTolerantPlacesAsOneTable)
{
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*check)(const PlxXmlParser&);
    };
    const Case cases[] = {
        {"no attributes: the defaults", "<corvane-exchange-file><patch/><performance/><folder/><module/></corvane-exchange-file>",
         true,
         [](const PlxXmlParser& p) {
             // A root element without a version attribute counts as version 1. That differs from a
             // root of another name, further down, where the version stays 0.
             EXPECT_EQ(p.version, 1);
             EXPECT_EQ(p.appVersionMajor, 0);
             EXPECT_EQ(p.appVersionMinor, 0);
             EXPECT_EQ(p.appVersionRevision, 0);
             ASSERT_EQ(p.patches.size(), 1u);
             // A missing name is filled with "Unknown", but a missing id stays empty, so the two
             // can be told apart from real references.
             EXPECT_EQ(p.patches[0]->name, "Unknown");
             EXPECT_EQ(p.patches[0]->id, "");
             ASSERT_EQ(p.performances.size(), 1u);
             EXPECT_EQ(p.performances[0]->polyphony, 4);
             EXPECT_EQ(p.performances[0]->pitchWheelRange, 200);
             ASSERT_EQ(p.folders.size(), 1u);
             EXPECT_EQ(p.folders[0]->type, "Unknown");
             ASSERT_EQ(p.modules.size(), 1u);
             EXPECT_EQ(p.modules[0]->name, "Unknown");
         }},
        {"the version numbers", kHead + kTail, true,
         [](const PlxXmlParser& p) {
             EXPECT_EQ(p.version, 2);
             EXPECT_EQ(p.appVersionMajor, 4);
             EXPECT_EQ(p.appVersionMinor, 1);
             EXPECT_EQ(p.appVersionRevision, 8);
         }},
        {"a preset straight inside a patch",
         kHead + "<patch name=\"P\"><preset name=\"S\"><source>x</source></preset></patch>" + kTail, true,
         [](const PlxXmlParser& p) {
             ASSERT_EQ(p.patches.size(), 1u);
             ASSERT_EQ(p.patches[0]->presets.size(), 1u);
             EXPECT_EQ(p.patches[0]->presets[0]->source, "x");
             // The preset belongs to its patch alone and must not also appear in the parser's own
             // list, which is for presets outside any patch.
             EXPECT_TRUE(p.presets.empty());
         }},
        {"a patch inside subpatches of another",
         kHead + "<patch name=\"A\"><subpatches><patch name=\"B\"/></subpatches></patch>" + kTail, true,
         [](const PlxXmlParser& p) {
             // Only the outer patch is top level; "B" hangs below "A", so walking the top list
             // alone does not reach it.
             ASSERT_EQ(p.patches.size(), 1u);
             ASSERT_EQ(p.patches[0]->patches.size(), 1u);
             EXPECT_EQ(p.patches[0]->patches[0]->name, "B");
         }},
        {"is-subpatch as an element", kHead + "<patch><is-subpatch><true/></is-subpatch></patch>" + kTail, true,
         [](const PlxXmlParser& p) { EXPECT_TRUE(p.patches.at(0)->isSubPatch); }},
        {"an entity in a name", kHead + "<patch name=\"a &amp; b\"/>" + kTail, true,
         [](const PlxXmlParser& p) { EXPECT_EQ(p.patches.at(0)->name, "a & b"); }},
        {"dates of 19, 20 and 21 characters",
         kHead +
             "<patch><creation-date>2021-03-04T05:06:0Z</creation-date>"
             "<modification-date>2021-03-04T05:06:07Z</modification-date></patch>"
             "<preset><creation-date>2021-03-04T05:06:07ZZ</creation-date></preset>" +
             kTail,
         true,
         [](const PlxXmlParser& p) {
             // Only the 20-character form is taken. With one digit of the seconds missing (19) or
             // a second Z (21) the date stays zeroed, and the parse still succeeds.
             EXPECT_EQ(Date(p.patches.at(0)->creationDate), "");
             EXPECT_EQ(Date(p.patches.at(0)->modificationDate), "2021-03-04T05:06:07Z");
             EXPECT_EQ(Date(p.presets.at(0)->creationDate), "");
         }},
        {"counts as atoi reads them; a default preset id text reads 0",
         kHead +
             "<patch><num-inputs> 12abc</num-inputs><num-outputs>x</num-outputs>"
             "<default-preset-id ref=\"Preset 7\"/><default-midilink-id ref=\"9\"/></patch>" +
             kTail,
         true,
         [](const PlxXmlParser& p) {
             const XmlPatch& patch = *p.patches.at(0);
             // Reading " 12abc" skips the blank and stops at the first letter, giving 12, while
             // "x" has no digits and gives 0.
             EXPECT_EQ(patch.numInputs, 12);
             EXPECT_EQ(patch.numOutputs, 0);
             // "Preset 7" starts with a letter, so the number is 0 and only the text form keeps
             // the reference. The bare "9" of the default map does come through as a number.
             EXPECT_EQ(patch.defaultPresetRef, 0);
             EXPECT_EQ(patch.defaultPresetRefText, "Preset 7");
             EXPECT_EQ(patch.defaultMidiLinkRef, 9);
         }},
        {"patch-id: a sub-patch reference, or emptying a preset's",
         kHead +
             "<patch><subpatches-used><patch-id ref=\"Library 3\"/><patch-id ref=\"Library 4\"/></subpatches-used>"
             "<presets><preset><patch-id ref=\"Instrument 1\"/><patch-name>Own</patch-name></preset></presets>"
             "</patch>" +
             kTail,
         true,
         [](const PlxXmlParser& p) {
             const XmlPatch& patch = *p.patches.at(0);
             // The same element means different things by position: under subpatches-used each one
             // adds a reference, in document order.
             EXPECT_EQ(patch.subPatchRefs, (std::vector<std::string>{"Library 3", "Library 4"}));
             // Inside a preset the element leaves patchId empty in spite of its ref, while
             // patch-name is read as usual.
             EXPECT_EQ(patch.presets.at(0)->patchId, "");
             EXPECT_EQ(patch.presets.at(0)->patchName, "Own");
         }},
        {"a root of another name: entities read, versions 0", "<other version=\"2\"><patch name=\"P\"/></other>", true,
         [](const PlxXmlParser& p) {
             EXPECT_EQ(p.version, 0);
             EXPECT_EQ(p.patches.at(0)->name, "P");
         }},
        {"truncated: completed entities kept",
         kHead + "<patch name=\"done\"></patch><folder name=\"open\"><preset name=\"inner\"></preset><patch", false,
         [](const PlxXmlParser& p) {
             ASSERT_EQ(p.patches.size(), 1u);
             // Parse reports failure, yet the patch closed before the break stays available, so a
             // caller must look at the result and not at the lists.
             EXPECT_EQ(p.patches[0]->name, "done");
             EXPECT_TRUE(p.folders.empty());  // still open: freed by the parser
         }},
        {"an empty stream", "", false, [](const PlxXmlParser& p) { EXPECT_TRUE(p.patches.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser for each case keeps entities of one document out of the counts of the
        // next.
        PlxXmlParser parser;
        EXPECT_EQ(Parse(parser, c.text), c.parses);
        // A failed ASSERT inside a check leaves only that lambda, so the release below still runs.
        // It has to follow the check, which reads the entities through the parser's pointers.
        c.check(parser);
        parser.DeleteChildren();
    }
}

TEST(ExchangeReader, HostileInputIsSkippedOrRefused)
{
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        // Number of patches in the top list after parsing, whether or not the parse succeeded.
        size_t topPatches;
    };
    std::string deep = kHead;
    // All 70 folders are opened and closed properly, so the refusal comes from the depth and not
    // from broken XML.
    for (int i = 0; i < 70; ++i)
        deep += "<folder>";
    for (int i = 0; i < 70; ++i)
        deep += "</folder>";
    deep += kTail;
    // The entity case would expand &b; to five times ten letters, but a document that declares
    // entities is refused before any patch is kept. In the last case the first patch is complete
    // when the bad byte pair turns up, so the parse fails with one patch in the list.
    const Case cases[] = {
        // A performance has no place in a patch: it is left out with its
        // content, the patch kept.
        {"a performance inside a patch",
         kHead + "<patch name=\"P\"><performance><patch name=\"hidden\"/></performance><source>s</source></patch>" +
             kTail,
         true, 1},
        // Folder data in a patch's place: never written through as a patch.
        {"patch text in a folder", kHead + "<folder><source>x</source><num-inputs>3</num-inputs></folder>" + kTail,
         true, 0},
        {"patch-id in a folder", kHead + "<folder><patch-id ref=\"x\"/><true/></folder>" + kTail, true, 0},
        {"sixty-five nested folders and more", deep, false, 0},
        {"an entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<corvane-exchange-file><patch name=\"&b;\"/></corvane-exchange-file>",
         false, 0},
        {"invalid UTF-8", kHead + "<patch name=\"P\"/><patch name=\"\xC3\x28\"/>" + kTail, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlxXmlParser parser;
        EXPECT_EQ(Parse(parser, c.text), c.parses);
        EXPECT_EQ(parser.patches.size(), c.topPatches);
        // Guards the index below for the cases that end with no patch. Neither the skipped
        // performance nor the patch inside it may surface elsewhere.
        if (!parser.patches.empty()) {
            EXPECT_NE(parser.patches[0]->name, "hidden");
            EXPECT_TRUE(parser.patches[0]->performances.empty());
        }
        // Elements that belong to a patch must not make a folder grow one.
        for (const XmlFolder* folder : parser.folders)
            EXPECT_TRUE(folder->patches.empty());
        parser.DeleteChildren();
    }
}

TEST(ExchangeWriter, EscapingKeepsEveryTextReadable)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // A carriage return is written as a character reference because an XML reader turns a literal
    // CR LF into a single LF. Bytes that are not valid UTF-8 are replaced one for one, so an
    // encoded surrogate becomes three U+FFFD, while the well-formed but forbidden U+FFFE becomes a
    // single one. After a lone lead byte, the "(" that follows is kept. The string with control
    // characters gets an explicit length and a separately built zero, since a zero would end a
    // plain literal.
    const Case cases[] = {
        {"plain text, tab\tand\nline", "plain text, tab\tand\nline"},
        {"& < > ' \"", "&amp; &lt; &gt; &apos; &quot;"},
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xB9", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
        {"a\r\nb", "a&#13;\nb"},
        {std::string("\x01x\x1F", 3) + std::string(1, '\0'), "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\x28", "\xEF\xBF\xBD("},                 // a lead byte without its continuation
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
        {"\xEF\xBF\xBE\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE is no character
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // an overlong form
        {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the end
    };
    for (const Case& c : cases) {
        std::string out;
        PlxExchangeEscape(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(ExchangeWriter, MakeItemIdAndFolderTypes)
{
    // The arguments are the item's id and then its node type. A type without a reference name,
    // such as 2, leaves the name empty but keeps the blank, giving " 9".
    EXPECT_EQ(PlxExchangeWriter::MakeItemId(12, 7), "Instrument 12");
    EXPECT_EQ(PlxExchangeWriter::MakeItemId(3, 11), "SoundFile 3");
    EXPECT_EQ(PlxExchangeWriter::MakeItemId(5, 13), "Folder 5");
    EXPECT_EQ(PlxExchangeWriter::MakeItemId(9, 2), " 9");

    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    PlxDbTreeTable& tree = *db.treeTable;
    struct Case {
        int32_t parentType;
        const char* folder;  // type name of a folder under a node of parentType
    };
    // A folder has no type of its own here; its name follows from the node it hangs under. Holders
    // of types 7 to 10 and 12 give folders for presets and maps, and the import root's type 6
    // gives "Unknown".
    const Case cases[] = {{2, "PatchFolder"}, {3, "ModuleFolder"}, {4, "LibraryFolder"}, {7, "PresetMidiLinkFolder"},
                          {8, "PresetMidiLinkFolder"}, {9, "PresetMidiLinkFolder"}, {10, "PresetMidiLinkFolder"},
                          {12, "PresetMidiLinkFolder"}, {15, "PerformanceFolder"}, {16, "PerformanceFolder"},
                          {6, "Unknown"}, {1, "Unknown"}};
    PlxExchangeWriter writer;
    int n = 0;
    for (const Case& c : cases) {
        // Numbered names keep the holders apart, as they are all siblings under node 1.
        const auto holder = tree.AddItem("holder " + std::to_string(n), PlxDbTree::EType(c.parentType), 0, 1, false,
                                         true);
        const auto folder = tree.AddItem("f", PlxDbTree::Folder, 0, holder->id, false, true);
        // A folder in a folder must get the same name, so the search has to climb past its direct
        // parent to the holder.
        const auto inner = tree.AddItem("g", PlxDbTree::Folder, 0, folder->id, false, true);
        EXPECT_EQ(writer.GetFolderTypeName(folder), c.folder) << c.parentType;
        EXPECT_EQ(writer.GetFolderTypeName(inner), c.folder) << "nested, " << c.parentType;
        ++n;
    }
    // The roots are passed in directly, without a folder below them, and the patch and performance
    // roots answer for themselves.
    EXPECT_EQ(writer.GetFolderTypeName(tree.GetPatchRoot()), "PatchFolder");
    EXPECT_EQ(writer.GetFolderTypeName(tree.GetPerformanceRoot()), "PerformanceFolder");
    EXPECT_EQ(writer.GetFolderTypeName(tree.GetImportRoot()), "Unknown");
    EXPECT_EQ(writer.GetFolderTypeName(tree.GetHiddenPresetsRoot()), "Unknown");
}

// Every field written comes back from the reader, texts byte for byte (a
// control character and a CR LF among them), but for what the format does
// not carry back: the default references as numbers, presets' patch ids.
TEST(ExchangeRoundTrip, EveryFieldComesBack)
{
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    // Two different moments, so that swapping creation and modification dates would fail.
    struct tm created = {}, modified = {};
    ASSERT_TRUE(KytDbParseDate("2021-03-04T05:06:07Z", created));
    ASSERT_TRUE(KytDbParseDate("2022-11-12T13:14:15Z", modified));
    const std::string comment = "one\x01two";
    const std::string source = "line 1\r\nline 2\r\n& <end>";
    // Must exist before the links are updated below. The patch's source includes "sub", which is
    // matched to this row although it is named "Sub".
    auto sub = db.patchTable->CreatePatch(4, "Sub", "", "", "", "s", nullptr, nullptr, true, 1, 1, 0, 0, true);
    auto patch = db.patchTable->CreatePatch(2, "Inst \"1\"", "Ann & Bo", "(c) \xC3\xA9", comment,
                                            source + "\n#include \"sub\"\n", &created, &modified, false, 3, 2, 0, 0,
                                            true);
    std::list<std::string> missing;
    // Records which sub-patches the source includes. Both the references and the nested sub-patch
    // expected further down rest on this step.
    ASSERT_TRUE(patch->UpdateSubPatchLinks(missing));
    const auto node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id);
    // The preset has only a creation date and the map only a modification date, so the round trip
    // also shows that an absent date stays absent.
    auto preset = db.presetTable->CreatePreset(node->id, "P<1>", "pa", "pc", comment, source, &created, nullptr,
                                               patch->id, true);
    auto map = db.midiLinkTable->CreateMidiLink(node->id, "M", "ma", "mc", "mm", "map\r", nullptr, &modified,
                                                patch->id, true);
    patch->SetDefaultPreset(preset);
    patch->SetDefaultMidiLink(map);
    // Polyphony 7 and wheel range 300 are chosen away from the reader's defaults of 4 and 200; a
    // field lost on the way would otherwise go unnoticed.
    auto perf = db.performanceTable->CreatePerformance(6, "Perf", patch->id, preset->id, map->id, "fxn", "fx\r\ns",
                                                       "fmn", "fms", 7, 300, true);
    auto module = db.moduleTable->CreateModule(3, "VCO", "vco", "Sources & co", true);

    // The selection takes tree node ids, not row ids. The sub-patch, the preset and the map are
    // left out on purpose: they must arrive through the instrument.
    const std::vector<int32_t> ids = {node->id, db.treeTable->GetByTypeAndItem(PlxDbTree::Performance, perf->id)->id,
                                      db.treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id)->id};
    PlxExchangeTreeSelection selection(db, ids);
    PlxExchangeWriter writer;
    std::ostringstream text;
    writer.Write(&db, selection.Items(), text);

    PlxXmlParser parser;
    // On failure the whole document is printed, since every check below depends on it.
    ASSERT_TRUE(Parse(parser, text.str())) << text.str();
    ASSERT_EQ(parser.patches.size(), 1u);
    const XmlPatch& p = *parser.patches[0];
    EXPECT_EQ(p.id, "Instrument " + std::to_string(patch->id));
    EXPECT_EQ(p.name, "Inst \"1\"");
    EXPECT_EQ(p.author, "Ann & Bo");
    EXPECT_EQ(p.copyright, "(c) \xC3\xA9");
    EXPECT_EQ(p.comment, "one\xEF\xBF\xBDtwo");  // XML cannot carry U+0001
    // Compared with the row's own source because that text has the include line added to it.
    EXPECT_EQ(p.source, patch->source);
    EXPECT_EQ(Date(p.creationDate), "2021-03-04T05:06:07Z");
    EXPECT_EQ(Date(p.modificationDate), "2022-11-12T13:14:15Z");
    EXPECT_FALSE(p.isSubPatch);
    // Marks the items picked by the user's selection. The preset travels only as part of its
    // instrument and reads false further down.
    EXPECT_TRUE(p.isSelected);
    EXPECT_FALSE(p.checkPresenceOnImport);
    EXPECT_EQ(p.numInputs, 3);
    EXPECT_EQ(p.numOutputs, 2);
    EXPECT_EQ(p.defaultPresetRef, 0);
    EXPECT_EQ(p.defaultPresetRefText, "Preset " + std::to_string(preset->id));
    EXPECT_EQ(p.defaultMidiLinkRefText, "MidiLink " + std::to_string(map->id));
    EXPECT_EQ(p.subPatchRefs, std::vector<std::string>{"Library " + std::to_string(sub->id)});
    // The sub-patch is carried inside the instrument that uses it, which is why the top list holds
    // just one patch.
    ASSERT_EQ(p.patches.size(), 1u);
    EXPECT_EQ(p.patches[0]->name, "Sub");
    EXPECT_TRUE(p.patches[0]->isSubPatch);

    ASSERT_EQ(p.presets.size(), 1u);
    const XmlPreset& s = *p.presets[0];
    EXPECT_EQ(s.id, "Preset " + std::to_string(preset->id));
    EXPECT_EQ(s.name, "P<1>");
    EXPECT_EQ(s.author, "pa");
    EXPECT_EQ(s.copyright, "pc");
    EXPECT_EQ(s.source, source);
    EXPECT_EQ(Date(s.creationDate), "2021-03-04T05:06:07Z");
    EXPECT_EQ(Date(s.modificationDate), "");
    EXPECT_EQ(s.patchId, "");
    EXPECT_EQ(s.patchName, "Inst \"1\"");
    EXPECT_FALSE(s.isSelected);
    ASSERT_EQ(p.midiLinks.size(), 1u);
    const XmlMidiLink& m = *p.midiLinks[0];
    // The text ends in a lone carriage return, which survives only because the writer emits it as
    // a character reference.
    EXPECT_EQ(m.source, "map\r");
    EXPECT_EQ(m.comment, "mm");
    EXPECT_EQ(Date(m.modificationDate), "2022-11-12T13:14:15Z");
    EXPECT_EQ(m.patchName, "Inst \"1\"");

    ASSERT_EQ(parser.performances.size(), 1u);
    const XmlPerformance& f = *parser.performances[0];
    EXPECT_EQ(f.name, "Perf");
    EXPECT_EQ(f.id, "Performance " + std::to_string(perf->id));
    EXPECT_EQ(f.fxPresetName, "fxn");
    EXPECT_EQ(f.fxPresetSource, "fx\r\ns");
    EXPECT_EQ(f.fxMidiName, "fmn");
    EXPECT_EQ(f.fxMidiSource, "fms");
    // The performance names its instrument and preset by the same ids the document gives those
    // entities, so the links can be resolved after reading.
    EXPECT_EQ(f.instrumentId, p.id);
    EXPECT_EQ(f.presetId, s.id);
    EXPECT_EQ(f.midiLinkId, "MidiLink " + std::to_string(map->id));
    EXPECT_EQ(f.polyphony, 7);
    EXPECT_EQ(f.pitchWheelRange, 300);
    EXPECT_TRUE(f.isSelected);

    ASSERT_EQ(parser.modules.size(), 1u);
    // The module's name in the document is its "vco" and not the "VCO" passed before it.
    EXPECT_EQ(parser.modules[0]->name, "vco");
    EXPECT_EQ(parser.modules[0]->category, "Sources & co");
    EXPECT_TRUE(parser.modules[0]->isSelected);
    parser.DeleteChildren();
}

// A write that ends short (a full disk) leaves the old file as it was.
TEST(ExchangeFile, AShortWriteKeepsTheOldFile)
{
    TempDir dir{"cxf"};
    const std::string path = dir.File("old.cxf");
    WriteFile(path, "old contents");
    // Passes on half the bytes and returns that smaller count, as zlib would report it; the writer
    // has to notice that the count differs from what it asked for.
    PlxSetExchangeGzWrite([](gzFile_s* file, const void* bytes, unsigned length) {
        return gzwrite(file, bytes, length / 2);
    });
    EXPECT_FALSE(PlxWriteExchangeFile(path, std::string(5000, 'x')));
    // The replacement is global, so it must be removed before the next write. The check above is
    // an EXPECT and not an ASSERT, so this line is reached even when it fails.
    PlxSetExchangeGzWrite(nullptr);
    EXPECT_EQ(ReadFile(path), "old contents");
    // One entry means that just the old file is left, with no partial file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

    // The same path can be replaced once writing works again, and reading gives back the plain
    // text.
    ASSERT_TRUE(PlxWriteExchangeFile(path, "new"));
    std::string text;
    ASSERT_EQ(PlxReadExchangeFile(path, text), PlxExchangeReadResult::Ok);
    EXPECT_EQ(text, "new");
    // The folder does not exist, so writing fails instead of creating it, and reading reports that
    // the file cannot be opened.
    EXPECT_FALSE(PlxWriteExchangeFile(dir.File("missing/x.cxf"), "new"));
    EXPECT_EQ(PlxReadExchangeFile(dir.File("missing/x.cxf"), text), PlxExchangeReadResult::CannotOpen);
}

TEST(ExchangeDrag, TheDocumentTravelsUncompressedAsTxml)
{
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    auto patch = db.patchTable->CreatePatch(2, "Drag me", "", "", "", "x", nullptr, nullptr, false, 0, 0, 0, 0, true);
    const int32_t node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id;
    PlxExchangeTreeSelection selection(db, {node});
    PlxExchangeWriter writer;
    std::ostringstream expected;
    // The reference text comes from the same writer and selection that fill the drag below, so
    // writing twice must give identical bytes.
    writer.Write(&db, selection.Items(), expected);

    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    ASSERT_TRUE(PlxPutExchangeDragData(*drag, writer, &db, selection.Items()));
    std::string text;
    ASSERT_TRUE(PlxGetExchangeDragData(*drag, 0, text));
    EXPECT_EQ(text, expected.str());
    // Two empty texts would also be equal, so this makes sure that the patch is really in there,
    // and in readable form.
    EXPECT_NE(text.find("<patch name=\"Drag me\""), std::string::npos);
    // The drag was handed out as a bare pointer and is given back explicitly; text is a separate
    // string and does not depend on it.
    KytDataObjectMac::DisposeDrag(drag);
}
