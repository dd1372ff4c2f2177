// Emitting MOM machine code: the code buffer, and the jump lists that
// conditions hand to their statements for backpatching.
#include <algorithm>
#include <new>

#include "mom/mom_compiler_int.h"

int next_code_index(MomCompiler* cc) { return static_cast<int>(cc->program->code.size()); }

int emit_insruction_grow(MomCompiler* cc, int opcode, MomCell operand)
{
    auto& code = cc->program->code;
    if (cc->code_full)
        return next_code_index(cc);
    try {
        if (code.size() >= static_cast<size_t>(kMomMaxInstructions) || mom_allocation_fails())
            throw std::bad_alloc();
        // Grow as the system always has: twice the capacity plus 1000 instructions.
        if (code.capacity() < code.size() + 1)
            code.reserve(code.capacity() * 2 + 1000);
        // Member by member: a whole instruction built on the stack and
        // copied reads back the cell just written there (a stall per
        // instruction).
        MomInstruction& in = code.emplace_back();
        in.opcode = opcode;
        in.tag = operand.tag;
        in.v = operand.v;
        auto& lines = cc->program->lines;
        if (lines.empty() || lines.back().second != cc->line)
            lines.emplace_back(static_cast<int>(code.size()) - 1, cc->line);
        // The rest of this line's instructions, up to the capacity, take the
        // inline path; an armed failure keeps every emit here, where it is
        // counted (the countdown only moves on from here to -1).
        if (g_mom_allocation_countdown < 0) {
            cc->emit_room = std::min(code.capacity(), static_cast<size_t>(kMomMaxInstructions));
            cc->emit_line = cc->line;
        }
    } catch (const std::bad_alloc&) {
        // Later jump targets would be off: the compilation fails here.
        cc->code_full = true;
        cc->emit_room = 0;
        report_error(cc, "emit_insruction: can't allocate memory\n");
        return next_code_index(cc);
    }
    return static_cast<int>(code.size()) - 1;
}

static MomCell int_cell(int tag, int value)
{
    MomCell c;
    c.tag = tag;
    c.v.i = value;
    return c;
}


int emit_float(MomCompiler* cc, int opcode, float value)
{
    MomCell c;
    c.tag = T_FLOAT;
    c.v.f = value;
    return emit_insruction(cc, opcode, c);
}

int emit_complex(MomCompiler* cc, int opcode, float re, float im)
{
    MomCell c;
    c.tag = T_COMPLEX;
    c.v.c[0] = re;
    c.v.c[1] = im;
    return emit_insruction(cc, opcode, c);
}

int emit_module(MomCompiler* cc, int opcode, t_module* m)
{
    MomCell c;
    c.tag = T_MODULE;
    c.v.m = m;
    return emit_insruction(cc, opcode, c);
}

int emit_cast(MomCompiler* cc, int kind) { return emit_insruction(cc, OP_cast, int_cell(kind, 0)); }

JumpList* makelist(MomCompiler* cc, int index)
{
    try {
        if (mom_allocation_fails())
            throw std::bad_alloc();
        cc->list_pool.push_back(JumpList{index, nullptr});
    } catch (const std::bad_alloc&) {
        report_error(cc, "makelist: can't allocate memory \n");
        return nullptr;
    }
    return &cc->list_pool.back();
}

JumpList* merge(MomCompiler* cc, JumpList* a, JumpList* b)
{
    if (!a || !b) {
        report_error(cc, "merge: NULL list encountered\n");
        return a ? a : b;
    }
    JumpList* last = a;
    while (last->next)
        last = last->next;
    last->next = b;
    return a;
}

void backpatch(MomCompiler* cc, JumpList* list, int target)
{
    if (!list) {
        report_error(cc, "backpatch: NULL list encountered\n");
        return;
    }
    auto& code = cc->program->code;
    // Nodes stay in the pool until the compilation ends.
    for (JumpList* l = list; l; l = l->next) {
        if (l->index >= 0 && static_cast<size_t>(l->index) < code.size()) {
            const MomCell c = int_cell(T_INT, target);
            MomInstruction& in = code[l->index];
            in.tag = c.tag;
            in.v = c.v;
        }
    }
}

int MomProgram::LineOf(int instruction) const
{
    // The last mark at or before the instruction.
    auto after = std::upper_bound(lines.begin(), lines.end(), instruction,
                                  [](int i, const std::pair<int, int>& mark) { return i < mark.first; });
    return after == lines.begin() ? 0 : std::prev(after)->second;
}
