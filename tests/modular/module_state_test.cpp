// Module state text: the writer against hand-written text, reading back,
// skipped blocks, voice clones, versions, and bad input.
#include "modular/module_state.h"
#include "modular/state_words.h"

#include "tests/modular/engine_test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tree : TestTree {
    std::string write()
    {
        std::ostringstream out;
        module_write_state_tree(root, out);
        return out.str();
    }
    void read(const std::string& text)
    {
        std::istringstream in(text);
        module_read_state_tree(root, in);
    }
};

float gain_of(t_module* m)
{
    return as_test(m)->gain.GetValue();
}

// Written by hand from the layout: braces at the block's indent, nested
// blocks two blanks further, parameter lines three blanks further.
const char kGolden[] =
    "patch root version 1\n"
    "{\n"
    "  mixer mix1 version 1\n"
    "  {\n"
    "     gain 0.5\n"
    "  }\n"
    "}\n";

}  // namespace

TEST(ModuleState, WriterMatchesTheLayoutByteForByte)
{
    Tree tree;
    tree.add(create_test_mixer("44100 1024 0 mix1"));
    EXPECT_EQ(tree.write(), kGolden);
}

TEST(ModuleState, ReadsItsOwnTextBack)
{
    Tree tree;
    t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
    as_test(mix)->gain.SetValue(0.125f);
    tree.read(kGolden);
    EXPECT_FLOAT_EQ(gain_of(mix), 0.5f);
}

// A block for a module the tree does not have, with a block nested inside
// it, is skipped whole; the blocks after it are still read.
TEST(ModuleState, UnknownNestedBlockIsSkipped)
{
    Tree tree;
    t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
    t_module* hidden = tree.add(create_test_amp("44100 1024 quiet"), nullptr, 0);
    tree.read("patch root version 1\n"
              "{\n"
              "  ghost g1 version 3\n"
              "  {\n"
              "     gain 0.9\n"
              "     sub inner version 1\n"
              "     {\n"
              "        gain 0.8\n"
              "     }\n"
              "  }\n"
              "  amp quiet version 1\n"
              "  {\n"
              "     gain 0.7\n"
              "  }\n"
              "  mixer mix1 version 1\n"
              "  {\n"
              "     gain 0.25\n"
              "  }\n"
              "}\n");
    EXPECT_FLOAT_EQ(gain_of(mix), 0.25f);
    EXPECT_FLOAT_EQ(gain_of(hidden), 0.5f);   // uncommitted: its block is skipped too
}

// Skipped blocks longer than what the skipper takes at a time, with their
// nested braces on both sides of where a stretch ends: each ends at its own
// brace, and the block after it is still read; one that never closes ends
// the text.
TEST(ModuleState, LongSkippedBlocksEndAtTheirOwnBrace)
{
    for (size_t filler = 4088; filler <= 4100; ++filler) {
        SCOPED_TRACE(filler);
        Tree tree;
        t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
        as_test(mix)->gain.SetValue(0.125f);
        const std::string skipped = "  ghost g1 version 3\n  {\n" + std::string(filler, 'x') + "{ a {b} }" +
                                    std::string(filler, 'y') + "{}\n  }\n";
        tree.read("patch root version 1\n{\n" + skipped + "  mixer mix1 version 1\n  {\n     gain 0.25\n  }\n}\n");
        EXPECT_FLOAT_EQ(gain_of(mix), 0.25f);
        tree.read("patch root version 1\n{\n" + skipped.substr(0, skipped.size() - 4) +
                  "  mixer mix1 version 1\n  {\n     gain 0.75\n  }\n}\n");
        EXPECT_FLOAT_EQ(gain_of(mix), 0.25f);   // inside the unclosed block
    }
}

TEST(ModuleState, UncommittedContainerHidesItsWholeSubtree)
{
    Tree tree;
    t_module* sub = tree.add(container_create("0 0 sub"), nullptr, 0);
    tree.add(create_test_amp("44100 1024 amp"), sub);
    EXPECT_EQ(tree.write(), "patch root version 1\n{\n}\n");
}

TEST(ModuleState, VoiceClonesReadTheirMastersBlock)
{
    Tree tree;
    t_module* voice = tree.add(container_create("0 0 voice"));
    t_module* amp = tree.add(create_test_amp("44100 1024 amp"), voice);
    t_module* voice2 = tree.add(container_create("0 0 voice2"));
    t_module* amp2 = tree.add(create_test_amp("44100 1024 amp"), voice2);
    module_link_clone(voice, voice2);
    tree.read("patch root version 1\n{\n  (null) voice version 1\n  {\n"
              "    amp amp version 1\n    {\n       gain 0.75\n    }\n  }\n}\n");
    EXPECT_FLOAT_EQ(gain_of(amp), 0.75f);
    EXPECT_FLOAT_EQ(gain_of(amp2), 0.75f);
}

TEST(ModuleState, LoadedVersionFollowsTheBlockWhenTheTypeKnowsIt)
{
    Tree tree;
    t_module* amp = tree.add(create_test_amp("44100 1024 a"));
    module_set_version(amp, 3);
    struct Case {
        const char* blocks;
        int loaded;
    } cases[] = {
        {"amp a version 2 {\n}\n", 2},
        {"amp a version 5 {\n}\n", 3},     // newer than the type: the type's own
        {"other a version 2 {\n}\n", 3},   // another type: the type's own
        {"amp x version 2 {\n}\namp a {\n}\n", 2},   // no version: the level's last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        amp->loaded_version = 0;
        tree.read(std::string("patch root version 1 {\n") + c.blocks + "}\n");
        EXPECT_EQ(module_get_state_version(amp), c.loaded);
    }
}

// Bad text ends the reading; it never hangs, crashes or sets a value from a
// skipped block.
TEST(ModuleState, BadTextEndsQuietly)
{
    const std::string deep_open(100000, '{');
    std::string many_unknown = "patch root version 1 {\n";
    for (int k = 0; k < 2000; ++k)
        many_unknown += "ghost g version 1 { ";
    const std::string cases[] = {
        "",
        "}",
        "{",
        "patch",
        "patch root",
        "patch root version",
        "patch root version x {",
        "patch root version -4 { mixer mix1 version 1 { gain 0.1 } }",
        "patch root version 1 { mixer mix1 version 1 { gain",
        "patch root version 1 " + deep_open,
        many_unknown,
        "patch root version 1 { mixer mix1 version 1 { gain 0.1 } } } } }",
        "patch root version 1 { mixer " + std::string(70000, 'm') + " version 1 { gain 0.1 } }",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        Tree tree;
        t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
        tree.read(text);
        EXPECT_FLOAT_EQ(gain_of(mix), text.find("gain 0.1 } } }") != std::string::npos ? 0.1f : 0.5f);
    }
}

TEST(ModuleState, ExtraTextHasTheSameLayoutWithoutVersions)
{
    Tree tree;
    t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
    mix->slots.write_extra = [](t_module*, std::ostream& out, const char* indent, int flag) {
        out << indent << "flag " << flag << '\n';
        return 0;
    };
    static int seen_flag;
    seen_flag = 0;
    mix->slots.read_extra = [](t_module*, std::istream& in, int flag) {
        std::string word;
        int value = 0;
        in >> word >> value;
        seen_flag = value + flag;
        return state_at_block_end(in) ? 0 : 1;
    };
    std::ostringstream out;
    module_write_extra_tree(tree.root, out, 7);
    EXPECT_EQ(out.str(), "patch root\n{\n  mixer mix1\n  {\n    flag 7\n  }\n}\n");
    std::istringstream in("mixer mix1 {\n flag 30\n}\n");
    module_read_extra(mix, in, 2);
    EXPECT_EQ(seen_flag, 32);
}

namespace {

// A read_extra slot that records the words it sees up to the block's "}"
// and either takes that "}" or leaves it, as slots may.
struct ExtraReader {
    static std::vector<std::string>& seen()
    {
        static std::vector<std::string> words;
        return words;
    }
    template <bool TakesBrace>
    static int read(t_module* m, std::istream& in, int flag)
    {
        std::string word;
        seen().push_back(std::string(m->name) + ":" + std::to_string(flag));
        for (;;) {
            in >> std::ws;
            if (in.peek() == '}' || !(in >> word))
                break;
            seen().back() += " " + word;
        }
        if (TakesBrace)
            state_at_block_end(in);
        return 0;
    }
};

std::string rest_of(std::istream& in)
{
    in.clear();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ModuleState, ExtraBlockEndsAfterItsBraceWhateverTheSlotTakes)
{
    for (bool takes : {false, true}) {
        SCOPED_TRACE(takes);
        Tree tree;
        t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
        mix->slots.read_extra = takes ? ExtraReader::read<true> : ExtraReader::read<false>;
        ExtraReader::seen().clear();
        std::istringstream in("mixer mix1\n{\n  p 1 2\n}\nnext block");
        module_read_extra(mix, in, 10000);
        EXPECT_EQ(ExtraReader::seen(), (std::vector<std::string>{"mix1:10000 p 1 2"}));
        EXPECT_EQ(rest_of(in), "next block");
    }
}

TEST(ModuleState, ExtraBlockWithoutItsBraceOrOpeningReadsNothingFurther)
{
    Tree tree;
    t_module* mix = tree.add(create_test_mixer("44100 1024 0 mix1"));
    mix->slots.read_extra = ExtraReader::read<false>;
    ExtraReader::seen().clear();
    std::istringstream unopened("mixer mix1 p 1 2 }");
    module_read_extra(mix, unopened, 1);
    EXPECT_TRUE(ExtraReader::seen().empty());
    std::istringstream unclosed("mixer mix1 { p 1 2");
    module_read_extra(mix, unclosed, 1);
    EXPECT_EQ(ExtraReader::seen(), (std::vector<std::string>{"mix1:1 p 1 2"}));
    EXPECT_EQ(rest_of(unclosed), "");
}

TEST(ModuleState, ExtraBlockOfAContainerGoesToItsChildrenAndTheirClones)
{
    Tree tree;
    t_module* voice = tree.add(container_create("0 0 voice"));
    t_module* a = tree.add(create_test_amp("44100 1024 a"), voice);
    t_module* b = tree.add(create_test_amp("44100 1024 b"), voice);
    t_module* a2 = tree.add(create_test_amp("44100 1024 a"), tree.root);
    module_link_clone(a, a2);
    for (t_module* m : {a, b, a2})
        m->slots.read_extra = ExtraReader::read<true>;
    ExtraReader::seen().clear();
    std::istringstream in(
        "(null) voice\n{\n"
        "  amp b\n  {\n    x 1\n  }\n"
        "  amp gone\n  {\n    y 2 { z }\n  }\n"
        "  amp a\n  {\n    w 3\n  }\n"
        "}\nafter");
    module_read_extra(voice, in, 5);
    EXPECT_EQ(ExtraReader::seen(), (std::vector<std::string>{"b:5 x 1", "a:5 w 3", "a:5 w 3"}));
    EXPECT_EQ(rest_of(in), "after");
}

namespace {

// The word reader as the stream's own operations make it: std::ws, then
// peek and get a character at a time.
bool reference_word(std::istream& in, std::string& out, size_t max)
{
    out.clear();
    in >> std::ws;
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || state_is_space(c))
            break;
        in.get();
        if (out.size() >= max) {
            while (in.peek() != std::char_traits<char>::eof() && !state_is_space(in.peek()))
                in.get();
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
    return !out.empty();
}

// A buffer that shows its text a few characters at a time, or (chunk 0)
// hands out each character without any get area.
class ChunkBuf : public std::streambuf {
public:
    ChunkBuf(std::string text, size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (next_ >= text_.size())
            return traits_type::eof();
        if (chunk_ == 0)
            return traits_type::to_int_type(text_[next_]);
        char* const p = text_.data() + next_;
        const size_t n = std::min(chunk_, text_.size() - next_);
        setg(p, p, p + n);
        next_ += n;
        return traits_type::to_int_type(*p);
    }
    int_type uflow() override
    {
        if (chunk_ != 0)
            return std::streambuf::uflow();
        return next_ < text_.size() ? traits_type::to_int_type(text_[next_++]) : traits_type::eof();
    }

private:
    std::string text_;
    size_t chunk_;
    size_t next_ = 0;
};

bool reference_block_end(std::istream& in)
{
    in >> std::ws;
    if (in.peek() == '}') {
        in.get();
        return true;
    }
    return false;
}

}  // namespace

// The state words read from the stream's buffer leave what std::ws, peek
// and get leave: the answer, the word, the flags and the rest of the text,
// at the text's end, in blanks, past a word too long and on a failed stream;
// with every blank at every place of the reader's eight-byte steps, control
// characters and bytes from 0x80 up inside words, and long blank runs.
TEST(ModuleState, StateWordsLeaveTheStreamAsItsOwnOperationsDo)
{
    std::vector<std::string> texts = {"", " \t\n", "abc", "abc  rest", " \v\f ab}", "}", "  } x", "toolong rest",
                                      "toolong", "abcd", "abcd ef", "abcde", "abcdefghijk  l", "  abcdefghijkl",
                                      "0123456789abcdef0123456789abcdef", "abcdefg\x01hij klm", "\x01\x02 \x1f!",
                                      "\xa0\xff\x80\x7f" "abcdefgh\x85 x", "abcdefghijklmnopqrstuvwxy}",
                                      "                 \t\n          word8888 next", "                \v",
                                      "        }", "       \x01        x"};
    for (size_t length = 0; length <= 17; ++length)
        for (const char blank : {' ', '\t', '\n', '\r', '\v', '\f'}) {
            texts.push_back(std::string(length, 'w') + blank + "next");
            texts.push_back(std::string(length, blank) + "word" + blank);
        }
    // The whole text in the buffer, a few characters of it at a time, or
    // none of it (the reader's fast path and its fallback alike).
    const size_t chunks[] = {SIZE_MAX, 1, 2, 3, 5, 9, 0};
    for (const std::string& text : texts) {
        for (const size_t max : {4, 20}) {
            for (const size_t chunk : chunks) {
                for (bool failed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << '"' << text << '"' << (failed ? " (failed stream)" : "")
                                                    << " max " << max << " chunk " << chunk);
                    ChunkBuf chunked(text, chunk);
                    std::istringstream whole(text), b(text);
                    std::istream a(chunk == SIZE_MAX ? static_cast<std::streambuf*>(whole.rdbuf()) : &chunked);
                    if (failed) {
                        a.setstate(std::ios::failbit);
                        b.setstate(std::ios::failbit);
                    }
                    for (int word = 0; word < 3; ++word) {
                        std::string wa = "x", wb = "x";
                        EXPECT_EQ(state_read_bounded_word(a, wa, max), reference_word(b, wb, max));
                        EXPECT_EQ(wa, wb);
                        EXPECT_EQ(a.rdstate(), b.rdstate());
                    }
                    EXPECT_EQ(state_at_block_end(a), reference_block_end(b));
                    EXPECT_EQ(a.rdstate(), b.rdstate());
                    EXPECT_EQ(rest_of(a), rest_of(b));
                }
            }
        }
    }
}
