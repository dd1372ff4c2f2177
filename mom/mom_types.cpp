// MOM type descriptors and the type checks of assignments, arithmetic, calls
// and indices. Descriptor trees are walked along their left spines in loops:
// argument lists and array dimensions grow there, to any length.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "mom/mom_compiler_int.h"

MomType* build_type(MomCompiler* cc, MomType* left, int kind, MomType* right)
{
    try {
        if (mom_allocation_fails())
            throw std::bad_alloc();
        cc->registry.push_back(MomType{kind, left, right});
    } catch (const std::bad_alloc&) {
        report_error(cc, "build_type: can't allocate memory \n");
        throw MomAbort{};
    }
    return &cc->registry.back();
}

static MomType* scalar(MomCompiler* cc, MomType*& made, int kind)
{
    if (!made)
        made = build_type(cc, nullptr, kind, nullptr);
    return made;
}

MomType* mom_float(MomCompiler* cc) { return scalar(cc, cc->scalar_float, K_FLOAT); }
MomType* mom_int(MomCompiler* cc) { return scalar(cc, cc->scalar_int, K_INT); }
MomType* mom_complex(MomCompiler* cc) { return scalar(cc, cc->scalar_complex, K_COMPLEX); }

// A count leaf. Callers refuse counts past their limits with the line; a
// count that still arrives out of range (a bug) becomes 0 rather than an
// overflowing kind.
static MomType* count_leaf(MomCompiler* cc, long long n, long long limit)
{
    if (n < 0 || n > limit)
        n = 0;
    return build_type(cc, nullptr, K_COUNT + static_cast<int>(n), nullptr);
}

MomType* mom_array(MomCompiler* cc, MomType* element_chain, int n)
{
    return build_type(cc, element_chain, K_ARRAY, count_leaf(cc, n, kMomMaxValueWidth));
}

MomType* mom_module_type(MomCompiler* cc, int inputs, int outputs)
{
    return build_type(cc, count_leaf(cc, inputs, kMomMaxPortCount), K_MODULE, count_leaf(cc, outputs, kMomMaxPortCount));
}

MomType* attach_base(MomType* base, MomType* dimensions)
{
    if (!dimensions)
        return base;
    MomType* last = dimensions;
    while (last->left)
        last = last->left;
    last->left = base;
    return dimensions;
}

bool mom_is_scalar(const MomType* t) { return t && !t->left && !t->right; }

int mom_count_of(const MomType* leaf) { return leaf ? leaf->kind - K_COUNT : 0; }

static const char* kind_text(int kind)
{
    switch (kind) {
    case K_FLOAT: return "float";
    case K_INT: return "int";
    case K_COMPLEX: return "complex";
    case K_ARRAY: return "[]";
    case K_PRODUCT: return "x";
    case K_FUNCTION: return "->";
    case K_TYPEDEF: return "t";
    case K_MODULE: return "m";
    case K_CREATOR: return "=>";
    case K_EXTERNAL: return ">>";
    case K_POINTER: return "*";
    default: return nullptr;
    }
}

// Printed form for traces: (left) kind (right), recursively. Deep trees are
// cut, since only a person reads this.
static void append_type(std::string& out, const MomType* t, int depth)
{
    if (!t)
        return;
    if (depth > 32) {
        out += "...";
        return;
    }
    if (t->left) {
        out += '(';
        append_type(out, t->left, depth + 1);
        out += ')';
    }
    if (const char* text = kind_text(t->kind))
        out += text;
    else
        out += std::to_string(t->kind - K_COUNT);
    if (t->right) {
        out += '(';
        append_type(out, t->right, depth + 1);
        out += ')';
    }
}

std::string mom_type_text(const MomType* t)
{
    std::string out;
    append_type(out, t, 0);
    return out;
}

static bool compares_subtrees(int kind)
{
    return kind == K_FUNCTION || kind == K_ARRAY || kind == K_PRODUCT || kind == K_MODULE || kind == K_CREATOR;
}

bool same_type(const MomType* a, const MomType* b)
{
    // Walk the left spines in a loop; right subtrees (members, counts, parameter
    // lists) are shallow and compared recursively.
    while (a && b) {
        if (a->kind != b->kind)
            return false;
        if (compares_subtrees(a->kind)) {
            if (!same_type(a->right, b->right))
                return false;
        } else if (a->kind != K_POINTER) {
            return true;  // scalars, count leaves and the rest compare by kind
        }
        a = a->left;
        b = b->left;
    }
    return a == b;
}

int assignment_conversion(const MomType* target, const MomType* source)
{
    if (!mom_is_scalar(target) || !mom_is_scalar(source))
        return -1;
    if (same_type(target, source))
        return 0;
    const int s = source->kind;
    switch (target->kind) {
    case K_FLOAT: return (s == K_INT || s == K_FLOAT) ? K_FLOAT : -1;
    case K_COMPLEX: return (s == K_INT || s == K_FLOAT || s == K_COMPLEX) ? K_COMPLEX : -1;
    case K_INT: return s == K_INT ? 0 : -1;
    default: return -1;
    }
}

MomType* arithmetic_type(MomCompiler* cc, MomType* a, MomType* b)
{
    if (!mom_is_scalar(a) || !mom_is_scalar(b)) {
        report_error(cc, "types must be int float or complex\n");
        return nullptr;
    }
    const int x = a->kind, y = b->kind;
    if (x == K_INT && y == K_INT)
        return mom_int(cc);
    if ((x == K_INT && y == K_FLOAT) || (x == K_FLOAT && (y == K_INT || y == K_FLOAT)))
        return mom_float(cc);
    if ((x == K_COMPLEX && (y == K_INT || y == K_FLOAT || y == K_COMPLEX)) ||
        (y == K_COMPLEX && (x == K_INT || x == K_FLOAT)))
        return mom_complex(cc);
    report_error(cc, "incompatible type operation\n");
    return nullptr;
}

// One parameter against one argument; n is the argument's number.
static bool check_one(MomCompiler* cc, const MomType* p, const MomType* a, int n)
{
    if (!p) {
        report_error(cc, "bad arguments number");
        return false;
    }
    const int k = a ? a->kind : 0;
    const char* need = nullptr;
    switch (p->kind) {
    case K_FLOAT:
        if (k != K_FLOAT && k != K_INT)
            need = "arg %d must be float";
        break;
    case K_INT:
        if (k != K_INT)
            need = "arg %d must be int";
        break;
    case K_COMPLEX:
        if (k != K_FLOAT && k != K_INT && k != K_COMPLEX)
            need = "arg %d must be complex";
        break;
    case K_MODULE:
        if (k != K_MODULE)
            need = "arg %d must be a module";
        break;
    default:
        report_error(cc, "internal type checker error");
        return false;
    }
    if (need) {
        char message[64];
        snprintf(message, sizeof message, need, n);
        report_error(cc, message);
        return false;
    }
    return true;
}

// Whether check_one would pass the pair (and so report nothing).
static bool fits(const MomType* p, const MomType* a)
{
    if (!p)
        return false;
    const int k = a ? a->kind : 0;
    switch (p->kind) {
    case K_FLOAT: return k == K_FLOAT || k == K_INT;
    case K_INT: return k == K_INT;
    case K_COMPLEX: return k == K_FLOAT || k == K_INT || k == K_COMPLEX;
    case K_MODULE: return k == K_MODULE;
    default: return false;
    }
}

// The check of every pair in order, reporting the first that fails.
static bool check_each_argument(MomCompiler* cc, const MomType* parameters, const MomType* arguments);

bool check_arguments(MomCompiler* cc, const MomType* parameters, const MomType* arguments)
{
    // One walk down both spines for a list that passes (every instance and
    // call of a text is checked here); anything else is checked again in
    // order, so that the first fault is the one reported.
    const MomType* p = parameters;
    const MomType* a = arguments;
    for (; p && a && p->kind == K_PRODUCT && a->kind == K_PRODUCT; p = p->left, a = a->left)
        if (!fits(p->right, a->right))
            return check_each_argument(cc, parameters, arguments);
    if (p && a && p->kind != K_PRODUCT && a->kind != K_PRODUCT && fits(p, a))
        return true;
    return check_each_argument(cc, parameters, arguments);
}

static bool check_each_argument(MomCompiler* cc, const MomType* parameters, const MomType* arguments)
{
    // Both lists are left-deep products: (((p1 x p2) x p3) x p4). Descend the
    // two spines together; the first argument sits at the bottom.
    // Most lists are short: their pairs stay on the stack (every instance
    // and call of a text is checked here).
    constexpr size_t kInline = 16;
    struct Member {
        const MomType* first;    // parameter
        const MomType* second;   // argument
    };
    Member inline_members[kInline];   // only the first member_count are written and read
    std::vector<Member> more_members;
    size_t member_count = 0;
    const MomType* p = parameters;
    const MomType* a = arguments;
    // Counted first: a list longer than the parameters would otherwise pair
    // its first two arguments with the first parameter ("arg 1 must be int").
    const auto count = [](const MomType* t) {
        int n = 1;
        for (; t && t->kind == K_PRODUCT; t = t->left)  // a malformed product may end in null
            ++n;
        return n;
    };
    if (p && a && count(p) != count(a)) {
        const std::string message = "bad arguments number: " + std::to_string(count(a)) + " given, " +
                                    std::to_string(count(p)) + " taken";
        report_error(cc, message.c_str());
        return false;
    }
    while (p && p->kind == K_PRODUCT) {
        if (!a || a->kind != K_PRODUCT) {
            report_error(cc, "bad arguments number");
            return false;
        }
        if (member_count < kInline)
            inline_members[member_count] = {p->right, a->right};
        else
            more_members.push_back({p->right, a->right});
        ++member_count;
        p = p->left;
        a = a->left;
    }
    int n = 1;
    if (!check_one(cc, p, a, n))
        return false;
    for (size_t k = member_count; k-- > 0;) {
        const auto& member = k < kInline ? inline_members[k] : more_members[k - kInline];
        if (!check_one(cc, member.first, member.second, ++n))
            return false;
    }
    return true;
}

bool index_check(const MomType* t) { return mom_is_scalar(t); }
