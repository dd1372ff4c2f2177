// The MOM virtual machine's code: typed cells, the opcode table that the
// compiler, the verifier and the disassembler all read, and the compiled
// program handed from the compiler to the machine.
#pragma once
#include "modular/type_record.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A module type's creator: takes the creation text of one instance and
// returns the new module record, or null.
using mom_create_fn = t_module* (*)(const char* spec);

// Cell tags (the same numbers name the type kinds of scalars, and the
// storage classes of symbols: static 260, stack 261).
enum MomTag {
    T_FLOAT = 256,
    T_INT = 257,
    T_COMPLEX = 258,
    T_ID_NAME = 259,
    T_STATIC_OFFSET = 260,
    T_STACK_OFFSET = 261,
    T_MODULE = 262,
    T_CHAR = 270,
};

// A creation argument as the type's record describes it: the range a refusal
// is checked against when the creator gives no reason of its own.
struct MomArgumentInfo {
    std::string name;
    int kind = 0;   // 0 int, 1 float
    double min = 0;
    double max = 0;
};

// What callmod creates: a module type of the repository, or a container.
struct MomCreator {
    std::string type_name;      // "vco", or "container" for sub-patches
    mom_create_fn create = nullptr;  // null for containers: the engine makes them
    // How the machine writes the creation text (the type record's rule).
    t_creation_rule rule = t_creation_rule::standard;
    // The creation arguments' names and ranges (null or empty when none):
    // the catalogue's kept description where it keeps one, so a program
    // kept for reuse holds no copy of every type's arguments.
    std::shared_ptr<const std::vector<MomArgumentInfo>> arguments = {};
};

class MomMachine;
// A predeclared function's native callback: reads its arguments from the
// current frame, sets ax. Returns 0 or a run error code (mom_vm.h).
using mom_builtin_fn = int (*)(MomMachine& vm);
struct MomBuiltin {
    const char* name;
    mom_builtin_fn fn;
};

// A machine cell: a tag and the value the tag names. `in` and `out` are
// module cells holding the placeholders 1 and 2.
union MomCellValue {
    int i;
    float f;
    float c[2];  // real, imaginary
    t_module* m;
    char ch;
    const MomCreator* creator;  // callmod operand
    const MomBuiltin* builtin;  // callext operand
};
struct MomCell {
    int tag = 0;  // 0: never written
    MomCellValue v{};
};

inline t_module* mom_placeholder(int which) { return reinterpret_cast<t_module*>(static_cast<uintptr_t>(which)); }
inline t_module* mom_in_side() { return mom_placeholder(1); }
inline t_module* mom_out_side() { return mom_placeholder(2); }
// True for a module cell value that names a real module (not null, in, out).
inline bool mom_is_real_module(t_module* m) { return reinterpret_cast<uintptr_t>(m) > 2; }

// Operand kinds of the opcode table.
enum class MomOperand {
    none,     // emitted as {T_INT, 0}
    cell,     // push: any cell
    target,   // jump: {T_INT, instruction index}
    kind,     // cast: target kind in the tag word
    creator,  // callmod: the MomCreator to call
    builtin,  // callext: the MomBuiltin to call
    chr,      // pushchar: {T_CHAR, c}
};

// Every opcode: name, code, trace name, operand, operand-stack cells popped and
// pushed ("left" is the cell below the top, "right" the top).
//
// push      cell      -> the operand
// rvalue    addr      -> the value at the address (static cell, or data cell dx + o)
// assign    addr val  -> (the value is stored; a stack address past sp grows the frame)
// pop       x         ->
// print     x         -> x (logged)
// pushsp/pushdx       -> {T_STACK_OFFSET, sp / dx}
// popsp/popdx  n      -> (sp / dx = n)
// pushax              -> ax          popax  x -> (ax = x)
// puship              -> {T_INT, ip}   popip  n -> (ip = n + 1)
// jump      target    (ip = target)
// cast      x -> x converted to the operand's kind
// eq/less/leq l r ->  (ip += 1 when true, 2 when false)
// callmod   creator   (creates a module from the frame and the string stack; ax = it)
// callext   builtin   (calls the builtin on the frame; ax = its result)
// pushmp/popmp        mp register    pushln/popln   ln register: the commit value of the next module
// pushchar  c         (appends c to the string stack)   popstr (drops the top string)
// * + - /   l r -> l op r
#define MOM_OPCODES(X)                                  \
    X(push, 256, "push", cell, 0, 1)                    \
    X(rvalue, 257, "rvalue", none, 1, 1)                \
    X(assign, 258, "assign", none, 2, 0)                \
    X(pop, 259, "pop", none, 1, 0)                      \
    X(print, 261, "print", none, 1, 1)                  \
    X(pushsp, 262, "pushsp", none, 0, 1)                \
    X(popsp, 263, "popsp", none, 1, 0)                  \
    X(pushdx, 264, "pushdx", none, 0, 1)                \
    X(popdx, 265, "popdx", none, 1, 0)                  \
    X(pushax, 266, "pushax", none, 0, 1)                \
    X(popax, 268, "popax", none, 1, 0)                  \
    X(puship, 269, "puship", none, 0, 1)                \
    X(popip, 270, "popip", none, 1, 0)                  \
    X(jump, 271, "jump", target, 0, 0)                  \
    X(cast, 272, "cast", kind, 1, 1)                    \
    X(eq, 273, "eq", none, 2, 0)                        \
    X(less, 274, "less", none, 2, 0)                    \
    X(leq, 275, "leq", none, 2, 0)                      \
    X(callmod, 276, "callmod", creator, 0, 0)           \
    X(callext, 277, "callext", builtin, 0, 0)           \
    X(pushmp, 280, "pushmp", none, 0, 1)                \
    X(popmp, 281, "popmp", none, 1, 0)                  \
    X(pushchar, 282, "pushchar", chr, 0, 0)             \
    X(popstr, 283, "popstr", none, 0, 0)                \
    X(pushln, 284, "pushln", none, 0, 1)                \
    X(popln, 285, "popln", none, 1, 0)                  \
    X(mul, 42, "*", none, 2, 1)                         \
    X(add, 43, "+", none, 2, 1)                         \
    X(sub, 45, "-", none, 2, 1)                         \
    X(div, 47, "/", none, 2, 1)

enum MomOpcode {
#define MOM_OPCODE_ENUM(name, code, trace, operand, pops, pushes) OP_##name = code,
    MOM_OPCODES(MOM_OPCODE_ENUM)
#undef MOM_OPCODE_ENUM
};

struct MomOpcodeInfo {
    int code;
    const char* trace;  // name in listings and traces
    MomOperand operand;
    int pops, pushes;
};
// The table entry of an opcode, or null for a code that is no opcode.
const MomOpcodeInfo* mom_opcode_info(int code);

// One instruction: opcode and operand cell, the operand's tag beside the
// opcode so that an instruction is 16 bytes, not 24: a wide program is
// hundreds of thousands of them, written once, verified and run.
struct MomInstruction {
    int opcode = 0;
    int tag = 0;  // the operand's
    MomCellValue v{};
    MomCell operand() const
    {
        MomCell c;
        c.tag = tag;
        c.v = v;
        return c;
    }
};
static_assert(sizeof(MomInstruction) == 16, "an instruction stays two words");

// A compiled program: the code and what its callmod operands point at. The
// compiler makes it; the machine owns it from the start of a run.
struct MomProgram {
    MomProgram() = default;
    MomProgram(const MomProgram&) = default;
    MomProgram(MomProgram&&) = default;
    MomProgram& operator=(const MomProgram&) = default;
    MomProgram& operator=(MomProgram&&) = default;
    // Hands its code's room to the next compile (mom_compiler.cpp).
    ~MomProgram();
    std::vector<MomInstruction> code;
    std::deque<MomCreator> creators;  // stable addresses for callmod operands
    int static_cells = 0;             // static cells the layout uses
    // Text lines of the code: (first instruction, line) wherever the line
    // changes, so a run error can name the line that made the instruction.
    std::vector<std::pair<int, int>> lines;
    int LineOf(int instruction) const;  // 0 when unknown
};

// The listing of a program, one line per instruction:
// "%05d: %03d: %03d: " (index, 0, 0), the trace name left-justified in 12
// characters, and the operand of push, jump, cast, callmod, callext, pushchar.
std::string mom_listing(const MomProgram& program);
// The text of one instruction as in the listing and the run trace (without the
// index columns).
std::string mom_instruction_text(const MomInstruction& instruction);
// Writes the listing to the log before a run. UI thread (under the build lock).
void Dump(const MomProgram& program);

// A float as "%f" writes it, in the C locale whatever the process locale is.
std::string mom_fixed(float value);

// Checks a program before it runs: known opcodes, operands of the right kind,
// jump targets inside the code. Returns an empty string or the first fault.
std::string mom_verify(const MomProgram& program);
