// File lists from other programs: local file URIs only, percent-decoded,
// bounded; one bad line refuses the list.
#include "platform/ui/uri_list.h"

#include <gtest/gtest.h>

namespace {

// One input and its expected result; the paths also decide whether the parser should return true,
// so an accepted list can never be described as empty.
struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> paths;  // empty: refused
};

// Used to reach the item limit exactly, with 256 lines, and to pass it by one.
std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(UriList, ParsesLocalFilesAndRefusesEverythingElse)
{
    const std::string longest(4095, 'a');  // "/" + 4095 bytes: the longest path taken
    // Slashes are merged after decoding: "/c/%2F" decodes to "/c//" and gives "/c/". The 256 equal
    // items show that duplicates are kept. In the last case the file line itself is good, but the
    // comment before it already takes the data over the size limit.
    const Case cases[] = {
        {"escaped space", "file:///tmp/a%20b.mid\r\n", {"/tmp/a b.mid"}},
        {"localhost", "file://localhost/x/y\r\n", {"/x/y"}},
        {"comment, lower-case hex, no last line end", "# from a test\r\nfile:///a\r\nfile:///b%2fc", {"/a", "/b/c"}},
        {"LF alone and a blank line", "file:///a\n\nfile:///b\n", {"/a", "/b"}},
        {"UTF-8 decoded", "file:///caf%C3%A9", {"/caf\xC3\xA9"}},
        {"a folder keeps one slash", "file:///a/b//\r\nfile:///c/%2F", {"/a/b/", "/c/"}},
        {"longest path", "file:///" + longest, {"/" + longest}},
        {"most items", Repeat("file:///f\r\n", 256), std::vector<std::string>(256, "/f")},
        {"another scheme", "http://example.org/a.mid\r\n", {}},
        {"another host", "file://studio/a.mid\r\n", {}},
        {"a raw space", "file:///a b\r\n", {}},
        {"a raw non-ASCII byte", "file:///caf\xC3\xA9\r\n", {}},
        {"a control character", "file:///a\tb\r\n", {}},
        {"short escape", "file:///a%2", {}},
        {"bad escape", "file:///a%zz", {}},
        {"escaped NUL", "file:///a%00b", {}},
        {"not UTF-8 once decoded", "file:///%FF%FE", {}},
        {"a query", "file:///a?b", {}},
        {"a fragment", "file:///a#b", {}},
        {"the root alone", "file:///", {}},
        {"relative", "file:a.mid", {}},
        {"one bad line among good ones", "file:///a\r\nftp://b/c\r\nfile:///d\r\n", {}},
        {"nothing", "", {}},
        {"comments only", "# nothing\r\n", {}},
        {"path too long", "file:///" + longest + "b", {}},
        {"too many items", Repeat("file:///f\r\n", 257), {}},
        {"too many bytes", "# " + std::string(kUriListMaxBytes, 'x') + "\r\nfile:///a", {}},
    };
    for (const Case& c : cases) {
        // The entry put in beforehand must be gone in both outcomes: success replaces the list and
        // a refusal empties it.
        std::vector<std::string> paths{"left over"};
        EXPECT_EQ(UriListParse(c.data, paths), !c.paths.empty()) << c.name;
        EXPECT_EQ(paths, c.paths) << c.name;
    }
}

TEST(UriList, WritesFileUrisThatReadBack)
{
    // Chosen for what must be escaped: a space, non-ASCII bytes, and the characters "?", "#" and
    // "%", which would otherwise read as a query, a fragment or an escape. The last one checks
    // that a folder's trailing slash survives.
    const std::vector<std::string> paths{"/tmp/a b/Song.mid", "/x/\xC3\xA9", "/q?#%", "/Loops/"};
    const std::string list = UriListFormat(paths);
    EXPECT_EQ(list, "file:///tmp/a%20b/Song.mid\r\nfile:///x/%C3%A9\r\nfile:///q%3F%23%25\r\nfile:///Loops/\r\n");
    std::vector<std::string> back;
    ASSERT_TRUE(UriListParse(list, back));
    EXPECT_EQ(back, paths);
}

}  // namespace
