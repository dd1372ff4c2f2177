// The MOM virtual machine: arithmetic, conditions, calls, module creation with
// its creation-text rules, the predeclared functions, and every run error.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "mom_test_util.h"
#include "modular/build_budget.h"
#include "modular/engine_limits.h"
#include "synth/mom_repository_catalog.h"
#include "synth/type_repository.h"

namespace {

std::vector<std::string> printed(const std::string& body, const std::string& before = "")
{
    const RunOutcome out = run_text(in_main(body, before), MomTypeList{});
    EXPECT_TRUE(out.errors.empty()) << joined(out.errors);
    EXPECT_EQ(out.result.error, MOM_ERR_ok) << out.result.message;
    return out.printed;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(MomVm, Arithmetic)
{
    struct Case {
        const char* body;
        Strings expected;  // hand-computed
    } cases[] = {
        {"int x; x = 7 / 2; print x;", {"int 3"}},
        {"int x; x = -7 / 2; print x;", {"int -3"}},  // truncates toward zero
        {"float y; y = 7.0 / 2; print y;", {"float 3.5"}},
        {"print 2 + 3 * 4 - 6 / 2;", {"int 11"}},
        {"print (2 + 3) * 4;", {"int 20"}},
        {"print 1 - 2 - 3;", {"int -4"}},  // left-associative
        {"print 1 + 0.5;", {"float 1.5"}},
        {"complex c; c = %i * %i; print c;", {"complex -1 0"}},
        {"complex c; c = 1 / %i; print c;", {"complex 0 -1"}},
        // (1+2i)(3+4i) = 3 + 4i + 6i - 8 = -5 + 10i
        {"complex c; complex d; c = 1 + 2 * %i; d = 3 + 4 * %i; print c * d;", {"complex -5 10"}},
        // (1+2i)/(3+4i) = ((3+8) + (6-4)i)/25 = 0.44 + 0.08i
        {"complex c; complex d; c = 1 + 2 * %i; d = 3 + 4 * %i; print c / d;", {"complex 0.44 0.08"}},
        // 5 - (1+2i) = 4 - 2i; (1+2i) / 2 = 0.5 + 1i
        {"complex c; c = 1 + 2 * %i; print 5 - c; print c / 2;", {"complex 4 -2", "complex 0.5 1"}},
        {"float p; p = power(2, 3); print p;", {"float 8"}},
        {"float f; f = 3; print f; complex c; c = 1.5; print c;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        if (c.expected.empty())
            continue;
        EXPECT_EQ(printed(c.body), c.expected);
    }
    // Assignments convert: f = 3 stores a float, c = 1.5 a complex.
    EXPECT_EQ(printed("float f; complex c; f = 3; c = 1.5; print f; print c;"), (Strings{"float 3", "complex 1.5 0"}));
}

TEST(MomVm, Conditions)
{
    struct Case {
        const char* condition;
        bool taken;
    } cases[] = {
        {"(1 == 1)", true}, {"(1 == 1.0)", true}, {"(1 < 2)", true}, {"(2 < 2)", false},
        {"(2 <= 2)", true}, {"(2 > 2)", false},   {"(2 >= 2)", true}, {"(3 > 2.5)", true},
        {"(%i == 0)", false}, {"(%i == %i)", true}, {"(1.0 + 0 * %i == 1)", true}, {"!(1 < 2)", false},
        // || and && group to the right with equal precedence:
        // true || (false && false) is true; (true || false) && false would not be.
        {"(1 < 2) || (2 < 1) && (3 < 1)", true},
        // false && (true || true) is false; (false && true) || true would be true.
        {"(2 < 1) && (1 < 2) || (1 < 2)", false},
        // "!" takes the whole chain: !((false) || (true)) is false.
        {"!(2 < 1) || (1 < 2)", false},
        {"((1 < 2))", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string body = std::string("int x; if ") + c.condition + " x = 1; else x = 2; print x;";
        EXPECT_EQ(printed(body), Strings{c.taken ? "int 1" : "int 2"});
    }
}

TEST(MomVm, StatementsAndCalls)
{
    // The else belongs to the inner if: with the outer condition false nothing runs.
    EXPECT_EQ(printed("int x; x = 0; if (2 < 1) if (1 < 2) x = 1; else x = 2; print x;"), Strings{"int 0"});
    EXPECT_EQ(printed("int i; i = 0; while (i < 4) { i = i + 1; } print i;"), Strings{"int 4"});
    // Parameters are converted in place; results are cast to the declared type.
    EXPECT_EQ(printed("float y; y = half(3); print y;", "float half(float v) { return v / 2; }\n"),
              Strings{"float 1.5"});
    // The last return executed wins, after the rest of the body ran.
    EXPECT_EQ(printed("int r; r = f(1); print r; print g;",
                      "int g;\nint f(int d) { return 1; g = 5; if (d == 1) return 2; g = g + 1; }\n"),
              (Strings{"int 2", "int 6"}));
    // Recursion, and a nested call inside an argument.
    EXPECT_EQ(printed("print fact(5); print add(fact(3), add(1, 2));",
                      "int fact(int n) { if (n < 2) return 1; else return n * fact(n - 1); }\n"
                      "int add(int a, int b) { return a + b; }\n"),
              (Strings{"int 120", "int 9"}));
}

// Each argument is its whole expression ("*" and "/" tighter, grouping to
// the left), a nested call's result one argument; values hand-computed.
TEST(MomVm, ArgumentsAreWholeExpressions)
{
    const std::string before = "int sub3(int a, int b, int c) { return a - b - c; }\n"
                               "int add(int a, int b) { return a + b; }\n"
                               "float half(float v) { return v / 2; }\n";
    // (10 - 6) - (4 - 1) - 3 * 2 = -5; (1 + 3) / 2 = 2; 20 - 9 - (6 / 3) = 9.
    EXPECT_EQ(printed("print sub3(10 - 2 * 3, 8 / 2 - 1, add(1, 2) * 2); print half(1 + 1.5 * 2);"
                      "print sub3(20, (1 + 2) * 3, 12 / 2 / 3);",
                      before),
              (Strings{"int -5", "float 2", "int 9"}));
    // A module side may start a sum, but is no operand of "*" or "/" and is
    // never added to a number, in an argument list as anywhere else.
    struct Case {
        const char* body;  // line 3 of the text
        const char* error;
    } cases[] = {
        {"float f; f = power(1 + in, 2.0);", "some_mom_file:3: parse error before `in'\n"},
        {"float f; f = power(in * 2, 2.0);", "some_mom_file:3: parse error before `*'\n"},
        {"float f; f = power(2.0, 3 / out);", "some_mom_file:3: parse error before `out'\n"},
        {"float f; f = 1 - out;", "some_mom_file:3: parse error before `out'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(compile(in_main(c.body), MomTypeList{}).errors, std::vector<std::string>{c.error});
    }
}

TEST(MomVm, ArrayLayout)
{
    // float a[2][3]: a[i] ranges over 3 elements of 2 floats, so a[0][2] is
    // the cell of a[1][0].
    EXPECT_EQ(printed("a[2][1] = 0.5; a[1][0] = 7.0; a[0][0] = 1; print a[2][1]; print a[0][2]; print a[0][0];",
                      "float a[2][3];\n"),
              (Strings{"float 0.5", "float 7", "float 1"}));
    EXPECT_EQ(printed("int k[4]; int i; i = 0; while (i < 4) { k[i] = i * i; i = i + 1; } print k[3];"),
              Strings{"int 9"});
    // Past an array's end but inside the static area, as unchecked indexes
    // reach: the cells beyond the program's layout are there too.
    EXPECT_EQ(printed("a[500] = 1.5; print a[500];", "float a[2];\n"), Strings{"float 1.5"});
}

TEST(MomVm, RunErrors)
{
    // line: the text line of the statement that fails, as the text is laid
    // out (in_main puts the body on line 3, after the lines before it).
    struct Case {
        std::string text;
        int error;
        int line;
    } cases[] = {
        {in_main("int x; x = 1 / 0;"), MOM_ERR_division_by_zero, 3},
        {in_main("a[100000] = 1.0;", "float a[2];\n"), MOM_ERR_static_range, 4},
        {in_main("a[-1] = 1.0;", "float a[2];\n"), MOM_ERR_negative_index, 4},
        {in_main("float b[2]; b[999999999] = 1.0;"), MOM_ERR_data_overflow, 3},
        {in_main("float f; float a[2]; f = 1.0; a[f] = 1.0;"), MOM_ERR_type_mismatch, 3},
        {in_main("int x; if (%i < 1) x = 1;"), MOM_ERR_type_mismatch, 3},
        // A local read before any store, past the data stack.
        {in_main("float a; float b; float c; float d; float e; float f; float g; float h; float i; float z;"
                 " z = i;"),
         MOM_ERR_stack_range, 3},
        // A function after main is reached without a call.
        {in_main("") + "float f(float d) { return 1.0; }\n", MOM_ERR_pop_stack_empty, 5},
        {in_main("int x; x = 0; while (0 < 1) { x = x + 1; }"), MOM_ERR_budget, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RunOutcome out = run_text(c.text, MomTypeList{}, nullptr, 1000000);
        ASSERT_TRUE(out.errors.empty()) << joined(out.errors);
        EXPECT_EQ(out.result.error, c.error) << out.result.message;
        EXPECT_EQ(out.result.line, c.line) << out.result.message;
        EXPECT_EQ(out.result.root, nullptr);
        EXPECT_EQ(out.live_after, 0);  // the root made before the error is freed
    }
}

TEST(MomVm, RunawayRecursionEndsWithAStackError)
{
    const RunOutcome out = run_text(in_main("print f(1);", "int f(int n) { return f(n + 1); }\n"), MomTypeList{});
    EXPECT_TRUE(out.result.error == MOM_ERR_operand_overflow || out.result.error == MOM_ERR_data_overflow)
        << out.result.message;
}

TEST(MomVm, StaticAreaIsCheckedBeforeTheRun)
{
    const RunOutcome out = run_text(in_main("", "float a[100];\n"), MomTypeList{}, nullptr, kMomInstructionBudget, 50);
    EXPECT_EQ(out.result.error, MOM_ERR_static_too_small);
}

TEST(MomVm, InvalidCodeIsRefusedBeforeItRuns)
{
    auto program = std::make_unique<MomProgram>();
    MomInstruction jump{OP_jump, {}};
    jump.tag = T_INT;
    jump.v.i = 7;  // past the end
    program->code.push_back(jump);
    program->code.push_back(MomInstruction{999, {}});
    EXPECT_NE(mom_verify(*program), "");
    MomRecordEngine engine;
    MomRunOptions options;
    options.trace_to_log = false;
    options.alert_first_error = false;
    MomBuildLock lock;
    const MomRunResult r = run_automate(lock, std::move(program), kMomStaticCells, engine, options);
    EXPECT_EQ(r.error, MOM_ERR_invalid_code);
}

// The verifier passes over runs of instructions that need no check several
// at a time: a fault anywhere in or after such runs, of each kind, is still
// the first one it names.
TEST(MomVm, VerifierNamesTheFirstFaultAfterRunsOfPlainInstructions)
{
    enum Fault { unknown_high, unknown_negative, far_jump, no_creator };
    struct Case {
        int plain;   // pushsp instructions before the fault
        Fault fault;
        const char* says;
    };
    const Case cases[] = {
        {0, unknown_high, "unknown opcode"},  {3, far_jump, "jump outside the code"},
        {4, unknown_negative, "unknown opcode"}, {5, no_creator, "callmod without a creator"},
        {8, far_jump, "jump outside the code"}, {13, unknown_high, "unknown opcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        MomProgram program;
        for (int k = 0; k < c.plain; ++k)
            program.code.push_back(MomInstruction{OP_pushsp, {}});
        MomInstruction bad{OP_pushsp, {}};
        switch (c.fault) {
        case unknown_high: bad.opcode = 4096; break;
        case unknown_negative: bad.opcode = -3; break;
        case far_jump:
            bad.opcode = OP_jump;
            bad.tag = T_INT;
            bad.v.i = 1000;
            break;
        case no_creator:
            // The braces above set the operand's int alone: the pointer's
            // other half is whatever the stack held.
            bad.opcode = OP_callmod;
            bad.v.creator = nullptr;
            break;
        }
        program.code.push_back(bad);
        // Plain instructions after it, and a second fault that must not be the one named.
        for (int k = 0; k < 6; ++k)
            program.code.push_back(MomInstruction{OP_pushsp, {}});
        program.code.push_back(MomInstruction{5000, {}});
        const std::string fault = mom_verify(program);
        EXPECT_EQ(fault.rfind("instruction " + std::to_string(c.plain) + ": " + c.says, 0), 0u) << fault;
    }
    MomProgram plain;
    for (int k = 0; k < 11; ++k)
        plain.code.push_back(MomInstruction{OP_pushsp, {}});
    EXPECT_EQ(mom_verify(plain), "");
}

namespace {

// The creation texts as the creator functions receive them.
std::vector<std::string> g_specs;
t_module* spy_create(const char* spec)
{
    g_specs.push_back(spec);
    return mom_placeholder(3);  // non-null; the engine below stands in for it
}

// Calls the type's creator function (the real engine's path), then builds a
// record for the tree.
struct SpyCreatorEngine : MomRecordEngine {
    bool refuse_vca = false;
    t_module* CreateModule(const MomCreator& creator, const char* spec) override
    {
        if (refuse_vca && creator.type_name == "vca")
            return nullptr;
        if (!MomEngine::CreateModule(creator, spec))
            return nullptr;
        return MomRecordEngine::CreateModule(creator, spec);
    }
};

MomTypeList rule_types()
{
    MomTypeList types;
    auto add = [&](const char* name, int in, int out, std::vector<int> kinds,
                   t_creation_rule rule = t_creation_rule::standard) {
        types.types.push_back(MomTypeInfo{name, in, out, kinds, spy_create, rule});
    };
    add("constant", 0, 1, {0, 0, 1}, t_creation_rule::constant);
    add("recorder", 2, 0, {1, 0}, t_creation_rule::no_numbers);
    add("player", 0, 2, {1, 0, 1}, t_creation_rule::no_numbers);
    add("hold", 1, 1, {0, 1}, t_creation_rule::skip_one);
    add("inverter", 1, 1, {0}, t_creation_rule::skip_one);
    add("vco", 2, 1, {1, 0, 1});
    add("vca", 2, 1, {1, 0});
    return types;
}

}  // namespace

TEST(MomVm, CreationTextRules)
{
    // The synth's rate and block size replace the placeholders, per rule.
    struct Case {
        const char* line;
        const char* spec;
    } cases[] = {
        {"constant c (0)(3, 1024, 0.25);", "3 512 0.250000 c "},
        {"recorder r (0)(44100.0, 1024);", "48000 512r "},
        {"player p (0)(44100.0, 1024, 2.0);", "48000 512p "},
        {"hold h (0)(1024, 0.5);", "512 0.500000 h "},
        {"inverter i (0)(1024);", "512i "},
        {"vco o (0)(44100.0, 1024, 440.0);", "48000 512 440.000000 o "},
        {"vca a (0)(44100.0, 1024);", "48000 512 a "},
        {"vco n (0)(44100, 1024, -2);", "48000 512 -2 n "},
    };
    const MomTypeList types = rule_types();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_specs.clear();
        SpyCreatorEngine engine;
        engine.rate = 48000;
        engine.block = 512;
        const RunOutcome out = run_text(in_main(c.line), types, &engine);
        ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message << joined(out.errors);
        EXPECT_EQ(g_specs, Strings{c.spec});
    }

    // A sub-patch container: rate, block, its ports, type name, instance name.
    SpyCreatorEngine engine;
    engine.rate = 48000;
    engine.block = 512;
    const RunOutcome out =
        run_text(in_main("voice v1 (1)(2);", "module voice(2 in, 1 out)(int d) { }\n"), types, &engine);
    ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message;
    EXPECT_EQ(out.calls.at(0), "container [48000 512 0 0 compiled_main m ]");
    EXPECT_EQ(out.calls.at(2), "container [48000 512 2 1 voice v1 ]");
}

// A float argument is written as printf's %f writes the float, whether it is
// whole below 2^24 (the machine's own path) or anything else.
TEST(MomVm, CreationFloatsAreWrittenAsPrintfWritesThem)
{
    const MomTypeList types = rule_types();
    for (const char* number : {"-0.0", "0.0", "-3.0", "0.5", "2000.0", "16777215.0", "16777216.0", "16777217.0",
                               "123456789.0", "0.1", "-7.25"}) {
        SCOPED_TRACE(number);
        g_specs.clear();
        SpyCreatorEngine engine;
        engine.rate = 48000;
        engine.block = 512;
        const RunOutcome out = run_text(in_main(std::string("vco o (0)(44100.0, 1024, ") + number + ");"), types, &engine);
        ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message << joined(out.errors);
        char want[64];
        std::snprintf(want, sizeof want, "%f", static_cast<double>(std::strtof(number, nullptr)));
        EXPECT_EQ(g_specs, Strings{std::string("48000 512 ") + want + " o "});
    }
}

TEST(MomVm, ACreatorThatFailsEndsTheBuildAndFreesTheTree)
{
    SpyCreatorEngine engine;
    engine.refuse_vca = true;
    const RunOutcome out = run_text(in_main("vco o (1)(44100.0, 1024, 1.0); vca a (1)(44100.0, 1024);"),
                                    rule_types(), &engine);
    EXPECT_EQ(out.result.error, MOM_ERR_module_null);
    EXPECT_EQ(out.result.message, "a vca: cannot be made with these arguments");
    EXPECT_EQ(out.result.root, nullptr);
    EXPECT_EQ(out.calls.back(), "free m");
    EXPECT_EQ(out.live_after, 0);
}

// The count limit holds at whatever value it is set to, names that value,
// and the tree stopped there is freed; out of range it clamps.
TEST(MomVm, ALoweredModuleCountLimitStopsTheBuildThere)
{
    EXPECT_EQ(build_budget_module_count(), kModuleCountMax);
    build_budget_set_module_count(3);   // main and two vcas fit
    const RunOutcome fits = run_text(in_main("vca a (1)(44100.0, 1024); vca b (1)(44100.0, 1024);"), fixture_types());
    const RunOutcome past = run_text(
        in_main("vca a (1)(44100.0, 1024); vca b (1)(44100.0, 1024); vca c (1)(44100.0, 1024);"), fixture_types());
    build_budget_set_module_count(0);
    const int lowest = build_budget_module_count();
    build_budget_set_module_count(kModuleCountMax + 1);
    EXPECT_EQ(build_budget_module_count(), kModuleCountMax);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(fits.result.error, MOM_ERR_ok) << fits.result.message;
    EXPECT_EQ(past.result.error, MOM_ERR_module_count);
    EXPECT_EQ(past.result.message.rfind("more than 3 modules: lower the polyphony (line ", 0), 0u) << past.result.message;
    EXPECT_EQ(past.result.root, nullptr);
    EXPECT_EQ(past.live_after, 0);
}

TEST(MomVm, ParamsOfAnIllegalTypeFailTheCreation)
{
    // A complex value among a creator's frame cells: a[1] lies past the
    // one-cell array, on the complex z, so the float argument holds a complex.
    const RunOutcome out =
        run_text(in_main("z = %i; { vco o (0)(44100.0, 1024, a[1]); }", "float a[1];\ncomplex z;\n"), rule_types());
    ASSERT_TRUE(out.errors.empty()) << joined(out.errors);
    EXPECT_EQ(out.result.error, MOM_ERR_illegal_params);
}

TEST(MomVm, InstancesGoIntoTheirContainerWithTheirCommitValue)
{
    const RunOutcome out = run_text(
        in_main("voice v (1)(1); vca top (0)(44100.0, 1024);", "module voice(1 in, 1 out)(int d) { vca inner (1)(44100.0, 1024); }\n"),
        fixture_types());
    ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message;
    EXPECT_EQ(out.tree, "compiled_main m commit=1 index=1 spec=[44100 1024 0 0 compiled_main m ]\n"
                        "  voice v commit=1 index=2 spec=[44100 1024 1 1 voice v ]\n"
                        "    vca inner commit=1 index=3 spec=[44100 1024 inner ]\n"
                        "  vca top commit=0 index=4 spec=[44100 1024 top ]\n");
}

TEST(MomVm, PredeclaredFunctions)
{
    const MomTypeList types = fixture_types();
    const std::string patch = "module sub(1 in, 1 out)(int d)\n{\n vca a (0)(44100.0, 1024);\n"
                              " wire(in, 1, a, 2); wire(a, 1, out, 1); wire(in, 1, out, 1);\n}\n";
    const RunOutcome out = run_text(in_main("sub s (0)(1); vca b (0)(44100.0, 1024); wire(s, 1, b, 2);"
                                            " enslave(s, b); link_module_ctrl(b, 3, 2, 74, 1, 0.5);",
                                            patch),
                                    types);
    ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message;
    const Strings wanted = {"connect s inlet 1 to a input 2", "connect a output 1 to s outlet 1",
                            "connect s output 1 to b input 2", "enslave b to s",
                            "link b parameter 3 row 2 controller 74 range 1 0.5"};
    Strings made;
    for (const auto& call : out.calls)
        if (call.rfind("connect", 0) == 0 || call.rfind("enslave", 0) == 0 || call.rfind("link", 0) == 0)
            made.push_back(call);
    EXPECT_EQ(made, wanted);  // in to out of the same container is ignored
}

TEST(MomVm, PlaceholdersAreRefusedWhereARealModuleIsNeeded)
{
    const MomTypeList types = fixture_types();
    for (const char* call : {"wire(out, 1, v, 1);", "wire(v, 1, in, 1);", "enslave(in, v);", "enslave(v, out);",
                             "link_module_ctrl(in, 1, 1, 1, 0, 1);", "wire(in, 1, in, 1);", "wire(out, 1, out, 1);",
                             "link_module_ctrl(out, 1, 1, 1, 0, 1);"}) {
        SCOPED_TRACE(call);
        const RunOutcome out = run_text(in_main(std::string("vca v (0)(44100.0, 1024); ") + call), types);
        EXPECT_EQ(out.result.error, MOM_ERR_not_a_module);
        EXPECT_EQ(out.live_after, 0);
    }
}

TEST(MomVm, BuildLockSerialisesCompileAndRun)
{
    // Builds on two threads at once each get their own, correct result.
    auto build = [](int n, int* ok) {
        for (int i = 0; i < 20; ++i) {
            const RunOutcome out = run_text(in_main("print " + std::to_string(n) + " * 2;"), MomTypeList{});
            *ok += out.printed == Strings{"int " + std::to_string(n * 2)};
        }
    };
    int a = 0, b = 0;
    std::thread t1(build, 3, &a), t2(build, 5, &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a + b, 40);
}

namespace {
std::vector<std::string> g_repository_specs;
t_module* repository_create(const char* spec)
{
    g_repository_specs.push_back(spec);
    return mom_placeholder(3);
}
}  // namespace

// A "vca" of one inlet, one outlet and two arguments in the "Gain" category,
// made by repository_create.
CModuleType* add_vca(CTypeRepository& repository)
{
    CModuleType* vca = repository.GetCategory("Gain")->CreateModuleType("vca");
    vca->AddInlet("in");
    vca->AddOutlet("out");
    vca->AddFloatArgument("Sampling Rate", 44100, 4000, 44100, false);
    vca->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    vca->SetCreator(repository_create);
    return vca;
}

TEST(MomVm, RepositoryTypesBecomeCreatorsInRegistrationOrder)
{
    // Two categories; the compiler follows registration order, so "vca" takes
    // static cell 0 and "lfo" cell 1, and the four functions follow.
    CTypeRepository repository;
    add_vca(repository);
    KYTModuleTypeFill* lfo = repository.GetCategory("Control")->CreateModuleType("lfo");
    lfo->AddOutlet("out");
    lfo->AddFloatArgument("Sampling Rate", 44100, 4000, 44100, false);
    lfo->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    lfo->AddFloatArgument("Rate", 1, 0, 20, true);
    lfo->SetCreator(repository_create);
    const MomRepositoryCatalog catalog(repository);

    std::vector<std::string> trace;
    compile("float x;", catalog, &trace);
    const auto has = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); };
    EXPECT_TRUE(has("some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>((float)x(int)) width:1 offset:0 \n"));
    EXPECT_TRUE(has("some_mom_file:1:0:0 new static entrie for lfo ((0)m(1))=>(((float)x(int))x(float)) width:1 offset:1 \n"));
    EXPECT_TRUE(has("some_mom_file:1:0:0 new static entrie for power (float)>>((float)x(float)) width:1 offset:5 \n"));

    // The machine calls the repository's creator with the rewritten text.
    g_repository_specs.clear();
    SpyCreatorEngine engine;
    const RunOutcome out = run_text(in_main("lfo l (1)(44100.0, 1024, 2.5);"), catalog, &engine);
    ASSERT_EQ(out.result.error, MOM_ERR_ok) << out.result.message << joined(out.errors);
    EXPECT_EQ(g_repository_specs, Strings{"44100 1024 2.500000 l "});
}

// A build declares what the repository holds at that build: a change to a
// type, or a type added, after an earlier build is in the next
// one, whatever the earlier builds kept. Each case builds once, changes the
// repository, and builds again through a new catalogue, as each instrument
// build does; the declared types are written out by hand.
TEST(MomVm, ABuildDeclaresTheRepositoryAsItIsAfterAnyChange)
{
    struct Case {
        const char* change;
        std::function<void(CTypeRepository&, CModuleType&)> apply;
        const char* present;   // a line the second build's trace holds; null for none
        const char* absent;    // a line it does not hold; null for none
    };
    const char* const before = "some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>((float)x(int)) width:1 offset:0 \n";
    const std::vector<Case> cases = {
        {"nothing", [](CTypeRepository&, CModuleType&) {}, before, nullptr},
        {"an inlet added", [](CTypeRepository&, CModuleType& t) { t.AddInlet("in2"); },
         "some_mom_file:1:0:0 new static entrie for vca ((2)m(1))=>((float)x(int)) width:1 offset:0 \n", before},
        {"an outlet removed", [](CTypeRepository&, CModuleType& t) { t.RemoveOutlet(0); },
         "some_mom_file:1:0:0 new static entrie for vca ((1)m(0))=>((float)x(int)) width:1 offset:0 \n", before},
        {"an argument removed", [](CTypeRepository&, CModuleType& t) { t.RemoveArgument(1); },
         "some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>(float) width:1 offset:0 \n", before},
        {"an argument's kind set", [](CTypeRepository&, CModuleType& t) { t.GetArgument(0)->SetKind(kParameterKindInt); },
         "some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>((int)x(int)) width:1 offset:0 \n", before},
        {"an argument added", [](CTypeRepository&, CModuleType& t) { t.AddFloatArgument("Gain", 1, 0, 2, true); },
         "some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>(((float)x(int))x(float)) width:1 offset:0 \n", before},
        {"a type registered",
         [](CTypeRepository& r, CModuleType&) {
             CModuleType* env = r.GetCategory("Control")->CreateModuleType("env");
             env->AddOutlet("out");
             env->AddIntArgument("Stages", 4, 1, 8, true);
         },
         "some_mom_file:1:0:0 new static entrie for env ((0)m(1))=>(int) width:1 offset:1 \n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CTypeRepository repository;
        CModuleType* vca = add_vca(repository);
        std::vector<std::string> first;
        compile("float x;", MomRepositoryCatalog(repository), &first);
        ASSERT_NE(std::find(first.begin(), first.end(), before), first.end());
        c.apply(repository, *vca);
        std::vector<std::string> second;
        compile("float x;", MomRepositoryCatalog(repository), &second);
        if (c.present) {
            EXPECT_NE(std::find(second.begin(), second.end(), c.present), second.end());
        }
        if (c.absent) {
            EXPECT_EQ(std::find(second.begin(), second.end(), c.absent), second.end());
        }
    }
}

// A text compiled again is the program of its first compile, its creator
// operands its own; after a change to a type between the two compiles it is
// the program of a repository that had the change from the start.
TEST(MomVm, ACompileAgainIsTheProgramOfTheTypesAsTheyAreThen)
{
    static const auto other_create = [](const char*) { return mom_placeholder(4); };
    using Change = std::function<void(CTypeRepository&, CModuleType&)>;
    const auto filled = [](CTypeRepository& repository, const Change& change) {
        CModuleType* vca = add_vca(repository);
        if (change)
            change(repository, *vca);
    };
    // Traced, a compile keeps nothing and takes nothing kept: the expected
    // program is compiled afresh.
    const auto listed = [](const std::string& text, const MomTypeCatalog& types, bool traced = false) {
        std::vector<std::string> trace;
        const MomCompileResult r = compile(text, types, traced ? &trace : nullptr);
        if (!r.ok())
            return "error: " + joined(r.errors);
        for (const MomInstruction& in : r.program->code)
            if (in.opcode == OP_callmod) {
                bool own = false;
                for (const MomCreator& c : r.program->creators)
                    own = own || &c == in.v.creator;
                if (!own)
                    return std::string("a creator operand outside the program");
            }
        std::string made = mom_listing(*r.program);
        for (const MomCreator& c : r.program->creators)
            made += c.type_name + (c.create == other_create ? " made by the other\n" : "\n");
        return made;
    };
    struct Case {
        const char* change;
        Change apply;
    };
    const std::vector<Case> cases = {
        {"nothing", nullptr},
        {"a type registered", [](CTypeRepository& r, CModuleType&) { r.GetCategory("Control")->CreateModuleType("env"); }},
        {"another creator", [](CTypeRepository&, CModuleType& t) { t.SetCreator(other_create); }},
    };
    const std::string text = in_main("vca a (1)(44100.0, 1024);");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CTypeRepository repository;
        filled(repository, nullptr);
        const std::string first = listed(text, MomRepositoryCatalog(repository));
        ASSERT_EQ(first.find("error"), std::string::npos) << first;
        EXPECT_EQ(listed(text, MomRepositoryCatalog(repository)), first);
        if (c.apply)
            c.apply(repository, *repository.GetCategory("Gain")->GetModuleType(0));
        CTypeRepository fresh;
        filled(fresh, c.apply);
        EXPECT_EQ(listed(text, MomRepositoryCatalog(repository)), listed(text, MomRepositoryCatalog(fresh), true));
    }
}

// Untraced builds read the types declared once per repository and count of
// type changes: a change between two builds of different texts is in the
// second and in every later one, and builds from two repositories in turn
// each get their own repository's types. The outcomes are written by hand:
// a build with the types as they were before the change would differ.
TEST(MomVm, UntracedBuildsDeclareTheirRepositoryAsItIsThen)
{
    static const auto other_create = [](const char*) { return mom_placeholder(4); };
    struct Outcome {
        bool compiles;
        int cells;           // the program's static cells: one per type and four functions
        bool other_creator;  // the program's vca made by other_create
    };
    const auto outcome = [](const MomCompileResult& r) {
        Outcome o{r.ok(), 0, false};
        if (r.ok()) {
            o.cells = r.program->static_cells;
            for (const MomCreator& c : r.program->creators)
                o.other_creator = o.other_creator || (c.type_name == "vca" && c.create == other_create);
        }
        return o;
    };
    struct Case {
        const char* change;
        std::function<void(CTypeRepository&, CModuleType&)> apply;
        const char* body;   // of the builds after the change
        Outcome after;
    };
    const std::vector<Case> cases = {
        {"nothing", [](CTypeRepository&, CModuleType&) {}, "vca a (1)(44100.0, 1024);", {true, 5, false}},
        {"another creator", [](CTypeRepository&, CModuleType& t) { t.SetCreator(other_create); },
         "vca a (1)(44100.0, 1024);", {true, 5, true}},
        {"an argument removed", [](CTypeRepository&, CModuleType& t) { t.RemoveArgument(1); },
         "vca a (1)(44100.0, 1024);", {false, 0, false}},
        {"an argument's kind set", [](CTypeRepository&, CModuleType& t) { t.GetArgument(1)->SetKind(kParameterKindFloat); },
         "vca a (1)(44100.0, 1024.5);", {true, 5, false}},
        {"a type registered",
         [](CTypeRepository& r, CModuleType&) { r.GetCategory("Control")->CreateModuleType("env")->AddIntArgument("Stages", 4, 1, 8, true); },
         "env e (1)(4); vca a (1)(44100.0, 1024);", {true, 6, false}},
    };
    const auto same = [](const Outcome& a, const Outcome& b) {
        return a.compiles == b.compiles && a.cells == b.cells && a.other_creator == b.other_creator;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CTypeRepository repository;
        CModuleType* vca = add_vca(repository);
        ASSERT_TRUE(same(outcome(compile(in_main("float x;"), MomRepositoryCatalog(repository))), {true, 5, false}));
        c.apply(repository, *vca);
        // The second build makes the declarations of the changed types, the third reads them.
        EXPECT_TRUE(same(outcome(compile(in_main(c.body), MomRepositoryCatalog(repository))), c.after));
        EXPECT_TRUE(same(outcome(compile(in_main(c.body) + "\n", MomRepositoryCatalog(repository))), c.after));
    }

    // One repository's vca takes a float and an int, the other's an int.
    CTypeRepository one, two;
    add_vca(one);
    two.GetCategory("Gain")->CreateModuleType("vca")->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    std::string text = in_main("vca a (1)(44100.0, 1024);");
    for (CTypeRepository* repository : {&one, &two, &one, &one, &two, &two, &one}) {
        text += "\n";   // a new text each time: no program compiled before is taken
        const bool compiles = compile(text, MomRepositoryCatalog(*repository)).ok();
        EXPECT_EQ(compiles, repository == &one) << (repository == &one ? "one" : "two");
    }
}

// Builds from two repositories in turn (two plug-in instances) each declare
// their own repository's types, however the builds alternate.
TEST(MomVm, BuildsFromTwoRepositoriesInTurnDeclareEachItsOwnTypes)
{
    const auto filled = [](CTypeRepository& repository, int inlets) {
        CModuleType* vca = repository.GetCategory("Gain")->CreateModuleType("vca");
        for (int i = 0; i < inlets; ++i)
            vca->AddInlet("in");
        vca->AddOutlet("out");
        vca->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
        vca->SetCreator(repository_create);
    };
    CTypeRepository one, two;
    filled(one, 1);
    filled(two, 3);
    const std::string ones = "some_mom_file:1:0:0 new static entrie for vca ((1)m(1))=>(int) width:1 offset:0 \n";
    const std::string threes = "some_mom_file:1:0:0 new static entrie for vca ((3)m(1))=>(int) width:1 offset:0 \n";
    for (CTypeRepository* repository : {&one, &two, &one, &one, &two, &two, &one}) {
        std::vector<std::string> trace;
        compile("float x;", MomRepositoryCatalog(*repository), &trace);
        const std::string& expected = repository == &one ? ones : threes;
        EXPECT_NE(std::find(trace.begin(), trace.end(), expected), trace.end()) << (repository == &one ? "one" : "two");
    }
}

TEST(MomVm, NumbersAsTextIgnoreTheProcessLocale)
{
    // A locale whose decimal mark is a comma must change neither the listing
    // nor the creation texts that creators scan.
    if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale on this machine";
    const std::string text = in_main("vco o (0)(44100.0, 1024, 440.5, 0.25);");
    const MomCompileResult compiled = compile(text, fixture_types());
    const std::string listing = compiled.ok() ? mom_listing(*compiled.program) : "";
    const RunOutcome out = run_text(text, fixture_types());
    setlocale(LC_ALL, "C");
    EXPECT_NE(listing.find("push        440.500000\n"), std::string::npos);
    EXPECT_NE(std::find(out.calls.begin(), out.calls.end(), "create vco [44100 1024 440.500000 0.250000 o ]"),
              out.calls.end());
}

// Modules of one type in a row, their numbers repeated, changed and
// repeated again: each creation text holds its own numbers, whatever the
// one before it held.
TEST(MomVm, EachModuleOfATypeGetsTheTextOfItsOwnNumbers)
{
    const std::string text = in_main("vco a (0)(44100.0, 1024, 440.5, 0.25);\n"
                                     "vco b (0)(44100.0, 1024, 440.5, 0.25);\n"
                                     "vco c (0)(44100.0, 1024, 220.0, 0.25);\n"
                                     "vco d (0)(44100.0, 1024, 440.5, 0.25);\n"
                                     "vco e (0)(44100.0, 1024, 440.5, -1);\n");
    const RunOutcome out = run_text(text, fixture_types());
    std::vector<std::string> creations;
    for (const std::string& call : out.calls)
        if (call.rfind("create vco ", 0) == 0)
            creations.push_back(call);
    const std::vector<std::string> want = {
        "create vco [44100 1024 440.500000 0.250000 a ]", "create vco [44100 1024 440.500000 0.250000 b ]",
        "create vco [44100 1024 220.000000 0.250000 c ]", "create vco [44100 1024 440.500000 0.250000 d ]",
        "create vco [44100 1024 440.500000 -1 e ]"};
    EXPECT_EQ(creations, want);
}
