// Internals of the MOM compiler shared by the scanner, the grammar's actions,
// the symbol tables and the code generator. One compilation at a time: the
// state is process-wide and guarded by the build lock (mom_compiler.h).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/kyt_text_utils.h"
#include "mom/mom_catalog.h"
#include "mom/mom_code.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"

// Type descriptor kinds.
enum MomKind {
    K_FLOAT = 256,
    K_INT = 257,
    K_COMPLEX = 258,
    K_COUNT = 1024,  // count leaf n has kind 1024 + n
    K_ARRAY = 91,
    K_PRODUCT = 120,
    K_FUNCTION = 62,
    K_TYPEDEF = 116,
    K_MODULE = 262,
    K_CREATOR = 263,
    K_EXTERNAL = 264,
    K_POINTER = 42,
};

// A type descriptor; all of one compilation live in the registry and are
// freed together.
struct MomType {
    int kind;
    MomType* left;
    MomType* right;
};

enum MomStorage { S_STATIC = 260, S_STACK = 261 };

struct SymEntry {
    std::string name;
    MomType* type = nullptr;
    int storage = S_STATIC;
    int offset = 0;
    int width = 1;
    int entry = 0;                         // code index of functions and module types
    const MomBuiltin* callback = nullptr;  // external functions
    const MomCreator* creator = nullptr;   // built-in module types
    SymEntry* next = nullptr;
};

// A name's hash, computed once per token and used in every table it is
// looked up in: FNV-1a, since names are short. The scanner folds each letter
// in as it reads the name (`mom_name_hash_step` from `kMomNameHashStart`), so
// its bytes are walked once.
constexpr uint64_t kMomNameHashStart = 1469598103934665603ull;
constexpr uint64_t mom_name_hash_step(uint64_t hash, unsigned char c) { return (hash ^ c) * 1099511628211ull; }
inline uint64_t mom_name_hash(std::string_view name)
{
    uint64_t h = kMomNameHashStart;
    for (const char c : name)
        h = mom_name_hash_step(h, static_cast<unsigned char>(c));
    return h;
}

// The newest entry per name of one table: open addressing over (hash,
// entry), the entry holding the name. A node per name and a hash per table
// asked were a tenth of compiling a wide instrument.
class SymIndex {
public:
    // Inline: every name token asks a table or more (a miss is the common
    // answer, one probe into an empty slot).
    SymEntry* Find(std::string_view name, uint64_t hash) const
    {
        if (slots_.empty())
            return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.entry)
                return nullptr;
            if (s.hash == hash && s.entry->name == name)
                return s.entry;
        }
    }
    // Makes e the entry of its name (the newest wins). Throws bad_alloc.
    void Set(SymEntry* e, uint64_t hash);
    // Room for `more` entries beside those held before the next growth.
    // Throws bad_alloc.
    void Reserve(size_t more);

private:
    struct Slot {
        uint64_t hash = 0;
        SymEntry* entry = nullptr;
    };
    void Grow();
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The compilation's interned names: one stable copy per text, found by
// hash as SymIndex finds entries.
class NameSet {
public:
    // The copy of text, made on first sight. Throws bad_alloc.
    const char* Intern(std::string_view text);
    // The same with the text's hash (mom_name_hash) already made.
    const char* Intern(std::string_view text, uint64_t hash);
    size_t size() const { return storage_.size(); }   // the names interned
    // Room for about `names` names before the first growth: a wide text's
    // set otherwise doubles a dozen times, rehashing every name each time.
    // Throws bad_alloc.
    void Reserve(size_t names);

private:
    struct Slot {
        uint64_t hash = 0;
        const std::string* name = nullptr;
    };
    void Grow();
    void Rehash(size_t size);   // size: a power of two above twice the names held
    std::deque<std::string> storage_;
    std::vector<Slot> slots_;
};

// The symbol entries of one compilation, made a block at a time and freed
// with it: a wide text enters a name per instance, and a heap node made and
// freed for each was a thirtieth of its compile.
class SymPool {
public:
    // A fresh entry, owned by the pool. Throws bad_alloc.
    SymEntry* Make()
    {
        if (used_ == kBlock) {
            blocks_.push_back(std::make_unique<SymEntry[]>(kBlock));
            used_ = 0;
        }
        return &blocks_.back()[used_++];
    }

private:
    static constexpr size_t kBlock = 256;
    std::vector<std::unique_ptr<SymEntry[]>> blocks_;
    size_t used_ = kBlock;   // entries taken from the last block
};

struct SymTable {
    const SymTable* parent = nullptr;   // looked up through, never written to
    SymEntry* first = nullptr;
    // Newest entry per name, so lookups stay fast in large texts.
    SymIndex index;
};

struct JumpList {
    int index;
    JumpList* next;
};

// The semantic value of every grammar symbol, 16 bytes: the parser copies
// one on every shift and twice on every reduce (a 48-byte value made those
// copies a fifth of its instructions). What no symbol carries together
// shares a word. A symbol's token (VAR_NAME, FUNCTION_NAME, CREATOR_NAME,
// EXTERN_NAME) holds its entry: an entry never changes once a token can
// name it, so its fields read later are those the token was scanned with. A
// TYPE_NAME holds the type and width it stands for, NAME the interned text,
// NUM_INT and NUM_FLOAT the number; types, expressions and argument lists
// hold type and width; conditions the two lists, an else jump the true list;
// markers the code address.
struct MomValue {
    union {
        MomType* type;
        SymEntry* symbol;
        const char* name;  // interned NAME text
        JumpList* truelist;
        int ival;
        float fval;
        int addr;
    };
    union {
        int width;
        JumpList* falselist;
    };
};
static_assert(sizeof(MomValue) == 16, "a value copied per parser step stays one 16-byte unit");

// A value written whole, as the one 16-byte unit the parser copies it in
// right after the action or the scanner that made it: a value given its
// fields by narrower stores left that copy waiting until the stores were
// done (a unit cannot be read back from a store of part of it), a wait on
// every number, type and argument of a text.
using MomValueUnit = long long __attribute__((vector_size(16)));
static_assert(offsetof(MomValue, type) == 0 && offsetof(MomValue, width) == sizeof(long long) &&
                  offsetof(MomValue, falselist) == sizeof(long long),
              "the first word is the pointer or number, the second the width or false list");
inline void mom_write_value(MomValue& out, long long first, long long second)
{
    const MomValueUnit unit = {first, second};
    std::memcpy(&out, &unit, sizeof unit);
}
// Type and width, the rest zero.
inline void mom_set_typed(MomValue& out, MomType* type, int width)
{
    mom_write_value(out, static_cast<long long>(reinterpret_cast<std::uintptr_t>(type)),
                    static_cast<long long>(static_cast<unsigned>(width)));
}
// A pointer first word (entry, name), the rest zero.
inline void mom_set_pointer(MomValue& out, const void* word)
{
    mom_write_value(out, static_cast<long long>(reinterpret_cast<std::uintptr_t>(word)), 0);
}
// A number's bits as the first word, the rest zero.
inline void mom_set_number(MomValue& out, int bits)
{
    mom_write_value(out, static_cast<long long>(static_cast<unsigned>(bits)), 0);
}

struct MomParam {
    MomType* type;
    int offset;
};

// The repository's module types and the predeclared functions as a compile
// declares them, made once per repository and count of type changes and
// then read by every compile (mom_symbols.cpp).
struct MomDeclaredTypes;

struct MomCompiler {
    // Input and scanner position.
    std::string_view text;
    // Whether a 0 byte follows text (the stream's copy is a string): the
    // scanner's runs then stop there without a bound to test.
    bool text_nul_ended = false;
    size_t pos = 0;
    int line = 1;
    // Text of the token last returned: a view into text (or a literal), so
    // that no token is copied.
    std::string_view token;
    bool in_include = false;

    // Errors.
    bool error_flag = false;
    std::vector<std::string> errors;
    const MomTypeCatalog* catalog = nullptr;
    // Set before the first token (the options do not change during a compile).
    MomCompileOptions options;
    // Whether the options trace, found at the first asking: every token and
    // symbol look-up asks, and the sink's test is a call.
    mutable bool tracing_known = false;
    mutable bool tracing = false;

    // Descriptors, interned names, tables.
    std::deque<MomType> registry;
    // The scalar leaves (int, float, complex), each made once: nothing
    // changes a leaf, and every number of a text asked for a new one.
    MomType* scalar_int = nullptr;
    MomType* scalar_float = nullptr;
    MomType* scalar_complex = nullptr;
    NameSet names;
    SymPool sym_entries;   // every table's entries
    std::vector<SymTable*> static_tables, stack_tables;
    std::vector<int> static_offsets, stack_offsets;

    // Code.
    std::unique_ptr<MomProgram> program;
    std::deque<JumpList> list_pool;
    bool code_full = false;
    // What the inline emit may take without asking again: while line is
    // emit_line, an instruction below code index emit_room needs no growth,
    // no new line entry and no armed allocation failure. The out-of-line
    // emit sets both after each append it makes; 0 sends every emit there.
    size_t emit_room = 0;
    int emit_line = 0;

    // The declared types this compile reads beneath its own static table, or
    // null when it declared them itself.
    std::shared_ptr<const MomDeclaredTypes> declared;

    // The function or module type being declared, and main.
    int function_entry = 0;
    std::vector<MomParam> params;
    bool main_seen = false;

    ~MomCompiler();
};

// Allocation failures: the compiler's allocation sites ask this first, so
// tests can fail the Nth allocation (countdown -1 = never). A failure that
// leaves nothing sensible to do ends the compilation with MomAbort.
extern int g_mom_allocation_countdown;
// Inline: every instruction emitted asks.
inline bool mom_allocation_fails()
{
    if (g_mom_allocation_countdown < 0)
        return false;
    return g_mom_allocation_countdown-- == 0;
}
struct MomAbort {};

// Reporting and traces.
void report_error(MomCompiler* cc, const char* message);
void mom_trace(MomCompiler* cc, const char* format, ...) __attribute__((format(printf, 2, 3)));
// True when the compile traces: a caller whose trace arguments cost work to
// make (type texts) asks first.
__attribute__((always_inline)) inline bool mom_tracing(const MomCompiler* cc)
{
    if (!cc->tracing_known) {
        cc->tracing = cc->options.trace || cc->options.trace_to_log;
        cc->tracing_known = true;
    }
    return cc->tracing;
}
void mom_sym_trace(MomCompiler* cc, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Scanner and parser.
int mom_lex(MomValue* value, MomCompiler* cc);
int mom_parse(MomCompiler* cc);

// Types.
MomType* build_type(MomCompiler* cc, MomType* left, int kind, MomType* right);
MomType* mom_float(MomCompiler* cc);
MomType* mom_int(MomCompiler* cc);
MomType* mom_complex(MomCompiler* cc);
MomType* mom_array(MomCompiler* cc, MomType* element_chain, int n);
MomType* mom_module_type(MomCompiler* cc, int inputs, int outputs);
MomType* attach_base(MomType* base, MomType* dimensions);
bool mom_is_scalar(const MomType* t);
int mom_count_of(const MomType* leaf);  // n of a count leaf
std::string mom_type_text(const MomType* t);
bool same_type(const MomType* a, const MomType* b);
int assignment_conversion(const MomType* target, const MomType* source);
MomType* arithmetic_type(MomCompiler* cc, MomType* a, MomType* b);
bool check_arguments(MomCompiler* cc, const MomType* parameters, const MomType* arguments);
bool index_check(const MomType* t);

// Symbol tables and scopes.
const char* put_name(MomCompiler* cc, std::string_view text);
// The same with the text's hash (mom_name_hash) already made.
const char* put_name(MomCompiler* cc, std::string_view text, uint64_t hash);
SymTable* make_sym_table(MomCompiler* cc, SymTable* parent);
void push_static_table(MomCompiler* cc, SymTable* t);
void pop_static_table(MomCompiler* cc);
void push_stack_table(MomCompiler* cc, SymTable* t);
void pop_stack_table(MomCompiler* cc);
void push_static_offset(MomCompiler* cc, int offset);
void pop_static_offset(MomCompiler* cc);
void push_stack_offset(MomCompiler* cc, int offset);
void pop_stack_offset(MomCompiler* cc);
SymTable* current_static_table(MomCompiler* cc);
SymTable* current_stack_table(MomCompiler* cc);
int allocate_static(MomCompiler* cc, int n);
int allocate_stack(MomCompiler* cc, int n);
SymEntry* enter_sym(MomCompiler* cc, SymTable* table, const char* name, MomType* type, int width, int offset,
                    int storage);
// The same with the name's hash (mom_name_hash) already made.
SymEntry* enter_sym(MomCompiler* cc, SymTable* table, const char* name, uint64_t hash, MomType* type, int width,
                    int offset, int storage);
SymEntry* lookup(MomCompiler* cc, SymTable* table, const char* name);
// The same with the name's hash (mom_name_hash) already made.
SymEntry* lookup(MomCompiler* cc, SymTable* table, std::string_view name, uint64_t hash);
// What a name token stands for: the newest entry of the innermost stack table
// that has the name, else of the innermost static one; null when none has it.
// One walk over both chains (traced as the two look-ups when tracing).
SymEntry* lookup_visible(MomCompiler* cc, std::string_view name, uint64_t hash);
void mom_declare_predeclared(MomCompiler* cc);
// The creator a callmod of a module type's entry takes: the program's own
// copy of the type's creator.
const MomCreator* mom_entry_creator(const MomCompiler* cc, const SymEntry* e);
void mom_free_tables(MomCompiler* cc);

// Code generation.
// Out of line: the code or the line table must grow, an allocation failure
// is armed, or the code is full.
int emit_insruction_grow(MomCompiler* cc, int opcode, MomCell operand);
// Inline: a wide text emits some 30 instructions per module, and the call
// through a wrapper and its checks were a twentieth of the build. The fast
// path takes only the room the slow path left (emit_room, emit_line), so it
// allocates nothing; what it writes is what the slow path writes. Always
// inlined with emit and emit_int: left to itself the compiler calls out to a
// copy of emit, whose call and register saves cost more than the append.
__attribute__((always_inline)) inline int emit_insruction(MomCompiler* cc, int opcode, MomCell operand)
{
    auto& code = cc->program->code;
    const size_t n = code.size();
    if (n < cc->emit_room && cc->line == cc->emit_line) {
        if (code.size() == code.capacity())
            __builtin_unreachable();   // emit_room never passes the capacity: the append never reallocates
        MomInstruction& in = code.emplace_back();
        in.opcode = opcode;
        in.tag = operand.tag;
        in.v = operand.v;
        return static_cast<int>(n);
    }
    return emit_insruction_grow(cc, opcode, operand);
}
inline MomCell mom_int_cell(int tag, int value)
{
    MomCell c;
    c.tag = tag;
    c.v.i = value;
    return c;
}
__attribute__((always_inline)) inline int emit(MomCompiler* cc, int opcode) { return emit_insruction(cc, opcode, mom_int_cell(T_INT, 0)); }
__attribute__((always_inline)) inline int emit_int(MomCompiler* cc, int opcode, int value)
{
    return emit_insruction(cc, opcode, mom_int_cell(T_INT, value));
}
int emit_float(MomCompiler* cc, int opcode, float value);
int emit_complex(MomCompiler* cc, int opcode, float re, float im);
int emit_module(MomCompiler* cc, int opcode, t_module* m);
inline int emit_char(MomCompiler* cc, int opcode, char ch)
{
    MomCell c;
    c.tag = T_CHAR;
    c.v.ch = ch;
    return emit_insruction(cc, opcode, c);
}
inline int emit_address(MomCompiler* cc, int opcode, int tag, int offset)
{
    return emit_insruction(cc, opcode, mom_int_cell(tag, offset));
}
int emit_cast(MomCompiler* cc, int kind);
int next_code_index(MomCompiler* cc);
JumpList* makelist(MomCompiler* cc, int index);
JumpList* merge(MomCompiler* cc, JumpList* a, JumpList* b);
void backpatch(MomCompiler* cc, JumpList* list, int target);

// Grammar actions (mom_actions.cpp), named after the productions.
void act_begin_program(MomCompiler* cc);
void act_end_program(MomCompiler* cc);
void act_static_declaration(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims);
void act_typedef(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims);
void act_function_start(MomCompiler* cc);
void act_function_body_start(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& params);
void act_function_end(MomCompiler* cc);
void act_module_start(MomCompiler* cc);
void act_module_body_start(MomCompiler* cc, const MomValue& name, const MomValue& inputs, const MomValue& outputs,
                           const MomValue& params);
void act_module_end(MomCompiler* cc);
void act_main_body_start(MomCompiler* cc, const MomValue& inputs, const MomValue& outputs, const MomValue& name);
void act_main_end(MomCompiler* cc);
void act_parameter(MomCompiler* cc, MomValue& out, const MomValue* list, const MomValue& type, const MomValue& name);
void act_dimension(MomCompiler* cc, MomValue& out, const MomValue& dims, const MomValue& count);
void act_local_declaration(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims);
void act_block_start(MomCompiler* cc);
void act_block_end(MomCompiler* cc);
void act_assignment(MomCompiler* cc, const MomValue& lvalue, const MomValue& expr);
void act_lvalue_variable(MomCompiler* cc, MomValue& out, const MomValue& var);
void act_lvalue_index(MomCompiler* cc, MomValue& out, const MomValue& lvalue, const MomValue& index);
void act_instance_start(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& commit);
void act_creator_instance_end(MomCompiler* cc, const MomValue& creator, const MomValue& name, const MomValue& args);
void act_module_instance_end(MomCompiler* cc, const MomValue& type, const MomValue& args);
void act_arithmetic(MomCompiler* cc, MomValue& out, const MomValue& a, int op, const MomValue& b);
void act_call_start(MomCompiler* cc);
void act_function_call(MomCompiler* cc, MomValue& out, const MomValue& function, const MomValue& args);
void act_external_call(MomCompiler* cc, MomValue& out, const MomValue& function, const MomValue& args);
void act_call_value(MomCompiler* cc, const MomValue& call);
void act_argument(MomCompiler* cc, MomValue& out, const MomValue* list, const MomValue& expr);
void act_relation(MomCompiler* cc, MomValue& out, int opcode, bool swapped);
void act_or(MomCompiler* cc, MomValue& out, const MomValue& c1, const MomValue& mark, const MomValue& c2);
void act_and(MomCompiler* cc, MomValue& out, const MomValue& c1, const MomValue& mark, const MomValue& c2);
void act_if(MomCompiler* cc, const MomValue& cond, const MomValue& mark);
void act_if_else(MomCompiler* cc, const MomValue& cond, const MomValue& mark1, const MomValue& else_jump,
                 const MomValue& mark2);
void act_while(MomCompiler* cc, const MomValue& mark1, const MomValue& cond, const MomValue& mark2);
