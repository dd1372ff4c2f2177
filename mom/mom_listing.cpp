// The opcode table's readers outside the machine: the disassembler that
// writes code listings and the verifier that checks code before it runs.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/kyt_report.h"
#include "mom/mom_code.h"

std::string mom_fixed(float value)
{
    const double d = value;
    if (std::isnan(d))
        return std::signbit(d) ? "-nan" : "nan";
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

namespace {
constexpr MomOpcodeInfo kOpcodes[] = {
#define MOM_OPCODE_INFO(name, code, trace, operand, pops, pushes) {code, trace, MomOperand::operand, pops, pushes},
    MOM_OPCODES(MOM_OPCODE_INFO)
#undef MOM_OPCODE_INFO
};

std::string char_text(char c)
{
    char buf[16];
    if (c == '\0')
        return "'\\0'";
    if (c >= 0x20 && c < 0x7f)
        snprintf(buf, sizeof buf, "'%c'", c);
    else
        snprintf(buf, sizeof buf, "'\\x%02x'", static_cast<unsigned char>(c));
    return buf;
}

std::string cell_text(const MomCell& c)
{
    char buf[128];
    switch (c.tag) {
    case T_INT: snprintf(buf, sizeof buf, "%d", c.v.i); break;
    case T_FLOAT: return mom_fixed(c.v.f);
    case T_COMPLEX: return mom_fixed(c.v.c[0]) + " + i" + mom_fixed(c.v.c[1]);
    case T_STATIC_OFFSET: snprintf(buf, sizeof buf, "static %d", c.v.i); break;
    case T_STACK_OFFSET: snprintf(buf, sizeof buf, "stack %d", c.v.i); break;
    case T_MODULE:
        return c.v.m == mom_in_side() ? "in" : c.v.m == mom_out_side() ? "out" : "module";
    case T_CHAR: return char_text(c.v.ch);
    default: snprintf(buf, sizeof buf, "tag %d", c.tag); break;
    }
    return buf;
}

std::string kind_text(int kind)
{
    switch (kind) {
    case T_FLOAT: return "float";
    case T_INT: return "int";
    case T_COMPLEX: return "complex";
    case T_MODULE: return "module";
    default: return std::to_string(kind);
    }
}

// Codes run from 42 to 285: a table by code answers in one read (the
// verifier asks for every instruction of every build).
constexpr int kOpcodeCodeLimit = 512;

struct OpcodeIndex {
    const MomOpcodeInfo* by_code[kOpcodeCodeLimit] = {};
    constexpr OpcodeIndex()
    {
        for (const MomOpcodeInfo& info : kOpcodes)
            if (info.code >= 0 && info.code < kOpcodeCodeLimit && !by_code[info.code])
                by_code[info.code] = &info;
    }
};
constexpr OpcodeIndex kOpcodeIndex;

// What the verifier checks of an instruction, by code: most instructions
// need no check at all, so its pass over a wide program's megabytes of code
// reads one byte per instruction and tests it once.
enum class OperandCheck : uint8_t { none, unknown, target, creator, builtin };

constexpr OperandCheck operand_check(const MomOpcodeInfo* info)
{
    if (!info)
        return OperandCheck::unknown;
    switch (info->operand) {
    case MomOperand::target: return OperandCheck::target;
    case MomOperand::creator: return OperandCheck::creator;
    case MomOperand::builtin: return OperandCheck::builtin;
    default: return OperandCheck::none;
    }
}

// One entry past the codes of the table: every code outside it reads that
// entry (a code as unsigned, at most the limit), which is never none, so it
// is looked at again by mom_opcode_info.
struct OperandChecks {
    OperandCheck by_code[kOpcodeCodeLimit + 1] = {};
    constexpr OperandChecks()
    {
        for (int code = 0; code < kOpcodeCodeLimit; ++code)
            by_code[code] = operand_check(kOpcodeIndex.by_code[code]);
        by_code[kOpcodeCodeLimit] = OperandCheck::unknown;
    }
    uint8_t Screen(int opcode) const
    {
        const unsigned code = static_cast<unsigned>(opcode);
        return static_cast<uint8_t>(by_code[code < kOpcodeCodeLimit ? code : kOpcodeCodeLimit]);
    }
};
constexpr OperandChecks kOperandChecks;

}  // namespace

const MomOpcodeInfo* mom_opcode_info(int code)
{
    if (code >= 0 && code < kOpcodeCodeLimit)
        return kOpcodeIndex.by_code[code];
    for (const MomOpcodeInfo& info : kOpcodes)
        if (info.code == code)
            return &info;
    return nullptr;
}

std::string mom_instruction_text(const MomInstruction& in)
{
    const MomOpcodeInfo* info = mom_opcode_info(in.opcode);
    char name[32];
    snprintf(name, sizeof name, "%-12s", info ? info->trace : "?");
    std::string text = name;
    if (!info)
        return text + std::to_string(in.opcode);
    switch (info->operand) {
    case MomOperand::none: break;
    case MomOperand::cell: text += cell_text(in.operand()); break;
    case MomOperand::target: text += std::to_string(in.v.i); break;
    case MomOperand::kind: text += kind_text(in.tag); break;
    case MomOperand::creator: text += in.v.creator ? in.v.creator->type_name : "?"; break;
    case MomOperand::builtin: text += in.v.builtin ? in.v.builtin->name : "?"; break;
    case MomOperand::chr: text += char_text(in.v.ch); break;
    }
    return text;
}

std::string mom_listing(const MomProgram& program)
{
    std::string out;
    char head[32];
    for (size_t i = 0; i < program.code.size(); ++i) {
        snprintf(head, sizeof head, "%05d: %03d: %03d: ", static_cast<int>(i), 0, 0);
        out += head;
        out += mom_instruction_text(program.code[i]);
        out += '\n';
    }
    return out;
}

void Dump(const MomProgram& program)
{
    char head[32];
    for (size_t i = 0; i < program.code.size(); ++i) {
        snprintf(head, sizeof head, "%05d: %03d: %03d: ", static_cast<int>(i), 0, 0);
        KytLog("duriri_run", 99, "%s%s\n", head, mom_instruction_text(program.code[i]).c_str());
    }
}

std::string mom_verify(const MomProgram& program)
{
    const long count = static_cast<long>(program.code.size());
    const MomInstruction* code = program.code.data();
    for (long i = 0; i < count; ++i) {
        // Four instructions at a time while none of them needs a check (a
        // wide program's code is nearly all such runs): one test for four.
        while (i + 4 <= count && (kOperandChecks.Screen(code[i].opcode) | kOperandChecks.Screen(code[i + 1].opcode) |
                                  kOperandChecks.Screen(code[i + 2].opcode) |
                                  kOperandChecks.Screen(code[i + 3].opcode)) == 0)
            i += 4;
        if (i >= count)
            break;
        const MomInstruction& in = code[i];
        const OperandCheck check = in.opcode >= 0 && in.opcode < kOpcodeCodeLimit
                                       ? kOperandChecks.by_code[in.opcode]
                                       : operand_check(mom_opcode_info(in.opcode));
        if (check == OperandCheck::none) [[likely]]
            continue;
        // Made only for a fault: every build verifies its whole program.
        auto where = [i] { return "instruction " + std::to_string(i) + ": "; };
        switch (check) {
        case OperandCheck::unknown:
            return where() + "unknown opcode " + std::to_string(in.opcode);
        case OperandCheck::target:
            if (in.v.i < 0 || in.v.i > count)
                return where() + "jump outside the code";
            break;
        case OperandCheck::creator:
            if (!in.v.creator)
                return where() + "callmod without a creator";
            break;
        case OperandCheck::builtin:
            if (!in.v.builtin || !in.v.builtin->fn)
                return where() + "callext without a function";
            break;
        case OperandCheck::none:
            break;
        }
    }
    return {};
}
