// The application-state reader on golden texts written by hand in the
// writers' form (a state with a performance and a document, a program bank),
// a table of small texts for the grammar's edge cases, and hostile texts that
// must end cleanly with the entity stacks balanced.
#include "app/plx_xml_state_parser.h"

#include "database/kyt_db.h"
#include "exchange/plx_xml_bounds.h"
#include "tests/support/hostile_xml.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(CORVANE_FIXTURES) + "/state/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ParseText(PlxXmlStateParser& parser, const std::string& text)
{
    std::istringstream in(text);
    return parser.Parse(in);
}

std::string DateText(const struct tm& date)
{
    char buffer[21];
    KytDbFormatDate(date, buffer);
    return buffer;
}

using Names = std::vector<std::string>;

TEST(PlxXmlStateParser, ReadsTheGoldenStateWhole)
{
    // The patch text as the fixture's generator wrote it, escapes undone: 300
    // lines, over ten 1024-byte blocks, so Expat hands it over in pieces.
    std::string patch;
    for (int i = 0; i < 300; ++i)
        patch += "module vco" + std::to_string(i) + " <osc> freq=" + std::to_string(100 + i) + "\n";

    PlxXmlStateParser p;
    ASSERT_TRUE(ParseText(p, Fixture("state_v2.xml")));
    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.midiChannel, 5);
    EXPECT_FALSE(p.omniMode);
    EXPECT_EQ(p.polyphony, 8);
    EXPECT_EQ(p.KindDepth(), 0u);
    EXPECT_EQ(p.bank, nullptr);

    ASSERT_NE(p.keptPerformance, nullptr);
    const XmlPerformanceState& perf = *p.keptPerformance;
    EXPECT_EQ(perf.polyphony, 8);
    EXPECT_TRUE(perf.player);
    ASSERT_NE(perf.path, nullptr);
    EXPECT_EQ(perf.path->components, (Names{"Performances", "Live & Loud"}));
    EXPECT_EQ(perf.name, "Live & Loud");
    EXPECT_EQ(perf.presetName, "Hall");
    EXPECT_EQ(perf.presetData, "reverb 0.25\n");
    EXPECT_EQ(perf.midiLinkData, "link 7 1\n");

    ASSERT_EQ(p.documents.size(), 1u);
    const XmlDocument& d = *p.documents[0];
    EXPECT_EQ(d.version, 1);
    EXPECT_FALSE(d.player);
    EXPECT_EQ(d.type, 1);
    ASSERT_NE(d.patchPath, nullptr);
    EXPECT_EQ(d.patchPath->components, (Names{"Instruments", "Pads & Strings", "Soft Pad"}));
    ASSERT_NE(d.presetPath, nullptr);
    EXPECT_EQ(d.presetPath->components, (Names{"Instruments", "Pads & Strings", "Soft Pad", "Default"}));
    EXPECT_EQ(d.midiLinkPath, nullptr);
    EXPECT_EQ(d.patchSource, patch);
    EXPECT_EQ(d.presetSource, "gain 0.5\n");
    EXPECT_EQ(d.midiLinkSource, "");
    p.Clear();
    EXPECT_TRUE(p.documents.empty());
    EXPECT_EQ(p.keptPerformance, nullptr);
    EXPECT_EQ(p.midiChannel, 5);  // root values stay
}

TEST(PlxXmlStateParser, ReadsTheGoldenBank)
{
    PlxXmlStateParser p;
    ASSERT_TRUE(ParseText(p, Fixture("bank.xml")));
    // A bank as the root leaves the root values as constructed.
    EXPECT_EQ(p.version, 0);
    EXPECT_EQ(p.midiChannel, 1);
    EXPECT_TRUE(p.omniMode);
    EXPECT_EQ(p.polyphony, 8);
    ASSERT_NE(p.bank, nullptr);
    const XmlPlxMidiBank& b = *p.bank;
    EXPECT_EQ(b.currentProgram, 3);
    std::bitset<128> expected;
    expected.set(0).set(4).set(127);
    EXPECT_EQ(b.read, expected);

    const PlxMidiProgram& first = b.programs[0];
    EXPECT_EQ(first.name, "Soft Pad");
    EXPECT_EQ(first.key, 12);
    EXPECT_EQ(DateText(first.date), "2024-03-05T10:20:30Z");
    EXPECT_FALSE(first.dirty);
    EXPECT_EQ(first.sessionId, "s-1");
    EXPECT_EQ(first.source, "gain 0.5\nvoices 4\n");

    const PlxMidiProgram& fifth = b.programs[4];
    EXPECT_EQ(fifth.name, "Bells & Co");
    EXPECT_EQ(DateText(fifth.date), "2006-02-19T23:30:00Z");  // absent date
    EXPECT_TRUE(fifth.dirty);
    EXPECT_TRUE(fifth.initialized);  // "initialized" has no effect
    EXPECT_EQ(fifth.source, "bell 1\n");

    const PlxMidiProgram& last = b.programs[127];
    EXPECT_EQ(last.date.tm_year, 0);  // malformed date: all zero
    EXPECT_EQ(last.date.tm_mday, 0);
    EXPECT_EQ(last.date.tm_hour, 0);
    EXPECT_FALSE(last.dirty);  // "maybe" is not a boolean: the default
    EXPECT_EQ(last.source, "");

    const PlxMidiProgram& untouched = b.programs[1];
    EXPECT_EQ(untouched.name, "Empty");
    EXPECT_EQ(untouched.sessionId, "none");
    EXPECT_EQ(untouched.key, 0);
}

// One small text and what the reader makes of it.
struct Case {
    const char* what;
    std::string text;
    bool parses;
    std::function<void(const PlxXmlStateParser&)> check;
};

const XmlDocument& OnlyDocument(const PlxXmlStateParser& p)
{
    static const XmlDocument none;
    EXPECT_EQ(p.documents.size(), 1u);
    return p.documents.empty() ? none : *p.documents[0];
}

void NoSlotRead(const PlxXmlStateParser& p)
{
    ASSERT_NE(p.bank, nullptr);
    EXPECT_TRUE(p.bank->read.none());
    for (const PlxMidiProgram& slot : p.bank->programs) {
        EXPECT_EQ(slot.name, "Empty");
        EXPECT_EQ(slot.source, "");
    }
}

std::string ProgramNumbered(const char* number)
{
    return std::string("<plx-midi-bank><plx-midi-program number=\"") + number +
           "\" name=\"X\">text</plx-midi-program></plx-midi-bank>";
}

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST(PlxXmlStateParser, EdgeCases)
{
    const Case cases[] = {
        {"no performance", "<plx-state version=\"2\"/>", true,
         [](const PlxXmlStateParser& p) { EXPECT_EQ(p.keptPerformance, nullptr); }},
        {"two performances: the second counts",
         "<plx-state><performance><performance-name>A</performance-name></performance>"
         "<performance polyphony=\"3\"><performance-name>B</performance-name></performance></plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             ASSERT_NE(p.keptPerformance, nullptr);
             EXPECT_EQ(p.keptPerformance->name, "B");
             EXPECT_EQ(p.keptPerformance->polyphony, 3);
         }},
        {"omni in capitals, channel without digits",
         "<plx-state omni-mode=\"FALSE\" midi-channel=\"x\" polyphony=\" -7\"/>", true,
         [](const PlxXmlStateParser& p) {
             EXPECT_TRUE(p.omniMode);
             EXPECT_EQ(p.midiChannel, 0);
             EXPECT_EQ(p.polyphony, -7);
             EXPECT_EQ(p.version, 1);
         }},
        {"omni false", "<plx-state omni-mode=\"false\"/>", true,
         [](const PlxXmlStateParser& p) { EXPECT_FALSE(p.omniMode); }},
        {"document without attributes", "<document/>", true,
         [](const PlxXmlStateParser& p) {
             const XmlDocument& d = OnlyDocument(p);
             EXPECT_EQ(d.version, 1);
             EXPECT_TRUE(d.player);
             EXPECT_EQ(d.type, 0);
         }},
        {"only exactly builder is the builder",
         "<plx-state><document state=\"builders\" type=\"Corvane\"/><document state=\"builder\" version=\"4\"/>"
         "</plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             ASSERT_EQ(p.documents.size(), 2u);
             EXPECT_TRUE(p.documents[0]->player);
             EXPECT_EQ(p.documents[0]->type, 0);
             EXPECT_FALSE(p.documents[1]->player);
             EXPECT_EQ(p.documents[1]->version, 4);
         }},
        {"a name without separator is no component", "<document><midilink>Loose</midilink></document>", true,
         [](const PlxXmlStateParser& p) {
             const XmlDocument& d = OnlyDocument(p);
             ASSERT_NE(d.midiLinkPath, nullptr);
             EXPECT_TRUE(d.midiLinkPath->components.empty());
         }},
        {"a second path replaces the first",
         "<document><patch>A<separator/></patch><patch>B<separator/>C<separator/></patch></document>", true,
         [](const PlxXmlStateParser& p) {
             EXPECT_EQ(OnlyDocument(p).patchPath->components, (Names{"B", "C"}));
         }},
        {"six texts in their places",
         "<document><patch_source>1</patch_source><preset_source>2</preset_source>"
         "<midilink_source>3</midilink_source><locked_data>4</locked_data><preset_name>5</preset_name>"
         "<midilink_name>6</midilink_name><other>dropped</other></document>",
         true,
         [](const PlxXmlStateParser& p) {
             const XmlDocument& d = OnlyDocument(p);
             EXPECT_EQ(d.patchSource + d.presetSource + d.midiLinkSource + d.lockedData + d.presetName +
                           d.midiLinkName,
                       "123456");
         }},
        {"elements inside unknown ones are read", "<wrap><x><document><preset_name>n</preset_name></document></x></wrap>",
         true, [](const PlxXmlStateParser& p) { EXPECT_EQ(OnlyDocument(p).presetName, "n"); }},
        {"a second bank resets the first",
         "<r><plx-midi-bank current-program=\"9\"><plx-midi-program number=\"2\" name=\"A\">a</plx-midi-program>"
         "</plx-midi-bank><plx-midi-bank><plx-midi-program number=\"3\">b</plx-midi-program></plx-midi-bank></r>",
         true,
         [](const PlxXmlStateParser& p) {
             ASSERT_NE(p.bank, nullptr);
             EXPECT_EQ(p.bank->currentProgram, 1);
             EXPECT_EQ(p.bank->read, std::bitset<128>().set(2));
             EXPECT_EQ(p.bank->programs[1].name, "Empty");
             EXPECT_EQ(p.bank->programs[1].source, "");
             EXPECT_EQ(p.bank->programs[2].source, "b");
         }},
        {"number 0", ProgramNumbered("0"), true, NoSlotRead},
        {"number 129", ProgramNumbered("129"), true, NoSlotRead},
        {"number -1", ProgramNumbered("-1"), true, NoSlotRead},
        {"number abc", ProgramNumbered("abc"), true, NoSlotRead},
        {"number 2147483648", ProgramNumbered("2147483648"), true, NoSlotRead},
        {"number -2147483649", ProgramNumbered("-2147483649"), true, NoSlotRead},
        {"a program outside a bank", "<plx-state><plx-midi-program number=\"1\">t</plx-midi-program></plx-state>",
         true, [](const PlxXmlStateParser& p) { EXPECT_EQ(p.bank, nullptr); }},
        {"a bank inside a document is not a bank",
         "<plx-state><document><plx-midi-bank></plx-midi-bank><patch_source>s</patch_source></document>"
         "</plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             EXPECT_EQ(p.bank, nullptr);
             EXPECT_EQ(OnlyDocument(p).patchSource, "s");
         }},
        {"a stray separator", "<plx-state><separator/><document><separator/></document></plx-state>", true,
         [](const PlxXmlStateParser& p) { EXPECT_EQ(OnlyDocument(p).patchPath, nullptr); }},
        {"a path outside a document", "<plx-state><patch>A<separator/></patch><performance-path>B</performance-path>"
                                      "<document/></plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             EXPECT_EQ(OnlyDocument(p).patchPath, nullptr);
             EXPECT_EQ(p.keptPerformance, nullptr);
         }},
        {"a text outside its owner is dropped",
         "<plx-state><patch_source>x</patch_source><performance><patch_source>y</patch_source>"
         "<preset_name>z</preset_name></performance><document><performance-name>w</performance-name>"
         "</document></plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             ASSERT_NE(p.keptPerformance, nullptr);
             EXPECT_EQ(p.keptPerformance->name, "");
             EXPECT_EQ(OnlyDocument(p).patchSource, "");
         }},
        {"a path inside a path belongs to nobody",
         "<document><patch>A<separator/><preset>B<separator/></preset>C<separator/></patch></document>", true,
         [](const PlxXmlStateParser& p) {
             const XmlDocument& d = OnlyDocument(p);
             EXPECT_EQ(d.presetPath, nullptr);
             EXPECT_EQ(d.patchPath->components, (Names{"A", "C"}));
         }},
        {"nested documents: the inner one is ignored",
         "<plx-state><document><document state=\"builder\"><patch_source>x</patch_source></document>"
         "<patch_source>y</patch_source></document></plx-state>",
         true,
         [](const PlxXmlStateParser& p) {
             const XmlDocument& d = OnlyDocument(p);
             EXPECT_TRUE(d.player);
             EXPECT_EQ(d.patchSource, "xy");
         }},
        {"a performance inside a document is ignored",
         "<document><performance><performance-name>n</performance-name></performance></document>", true,
         [](const PlxXmlStateParser& p) { EXPECT_EQ(p.keptPerformance, nullptr); }},
        {"a stream cut inside a text keeps what was read",
         "<plx-state><document><patch_source>abc", false,
         [](const PlxXmlStateParser& p) { EXPECT_TRUE(p.documents.empty()); }},
        {"a stream cut inside a tag", "<plx-state><document><pat", false,
         [](const PlxXmlStateParser& p) { EXPECT_TRUE(p.documents.empty()); }},
        {"an empty stream", "", false, nullptr},
        {"data after the root", "<plx-state/><document/>", false, nullptr},
        {"a NUL byte", std::string("<plx-state>\0</plx-state>", 24), false, nullptr},
        {"invalid UTF-8", "<document><patch_source>\xff\xfe</patch_source></document>", false, nullptr},
        {"256 levels", Nested(256), true, nullptr},
        {"257 levels", Nested(257), false, nullptr},
        {"100,000 levels", Nested(100000), false, nullptr},
        {"entity amplification",
         "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<document><patch_source>&f;&f;&f;&f;&f;&f;&f;&f;</patch_source></document>",
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlxXmlStateParser p;
        EXPECT_EQ(ParseText(p, c.text), c.parses);
        if (c.parses) {
            EXPECT_EQ(p.KindDepth(), 0u);
        }
        if (c.check)
            c.check(p);
        p.Clear();
    }
}

// A text across a block boundary and an escape split by it arrive whole, at
// every offset around the boundary.
TEST(PlxXmlStateParser, TextAcrossTheBlockBoundary)
{
    const std::string head = "<document><preset_name>";
    for (size_t pad = 1000; pad < 1030; ++pad) {
        SCOPED_TRACE(pad);
        const std::string name = std::string(pad - head.size(), 'x') + "&amp;&#x263A;y";
        PlxXmlStateParser p;
        ASSERT_TRUE(ParseText(p, head + name + "</preset_name></document>"));
        EXPECT_EQ(OnlyDocument(p).presetName, std::string(pad - head.size(), 'x') + "&\xE2\x98\xBAy");
    }
}

// Expat hands a text over a line at a time, each newline on its own, and
// references and CDATA from its own copies: every mix arrives whole and in
// order, newlines normalised.
TEST(PlxXmlStateParser, TextOfManyPiecesArrivesWhole)
{
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {"a\nb\nc\n", "a\nb\nc\n"},
        {"\n\nx\n\n", "\n\nx\n\n"},
        {"a\r\nb\rc\r\n", "a\nb\nc\n"},
        {"l1 &amp; l2\n&#10;l3\n&lt;", "l1 & l2\n\nl3\n<"},
        {"x<![CDATA[<y>\nz]]>w\n", "x<y>\nzw\n"},
        {"p<!--c\n-->q\nr<?pi x?>\ns", "pq\nr\ns"},
        {"caf\xC3\xA9\nbar\n\xE2\x98\xBA\n&#x263A;z", "caf\xC3\xA9\nbar\n\xE2\x98\xBA\n\xE2\x98\xBAz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        PlxXmlStateParser p;
        ASSERT_TRUE(ParseText(p, std::string("<document><patch_source>") + c.body + "</patch_source></document>"));
        EXPECT_EQ(OnlyDocument(p).patchSource, c.text);
    }
    // A child element ends a text's run: each path component keeps its own.
    PlxXmlStateParser p;
    ASSERT_TRUE(ParseText(p, "<document><patch>A\nB<separator/>C\n<separator/>\nD</patch>"
                             "<preset_name>n\n</preset_name></document>"));
    EXPECT_EQ(OnlyDocument(p).patchPath->components, (Names{"A\nB", "C\n"}));
    EXPECT_EQ(OnlyDocument(p).presetName, "n\n");
}

// A long text broken into many runs, by lines that are not ASCII,
// references and "\r\n", arrives whole; so does one that goes on past the
// stretch before its first markup (after a comment, through a CDATA section,
// with an entity longer than its reference) and a second element that adds to
// the same text.
TEST(PlxXmlStateParser, LongTextOfManyRunsArrivesWhole)
{
    std::string body;
    std::string text;
    for (int line = 0; line < 3000; ++line) {
        const std::string n = std::to_string(line);
        switch (line % 5) {
        case 0: body += "caf\xC3\xA9 " + n + "\n"; text += "caf\xC3\xA9 " + n + "\n"; break;
        case 1: body += "a &amp; b " + n + "\n"; text += "a & b " + n + "\n"; break;
        case 2: body += "crlf " + n + "\r\n"; text += "crlf " + n + "\n"; break;
        default: body += "plain line " + n + "\n"; text += "plain line " + n + "\n"; break;
        }
    }
    const std::string entity(200, 'e');
    const std::string head = "<!DOCTYPE document [<!ENTITY long \"" + entity + "\">]><document><patch_source>";
    const std::string tail = "</patch_source><preset_name>x</preset_name><patch_source>" + body +
                             "</patch_source></document>";
    const std::string more = "<!--c-->" + body + "<![CDATA[<in>\xC3\xA9]]>&long;&long;" + body;
    PlxXmlStateParser p;
    ASSERT_TRUE(ParseText(p, head + body + more + tail));
    EXPECT_EQ(OnlyDocument(p).patchSource,
              text + text + "<in>\xC3\xA9" + entity + entity + text + text);
    EXPECT_EQ(OnlyDocument(p).presetName, "x");
}

// A forgotten Clear frees everything: LeakSanitizer holds the proof.
TEST(PlxXmlStateParser, DestructorFreesAnUnfinishedParse)
{
    PlxXmlStateParser p;
    EXPECT_FALSE(ParseText(p, "<plx-state><performance><performance-path>A<separator/>"
                              "</performance-path></performance><plx-midi-bank/><document><patch>B"));
    ASSERT_NE(p.keptPerformance, nullptr);
    ASSERT_NE(p.bank, nullptr);
}

// Hostile texts end within the bound: long tokens are refused with the line
// and what passed the bound, long text reads whole, deep nesting is refused.
TEST(PlxXmlStateParser, HostileTextsEndInTimeWithAReasonOrARead)
{
    const hostile_xml::Form form{"<plx-state version=\"2\"><document>", "</document></plx-state>", "patch_source",
                                 "<d>", "</d>", "line 1: elements nested deeper than 256"};
    for (const hostile_xml::Row& row : hostile_xml::Table(form)) {
        SCOPED_TRACE(row.what);
        PlxXmlStateParser p;
        const hostile_xml::Stopwatch clock;
        const bool read = p.Parse(std::string_view(row.text));
        EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds);
        if (row.refusal) {
            EXPECT_FALSE(read);
            EXPECT_NE(p.error.find(row.refusal), std::string::npos) << p.error;
        } else {
            ASSERT_TRUE(read) << p.error;
            ASSERT_EQ(p.documents.size(), 1u);
            if (std::string_view(row.what) == "16 MiB element text") {
                EXPECT_EQ(p.documents[0]->patchSource, std::string(16 * hostile_xml::kMiB, 'x'));
            }
        }
        p.Clear();
    }
}

// A text past the document bound is refused before a byte of it is read: the
// pages behind it are never touched (nor even backed).
TEST(PlxXmlStateParser, ATextPastTheDocumentBoundIsRefusedUnread)
{
    const size_t size = kPlxXmlMaxDocument + 1;
    void* pages = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    PlxXmlStateParser p;
    EXPECT_FALSE(p.Parse(std::string_view(static_cast<const char*>(pages), size)));
    EXPECT_EQ(p.error, "the text is 268435457 bytes, more than the 268435456 bytes an XML document may hold");
    munmap(pages, size);
    // Read from a stream, the bound is kept as it arrives.
    std::istringstream in(std::string(1001, ' '));
    std::string text, error;
    EXPECT_FALSE(PlxXmlReadWhole(in, text, error, 1000));
    EXPECT_EQ(error, "the text is more than 1000 bytes, the most an XML document may hold");
    std::istringstream exact(std::string(1000, ' '));
    EXPECT_TRUE(PlxXmlReadWhole(exact, text, error, 1000));
    EXPECT_EQ(text.size(), 1000u);
}

}  // namespace
