// The document's element of the application state, read back by xmllint and
// Python's XML reader: the opening lines byte for byte, library paths,
// escaped texts.
#include "tests/document/document_fixture.h"

#include "tests/support/run_command.h"

#include <fstream>
#include <sstream>

namespace {

using DocumentXmlTest = DocumentFixture;

std::string Xml(CorvDocument& d)
{
    std::ostringstream out;
    d.WriteStateXml(out);
    return out.str();
}

// What Python's reader makes of the element: its tag and attributes, then
// one line per child, "tag<TAB>repr of its text", the texts around a path's
// separators joined by "|".
const char kReader[] =
    "import sys, xml.etree.ElementTree as E\n"
    "r = E.parse(sys.argv[1]).getroot()\n"
    "print(r.tag, r.get('state'), r.get('type'))\n"
    "for c in r:\n"
    "    print(c.tag + '\\t' + repr('|'.join([c.text or ''] + [s.tail or '' for s in c])))\n";

// Python's repr of a text, for comparing with what the reader prints.
const char kRepr[] = "import sys\nprint(repr(open(sys.argv[1], encoding='utf-8', newline='').read()))\n";

std::string Python(const testsupport::TempDir& dir, const char* script, const std::string& file)
{
    const std::string program = dir.Write("script.py", script);
    int status = -1;
    std::string out = testsupport::RunCommand("/usr/bin/python3 '" + program + "' '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST_F(DocumentXmlTest, ANewBuilderDocumentWritesItsTextsOnly)
{
    EXPECT_EQ(Xml(*doc),
              "<document state=\"builder\" type=\"corvane\">\n"
              "<patch_source></patch_source>\n"
              "<preset_source></preset_source>\n"
              "<midilink_source></midilink_source>\n"
              "</document>\n");
}

TEST_F(DocumentXmlTest, PlayerPathsAndEscapedTextsReadBack)
{
    AddPatch("Soft Gain", kSoftGain, true);
    AddPatch("Soft Amp", kSoftAmp, true);
    // A help text of the layout comment with the characters XML must escape.
    const std::string text = std::string(kNested) + "/*\nhelp=a & b < c > d 'e' \"f\"\tg\x01h\n*/\n";
    const auto top = db->treeTable->GetPatchRoot();
    const auto folderNode = db->treeTable->AddItem("My & Folder", PlxDbTree::Folder, 0, top->id, false, true);
    auto row = db->patchTable->CreatePatch(folderNode->id, "Nested <Test>", "", "", "", text, nullptr, nullptr, false,
                                           0, 0, 0, 0, true);
    const auto item = db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, row->id);
    ASSERT_TRUE(doc->LoadInstrument(item));
    ASSERT_EQ(doc->GetMode(), 1);
    const std::string xml = Xml(*doc);
    ASSERT_EQ(xml.substr(0, 42), "<document state=\"player\"  type=\"corvane\">\n");
    EXPECT_NE(xml.find("\n<patch>Instruments<separator/>My &amp; Folder<separator/>Nested &lt;Test&gt;<separator/></patch>\n"),
              std::string::npos)
        << xml;
    const std::string file = folder.Write("doc.xml", xml);
    int status = -1;
    const std::string lint = testsupport::RunCommand("xmllint --noout '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;

    std::string expected = text;
    expected[expected.find('\x01')] = ' ';   // a control character XML cannot carry becomes a blank
    std::string live;
    ASSERT_TRUE(doc->WritePresetText(live, 1, false));
    const std::string read = Python(folder, kReader, file);
    EXPECT_NE(read.find("document player corvane\n"), std::string::npos) << read;
    EXPECT_NE(read.find("\npatch\t'Instruments|My & Folder|Nested <Test>|'\n"), std::string::npos) << read;
    EXPECT_NE(read.find("\npatch_source\t" + Python(folder, kRepr, folder.Write("text", expected))), std::string::npos)
        << read;
    EXPECT_NE(read.find("\npreset_source\t" + Python(folder, kRepr, folder.Write("live", live))), std::string::npos)
        << read;

    // The instrument's row deleted: no <patch>, the text still there.
    db->patchTable->DeleteRow(row->id);
    const std::string after = Xml(*doc);
    EXPECT_EQ(after.find("<patch>"), std::string::npos);
    EXPECT_NE(after.find("<patch_source>"), std::string::npos);
}

}  // namespace
