// The actions of the MOM grammar: declarations enter symbols, statements and
// expressions emit machine code in text order, calls and instance lines build
// frames, and module types and main compile into container prologues.
#include <cstring>
#include <string>

#include "modular/engine_limits.h"
#include "mom/mom_compiler_int.h"

// Container prologue defaults: the placeholders that the machine replaces
// with the synth's own sample rate and block size.
static constexpr float kPlaceholderRate = 44100.0f;
static constexpr int kPlaceholderBlock = 1024;

static const MomCreator* container_creator(MomCompiler* cc)
{
    // The first creator of every compilation is the container (act_begin_program).
    return &cc->program->creators.front();
}

// The operand is the address of the creator's entry, carried in the cell under the T_INT tag. The
// entry must therefore stay where it is for as long as the emitted code is used.
static void emit_creator(MomCompiler* cc, const MomCreator* creator)
{
    MomCell c;
    c.tag = T_INT;
    c.v.creator = creator;
    emit_insruction(cc, OP_callmod, c);
}

static void emit_builtin(MomCompiler* cc, const MomBuiltin* builtin)
{
    MomCell c;
    c.tag = T_INT;
    c.v.builtin = builtin;
    emit_insruction(cc, OP_callext, c);
}

// One instruction per character, then a terminating 0: "ab" takes three. A null text emits just
// the 0, so each call still puts one string on the stack and needs one popstr.
static void emit_string(MomCompiler* cc, const char* text)
{
    for (const char* p = text; p && *p; ++p)
        emit_char(cc, OP_pushchar, *p);
    emit_char(cc, OP_pushchar, 0);
}

// A null type gives 0, so callers can compare kinds without testing the pointer first.
static int kind_of(const MomType* t) { return t ? t->kind : 0; }

// Width of a declared value: base width times the dimension counts, bounded.
static int value_width(MomCompiler* cc, long base, long dims)
{
    // A base of 2 cells with dimensions amounting to 12 gives 24. After an error the width is 1,
    // so that compilation can go on and report more.
    const long width = base * dims;
    if (width > kMomMaxValueWidth || width < 0) {
        report_error(cc, "array too large");
        return 1;
    }
    return static_cast<int>(width);
}

// The table gets no parent, unlike a block's, so the enclosing stack scope is not linked to it.
// The entry index is taken before any code of the function, and params is emptied because
// act_parameter appends to it.
static void open_function_scope(MomCompiler* cc)
{
    push_stack_table(cc, make_sym_table(cc, nullptr));
    push_stack_offset(cc, 0);
    cc->function_entry = next_code_index(cc);
    cc->params.clear();
}

// Tables and offsets are pushed in pairs, so they must be popped in pairs.
static void close_scope(MomCompiler* cc)
{
    pop_stack_table(cc);
    pop_stack_offset(cc);
}

void act_begin_program(MomCompiler* cc)
{
    mom_free_tables(cc);
    cc->line = 1;
    push_static_table(cc, make_sym_table(cc, nullptr));
    push_static_offset(cc, 0);
    push_stack_table(cc, make_sym_table(cc, nullptr));
    push_stack_offset(cc, 0);
    // Must be the first entry, because container_creator takes the front one.
    cc->program->creators.push_back(MomCreator{"container", nullptr, t_creation_rule::container, {}});
    mom_declare_predeclared(cc);
    emit_int(cc, OP_jump, 0);  // to main, patched when main is reached
}

void act_end_program(MomCompiler* cc)
{
    if (!cc->main_seen)
        report_error(cc, "module main is missing");
    // The current static offset equals the number of cells handed out; it has to be read before
    // the pops below.
    const int used = cc->static_offsets.empty() ? 0 : cc->static_offsets.back();
    if (used > kMomStaticCells)
        report_error(cc, "static data exceeds 10000 cells");
    cc->program->static_cells = used;
    pop_static_table(cc);
    pop_static_offset(cc);
    pop_stack_table(cc);
    pop_stack_offset(cc);
}

void act_static_declaration(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims)
{
    MomType* full = attach_base(type.type, dims.type);
    const int width = value_width(cc, type.width, dims.width);
    enter_sym(cc, current_static_table(cc), name.name, full, width, allocate_static(cc, width), S_STATIC);
}

// The K_TYPEDEF wrapper around the full type tells this entry from a variable of the same type.
void act_typedef(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims)
{
    MomType* full = attach_base(type.type, dims.type);
    const int width = value_width(cc, type.width, dims.width);
    enter_sym(cc, current_static_table(cc), name.name, build_type(cc, nullptr, K_TYPEDEF, full), width,
              allocate_static(cc, width), S_STATIC);
}

void act_dimension(MomCompiler* cc, MomValue& out, const MomValue& dims, const MomValue& count)
{
    // A bad count is replaced by 1 after the report, so the array type stays well formed.
    // Otherwise the widths multiply: 3 cells so far and a count of 4 give 12.
    int n = count.ival;
    if (n <= 0) {
        report_error(cc, "array size must be positive");
        n = 1;
    } else if (n > kMomMaxValueWidth) {
        report_error(cc, "array too large");
        n = 1;
    }
    MomType* const type = mom_array(cc, dims.type, n);
    mom_set_typed(out, type, value_width(cc, dims.width, n));
}

// Parameters a, b, c become the nested product ((a, b), c), and widths add up. act_argument builds
// the same shape for a call, which lets check_arguments compare the two. The first parameter has
// no list and passes its type through unchanged.
void act_parameter(MomCompiler* cc, MomValue& out, const MomValue* list, const MomValue& type, const MomValue& name)
{
    const int width = type.width;
    const int offset = allocate_stack(cc, width);
    enter_sym(cc, current_stack_table(cc), name.name, type.type, width, offset, S_STACK);
    cc->params.push_back(MomParam{type.type, offset});
    if (list) {
        MomType* const product = build_type(cc, list->type, K_PRODUCT, type.type);
        mom_set_typed(out, product, value_width(cc, 1, static_cast<long>(list->width) + width));
    } else {
        out = type;
    }
}

// Each parameter is converted in place to its declared kind.
static void emit_parameter_conversions(MomCompiler* cc)
{
    // The address is pushed twice: the upper copy is turned into the value and cast, the lower one
    // is where assign stores the result.
    for (const MomParam& p : cc->params) {
        emit_address(cc, OP_push, T_STACK_OFFSET, p.offset);
        emit_address(cc, OP_push, T_STACK_OFFSET, p.offset);
        emit(cc, OP_rvalue);
        emit_cast(cc, kind_of(p.type));
        emit(cc, OP_assign);
    }
}

// Must run before the parameters are read, since they are allocated in the scope opened here.
void act_function_start(MomCompiler* cc) { open_function_scope(cc); }

void act_function_body_start(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& params)
{
    MomType* ftype = build_type(cc, type.type, K_FUNCTION, params.type);
    // The name and its entry index are set before the body is compiled, so a call inside the body
    // can already find them. The entry was taken before the conversions emitted below, so each
    // call runs those first.
    SymEntry* e = enter_sym(cc, current_static_table(cc), name.name, ftype, type.width, allocate_static(cc, 1), S_STATIC);
    if (e)
        e->entry = cc->function_entry;
    emit_parameter_conversions(cc);
}

void act_function_end(MomCompiler* cc)
{
    close_scope(cc);
    emit(cc, OP_popip);
}

// The engine keeps kInstanceNameMax characters of a name: a longer one
// would be cut, and two names differing only after that would become one.
static void check_name_length(MomCompiler* cc, const char* name, const char* what)
{
    // A name of exactly the maximum length passes, and a null name is left alone.
    if (!name || std::strlen(name) <= static_cast<size_t>(kInstanceNameMax))
        return;
    // The excerpt takes 20 characters without looking at the length, so kInstanceNameMax must not
    // fall below 19.
    const std::string message = std::string(what) + " `" + std::string(name, 20) + "...' has " +
                                std::to_string(std::strlen(name)) + " characters: at most " +
                                std::to_string(kInstanceNameMax);
    report_error(cc, message.c_str());
}

void act_module_start(MomCompiler* cc) { open_function_scope(cc); }

// Frame of a container creation: rate and block placeholders, port counts.
static void emit_container_cells(MomCompiler* cc, int inputs, int outputs)
{
    // The first two pushes save sp and dx, which the caller of this function must restore with
    // popdx and popsp. The third is the operand of the add below, which moves dx past the cells in
    // use. Rate, block, inputs and outputs are then assigned in that order, and sp is set to these
    // 4 cells.
    emit(cc, OP_pushsp);
    emit(cc, OP_pushdx);
    emit(cc, OP_pushsp);
    emit(cc, OP_pushsp);
    emit_float(cc, OP_push, kPlaceholderRate);
    emit(cc, OP_assign);
    emit(cc, OP_pushsp);
    emit_int(cc, OP_push, kPlaceholderBlock);
    emit(cc, OP_assign);
    emit(cc, OP_pushsp);
    emit_int(cc, OP_push, inputs);
    emit(cc, OP_assign);
    emit(cc, OP_pushsp);
    emit_int(cc, OP_push, outputs);
    emit(cc, OP_assign);
    emit(cc, OP_pushdx);
    emit(cc, OP_add);
    emit(cc, OP_popdx);
    emit_int(cc, OP_push, 4);
    emit(cc, OP_popsp);
    emit_creator(cc, container_creator(cc));
}

static bool port_counts_valid(MomCompiler* cc, int inputs, int outputs)
{
    if (inputs < 0 || outputs < 0) {
        report_error(cc, "inlet and outlet counts must not be negative");
        return false;
    }
    if (inputs > kMomMaxPortCount || outputs > kMomMaxPortCount) {
        report_error(cc, "inlet and outlet counts must not exceed 1024");
        return false;
    }
    return true;
}

void act_module_body_start(MomCompiler* cc, const MomValue& name, const MomValue& inputs, const MomValue& outputs,
                           const MomValue& params)
{
    check_name_length(cc, name.name, "the module type name");
    // Rejected counts become 0 and 0, so the module type is still built and compilation continues.
    int i = inputs.ival, o = outputs.ival;
    if (!port_counts_valid(cc, i, o))
        i = o = 0;
    // A module type is kept as a function whose result is a module with these port counts; that is
    // what an instance variable gets as its type.
    MomType* ftype = build_type(cc, mom_module_type(cc, i, o), K_FUNCTION, params.type);
    SymEntry* e = enter_sym(cc, current_static_table(cc), name.name, ftype, 1, allocate_static(cc, 1), S_STATIC);
    if (e)
        e->entry = cc->function_entry;
    emit_parameter_conversions(cc);

    // The container: its type name goes onto the string stack above the
    // instance name that the instance line pushed.
    emit_string(cc, name.name);
    emit_container_cells(cc, i, o);
    // Drops the type name only. The instance name below it belongs to the instance line, which
    // pops it in act_module_instance_end.
    emit(cc, OP_popstr);
    emit(cc, OP_popdx);
    emit(cc, OP_popsp);
    // The new container goes from ax to mp and becomes the current module for the body. mp is not
    // saved here: the instance line has already pushed the caller's.
    emit(cc, OP_pushax);
    emit(cc, OP_popmp);
}

void act_module_end(MomCompiler* cc)
{
    close_scope(cc);
    // Instance lines and calls in the body restore mp, so it still holds the container, which is
    // returned in ax for the caller to store.
    emit(cc, OP_pushmp);
    emit(cc, OP_popax);
    emit(cc, OP_popip);
}

void act_main_body_start(MomCompiler* cc, const MomValue& inputs, const MomValue& outputs, const MomValue& name)
{
    // The result is ignored: bad counts are reported, but the root is built with 0 and 0 in any
    // case.
    port_counts_valid(cc, inputs.ival, outputs.ival);
    check_name_length(cc, name.name, "the instrument name");
    cc->main_seen = true;
    push_stack_table(cc, make_sym_table(cc, nullptr));
    push_stack_offset(cc, 0);
    // Fills in the jump that act_begin_program emitted at index 0, so a run skips the function and
    // module code before main.
    auto& code = cc->program->code;
    if (!code.empty())
        code[0].v.i = next_code_index(cc);

    // The root container: commit value 1, type "compiled_main"; the declared
    // port counts are not used, the root has none.
    emit_int(cc, OP_push, 1);
    emit(cc, OP_popln);
    emit_string(cc, name.name);
    emit_string(cc, "compiled_main");
    emit_container_cells(cc, 0, 0);
    // Two pops, since both the instrument name and the type name were pushed here.
    emit(cc, OP_popstr);
    emit(cc, OP_popstr);
    emit(cc, OP_popdx);
    emit(cc, OP_popsp);
    emit(cc, OP_pushax);
    emit(cc, OP_popmp);
}

// No popip is emitted: main is reached by the jump at index 0, not by a call, so there is no
// return address.
void act_main_end(MomCompiler* cc) { close_scope(cc); }

void act_local_declaration(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& dims)
{
    MomType* full = attach_base(type.type, dims.type);
    const int width = value_width(cc, type.width, dims.width);
    enter_sym(cc, current_stack_table(cc), name.name, full, width, allocate_stack(cc, width), S_STACK);
}

void act_block_start(MomCompiler* cc)
{
    // Asking for 0 cells gives the current offset without taking any. Inner locals start there:
    // with 5 cells used outside, the first one gets offset 5, and after the block that offset is
    // free again. The parent link keeps outer names visible.
    const int frame = allocate_stack(cc, 0);
    push_stack_table(cc, make_sym_table(cc, current_stack_table(cc)));
    push_stack_offset(cc, frame);
    emit(cc, OP_pushsp);
}

void act_block_end(MomCompiler* cc)
{
    close_scope(cc);
    emit(cc, OP_popsp);
}

void act_assignment(MomCompiler* cc, const MomValue& lvalue, const MomValue& expr)
{
    // A negative result means the types do not match, 0 that no cast is needed, and anything else
    // is the kind to cast to. The assign is emitted in each case.
    const int k = assignment_conversion(lvalue.type, expr.type);
    if (k < 0)
        report_error(cc, "Illegal type in assignement");
    else if (k != 0)
        emit_cast(cc, k);
    emit(cc, OP_assign);
}

void act_lvalue_variable(MomCompiler* cc, MomValue& out, const MomValue& var)
{
    // Pushes the address, not the value, so that an index can be added to it or an assign can
    // store through it.
    const SymEntry* e = var.symbol;
    mom_set_typed(out, e->type, e->width);
    emit_address(cc, OP_push, e->storage, e->offset);
}

void act_lvalue_index(MomCompiler* cc, MomValue& out, const MomValue& lvalue, const MomValue& index)
{
    out = lvalue;
    if (kind_of(lvalue.type) != K_ARRAY) {
        report_error(cc, "trying to access something that is not an array");
        return;
    }
    // The type's right side holds the count and its left side the element type. A count of 1
    // replaces a missing one, so the division below cannot be by zero.
    int count = mom_count_of(lvalue.type->right);
    if (count <= 0)
        count = 1;
    // A value of 12 cells with a count of 3 has elements of 4 cells, so index 2 adds 2 * 4 = 8 to
    // the address already on the stack.
    const int element_width = lvalue.width / count;
    out.type = lvalue.type->left;
    out.width = element_width;
    if (!index_check(index.type)) {
        report_error(cc, "array index must be int");
        return;
    }
    emit_int(cc, OP_push, element_width);
    emit(cc, OP_mul);
    emit(cc, OP_add);
}

// `type name (commit)(`: the first parenthesised expression is the new
// module's commit value ("ligne num" in the error text, "ln" in the code).
void act_instance_start(MomCompiler* cc, const MomValue& type, const MomValue& name, const MomValue& commit)
{
    check_name_length(cc, name.name, "the instance name");
    const MomType* const callee = type.symbol->type;
    MomType* module_type = callee ? callee->left : nullptr;
    SymEntry* e = enter_sym(cc, current_stack_table(cc), name.name, module_type, 1, allocate_stack(cc, 1), S_STACK);
    if (kind_of(commit.type) != K_INT) {
        std::string message = KytQuoted(name.name ? name.name : "") + ":bad function call: ligne num must be int";
        report_error(cc, message.c_str());
    }
    // The commit value is on top of the stack and has to be taken off before the address is
    // pushed. That address stays beneath the saved registers until the closing assign stores the
    // new module through it.
    emit(cc, OP_popln);
    emit_address(cc, OP_push, T_STACK_OFFSET, e ? e->offset : 0);
    emit_string(cc, name.name);
    // Saved in the reverse of the order in which emit_leave_frame pops. The last pushsp is not a
    // save but the operand for the add in emit_enter_frame.
    emit(cc, OP_pushmp);
    emit(cc, OP_pushsp);
    emit(cc, OP_pushdx);
    emit(cc, OP_pushsp);
}

// The callee's frame starts after the caller's used cells and holds the
// arguments.
static void emit_enter_frame(MomCompiler* cc, int width)
{
    // With dx at 100 and a saved sp of 7, the callee's dx becomes 107, and sp restarts at the
    // width of the arguments.
    emit(cc, OP_pushdx);
    emit(cc, OP_add);
    emit(cc, OP_popdx);
    emit_int(cc, OP_push, width);
    emit(cc, OP_popsp);
}

// Jump to a user function; its popip resumes after the jump.
static void emit_jump_to(MomCompiler* cc, int entry)
{
    // The 3 covers the push, the add and the jump after puship; it must change if this sequence
    // gets longer or shorter.
    emit(cc, OP_puship);
    emit_int(cc, OP_push, 3);
    emit(cc, OP_add);
    emit_int(cc, OP_jump, entry);
}

static void emit_leave_frame(MomCompiler* cc)
{
    emit(cc, OP_popdx);
    emit(cc, OP_popsp);
    emit(cc, OP_popmp);
}

// A callee token's entry: its type, and the parameters and result type in it.
static const MomType* type_of(const MomValue& callee) { return callee.symbol->type; }
static const MomType* parameters_of(const MomValue& callee) { return type_of(callee) ? type_of(callee)->right : nullptr; }
static MomType* result_of(const MomValue& callee) { return type_of(callee) ? type_of(callee)->left : nullptr; }

void act_creator_instance_end(MomCompiler* cc, const MomValue& creator, const MomValue& name, const MomValue& args)
{
    if (!check_arguments(cc, parameters_of(creator), args.type)) {
        std::string message = KytQuoted(name.name ? name.name : "") + ":bad function call";
        report_error(cc, message.c_str());
    }
    emit_enter_frame(cc, args.width);
    emit_creator(cc, mom_entry_creator(cc, creator.symbol));
    // Removes the instance name pushed by act_instance_start. The registers are restored next,
    // which uncovers the destination address for the final assign of ax.
    emit(cc, OP_popstr);
    emit_leave_frame(cc);
    emit(cc, OP_pushax);
    emit(cc, OP_assign);
}

void act_module_instance_end(MomCompiler* cc, const MomValue& type, const MomValue& args)
{
    if (!check_arguments(cc, parameters_of(type), args.type))
        report_error(cc, "bad function call");
    emit_enter_frame(cc, args.width);
    // The module's own code creates the container and leaves it in ax, so a jump stands where a
    // creator line has callmod.
    emit_jump_to(cc, type.symbol->entry);
    emit(cc, OP_popstr);
    emit_leave_frame(cc);
    emit(cc, OP_pushax);
    emit_cast(cc, kind_of(result_of(type)));
    emit(cc, OP_assign);
}

void act_arithmetic(MomCompiler* cc, MomValue& out, const MomValue& a, int op, const MomValue& b)
{
    // The operands are already on the stack, so the operator follows them and leaves a single
    // cell.
    mom_set_typed(out, arithmetic_type(cc, a.type, b.type), 1);
    emit(cc, op);
}

void act_call_start(MomCompiler* cc)
{
    // The same saves as in act_instance_start, but with no name and no destination; they must
    // match emit_leave_frame.
    emit(cc, OP_pushmp);
    emit(cc, OP_pushsp);
    emit(cc, OP_pushdx);
    emit(cc, OP_pushsp);
}

void act_function_call(MomCompiler* cc, MomValue& out, const MomValue& function, const MomValue& args)
{
    if (!check_arguments(cc, parameters_of(function), args.type))
        report_error(cc, "bad function call");
    emit_enter_frame(cc, args.width);
    emit_jump_to(cc, function.symbol->entry);
    // The result stays in ax, out of reach of the restored registers. act_call_value pushes it
    // where an expression needs it.
    emit_leave_frame(cc);
    mom_set_typed(out, result_of(function), function.symbol->width);
}

void act_external_call(MomCompiler* cc, MomValue& out, const MomValue& function, const MomValue& args)
{
    if (!check_arguments(cc, parameters_of(function), args.type))
        report_error(cc, "bad function call");
    emit_enter_frame(cc, args.width);
    // A built-in runs within one instruction, so no return address is pushed.
    emit_builtin(cc, function.symbol->callback);
    emit_leave_frame(cc);
    mom_set_typed(out, result_of(function), 1);
}

void act_call_value(MomCompiler* cc, const MomValue& call)
{
    emit(cc, OP_pushax);
    emit_cast(cc, kind_of(call.type));
}

void act_argument(MomCompiler* cc, MomValue& out, const MomValue* list, const MomValue& expr)
{
    // Stores the argument in its cell. The widths summed below become the callee's sp in
    // emit_enter_frame.
    emit(cc, OP_assign);
    if (list) {
        MomType* const type = build_type(cc, list->type, K_PRODUCT, expr.type);
        mom_set_typed(out, type, value_width(cc, 1, static_cast<long>(list->width) + expr.width));
    } else {
        out = expr;
    }
}

void act_relation(MomCompiler* cc, MomValue& out, int opcode, bool swapped)
{
    std::memset(&out, 0, sizeof out);
    emit(cc, opcode);
    // Two jumps with open targets, one for each outcome. If f is 40, the true list holds 40 and
    // the false list 41; swapped exchanges them, so one opcode can also serve the opposite
    // relation.
    const int f = emit_int(cc, OP_jump, 0);
    emit_int(cc, OP_jump, 0);
    out.truelist = makelist(cc, swapped ? f + 1 : f);
    out.falselist = makelist(cc, swapped ? f : f + 1);
}

void act_or(MomCompiler* cc, MomValue& out, const MomValue& c1, const MomValue& mark, const MomValue& c2)
{
    // When c1 fails, control goes on to c2 at the mark; when it holds, c2 is skipped, and its
    // exits join those of c2.
    backpatch(cc, c1.falselist, mark.addr);
    out = c2;
    out.truelist = merge(cc, c1.truelist, c2.truelist);
    out.falselist = c2.falselist;
}

void act_and(MomCompiler* cc, MomValue& out, const MomValue& c1, const MomValue& mark, const MomValue& c2)
{
    // The mirror of act_or: c2 runs only if c1 holds, and a failure of either leaves by the same
    // false list.
    backpatch(cc, c1.truelist, mark.addr);
    out = c2;
    out.truelist = c2.truelist;
    out.falselist = merge(cc, c1.falselist, c2.falselist);
}

void act_if(MomCompiler* cc, const MomValue& cond, const MomValue& mark)
{
    backpatch(cc, cond.truelist, mark.addr);
    // The next index is the one after the body, so this must run once the body has been emitted.
    backpatch(cc, cond.falselist, next_code_index(cc));
}

void act_if_else(MomCompiler* cc, const MomValue& cond, const MomValue& mark1, const MomValue& else_jump,
                 const MomValue& mark2)
{
    backpatch(cc, cond.truelist, mark1.addr);
    backpatch(cc, cond.falselist, mark2.addr);
    // else_jump ends the first branch and keeps its open jump in truelist; it is sent past the
    // second branch.
    backpatch(cc, else_jump.truelist, next_code_index(cc));
}

void act_while(MomCompiler* cc, const MomValue& mark1, const MomValue& cond, const MomValue& mark2)
{
    backpatch(cc, cond.truelist, mark2.addr);
    // The jump back to the condition must be emitted before the false list is patched, so that
    // leaving the loop lands behind it.
    emit_int(cc, OP_jump, mark1.addr);
    backpatch(cc, cond.falselist, next_code_index(cc));
}
