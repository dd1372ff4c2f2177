// MOM type descriptors, type checks and symbol tables, driven directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "mom_test_util.h"
#include "mom/mom_compiler_int.h"

namespace {

struct Fixture : ::testing::Test {
    MomCompiler cc;
    Fixture()
    {
        cc.program = std::make_unique<MomProgram>();
        cc.options.trace_to_log = false;
        cc.options.alert_first_error = false;
    }
    MomType* product(std::initializer_list<MomType*> members)
    {
        MomType* list = nullptr;
        for (MomType* t : members)
            list = list ? build_type(&cc, list, K_PRODUCT, t) : t;
        return list;
    }
};

}  // namespace

using MomTypes = Fixture;

TEST_F(MomTypes, ArrayLayoutPutsTheLastBracketOutermost)
{
    // float a[2][3]: an array of 3 elements, each an array of 2 floats.
    MomType* dims = mom_array(&cc, mom_array(&cc, nullptr, 2), 3);
    MomType* a = attach_base(mom_float(&cc), dims);
    EXPECT_EQ(mom_type_text(a), "((float)[](2))[](3)");
    EXPECT_EQ(mom_type_text(mom_array(&cc, mom_float(&cc), 2)), "(float)[](2)");
}

TEST_F(MomTypes, AssignmentConversions)
{
    struct Case {
        MomType* target;
        MomType* source;
        int expected;
    } cases[] = {
        {mom_int(&cc), mom_int(&cc), 0},
        {mom_int(&cc), mom_float(&cc), -1},
        {mom_float(&cc), mom_int(&cc), K_FLOAT},
        {mom_float(&cc), mom_float(&cc), 0},
        {mom_float(&cc), mom_complex(&cc), -1},
        {mom_complex(&cc), mom_int(&cc), K_COMPLEX},
        {mom_complex(&cc), mom_float(&cc), K_COMPLEX},
        {mom_complex(&cc), mom_complex(&cc), 0},
        {mom_module_type(&cc, 1, 1), mom_module_type(&cc, 1, 1), -1},
        {mom_float(&cc), nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mom_type_text(c.target) + " <- " + mom_type_text(c.source));
        EXPECT_EQ(assignment_conversion(c.target, c.source), c.expected);
    }
}

TEST_F(MomTypes, SameTypeComparesCountsAndStructure)
{
    EXPECT_TRUE(same_type(mom_array(&cc, mom_float(&cc), 2), mom_array(&cc, mom_float(&cc), 2)));
    EXPECT_FALSE(same_type(mom_array(&cc, mom_float(&cc), 2), mom_array(&cc, mom_float(&cc), 3)));
    EXPECT_FALSE(same_type(mom_module_type(&cc, 1, 2), mom_module_type(&cc, 2, 2)));
    EXPECT_TRUE(same_type(product({mom_int(&cc), mom_float(&cc)}), product({mom_int(&cc), mom_float(&cc)})));
    EXPECT_FALSE(same_type(product({mom_int(&cc), mom_float(&cc)}), product({mom_float(&cc), mom_float(&cc)})));
}

TEST_F(MomTypes, ArgumentChecksNameTheFirstBadArgument)
{
    MomType* params = product({mom_int(&cc), mom_int(&cc), mom_float(&cc)});
    struct Case {
        MomType* args;
        const char* error;  // null: accepted
    } cases[] = {
        {product({mom_int(&cc), mom_int(&cc), mom_float(&cc)}), nullptr},
        {product({mom_int(&cc), mom_int(&cc), mom_int(&cc)}), nullptr},  // int for float
        {product({mom_int(&cc), mom_float(&cc), mom_float(&cc)}), "arg 2 must be int"},
        {product({mom_float(&cc), mom_int(&cc), mom_float(&cc)}), "arg 1 must be int"},
        {product({mom_int(&cc), mom_int(&cc), mom_complex(&cc)}), "arg 3 must be float"},
        {product({mom_int(&cc), mom_int(&cc)}), "bad arguments number: 2 given, 3 taken"},
        {product({mom_int(&cc), mom_int(&cc), mom_float(&cc), mom_float(&cc)}),
         "bad arguments number: 4 given, 3 taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mom_type_text(c.args));
        cc.errors.clear();
        EXPECT_EQ(check_arguments(&cc, params, c.args), c.error == nullptr);
        if (c.error) {
            ASSERT_EQ(cc.errors.size(), 1u);
            EXPECT_NE(cc.errors[0].find(std::string(": ") + c.error + " before"), std::string::npos) << cc.errors[0];
        }
    }
    cc.errors.clear();
    EXPECT_FALSE(check_arguments(&cc, mom_module_type(&cc, 0, 0), mom_int(&cc)));
    EXPECT_NE(cc.errors.at(0).find("arg 1 must be a module"), std::string::npos);
    cc.errors.clear();
    EXPECT_TRUE(check_arguments(&cc, mom_complex(&cc), mom_float(&cc)));
}

TEST_F(MomTypes, LongArgumentListsAreCheckedWithoutDeepRecursion)
{
    std::vector<MomType*> members(200000, nullptr);
    MomType* params = nullptr;
    MomType* args = nullptr;
    for (size_t i = 0; i < members.size(); ++i) {
        params = params ? build_type(&cc, params, K_PRODUCT, mom_float(&cc)) : mom_float(&cc);
        args = args ? build_type(&cc, args, K_PRODUCT, mom_int(&cc)) : mom_int(&cc);
    }
    EXPECT_TRUE(check_arguments(&cc, params, args));
    EXPECT_TRUE(same_type(params, params));
}

TEST_F(MomTypes, ArithmeticTypes)
{
    EXPECT_EQ(arithmetic_type(&cc, mom_int(&cc), mom_int(&cc))->kind, K_INT);
    EXPECT_EQ(arithmetic_type(&cc, mom_int(&cc), mom_float(&cc))->kind, K_FLOAT);
    EXPECT_EQ(arithmetic_type(&cc, mom_float(&cc), mom_int(&cc))->kind, K_FLOAT);
    EXPECT_EQ(arithmetic_type(&cc, mom_complex(&cc), mom_int(&cc))->kind, K_COMPLEX);
    EXPECT_EQ(arithmetic_type(&cc, mom_float(&cc), mom_complex(&cc))->kind, K_COMPLEX);
    EXPECT_EQ(arithmetic_type(&cc, mom_module_type(&cc, 0, 0), mom_int(&cc)), nullptr);
    EXPECT_NE(cc.errors.at(0).find("types must be int float or complex\n"), std::string::npos);
}

TEST_F(MomTypes, ScalarKindsOutsideTheNumbersAreIncompatible)
{
    // A count leaf has neither left nor right, so it passes the scalar test
    // but is no number: the operation itself is refused.
    MomType* leaf = build_type(&cc, nullptr, K_COUNT + 2, nullptr);
    EXPECT_EQ(arithmetic_type(&cc, mom_int(&cc), leaf), nullptr);
    EXPECT_EQ(arithmetic_type(&cc, leaf, mom_complex(&cc)), nullptr);
    ASSERT_EQ(cc.errors.size(), 2u);
    EXPECT_NE(cc.errors[0].find(": incompatible type operation\n before"), std::string::npos) << cc.errors[0];
    EXPECT_EQ(cc.errors[1], cc.errors[0]);
}

TEST_F(MomTypes, LaterDeclarationHidesTheEarlierWhichKeepsItsCells)
{
    SymTable* table = make_sym_table(&cc, nullptr);
    push_stack_table(&cc, table);
    enter_sym(&cc, table, "x", mom_float(&cc), 2, allocate_stack(&cc, 2), S_STACK);
    enter_sym(&cc, table, "x", mom_int(&cc), 1, allocate_stack(&cc, 1), S_STACK);
    SymEntry* e = lookup(&cc, table, "x");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type->kind, K_INT);
    EXPECT_EQ(e->offset, 2);
    EXPECT_EQ(allocate_stack(&cc, 0), 3);

    // A nested block sees the enclosing names; popping frees the table.
    SymTable* inner = make_sym_table(&cc, table);
    push_stack_table(&cc, inner);
    EXPECT_EQ(lookup(&cc, inner, "x"), e);
    pop_stack_table(&cc);
    pop_stack_table(&cc);
    pop_stack_table(&cc);  // empty: logged, nothing changes
    EXPECT_TRUE(cc.stack_tables.empty());
}

TEST(MomScopes, ANameIsFoundInItsBlocksAndTheStaticScopeAndGoneAfterItsBlock)
{
    // y is static, x main's, z an inner block's: the block after it declares
    // its own z, as a name no longer visible. Read from a string (each name's
    // end tested against the text's), from a stream (its copy ends in a 0
    // byte), and traced: the same code each way.
    const std::string text = "float y;\n" + in_main("int x;\nx = 2; y = 1.5; print x; print y;\n"
                                                     "{ float z; z = 3.5; print z; print y; print x; }\n"
                                                     "{ int z; z = 7; print z; }\nprint x;");
    const RunOutcome out = run_text(text, MomTypeList{});
    ASSERT_TRUE(out.errors.empty()) << joined(out.errors);
    EXPECT_EQ(out.printed, (std::vector<std::string>{"int 2", "float 1.5", "float 3.5", "float 1.5", "int 2",
                                                     "int 7", "int 2"}));

    const MomCompileResult plain = compile(text, MomTypeList{});
    std::vector<std::string> trace;
    const MomCompileResult traced = compile(text, MomTypeList{}, &trace);
    std::string copy = text;
    FILE* stream = fmemopen(copy.data(), copy.size(), "r");
    ASSERT_NE(stream, nullptr);
    MomBuildLock lock;
    const MomCompileResult streamed = mom_compile_stream(lock, stream, MomTypeList{}, quiet_compile());
    fclose(stream);
    ASSERT_TRUE(plain.ok() && traced.ok() && streamed.ok());
    EXPECT_EQ(mom_listing(*traced.program), mom_listing(*plain.program));
    EXPECT_EQ(mom_listing(*streamed.program), mom_listing(*plain.program));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "lex: VAR_NAME = z"), trace.end());
}

TEST(MomScopes, MoreThan128NestedScopesIsACompileError)
{
    // The global stack table and main's take two levels; each block one more.
    auto nested = [](int depth) {
        return "module main(0 in, 0 out)(m) " + std::string(depth, '{') + std::string(depth, '}');
    };
    EXPECT_TRUE(compile(nested(126), MomTypeList{}).ok());
    const MomCompileResult r = compile(nested(127), MomTypeList{});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "some_mom_file:1: too many nested scopes before `{'\n");
    // A much deeper nest still says it once, where it crosses the limit.
    const MomCompileResult deep = compile(nested(1000), MomTypeList{});
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors[0], r.errors[0]);
}

TEST(MomScopes, ParserStackOverflowEndsTheParse)
{
    const std::string text = "module main(0 in, 0 out)(m) " + std::string(5000, '{');
    const MomCompileResult r = compile(text, MomTypeList{});
    EXPECT_EQ(r.parse_result, 2);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors.back(), "some_mom_file:1: parser stack overflow before `{'\n");
}

TEST(MomScopes, CreatorArgumentsFollowTheRepositoryOrder)
{
    // Two int arguments and one float: (int x int x float), in that order.
    MomTypeList types;
    types.types.push_back(MomTypeInfo{"mix", 1, 1, {0, 0, 1}, nullptr});
    EXPECT_TRUE(compile(in_main("mix a (0)(1, 2, 3.0);"), types).ok());
    EXPECT_TRUE(compile(in_main("mix a (0)(1, 2, 3);"), types).ok());
    const MomCompileResult r = compile(in_main("mix a (0)(1.0, 2, 3.0);"), types);
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "some_mom_file:3: arg 1 must be int before `;'\n");
    EXPECT_EQ(r.errors[1], "some_mom_file:3: a:bad function call before `;'\n");
}

TEST(MomScopes, FunctionBodiesSeeNoOtherFunctionsLocals)
{
    const std::string text = "float f(float a) { float b; b = a; }\n"
                             "float g(float c) { b = c; }\n"
                             "module main(0 in, 0 out)(m) { }\n";
    const MomCompileResult r = compile(text, MomTypeList{});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "some_mom_file:2: parse error before `b'\n");
}

TEST(MomAllocation, EveryFailedAllocationIsACleanCompileError)
{
    // Fail the Nth allocation of the compiler, for every N until one
    // compilation needs no more: each ends in success or a reported error.
    const std::string text = read_text(fixture("accept/instrument.mom"));
    const MomTypeList types = fixture_types();
    int n = 0;
    for (;; ++n) {
        SCOPED_TRACE(n);
        g_mom_allocation_countdown = n;
        const MomCompileResult r = compile(text, types);
        const bool exhausted = g_mom_allocation_countdown >= 0;  // the countdown was not reached
        g_mom_allocation_countdown = -1;
        if (exhausted) {
            EXPECT_TRUE(r.ok()) << joined(r.errors);
            break;
        }
        EXPECT_FALSE(r.ok());
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(r.errors[0].find("can't allocate memory"), std::string::npos) << r.errors[0];
    }
    EXPECT_GT(n, 100);
}

// An argument's instructions are made as its tokens are read: one that
// cannot be made is reported at the line and token it was made at, the
// operand's own before the comma behind it is read, the comma's after.
TEST(MomAllocation, AnArgumentBeforeACommaOnALaterLineFailsAtItsOwnPlace)
{
    const std::string text = in_main("int k; k = 1;\nprint add(7\n, k\n, 2);",
                                     "int add(int a, int b, int c) { return a + b + c; }\n");
    std::vector<std::string> first_errors;
    for (int n = 0;; ++n) {
        g_mom_allocation_countdown = n;
        const MomCompileResult r = compile(text, MomTypeList{});
        const bool exhausted = g_mom_allocation_countdown >= 0;
        g_mom_allocation_countdown = -1;
        if (exhausted)
            break;
        if (!r.errors.empty())
            first_errors.push_back(r.errors[0]);
    }
    const auto has = [&](const std::string& line) {
        return std::find(first_errors.begin(), first_errors.end(), line) != first_errors.end();
    };
    // Lines 5 to 7 of the text: "print add(7", ", k", ", 2);".
    EXPECT_TRUE(has("some_mom_file:5: emit_insruction: can't allocate memory\n before `7'\n")) << joined(first_errors);
    EXPECT_TRUE(has("some_mom_file:6: emit_insruction: can't allocate memory\n before `k'\n")) << joined(first_errors);
    EXPECT_TRUE(has("some_mom_file:7: emit_insruction: can't allocate memory\n before `,'\n")) << joined(first_errors);
}

// Every type error a text can make, with the exact lines the compiler reports
// (the call actions add their own "bad function call" line after a failed
// argument check).
TEST(MomTypeErrors, EachErrorHasItsExactMessage)
{
    const std::string before = "typedef float vec[2];\n"
                               "complex cf(complex c) { return c; }\n"
                               "int ig(int k) { return k; }\n"
                               "float h(vec v) { return 1.0; }\n";
    struct Case {
        const char* body;  // line 8 of the text, after the declarations on line 7
        std::vector<std::string> errors;
    } cases[] = {
        {"i = 2.5;", {"some_mom_file:8: Illegal type in assignement before `;'\n"}},
        {"i = in;", {"some_mom_file:8: Illegal type in assignement before `;'\n"}},
        {"f = a + 1;",
         {"some_mom_file:8: types must be int float or complex\n before `;'\n",
          "some_mom_file:8: Illegal type in assignement before `;'\n"}},
        {"a[in] = 1.0;", {"some_mom_file:8: array index must be int before `]'\n"}},
        {"a[a] = 1.0;", {"some_mom_file:8: array index must be int before `]'\n"}},
        {"c = cf(in);",
         {"some_mom_file:8: arg 1 must be complex before `)'\n", "some_mom_file:8: bad function call before `)'\n"}},
        {"i = ig(1.5);",
         {"some_mom_file:8: arg 1 must be int before `)'\n", "some_mom_file:8: bad function call before `)'\n"}},
        {"f = power(2.0, in);",
         {"some_mom_file:8: arg 2 must be float before `)'\n", "some_mom_file:8: bad function call before `)'\n"}},
        {"i = enslave(in, 3);",
         {"some_mom_file:8: arg 2 must be a module before `)'\n", "some_mom_file:8: bad function call before `)'\n"}},
        {"f = power(2.0);",
         {"some_mom_file:8: bad arguments number: 1 given, 2 taken before `)'\n", "some_mom_file:8: bad function call before `)'\n"}},
        // An array parameter can only come through a typedef; the checker
        // knows no rule for it.
        {"f = h(f);",
         {"some_mom_file:8: internal type checker error before `)'\n",
          "some_mom_file:8: bad function call before `)'\n"}},
        // Accepted: conversions on assignment and int arguments for float parameters.
        {"f = 2; c = 1; c = f; f = power(2, 3); c = cf(i);", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const MomCompileResult r =
            compile(in_main("float a[3]; complex c; int i; float f;\n" + std::string(c.body), before),
                    MomTypeList{});
        EXPECT_EQ(r.errors, c.errors);
    }
}

// The predeclared names take the first static cells: every repository type in
// registration order, then wire, link_module_ctrl, enslave and power; the
// text's own statics follow. `float a[2][3]` takes 6 cells, its last bracket
// outermost.
TEST(MomScopes, PredeclaredNamesTakeTheFirstStaticCellsInOrder)
{
    MomTypeList types;
    types.types.push_back(MomTypeInfo{"zeta", 1, 0, {0}, nullptr});
    types.types.push_back(MomTypeInfo{"alpha", 0, 2, {1, 0, 1}, nullptr});
    std::vector<std::string> trace;
    const MomCompileResult r = compile("float a[2][3];\nfloat x;\n", types, &trace);
    std::vector<std::string> entries;
    for (const std::string& line : trace)
        if (line.find(" new static entrie for ") != std::string::npos)
            entries.push_back(line);
    const std::vector<std::string> expected = {
        "some_mom_file:1:0:0 new static entrie for zeta ((1)m(0))=>(int) width:1 offset:0 \n",
        "some_mom_file:1:0:0 new static entrie for alpha ((0)m(2))=>(((float)x(int))x(float)) width:1 offset:1 \n",
        "some_mom_file:1:0:0 new static entrie for wire (int)>>(((((0)m(0))x(int))x((0)m(0)))x(int)) width:1 "
        "offset:2 \n",
        "some_mom_file:1:0:0 new static entrie for link_module_ctrl "
        "(int)>>(((((((0)m(0))x(int))x(int))x(int))x(float))x(float)) width:1 offset:3 \n",
        "some_mom_file:1:0:0 new static entrie for enslave (int)>>(((0)m(0))x((0)m(0))) width:1 offset:4 \n",
        "some_mom_file:1:0:0 new static entrie for power (float)>>((float)x(float)) width:1 offset:5 \n",
        "some_mom_file:1:0:0 new static entrie for a ((float)[](2))[](3) width:6 offset:6 \n",
        "some_mom_file:2:0:0 new static entrie for x float width:1 offset:12 \n",
    };
    EXPECT_EQ(entries, expected);
    EXPECT_FALSE(r.ok());  // no main; the declarations are entered all the same
}

// A repository argument of a kind other than int or float is left out of the
// creator's parameters; a type without arguments has none, so no argument
// list fits it.
TEST(MomScopes, CreatorParametersLeaveOutOtherKinds)
{
    MomTypeList types;
    types.types.push_back(MomTypeInfo{"odd", 1, 1, {0, 7, 1}, nullptr});
    types.types.push_back(MomTypeInfo{"bare", 0, 1, {}, nullptr});
    std::vector<std::string> trace;
    EXPECT_TRUE(compile(in_main("odd o (0)(1, 2.0);"), types, &trace).ok());
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        "some_mom_file:1:0:0 new static entrie for odd ((1)m(1))=>((int)x(float)) width:1 offset:0 \n"),
              trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        "some_mom_file:1:0:0 new static entrie for bare ((0)m(1))=> width:1 offset:1 \n"),
              trace.end());
    const MomCompileResult r = compile(in_main("bare b (0)(1);"), types);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"some_mom_file:3: bad arguments number before `;'\n",
                                                   "some_mom_file:3: b:bad function call before `;'\n"}));
}
