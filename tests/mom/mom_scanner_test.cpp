// The MOM scanner through its trace: tokens, signs that belong to numbers,
// comments, include lines and unmatched characters.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "mom_test_util.h"

namespace {

// The text's lex lines, compiled from a string or read from a stream (whose
// copy the scanner walks without testing each run's bound).
std::vector<std::string> lex_lines(const std::string& text, bool from_stream = false)
{
    std::vector<std::string> trace, lex;
    const MomTypeList none;
    if (from_stream) {
        std::string copy = text;
        FILE* stream = fmemopen(copy.data(), copy.size(), "r");
        EXPECT_NE(stream, nullptr);
        if (!stream)
            return {};
        MomBuildLock lock;
        mom_compile_stream(lock, stream, none, quiet_compile(&trace));
        fclose(stream);
    } else {
        compile(text, none, &trace);
    }
    for (const auto& line : trace)
        if (line.rfind("lex: ", 0) == 0 || line.rfind("error: ", 0) == 0 || line.rfind("end of file", 0) == 0)
            lex.push_back(line);
    return lex;
}

bool contains_run(const std::vector<std::string>& lines, const std::vector<std::string>& run)
{
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

}  // namespace

TEST(MomScanner, TokensAndTheirTraceLines)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        // The sign belongs to the number: x-1 is a name and -1.
        {"float x; x-1 x - 1", {"lex: VAR_NAME = x", "lex: NUM_INT = -1", "lex: VAR_NAME = x", "lex: -\n",
                                "lex: NUM_INT = 1"}},
        {". +. 5. .5 -.5", {"lex: NUM_FLOAT = . ", "lex: NUM_FLOAT = +. ", "lex: NUM_FLOAT = 5. ",
                            "lex: NUM_FLOAT = .5 ", "lex: NUM_FLOAT = -.5 "}},
        // Runs of blanks, a name's letters, digits and underscores, and a
        // number that ends the text.
        {" \t\t x_9Yz\t \t-42", {"lex: NAME = x_9Yz", "lex: NUM_INT = -42", "end of file rule \n"}},
        {"abcdefgh_IJKLMNOP_0123456789z \t               (abcdefg-h 123456789012345678.25",
         {"lex: NAME = abcdefgh_IJKLMNOP_0123456789z", "lex: (\n", "lex: NAME = abcdefg", "lex: -\n",
          "lex: NAME = h", "lex: NUM_FLOAT = 123456789012345678.25 "}},
        // No exponent form.
        {"1e5", {"lex: NUM_INT = 1", "lex: NAME = e5"}},
        {"%i %x", {"lex: i      \n", "lex: Hurgl: % ", "lex: NAME = x"}},
        {"integer int", {"lex: NAME = integer", "lex: int    \n"}},
        {"a $ b", {"lex: NAME = a", "lex: Hurgl: $ ", "lex: NAME = b"}},
        {"= = < = | | & &", {"lex: =\n", "lex: =\n", "lex: <\n", "lex: =\n", "lex: |\n", "lex: |\n", "lex: &\n",
                             "lex: &\n"}},
        {"a /* one\n two */ b /* open", {"lex: NAME = a", "lex: I skip the comment\n", "lex: NAME = b",
                                         "error: EOF in comment\n", "end of file rule \n"}},
        // An include line is skipped up to its closing quote, which is unmatched.
        {"#include \"sub patch\" a", {"lex: Hurgl: \" ", "lex: NAME = a"}},
        {"#include\t\"x\"", {"lex: Hurgl: # ", "lex: NAME = include", "lex: Hurgl: \" ", "lex: NAME = x"}},
        {"wire power vco", {"lex: external function : wire", "lex: external function : power", "lex: NAME = vco"}},
        {"print return if else while typedef module in out main struct complex float",
         {"lex: print \n", "lex: return \n", "lex: if \n", "lex: else \n", "lex: while \n", "lex: typedef\n",
          "lex: module\n", "lex: in\n", "lex: out\n", "lex: main\n", "lex: struct\n", "lex: complex\n",
          "lex: float  \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(contains_run(lex_lines(c.text), c.lines)) << joined(lex_lines(c.text));
        EXPECT_TRUE(contains_run(lex_lines(c.text, true), c.lines)) << joined(lex_lines(c.text, true));
    }
    // A 0 byte inside a name, a number or blanks ends the run there, read
    // from either.
    const std::string with_zeros("ab\0cd 12\0" "3 \t\0 x", 15);
    const std::vector<std::string> zeros = {"lex: NAME = ab", "lex: Hurgl:  ", "lex: NAME = cd", "lex: NUM_INT = 12",
                                            "lex: Hurgl:  ", "lex: NUM_INT = 3", "lex: Hurgl:  ", "lex: NAME = x"};
    EXPECT_TRUE(contains_run(lex_lines(with_zeros), zeros)) << joined(lex_lines(with_zeros));
    EXPECT_TRUE(contains_run(lex_lines(with_zeros, true), zeros)) << joined(lex_lines(with_zeros, true));
}

TEST(MomScanner, CommentsAndNewlinesCountLines)
{
    // The error is on line 5: two lines in the comment, one after it.
    const std::string text = "/* one\ntwo\n*/ int x;\n\nmodule main(0 in, 0 out)(m) { y = 1; }\n";
    const MomCompileResult r = compile(text, MomTypeList{});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "some_mom_file:5: parse error before `y'\n");
}

TEST(MomScanner, ValuesOfNumbers)
{
    // x = .; x = 3.; x = -.5; and a saturated int in place of undefined atoi.
    std::vector<std::string> printed;
    const RunOutcome out = run_text(
        in_main("float x; int i;\nx = .; print x; x = 3.; print x; x = -.5; print x; i = 99999999999; print i;"),
        MomTypeList{});
    ASSERT_TRUE(out.errors.empty()) << joined(out.errors);
    EXPECT_EQ(out.printed, (std::vector<std::string>{"float 0", "float 3", "float -0.5", "int 2147483647"}));
}

TEST(MomScanner, SymbolTableTrace)
{
    std::vector<std::string> trace;
    compile("float x;\ntypedef float vec[3];\nvec v;\n", MomTypeList{}, &trace);
    const auto has = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    EXPECT_TRUE(has("some_mom_file:1:-1:-1 push static symbol table \n"));
    // Four predeclared functions take static cells 0 to 3.
    EXPECT_TRUE(has("some_mom_file:1:0:0 new static entrie for x float width:1 offset:4 \n"));
    // A typedef reserves its cells too.
    EXPECT_TRUE(has("some_mom_file:2:0:0 new static entrie for vec t((float)[](3)) width:3 offset:5 \n"));
    EXPECT_TRUE(has("some_mom_file:3:0:0 new static entrie for v (float)[](3) width:3 offset:8 \n"));
}

// What would end the process in a generated scanner is a compile error here.
TEST(MomScanner, UnreadableOrOversizedTextIsACompileError)
{
    const MomTypeList none;
    {
        // A stream open only for writing fails its first read.
        FILE* stream = fopen("/dev/null", "w");
        ASSERT_NE(stream, nullptr);
        MomBuildLock lock;
        const MomCompileResult r = mom_compile_stream(lock, stream, none, quiet_compile());
        fclose(stream);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.parse_result, 1);
        EXPECT_EQ(r.errors, std::vector<std::string>{"some_mom_file:1: input in flex scanner failed before `'\n"});
    }
    {
        std::string text = in_main("");
        text.resize(static_cast<size_t>(kMomMaxTextBytes) + 1, ' ');
        const MomCompileResult r = compile(text, none);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.parse_result, 1);
        EXPECT_EQ(r.errors, std::vector<std::string>{"some_mom_file:1: MOM text too long before `'\n"});
    }
}

// The tools' hint after a parse error on a module line whose type is unknown
// (only for a name that begins its line and is followed by an instance name),
// with the nearest registered names, or whose instance is named as a type.
TEST(MomScanner, HintForAnUnknownModuleType)
{
    const MomTypeList types = fixture_types();
    const std::string text = "module main(0 in, 0 out)(m)\n"
                             "{\n"
                             "    vcoo osc(1)(44100, 1024);\n"
                             "    vco osc(1)(44100, 1024) x;\n"
                             "    wire(a b, 1, c, 1);\n"
                             "    struct s(1)(44100, 1024);\n"
                             "    vcx a(1)(44100, 1024);\n"
                             "    zzzz a(1)(44100, 1024);\n"
                             "    vca vca(1)(44100, 1024);\n"
                             "}\n";
    const MomCompileResult r = compile(text, types);
    // The parser recovers and reports the later lines' errors too.
    ASSERT_FALSE(r.errors.empty());
    ASSERT_EQ(r.errors[0], "some_mom_file:3: parse error before `vcoo'\n");
    EXPECT_EQ(mom_type_hint(text, r.errors[0], types),
              "hint: `vcoo' is not a registered module type (did you mean `vco'?)\n");
    const struct {
        const char* line;
        const char* hint;
    } cases[] = {
        {"some_mom_file:4: parse error before `vco'\n", ""},    // a known type
        {"some_mom_file:5: parse error before `b'\n", ""},      // not at the line's start
        {"some_mom_file:3: syntax error before `vcoo'\n", ""},  // another message
        {"some_mom_file:9: parse error before `vcoo'\n", ""},   // no such line
        {"some_mom_file:3: parse error before `'\n", ""},
        {"some_mom_file:6: parse error before `struct'\n", ""},  // a reserved word
        // The nearest registered names, one edit from vcx; none near zzzz.
        {"some_mom_file:7: parse error before `vcx'\n",
         "hint: `vcx' is not a registered module type (did you mean `vco' or `vca'?)\n"},
        {"some_mom_file:8: parse error before `zzzz'\n", "hint: `zzzz' is not a registered module type\n"},
        // A type's name where the instance's name goes.
        {"some_mom_file:9: parse error before `vca'\n",
         "hint: `vca' names a module type: give the instance a name of its own\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mom_type_hint(text, c.line, types), c.hint) << c.line;
}
