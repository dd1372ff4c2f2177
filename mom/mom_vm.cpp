// The MOM virtual machine's run loop, its instructions and module creation.
// The state of a run lives in one MomRun; runs take turns under the build lock.
#include "mom/mom_vm.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "framework/kyt_report.h"
#include "modular/build_budget.h"
#include "modular/creation_args.h"
#include "modular/engine_limits.h"
#include "modular/module.h"

namespace {
const char kRunSource[] = "duriri_run";
const int kRunLine = 99;

const char* const kRunErrorMessages[] = {
#define MOM_RUN_ERROR_TEXT(name, message) message,
    MOM_RUN_ERRORS(MOM_RUN_ERROR_TEXT)
#undef MOM_RUN_ERROR_TEXT
};

bool is_number(int tag) { return tag == T_INT || tag == T_FLOAT; }
bool is_address(int tag) { return tag == T_STATIC_OFFSET || tag == T_STACK_OFFSET; }
float as_float(const MomCell& c) { return c.tag == T_INT ? static_cast<float>(c.v.i) : c.v.f; }

MomCell make_int(int tag, int value)
{
    MomCell c;
    c.tag = tag;
    c.v.i = value;
    return c;
}

MomCell make_complex(float re, float im)
{
    MomCell c;
    c.tag = T_COMPLEX;
    c.v.c[0] = re;
    c.v.c[1] = im;
    return c;
}

// Copies a cell; only the machine's value tags may be copied.
int operandcpy(MomCell& to, const MomCell& from)
{
    switch (from.tag) {
    case T_FLOAT:
    case T_INT:
    case T_COMPLEX:
    case T_STATIC_OFFSET:
    case T_STACK_OFFSET:
    case T_MODULE:
    case T_CHAR:
        to = from;
        return MOM_ERR_ok;
    default:
        return MOM_ERR_operandcpy;
    }
}

// The run loop jumps from handler to handler where the compiler has labels
// as values (GCC, and clang); elsewhere it runs a switch.
#if defined(__GNUC__)
#define MOM_THREADED_DISPATCH 1
#else
#define MOM_THREADED_DISPATCH 0
#endif

#if MOM_THREADED_DISPATCH
// One past the largest opcode: the size of the run loop's handler table.
constexpr int kOpcodeSlots = [] {
    int largest = 0;
#define MOM_CODE_OF(name, opcode, trace, operand, pops, pushes) largest = std::max(largest, static_cast<int>(opcode));
    MOM_OPCODES(MOM_CODE_OF)
#undef MOM_CODE_OF
    return largest + 1;
}();
#endif

// Wrapping int arithmetic: MOM ints wrap rather than being undefined.
int wrap(long long v) { return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v))); }

void append_int(std::string& s, long long v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// As mom_fixed writes it, without a string of its own. A whole number below
// 2^24 (every float there is exact, and rates, block sizes and most creation
// numbers are such) is its digits and ".000000", the sign bit's "-" first as
// the fixed format writes it (so -0 is "-0.000000"): the same text, without
// the general conversion that was a third of making a module's text.
void append_fixed(std::string& s, float f)
{
    if (const float magnitude = std::fabs(f); magnitude < 16777216.0f && std::trunc(magnitude) == magnitude) {
        if (std::signbit(f))
            s += '-';
        append_int(s, static_cast<long long>(magnitude));
        s += ".000000";
        return;
    }
    const double d = f;
    if (std::isnan(d)) {
        s += mom_fixed(f);
        return;
    }
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
}

// A cell's text and the blank after it, as append_int or append_fixed and a
// ' ' write them, in one append: a creation's text is mostly such numbers,
// and each number and blank appended alone was a capacity check and a copy.
void append_int_blank(std::string& s, long long v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr++ = ' ';
    s.append(buf, r.ptr);
}

void append_fixed_blank(std::string& s, float f)
{
    if (const float magnitude = std::fabs(f); magnitude < 16777216.0f && std::trunc(magnitude) == magnitude) {
        static constexpr char kPoint[] = ".000000 ";
        char buf[40];
        char* at = buf;
        if (std::signbit(f))
            *at++ = '-';
        at = std::to_chars(at, buf + sizeof buf - (sizeof kPoint - 1), static_cast<long long>(magnitude)).ptr;
        memcpy(at, kPoint, sizeof kPoint - 1);
        s.append(buf, at + sizeof kPoint - 1);
        return;
    }
    append_fixed(s, f);
    s += ' ';
}

// A number as a person reads it: the shortest text that reads back (C
// locale, never the stream's).
void append_number(std::string& s, double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// The depth of every module a run made, by its address: an open-addressed
// table, since a node per module was a tenth of the machine's own time in
// a wide instrument. Answers as a map would: the last depth set, or none.
class ModuleDepths {
public:
    // The depth set for m, or -1.
    int Find(const t_module* m) const
    {
        if (slots_.empty())
            return -1;
        for (size_t i = Home(m);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].module == m)
                return slots_[i].depth;
            if (!slots_[i].module)
                return -1;
        }
    }

    void Set(const t_module* m, int depth)
    {
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        for (size_t i = Home(m);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].module == m) {
                slots_[i].depth = depth;
                return;
            }
            if (!slots_[i].module) {
                slots_[i] = {m, depth};
                ++used_;
                return;
            }
        }
    }

private:
    struct Slot {
        const t_module* module = nullptr;
        int depth = 0;
    };

    size_t Home(const t_module* m) const
    {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        used_ = 0;
        for (const Slot& s : old)
            if (s.module)
                Set(s.module, s.depth);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace

const char* mom_run_error_message(int error)
{
    const int count = static_cast<int>(sizeof kRunErrorMessages / sizeof kRunErrorMessages[0]);
    return (error >= 0 && error < count) ? kRunErrorMessages[error] : "unknown run error";
}

const MomCell* MomMachine::Argument(int k) const
{
    if (k < 0 || k >= sp_)
        return nullptr;
    const long long index = static_cast<long long>(dx_) + k;
    if (index < 0 || index >= static_cast<long long>(data_.size()))
        return nullptr;
    return &data_[static_cast<size_t>(index)];
}

// The machine's operand stack: a cell array that grows by doubling up to the
// operand limit. Its push is a compare and a store inline in the run loop;
// std::vector's push_back, in a loop this large, was compiled out of line.
namespace {
class OperandStack {
public:
    static_assert(std::is_trivially_copyable_v<MomCell>, "cells move by realloc");
    OperandStack() = default;
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;
    ~OperandStack() { std::free(cells_); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    MomCell& back() { return cells_[size_ - 1]; }
    MomCell& operator[](size_t k) { return cells_[k]; }
    void pop_back() { --size_; }
    // False, the stack unchanged, when its room could not grow.
    bool push_back(const MomCell& c)
    {
        if (size_ == capacity_ && !grow(size_ + 1)) [[unlikely]]
            return false;
        cells_[size_++] = c;
        return true;
    }
    // Room for at least n cells; false, the stack unchanged, if it could not
    // be had.
    bool reserve(size_t n) { return n <= capacity_ || grow(n); }

private:
    __attribute__((noinline)) bool grow(size_t at_least)
    {
        size_t room = capacity_ ? capacity_ * 2 : 16;
        if (room < at_least)
            room = at_least;
        auto* grown = static_cast<MomCell*>(std::realloc(cells_, room * sizeof(MomCell)));
        if (!grown)
            return false;
        cells_ = grown;
        capacity_ = room;
        return true;
    }

    MomCell* cells_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
}  // namespace

// The machine's every-instruction steps, inlined into the run loop: a call
// per instruction and per push was a third of running a wide instrument.
#define MOM_HOT inline __attribute__((always_inline))

struct MomRun : MomMachine {
    std::shared_ptr<const MomProgram> program;
    const MomRunOptions& options;
    bool logging;
    // The static area: the cells the program's layout uses, grown to the
    // whole area (static_limit cells, never written ones reading as tag 0)
    // only when an address past the layout is met. Clearing the whole area
    // on every build was a tenth of a small instrument's build.
    std::vector<MomCell> statics;
    int static_limit = 0;
    OperandStack ops;
    bool ops_allocated = false;
    std::string strings;  // byte 0 is the bottom mark once allocated
    bool strings_allocated = false;
    MomCell commit;   // the commit value register, "ln" in the opcodes and run errors
    int ip = 0;
    t_module* root = nullptr;
    // Containers above each module made so far, and their count: the tree's
    // limits hold whatever the text asks.
    ModuleDepths depth_of;
    int module_count = 0;
    const int module_limit = build_budget_module_count();
    // Where each call in progress was made (puship), so that an error in a
    // sub-patch's prologue names the instance line that asked for it.
    std::vector<int> call_sites;
    int error_line = 0;   // the text line a limit error names
    // A module that could not be made: "<instance> <type>: <reason>".
    std::string refusal;
    // The frame's cells and the creation text of the module being made,
    // kept from module to module so that their room is allocated once per
    // run, not twice per module.
    std::string creation_params, creation_spec;
    // The creation texts (before their names) of the last few frames, by
    // everything creation_text_into reads: modules of one type made with
    // the same numbers take the text instead of writing it again.
    struct KeptCreationText {
        bool valid = false;
        t_creation_rule rule = t_creation_rule::standard;
        int rate = 0, block = 0;
        std::string params, text;
    };
    KeptCreationText kept_texts[4];   // four: the hash below takes two bits

    // The line of the text that asked for the module being made: the
    // instance line itself, or for a sub-patch container the line that
    // called the sub-patch.
    int asking_line(bool container) const
    {
        const int at = container && !call_sites.empty() ? call_sites.back() : ip;
        return program ? program->LineOf(at) : 0;
    }

    MomRun(std::shared_ptr<const MomProgram> p, MomEngine& engine, const MomRunOptions& o)
        : program(std::move(p)), options(o), logging(o.log || o.trace_to_log)
    {
        engine_ = &engine;
        mp_.tag = T_MODULE;
        mp_.v.m = nullptr;
        commit = make_int(T_INT, 0);
    }

    void log_text(const std::string& text)
    {
        if (options.log)
            options.log(text);
        else if (options.trace_to_log)
            KytLog(kRunSource, kRunLine, "%s", text.c_str());
    }

    void log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!logging)
            return;
        char text[2048];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        log_text(text);
    }

    void run_log(const std::string& message)
    {
        if (!logging)
            return;
        log_text("run log : " + message + " \n");
        log("ip = %d\t sp = %d\t dx = %d \n", ip, sp_, dx_);
    }

    // Operand stack.
    // By value: the cell travels in registers, not through memory just
    // written (most pushes are cells made a moment before).
    MOM_HOT int push(MomCell c)
    {
        if (ops.size() >= static_cast<size_t>(kMomMaxOperandCells))
            return MOM_ERR_operand_overflow;
        MomCell copy;
        if (int e = operandcpy(copy, c))
            return e;
        if (!ops.push_back(copy))
            return MOM_ERR_push_stack_memory;
        ops_allocated = true;
        return MOM_ERR_ok;
    }

    MOM_HOT int top(MomCell*& c)
    {
        if (!ops_allocated)
            return MOM_ERR_pop_stack_null;
        if (ops.empty())
            return MOM_ERR_pop_stack_empty;
        c = &ops.back();
        return MOM_ERR_ok;
    }

    MOM_HOT int pop()
    {
        MomCell* c;
        if (int e = top(c))
            return e;
        ops.pop_back();
        return MOM_ERR_ok;
    }

    // The top popped into a register that holds cells of one tag; wrong when
    // the top has another.
    MOM_HOT int pop_tagged(MomCell& into, int tag, int wrong)
    {
        MomCell* c;
        if (int e = top(c))
            return e;
        if (c->tag != tag)
            return wrong;
        into = *c;
        ops.pop_back();
        return MOM_ERR_ok;
    }

    // Left and right: the cell below the top and the top.
    MOM_HOT int top_two(MomCell*& left, MomCell*& right)
    {
        if (!ops_allocated)
            return MOM_ERR_pop_stack_null;
        if (ops.size() < 2)
            return MOM_ERR_pop_stack_empty;
        right = &ops[ops.size() - 1];
        left = &ops[ops.size() - 2];
        return MOM_ERR_ok;
    }

    // A register value popped from the stack: an int or an address.
    MOM_HOT int pop_register(int& value, long long low, long long high)
    {
        MomCell* c;
        if (int e = top(c))
            return e;
        if (c->tag != T_INT && !is_address(c->tag))
            return MOM_ERR_bad_register;
        if (c->v.i < low || c->v.i > high)
            return MOM_ERR_bad_register;
        value = c->v.i;
        ops.pop_back();
        return MOM_ERR_ok;
    }

    // Data stack cell dx + o, growing the frame for a store.
    MOM_HOT int data_cell(int o, bool store, MomCell*& cell)
    {
        if (o < 0)
            return MOM_ERR_stack_range;
        const long long index = static_cast<long long>(dx_) + o;
        if (store) {
            // A store past sp grows the frame, and the data stack becomes
            // exactly dx + o + 1 cells.
            if (o >= sp_ || index >= static_cast<long long>(data_.size())) {
                if (index + 1 > kMomMaxDataCells)
                    return MOM_ERR_data_overflow;
                if (o >= sp_)
                    sp_ = o + 1;
                const size_t cells = static_cast<size_t>(index + 1);
                if (cells == data_.size() + 1 && cells <= data_.capacity()) {
                    // A frame's locals are stored one after the other: one new
                    // cell in room already held, without resize's general path.
                    data_.emplace_back();
                } else {
                    try {
                        data_.resize(cells);
                    } catch (const std::bad_alloc&) {
                        return MOM_ERR_add_stack_memory;
                    }
                }
            }
        } else if (index < 0 || index >= static_cast<long long>(data_.size())) {
            return MOM_ERR_stack_range;
        }
        cell = &data_[static_cast<size_t>(index)];
        return MOM_ERR_ok;
    }

    int static_cell(int o, MomCell*& cell)
    {
        if (o < 0 || o >= static_limit)
            return MOM_ERR_static_range;
        if (o >= static_cast<int>(statics.size())) {
            try {
                statics.resize(static_cast<size_t>(static_limit));
            } catch (const std::bad_alloc&) {
                return MOM_ERR_static_memory;
            }
        }
        cell = &statics[static_cast<size_t>(o)];
        return MOM_ERR_ok;
    }

    // String stack: level 0 is the top string, 1 the one below. The view
    // lasts until the next push or pop of a string.
    std::string_view string_view_at(int level) const
    {
        if (strings.size() <= 1)
            return {};
        size_t end = strings.size();
        if (strings[end - 1] == '\0')
            --end;
        for (;;) {
            const size_t nul = end == 0 ? 0 : strings.rfind('\0', end - 1);
            const size_t start = nul + 1;
            if (level == 0)
                return start <= end ? std::string_view(strings).substr(start, end - start) : std::string_view();
            if (nul == 0)
                return {};
            end = nul;
            --level;
        }
    }
    std::string string_at(int level) const { return std::string(string_view_at(level)); }

    int execute();
    // One instruction's line in the log, before it runs.
    void trace(const MomInstruction& in)
    {
        char head[64];
        snprintf(head, sizeof head, "%05d: %03d: %03d: ", ip, sp_, dx_);
        log_text(head + mom_instruction_text(in) + "\n");
    }
    int arithmetic(int op);
    // The two cells popped and compared: holds tells whether the relation
    // does, and so whether the next instruction (the jump) is skipped.
    int compare(int op, bool& holds);
    int cast(int kind);
    int callmod(const MomCreator& creator);
    std::string outside_range(const MomCreator& creator);
    std::string fail(int error);
    MomRunResult run(int static_size);
};

int MomRun::arithmetic(int op)
{
    MomCell *lp, *rp;
    if (int e = top_two(lp, rp))
        return e;
    const MomCell l = *lp, r = *rp;
    MomCell out;
    const int a = l.tag, b = r.tag;

    if (is_address(a) || is_address(b)) {
        const long long x = l.v.i, y = r.v.i;
        long long value = 0;
        int tag = 0;
        if (op == OP_add) {
            if (is_address(a) && b == T_INT)
                tag = a;
            else if (a == T_INT && is_address(b))
                tag = b;
            else if (a == T_STACK_OFFSET && b == T_STACK_OFFSET)
                tag = T_STACK_OFFSET;
            // Only indexing adds an int to an address: a negative one is an
            // index below the array.
            if ((a == T_INT && x < 0) || (b == T_INT && y < 0))
                return tag ? MOM_ERR_negative_index : MOM_ERR_type_mismatch;
            value = x + y;
        } else if (op == OP_sub) {
            if (is_address(a) && b == T_INT)
                tag = a;
            else if (a == T_INT && b == T_STATIC_OFFSET)
                tag = T_STATIC_OFFSET;
            else if ((a == T_INT || a == T_STACK_OFFSET) && b == T_STACK_OFFSET)
                tag = T_STACK_OFFSET;
            value = x - y;
        } else if (op == OP_mul) {
            if ((a == T_INT || a == T_STACK_OFFSET) && (b == T_INT || b == T_STACK_OFFSET))
                tag = a;
            value = x * y;
        }
        if (!tag)
            return MOM_ERR_type_mismatch;
        if (value < INT_MIN || value > INT_MAX)
            return tag == T_STATIC_OFFSET ? MOM_ERR_static_range : MOM_ERR_stack_range;
        out = make_int(tag, static_cast<int>(value));
    } else if (a == T_INT && b == T_INT) {
        const long long x = l.v.i, y = r.v.i;
        switch (op) {
        case OP_add: out = make_int(T_INT, wrap(x + y)); break;
        case OP_sub: out = make_int(T_INT, wrap(x - y)); break;
        case OP_mul: out = make_int(T_INT, wrap(x * y)); break;
        default:
            if (y == 0)
                return MOM_ERR_division_by_zero;
            out = make_int(T_INT, wrap(x / y));
            break;
        }
    } else if (is_number(a) && is_number(b)) {
        const float x = as_float(l), y = as_float(r);
        out.tag = T_FLOAT;
        switch (op) {
        case OP_add: out.v.f = x + y; break;
        case OP_sub: out.v.f = x - y; break;
        case OP_mul: out.v.f = x * y; break;
        default: out.v.f = x / y; break;
        }
    } else if (a == T_COMPLEX && b == T_COMPLEX) {
        const float p = l.v.c[0], q = l.v.c[1], s = r.v.c[0], t = r.v.c[1];
        switch (op) {
        case OP_add: out = make_complex(p + s, q + t); break;
        case OP_sub: out = make_complex(p - s, q - t); break;
        case OP_mul: out = make_complex(p * s - q * t, q * s + p * t); break;
        default: {
            const float d = s * s + t * t;
            out = make_complex((p * s + q * t) / d, (q * s - p * t) / d);
            break;
        }
        }
    } else if (a == T_COMPLEX && is_number(b)) {
        const float p = l.v.c[0], q = l.v.c[1], n = as_float(r);
        switch (op) {
        case OP_add: out = make_complex(p + n, q); break;
        case OP_sub: out = make_complex(p - n, q); break;
        case OP_mul: out = make_complex(p * n, q * n); break;
        default: {
            const float inv = 1.0f / n;
            out = make_complex(p * inv, q * inv);
            break;
        }
        }
    } else if (is_number(a) && b == T_COMPLEX) {
        const float n = as_float(l), s = r.v.c[0], t = r.v.c[1];
        switch (op) {
        case OP_add: out = make_complex(n + s, t); break;
        case OP_sub: out = make_complex(n - s, -t); break;
        case OP_mul: out = make_complex(n * s, n * t); break;
        default: {
            const float d = s * s + t * t;
            out = make_complex(n * s / d, n * -t / d);
            break;
        }
        }
    } else {
        return MOM_ERR_type_mismatch;
    }
    ops.pop_back();
    ops.back() = out;
    return MOM_ERR_ok;
}

int MomRun::compare(int op, bool& holds)
{
    MomCell *lp, *rp;
    if (int e = top_two(lp, rp))
        return e;
    const MomCell l = *lp, r = *rp;
    bool result = false;
    if (l.tag == T_INT && r.tag == T_INT) {
        result = op == OP_eq ? l.v.i == r.v.i : op == OP_less ? l.v.i < r.v.i : l.v.i <= r.v.i;
    } else if (is_number(l.tag) && is_number(r.tag)) {
        const float x = as_float(l), y = as_float(r);
        result = op == OP_eq ? x == y : op == OP_less ? x < y : x <= y;
    } else if (op == OP_eq && l.tag == T_COMPLEX && r.tag == T_COMPLEX) {
        result = l.v.c[0] == r.v.c[0] && l.v.c[1] == r.v.c[1];
    } else if (op == OP_eq && l.tag == T_COMPLEX && is_number(r.tag)) {
        result = l.v.c[0] == as_float(r) && l.v.c[1] == 0.0f;
    } else if (op == OP_eq && is_number(l.tag) && r.tag == T_COMPLEX) {
        result = r.v.c[0] == as_float(l) && r.v.c[1] == 0.0f;
    } else {
        return MOM_ERR_type_mismatch;
    }
    ops.pop_back();
    ops.pop_back();
    holds = result;
    return MOM_ERR_ok;
}

int MomRun::cast(int kind)
{
    MomCell* c;
    if (int e = top(c))
        return e;
    switch (kind) {
    case T_INT:
        return c->tag == T_INT ? MOM_ERR_ok : MOM_ERR_illegal_cast;
    case T_COMPLEX:
        if (c->tag == T_INT || c->tag == T_FLOAT)
            *c = make_complex(as_float(*c), 0.0f);
        else if (c->tag != T_COMPLEX)
            return MOM_ERR_illegal_cast;
        return MOM_ERR_ok;
    case T_FLOAT:
        if (c->tag == T_INT) {
            const float f = static_cast<float>(c->v.i);
            c->tag = T_FLOAT;
            c->v.f = f;
        } else if (c->tag != T_FLOAT) {
            return MOM_ERR_illegal_cast;
        }
        return MOM_ERR_ok;
    default:
        return MOM_ERR_ok;
    }
}

// The first argument of the frame outside the range its type's record
// gives, as the tail of a refusal with no reason of the creator's own:
// ": argument 3, Cutoff Frequency (Hz), is -5, outside 1 .. 20000". The
// arguments the machine replaces (the rule's rate and block) are not looked
// at; empty when every argument is inside, or the record names none.
std::string MomRun::outside_range(const MomCreator& creator)
{
    if (!creator.arguments || creator.arguments->empty() || creator.arguments->size() != static_cast<size_t>(sp_))
        return "";
    const std::vector<MomArgumentInfo>& arguments = *creator.arguments;
    // The constant rule's first argument keeps the builder's range (1 .. 10)
    // while instruments pass a rate there: its refusals get no hint.
    size_t first = 0;
    switch (creator.rule) {
    case t_creation_rule::standard: first = 2; break;
    case t_creation_rule::skip_one: first = 1; break;
    default: return "";
    }
    for (size_t k = first; k < arguments.size(); ++k) {
        const MomCell* c = Argument(static_cast<int>(k));
        if (!c || (c->tag != T_INT && c->tag != T_FLOAT))
            continue;
        const double v = c->tag == T_INT ? double(c->v.i) : double(c->v.f);
        const MomArgumentInfo& a = arguments[k];
        if (v >= a.min && v <= a.max)
            continue;
        std::string text = ": argument " + std::to_string(k + 1) + ", " + a.name + ", is ";
        if (c->tag == T_INT)
            append_int(text, c->v.i);
        else
            append_number(text, v);
        text += ", outside ";
        append_number(text, a.min);
        text += " .. ";
        append_number(text, a.max);
        return text;
    }
    return "";
}

int MomRun::callmod(const MomCreator& creator)
{
    const bool container = creator.rule == t_creation_rule::container;

    // 1. The frame's cells as text.
    std::string& params = creation_params;
    params.clear();
    params.reserve(64);
    for (int k = 0; k < sp_; ++k) {
        const MomCell* c = Argument(k);
        if (!c)
            return MOM_ERR_stack_range;
        switch (c->tag) {
        case T_INT: append_int_blank(params, c->v.i); break;
        case T_FLOAT: append_fixed_blank(params, c->v.f); break;
        case T_CHAR: params += c->v.ch; break;
        default: return MOM_ERR_illegal_params;
        }
    }

    // 2. The synth's sample rate and block size replace the placeholders.
    std::string& text = creation_spec;
    const int rate = engine_->SampleRate(), block = engine_->BlockSize();
    // The creator's address picks the entry (hashed: creators lie at a
    // common stride, which would fold a few types onto one entry).
    const uint64_t way = (uint64_t{reinterpret_cast<uintptr_t>(&creator)} * 0x9E3779B97F4A7C15ull) >> (64 - 2);
    KeptCreationText& kept = kept_texts[way];
    if (kept.valid && kept.rule == creator.rule && kept.rate == rate && kept.block == block && kept.params == params) {
        text.assign(kept.text);
    } else {
        creation_text_into(text, creator.rule, params, rate, block);
        kept.valid = true;
        kept.rule = creator.rule;
        kept.rate = rate;
        kept.block = block;
        kept.params = params;
        kept.text = text;
    }

    // 3. The names from the string stack.
    if (container) {
        text += string_view_at(0);
        text += ' ';
        text += string_view_at(1);
        text += ' ';
    } else {
        text += string_view_at(0);
        text += ' ';
    }

    // 4. Only the root container is made outside a container.
    if (container) {
        if (!mom_is_real_module(mp_.v.m) && root)
            return MOM_ERR_mp_null;
        if (logging)  // the message is not even made otherwise: every module passes here
            run_log("create_typed_module (" + text + ")");
    } else {
        if (mp_.tag != T_MODULE)
            return MOM_ERR_mp_must_be_module;
        if (!mom_is_real_module(mp_.v.m))
            return MOM_ERR_mp_null;
        if (logging)
            run_log("params = " + text);
    }
    if (commit.tag != T_INT)
        return MOM_ERR_ln_must_be_int;

    // Limits of the tree, before anything is made.
    int depth = 0;
    if (mom_is_real_module(mp_.v.m)) {
        const int parent = depth_of.Find(mp_.v.m);
        depth = (parent < 0 ? 0 : parent) + 1;
    }
    if (depth > kModuleDepthMax) {
        error_line = asking_line(container);
        return MOM_ERR_tree_depth;
    }

    // 5. Create it. A creator that makes nothing tells why (module_refuse);
    // the user hears the line, the module, its type and that reason.
    module_take_refusal();
    t_module* m = container ? engine_->CreateContainer(text.c_str()) : engine_->CreateModule(creator, text.c_str());
    const auto refuse = [&](std::string reason) {
        if (reason.empty())
            reason = !container && !creator.create ? "no module is made of this type"
                                                   : "cannot be made with these arguments" + outside_range(creator);
        const std::string type = container ? string_at(0) : creator.type_name;
        refusal = (container ? string_at(1) : string_at(0)) + " " + type + ": " + reason;
        error_line = asking_line(container);
        return MOM_ERR_module_null;
    };
    if (!m)
        return refuse(module_take_refusal());

    // 6. Into the current container, or the root.
    if (mom_is_real_module(mp_.v.m)) {
        if (logging) {
            const char* name = engine_->InstanceName(mp_.v.m);
            run_log(std::string("I add a module in: ") + (name ? name : ""));
        }
        engine_->AddChild(mp_.v.m, m);
    } else {
        root = m;
    }
    // Past a budget of the whole build: the module is in the tree, so the
    // failed run frees it with the rest.
    if (std::string exceeded = build_budget_exceeded(); !exceeded.empty())
        return refuse(std::move(exceeded));

    // 7, 8. Commit value, GUI writer, module index.
    if (logging) {
        const char* name = engine_->InstanceName(m);
        char line[512];
        snprintf(line, sizeof line, container ? "commit (%s, %d)" : "commit (%s, %d) ", name ? name : "", commit.v.i);
        run_log(line);
    }
    engine_->Adopt(m, commit.v.i);
    // The module is in the tree, so the failed run frees it with the rest.
    if (++module_count > module_limit) {
        error_line = asking_line(container);
        return MOM_ERR_module_count;
    }
    depth_of.Set(m, depth);

    // 9.
    ax_.tag = T_MODULE;
    ax_.v.m = m;
    return MOM_ERR_ok;
}

// Runs the program from ip to its end: MOM_ERR_ok, or the error that stopped
// it, ip at the instruction that failed.
//
// The loop counts in a local (pc), not in the member: a member is loaded and
// stored around every instruction, since any call the compiler cannot see
// through might read it. The member is brought up to date only where
// something outside the loop reads it: a trace, a print, a module's
// creation or an external call (the line they name), and every leave (the
// failing instruction of an error).
//
// With labels as values (MOM_THREADED_DISPATCH) each handler ends in a
// jump of its own to the next instruction's handler, which the branch
// predictor learns from the opcode before it: one shared jump, as a switch
// compiles, was most of the machine's own time in a wide build. Other
// compilers run the same cases through the switch. The handler's error paths
// leave through the switch's end either way.
#define MOM_LEAVE(error) \
    do {                 \
        ip = pc;         \
        return error;    \
    } while (0)
#if MOM_THREADED_DISPATCH
#define MOM_CASE(name) \
    case OP_##name:    \
    op_##name:
#define MOM_LABEL(name) op_##name:
#define MOM_FETCH()                                                          \
    do {                                                                     \
        if (pc >= count)                                                     \
            MOM_LEAVE(MOM_ERR_ok);                                           \
        if (++executed > budget)                                             \
            MOM_LEAVE(MOM_ERR_budget);                                       \
        in = code + pc;                                                      \
        if (logging) {                                                       \
            ip = pc;                                                         \
            trace(*in);                                                      \
        }                                                                    \
        e = MOM_ERR_ok;                                                      \
        const unsigned op = static_cast<unsigned>(in->opcode);               \
        goto* (op < static_cast<unsigned>(kOpcodeSlots) ? handler[op] : &&op_invalid); \
    } while (0)
#define MOM_END              \
    do {                     \
        if (e)               \
            MOM_LEAVE(e);    \
        ++pc;                \
        MOM_FETCH();         \
    } while (0)
#define MOM_GO MOM_FETCH()
#else
#define MOM_CASE(name) case OP_##name:
#define MOM_LABEL(name)
#define MOM_END break
#define MOM_GO continue
#endif
int MomRun::execute()
{
    const MomInstruction* const code = program->code.data();
    const int count = static_cast<int>(program->code.size());
    const long long budget = options.instruction_budget;
    long long executed = 0;
    const MomInstruction* in = nullptr;
    MomCell* c = nullptr;
    int e = MOM_ERR_ok;
    int pc = ip;
    bool compared = false;
#if MOM_THREADED_DISPATCH
    void* handler[kOpcodeSlots];
    std::fill(std::begin(handler), std::end(handler), &&op_invalid);
#define MOM_HANDLER(name, opcode, trace, operand, pops, pushes) handler[opcode] = &&op_##name;
    MOM_OPCODES(MOM_HANDLER)
#undef MOM_HANDLER
    MOM_FETCH();
#endif
    for (;;) {
        if (pc >= count)
            MOM_LEAVE(MOM_ERR_ok);
        if (++executed > budget)
            MOM_LEAVE(MOM_ERR_budget);
        in = code + pc;
        if (logging) {
            ip = pc;
            trace(*in);
        }
        e = MOM_ERR_ok;
        switch (in->opcode) {
        MOM_CASE(push)
            e = push(in->operand());
            MOM_END;
        MOM_CASE(rvalue) {
            if ((e = top(c)))
                break;
            MomCell* source = nullptr;
            if (c->tag == T_STATIC_OFFSET)
                e = static_cell(c->v.i, source);
            else if (c->tag == T_STACK_OFFSET)
                e = data_cell(c->v.i, false, source);
            else
                e = MOM_ERR_bad_address;
            if (!e)
                e = operandcpy(*c, *source);
            MOM_END;
        }
        MOM_CASE(assign) {
            MomCell *address, *value;
            if ((e = top_two(address, value)))
                break;
            MomCell* target = nullptr;
            const MomCell a = *address, v = *value;
            if (a.tag == T_STATIC_OFFSET)
                e = static_cell(a.v.i, target);
            else if (a.tag == T_STACK_OFFSET)
                e = data_cell(a.v.i, true, target);
            else
                e = MOM_ERR_bad_assign;
            if (!e)
                e = operandcpy(*target, v);
            if (!e) {
                ops.pop_back();
                ops.pop_back();
            }
            MOM_END;
        }
        MOM_CASE(pop)
            e = pop();
            MOM_END;
        MOM_CASE(print) {
            if ((e = top(c)))
                break;
            ip = pc;
            if (options.on_print)
                options.on_print(*c);
            if (logging) {
                char head[16];
                snprintf(head, sizeof head, "%05d: ", pc);
                std::string text = head;
                switch (c->tag) {
                case T_FLOAT: text += "T_FLOAT         : " + mom_fixed(c->v.f); break;
                case T_INT: text += "T_INT           : " + std::to_string(c->v.i); break;
                case T_COMPLEX: text += "T_COMPLEX       : " + mom_fixed(c->v.c[0]) + " + i" + mom_fixed(c->v.c[1]); break;
                case T_STATIC_OFFSET: text += "T_STATIC_OFFSET : " + std::to_string(c->v.i); break;
                case T_STACK_OFFSET: text += "T_STACK_OFFSET  : " + std::to_string(c->v.i); break;
                default: text += "unknown type"; break;
                }
                run_log(text);
            }
            break;
        }
        MOM_CASE(pushsp) e = push(make_int(T_STACK_OFFSET, sp_)); MOM_END;
        MOM_CASE(popsp) e = pop_register(sp_, 0, kMomMaxDataCells); MOM_END;
        MOM_CASE(pushdx) e = push(make_int(T_STACK_OFFSET, dx_)); MOM_END;
        MOM_CASE(popdx) e = pop_register(dx_, 0, kMomMaxDataCells); MOM_END;
        MOM_CASE(pushax) e = push(ax_); MOM_END;
        MOM_CASE(popax)
            if ((e = top(c)))
                break;
            if (!(e = operandcpy(ax_, *c)))
                ops.pop_back();
            MOM_END;
        MOM_CASE(puship)
            e = push(make_int(T_INT, pc));
            if (!e)
                call_sites.push_back(pc);
            MOM_END;
        MOM_CASE(popip) {
            int target = 0;
            if ((e = pop_register(target, INT_MIN, INT_MAX)))
                break;
            if (target < -1 || target >= count)
                MOM_LEAVE(MOM_ERR_bad_return);
            if (!call_sites.empty())
                call_sites.pop_back();
            pc = target + 1;
            MOM_GO;
        }
        MOM_CASE(jump)
            pc = in->v.i;
            MOM_GO;
        MOM_CASE(cast) e = cast(in->tag); MOM_END;
        MOM_CASE(eq)
        MOM_CASE(less)
        MOM_CASE(leq)
            if ((e = compare(in->opcode, compared)))
                MOM_LEAVE(e);
            pc += compared ? 1 : 2;
            MOM_GO;
        MOM_CASE(callmod)
            ip = pc;
            e = callmod(*in->v.creator);
            MOM_END;
        MOM_CASE(callext)
            ip = pc;
            e = in->v.builtin->fn(*this);
            MOM_END;
        MOM_CASE(pushmp)
            e = mp_.tag == T_MODULE ? push(mp_) : MOM_ERR_mp_must_be_module;
            MOM_END;
        MOM_CASE(popmp) e = pop_tagged(mp_, T_MODULE, MOM_ERR_mp_must_be_module); MOM_END;
        MOM_CASE(pushchar)
            if (in->tag != T_CHAR) {
                e = MOM_ERR_push_char_operand;
                break;
            }
            if (strings.size() >= static_cast<size_t>(kMomMaxStringBytes)) {
                e = MOM_ERR_string_overflow;
                break;
            }
            try {
                if (!strings_allocated)
                    strings.assign(1, '\0');  // the bottom mark
                strings += in->v.ch;
            } catch (const std::bad_alloc&) {
                e = MOM_ERR_push_string_memory;
                break;
            }
            strings_allocated = true;
            break;
        MOM_CASE(popstr)
            if (!strings_allocated) {
                e = MOM_ERR_pop_string_null;
            } else if (strings.size() <= 1) {
                e = MOM_ERR_pop_string_empty;
            } else {
                strings.resize(strings.rfind('\0', strings.size() - 2) + 1);
            }
            break;
        MOM_CASE(pushln)
            e = commit.tag == T_INT ? push(commit) : MOM_ERR_ln_must_be_int;
            MOM_END;
        MOM_CASE(popln) e = pop_tagged(commit, T_INT, MOM_ERR_ln_must_be_int); MOM_END;
        MOM_CASE(mul)
        MOM_CASE(add)
        MOM_CASE(sub)
        MOM_CASE(div)
            e = arithmetic(in->opcode);
            MOM_END;
        default:
        MOM_LABEL(invalid)
            e = MOM_ERR_invalid_code;
            break;
        }
        if (e)
            MOM_LEAVE(e);
        ++pc;
    }
}
#undef MOM_LEAVE
#undef MOM_CASE
#undef MOM_LABEL
#undef MOM_END
#undef MOM_GO
#undef MOM_FETCH

std::string MomRun::fail(int error)
{
    std::string text = error == MOM_ERR_module_null && !refusal.empty() ? refusal : mom_run_error_message(error);
    if (error == MOM_ERR_module_count && module_limit != kModuleCountMax)
        text = "more than " + std::to_string(module_limit) + " modules: lower the polyphony";
    if (error == MOM_ERR_tree_depth || error == MOM_ERR_module_count)
        text += " (line " + std::to_string(error_line) + ")";
    // A refusal's line travels in the result (the caller names the file);
    // the log and the alert name it here.
    const std::string shown =
        error == MOM_ERR_module_null && !refusal.empty() ? text + " (line " + std::to_string(error_line) + ")" : text;
    const char* message = shown.c_str();
    log("run error : %s \n", message);
    log("ip = %d\t sp = %d\t dx = %d \n", ip, sp_, dx_);
    if (options.alert_first_error)
        KytReportWarning(nullptr, kRunSource, kRunLine, "run error : %s ", message);
    // The modules made so far go with the failed run, whatever failed.
    if (root)
        engine_->FreeTree(root);
    root = nullptr;
    return text;
}

MomRunResult MomRun::run(int static_size)
{
    // What the modules made by this run allocate and compute is counted
    // against the build's budgets.
    BuildBudgetScope budget;
    // Their slots, slot arrays and parameter lists are cut from shared blocks.
    ModuleSlabScope slabs;
    // Modules of one type often share their creation numbers: each is read
    // once for them.
    CreationReadScope creation_numbers;
    MomRunResult result;
    auto failed = [&](int error) {
        result.message = fail(error);
        result.error = error;
        result.ip = ip;
        result.line = error_line ? error_line : program ? program->LineOf(ip) : 0;
        return result;
    };
    if (!program)
        return failed(MOM_ERR_invalid_code);
    const std::string fault = mom_verify(*program);
    if (!fault.empty()) {
        log("invalid code: %s\n", fault.c_str());
        return failed(MOM_ERR_invalid_code);
    }
    if (static_size < 0 || program->static_cells > static_size)
        return failed(MOM_ERR_static_too_small);
    static_limit = static_size;
    try {
        statics.assign(static_cast<size_t>(std::max(program->static_cells, 0)), MomCell{});
    } catch (const std::bad_alloc&) {
        return failed(MOM_ERR_static_memory);
    }
    // Room a typical frame's cells need from the start; more grows as it did.
    ops.reserve(256);
    try {
        data_.reserve(256);
    } catch (const std::bad_alloc&) {
    }

    if (int e = execute())
        return failed(e);
    if (mp_.tag != T_MODULE)
        return failed(MOM_ERR_mp_not_module);
    if (!mom_is_real_module(mp_.v.m) || !root)
        return failed(MOM_ERR_mp_null);
    const char* name = engine_->InstanceName(root);
    log("duriri return : %s ", name ? name : "");
    result.root = root;
    root = nullptr;
    return result;
}

namespace {
thread_local const MomRun* tRunning = nullptr;   // the run in progress on this thread
}

int mom_running_line()
{
    return tRunning && tRunning->program ? tRunning->program->LineOf(tRunning->ip) : 0;
}

MomRunResult run_automate(const MomBuildLock&, std::shared_ptr<const MomProgram> program, int static_size,
                          MomEngine& engine, const MomRunOptions& options)
{
    MomRun run(std::move(program), engine, options);
    struct Running {
        const MomRun* outer = tRunning;
        explicit Running(const MomRun* r) { tRunning = r; }
        ~Running() { tRunning = outer; }
    } running(&run);
    return run.run(static_size);
}

// Predeclared functions.

namespace {

// Frame cell k with the given tag, or null.
const MomCell* argument(MomMachine& vm, int k, int tag)
{
    const MomCell* c = vm.Argument(k);
    return (c && c->tag == tag) ? c : nullptr;
}

bool number_argument(MomMachine& vm, int k, float& value)
{
    const MomCell* c = vm.Argument(k);
    if (!c || !is_number(c->tag))
        return false;
    value = as_float(*c);
    return true;
}

void set_int_result(MomMachine& vm, int value) { vm.SetAx(make_int(T_INT, value)); }

int builtin_wire(MomMachine& vm)
{
    const MomCell* a = argument(vm, 0, T_MODULE);
    const MomCell* n = argument(vm, 1, T_INT);
    const MomCell* b = argument(vm, 2, T_MODULE);
    const MomCell* k = argument(vm, 3, T_INT);
    if (!a || !n || !b || !k)
        return MOM_ERR_bad_arguments;
    t_module* m1 = a->v.m;
    t_module* m2 = b->v.m;
    t_module* container = vm.Mp().v.m;
    if (m1 == mom_in_side() && m2 == mom_out_side()) {
        // A wire from a container's input side straight to its output side.
    } else if (m1 == mom_in_side()) {
        if (!mom_is_real_module(m2) || !mom_is_real_module(container))
            return MOM_ERR_not_a_module;
        vm.Engine().ConnectInlet(container, n->v.i, m2, k->v.i);
    } else if (m2 == mom_out_side()) {
        if (!mom_is_real_module(m1) || !mom_is_real_module(container))
            return MOM_ERR_not_a_module;
        vm.Engine().ConnectOutlet(m1, n->v.i, container, k->v.i);
    } else {
        if (!mom_is_real_module(m1) || !mom_is_real_module(m2))
            return MOM_ERR_not_a_module;
        vm.Engine().Connect(m1, n->v.i, m2, k->v.i);
    }
    set_int_result(vm, 0);
    return MOM_ERR_ok;
}

int builtin_link_module_ctrl(MomMachine& vm)
{
    const MomCell* m = argument(vm, 0, T_MODULE);
    const MomCell* parameter = argument(vm, 1, T_INT);
    const MomCell* row = argument(vm, 2, T_INT);
    const MomCell* controller = argument(vm, 3, T_INT);
    float minimum, maximum;
    if (!m || !parameter || !row || !controller || !number_argument(vm, 4, minimum) ||
        !number_argument(vm, 5, maximum))
        return MOM_ERR_bad_arguments;
    if (!mom_is_real_module(m->v.m))
        return MOM_ERR_not_a_module;
    vm.Engine().AddMidiLink(m->v.m, parameter->v.i, row->v.i, controller->v.i, minimum, maximum);
    set_int_result(vm, 0);
    return MOM_ERR_ok;
}

int builtin_enslave(MomMachine& vm)
{
    const MomCell* a = argument(vm, 0, T_MODULE);
    const MomCell* b = argument(vm, 1, T_MODULE);
    if (!a || !b)
        return MOM_ERR_bad_arguments;
    if (!mom_is_real_module(a->v.m) || !mom_is_real_module(b->v.m))
        return MOM_ERR_not_a_module;
    vm.Engine().LinkClone(a->v.m, b->v.m);
    set_int_result(vm, 0);
    return MOM_ERR_ok;
}

int builtin_power(MomMachine& vm)
{
    float x, y;
    if (!number_argument(vm, 0, x) || !number_argument(vm, 1, y))
        return MOM_ERR_bad_arguments;
    MomCell result;
    result.tag = T_FLOAT;
    result.v.f = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
    vm.SetAx(result);
    return MOM_ERR_ok;
}

}  // namespace

const MomBuiltin mom_builtin_wire = {"wire", builtin_wire};
const MomBuiltin mom_builtin_link_module_ctrl = {"link_module_ctrl", builtin_link_module_ctrl};
const MomBuiltin mom_builtin_enslave = {"enslave", builtin_enslave};
const MomBuiltin mom_builtin_power = {"power", builtin_power};
