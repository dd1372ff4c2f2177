// Cross-checks our Base64, percent-encoding and XML escaping against
// independent implementations: coreutils base64, Python's urllib and xmllint.
#include "framework/kyt_text_utils.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>


namespace {

using testsupport::RunCommand;

class TextInterop : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder); }

    std::string Write(const std::string& name, const std::string& bytes) { return folder.Write(name, bytes); }

    // Inputs with binary bytes, UTF-8, every byte value and a long random run.
    static std::vector<std::string> Inputs()
    {
        std::vector<std::string> inputs = {
            "", "f", "fo", "foo", "hello world", "100% sure", "a/b?c#d:e&f=g+h", "line\nbreak\ttab\r",
            std::string("\0\x01\x02\xFF\xFE", 5), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E",
            "~!@$^*()_-[]{}|\\;'\",.<>`\x7F",
        };
        std::string all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        inputs.push_back(all);
        std::mt19937 random(12345);
        std::string noise;
        for (int i = 0; i < 5000; ++i)
            noise += char(random() & 0xFF);
        inputs.push_back(noise);
        return inputs;
    }

    testsupport::TempDir folder{"corv_text"};
    const std::string dir = folder.path;
};

// One Python run over all files (it starts slowly): for each i, the quoted
// bytes of in<i>.bin, then the hex of the unquoted bytes of enc<i>.txt, one per line.
const char kPython[] = "python3 -c '"
                       "import sys, urllib.parse\n"
                       "folder, count = sys.argv[1], int(sys.argv[2])\n"
                       "safe = bytes(c for c in range(0x21, 0x80) if c != 0x25).decode()\n"
                       "for i in range(count):\n"
                       "    data = open(f\"{folder}/in{i}.bin\", \"rb\").read()\n"
                       "    print(urllib.parse.quote(data, safe=safe))\n"
                       "    text = open(f\"{folder}/enc{i}.txt\", \"rb\").read()\n"
                       "    print(urllib.parse.unquote_to_bytes(text).hex())\n"
                       "' ";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace

TEST_F(TextInterop, Base64AgreesWithCoreutils)
{
    const std::vector<std::string> inputs = Inputs();
    std::vector<std::string> ours(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Write("in" + std::to_string(i) + ".bin", inputs[i]);
        KytBase64EncodeString(inputs[i], ours[i]);
        Write("enc" + std::to_string(i) + ".b64", ours[i]);
    }
    // For each i: coreutils' text of in<i>.bin, then the hex of its decoding of our text.
    int status = -1;
    const std::string out = RunCommand("cd '" + dir + "' && for i in $(seq 0 " + std::to_string(inputs.size() - 1) +
                                           "); do base64 -w 0 in$i.bin && echo && base64 -d enc$i.b64 | "
                                           "od -An -tx1 -v | tr -d ' \\n' && echo || exit 1; done",
                                       &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2 * inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(inputs[i].substr(0, 40)));
        EXPECT_EQ(lines[2 * i], ours[i]);
        EXPECT_EQ(lines[2 * i + 1], Hex(inputs[i]));
        std::string decoded;
        ASSERT_TRUE(KytBase64DecodeString(lines[2 * i], decoded));
        EXPECT_EQ(decoded, inputs[i]);
    }
}

TEST_F(TextInterop, PercentEncodingAgreesWithPythonUrllib)
{
    std::vector<std::string> inputs = Inputs();
    inputs.push_back("%c3%a9t%c3%a9%2fx%20y");  // lower-case escapes, as other encoders write them
    std::vector<std::string> ours(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Write("in" + std::to_string(i) + ".bin", inputs[i]);
        KytPercentEncode(inputs[i], true, ours[i]);
        Write("enc" + std::to_string(i) + ".txt", ours[i]);
    }
    int status = -1;
    const std::string out = RunCommand(kPython + std::string("'") + dir + "' " + std::to_string(inputs.size()), &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2 * inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(inputs[i].substr(0, 40)));
        EXPECT_EQ(lines[2 * i], ours[i]);               // Python encodes as we do
        EXPECT_EQ(lines[2 * i + 1], Hex(inputs[i]));    // and decodes our text to the input
        std::string decoded = ours[i];
        KytPercentDecode(decoded);
        EXPECT_EQ(decoded, inputs[i]);
        std::string theirs = lines[2 * i];
        KytPercentDecode(theirs);
        EXPECT_EQ(theirs, inputs[i]);
    }
    // The lower-case escapes decode as upper-case ones do.
    std::string lower = inputs.back();
    KytPercentDecode(lower);
    EXPECT_EQ(Hex(lower), Hex("\xC3\xA9t\xC3\xA9/x y"));
}

TEST_F(TextInterop, EscapedTextReadsBackThroughXmllint)
{
    // Element text keeps tab and line feed; attribute values normalise them,
    // so those strings go in the element only.
    const std::vector<std::string> nasty = {
        "<a & b>", "\"quoted\" and 'single'", "&amp; already escaped", "]]> end of CDATA",
        "<![CDATA[x]]>", "<!-- not a comment -->", "&#x41; &lt; &unknown;",
        "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E", "<?pi x?>", "a\tb\nc", "",
    };
    // One document, one xmllint run: every element's text and attributes,
    // joined by a separator that none of the strings holds.
    const std::string sep = "|#|";
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n";
    std::string xpath = "concat(\"\"";
    std::string expected;
    for (size_t i = 0; i < nasty.size(); ++i) {
        const std::string& text = nasty[i];
        std::string escaped;
        KytXmlEscape(text, escaped);
        const bool attributes = text.find_first_of("\t\n") == std::string::npos;
        doc += "<a" + (attributes ? " v=\"" + escaped + "\" w='" + escaped + "'" : std::string()) + ">" + escaped +
               "</a>\n";
        const std::string a = "/doc/a[" + std::to_string(i + 1) + "]";
        xpath += ", " + a + ", \"" + sep + "\", " + a + "/@v, \"" + sep + "\", " + a + "/@w, \"" + sep + "\"";
        expected += text + sep + (attributes ? text : "") + sep + (attributes ? text : "") + sep;
    }
    doc += "</doc>\n";
    xpath += ")";
    const std::string path = Write("doc.xml", doc);
    int status = -1;
    RunCommand("xmllint --noout '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << doc;
    // xmllint ends a string result with a line feed.
    EXPECT_EQ(RunCommand("xmllint --xpath '" + xpath + "' '" + path + "'", &status), expected + "\n");
    EXPECT_EQ(status, 0);
}
