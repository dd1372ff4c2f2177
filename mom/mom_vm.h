// The MOM virtual machine: runs a compiled instrument once, at load time, to
// build its module tree. A stack machine with typed cells, a frame register
// pair for calls, a string stack for module names and a current-container
// register. Every address, stack and loop is bounded: bad code ends the run
// with a run error, never a crash or hang.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mom/mom_code.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"

// Run errors, one table: code and message. The first group are the machine's
// own messages; the second are the bounds that keep bad code harmless.
#define MOM_RUN_ERRORS(X)                                                            \
    X(ok, "")                                                                        \
    X(operandcpy, "operandcpy: unknown type")                                        \
    X(bad_address, "bad address type")                                               \
    X(bad_assign, "bad type in assignement")                                         \
    X(add_stack_memory, "add_stack_memory: can't allocate memory")                   \
    X(push_stack_memory, "push_stack: can't allocate memory")                        \
    X(pop_stack_null, "pop_stack: stack = NULL")                                     \
    X(pop_stack_empty, "pop_stack : stack already empty")                            \
    X(illegal_cast, "illegal cast error")                                            \
    X(type_mismatch, "type mismatch")                                                \
    X(mp_must_be_module, "mp must be T_MODULE")                                      \
    X(ln_must_be_int, "ln must be T_INT")                                            \
    X(push_char_operand, "push_char : operand must be a char")                       \
    X(push_string_memory, "push_string_stack: can't allocate memory")                \
    X(pop_string_null, "pop_string_stack: stack = NULL")                             \
    X(pop_string_empty, "pop_string_stack : stack already empty")                    \
    X(illegal_params, "illegal type of params")                                      \
    X(module_null, "a module could not be made")                                     \
    X(mp_not_module, "mp is not a module")                                           \
    X(mp_null, "mp = NULL")                                                          \
    X(static_memory, "run_automate: can't allocate memory")                          \
    X(invalid_code, "invalid code")                                                  \
    X(static_too_small, "static data larger than the static area")                   \
    X(static_range, "static address out of range")                                   \
    X(stack_range, "stack address out of range")                                     \
    X(negative_index, "negative array index")                                        \
    X(division_by_zero, "integer division by zero")                                  \
    X(budget, "too many instructions: endless loop")                                 \
    X(operand_overflow, "operand stack overflow: runaway recursion")                 \
    X(data_overflow, "data stack overflow: runaway recursion")                       \
    X(string_overflow, "string stack overflow")                                      \
    X(bad_register, "bad register value")                                            \
    X(bad_return, "return address outside the code")                                 \
    X(bad_arguments, "bad arguments for a predeclared function")                     \
    X(not_a_module, "in, out or null given where a module is needed")                \
    X(tree_depth, "modules nested deeper than 64 containers")                        \
    X(module_count, "more than 4095 modules: lower the polyphony")

enum MomRunError {
#define MOM_RUN_ERROR_ENUM(name, message) MOM_ERR_##name,
    MOM_RUN_ERRORS(MOM_RUN_ERROR_ENUM)
#undef MOM_RUN_ERROR_ENUM
};
const char* mom_run_error_message(int error);

// The engine operations the machine drives. The instrument synth plugs in the
// real engine (containers, module tree, wires, index and link tables of the
// synth being built); tests plug in a spy.
class MomEngine {
public:
    virtual ~MomEngine() = default;

    // Of the synth registered for the current build.
    virtual int SampleRate() = 0;
    virtual int BlockSize() = 0;

    // A module from a repository type's creator (the default calls it).
    virtual t_module* CreateModule(const MomCreator& creator, const char* spec)
    {
        return creator.create ? creator.create(spec) : nullptr;
    }
    // container_create_from_spec: "rate block inputs outputs type instance".
    virtual t_module* CreateContainer(const char* spec) = 0;
    virtual const char* InstanceName(t_module* m) = 0;
    // module_add_child: appends m as the container's last child.
    virtual void AddChild(t_module* container, t_module* m) = 0;
    // Gives a new module the GUI writer and the next module index, registers
    // it in the module index table, and sets its commit value and commit copy.
    virtual void Adopt(t_module* m, int commit) = 0;
    // module_free_tree of the run's root when the run fails.
    virtual void FreeTree(t_module* root) = 0;
    // module_connect, module_connect_inlet, module_connect_outlet (1-based);
    // a refused connection is reported by the engine and does not stop the run.
    virtual int Connect(t_module* a, int output, t_module* b, int input) = 0;
    virtual int ConnectInlet(t_module* container, int inlet, t_module* b, int input) = 0;
    virtual int ConnectOutlet(t_module* a, int output, t_module* container, int outlet) = 0;
    // module_link_clone: makes clone a voice clone of master, child by child.
    virtual void LinkClone(t_module* master, t_module* clone) = 0;
    // midi_link_add on the synth's link table.
    virtual void AddMidiLink(t_module* m, int parameter, int row, int controller, float minimum, float maximum) = 0;
};

struct MomRunOptions {
    // Trace and run-log lines: to this sink when set, else to the log when
    // `trace_to_log`.
    MomLogSink log;
    bool trace_to_log = true;
    bool alert_first_error = true;
    long long instruction_budget = kMomInstructionBudget;
    // Called with the value of every `print`, for tools and tests.
    std::function<void(const MomCell&)> on_print;
};

struct MomRunResult {
    t_module* root = nullptr;  // the root container; owned by the caller
    int error = MOM_ERR_ok;
    // The run error's message. Limit errors name the text's line; a module
    // that could not be made is "<instance> <type>: <reason>", its line in
    // `line`.
    std::string message;
    int ip = 0;           // where it happened
    int line = 0;         // the text line of the failing instruction, 0 when unknown
};

// Runs a program once and returns the root container, or none after a run
// error (the modules created so far are freed). The machine only reads the
// program: a program kept by the compiler runs again and again.
// static_size: cells of the static area (kMomStaticCells for instruments).
// UI thread (or any thread holding the build lock).
MomRunResult run_automate(const MomBuildLock& lock, std::shared_ptr<const MomProgram> program, int static_size,
                          MomEngine& engine, const MomRunOptions& options = {});

// The text line of the instruction that the calling thread's run is executing
// (the instance line of a module being made, the line of a wire), for the
// reports its engine calls make; 0 outside a run or when unknown.
int mom_running_line();

// The machine state a predeclared function reads and sets.
class MomMachine {
public:
    // Frame cell k of the current frame, or null when it is outside the frame.
    const MomCell* Argument(int k) const;
    void SetAx(const MomCell& cell) { ax_ = cell; }
    const MomCell& Mp() const { return mp_; }
    MomEngine& Engine() const { return *engine_; }

private:
    friend struct MomRun;
    std::vector<MomCell> data_;
    int sp_ = 0, dx_ = 0;
    MomCell ax_, mp_;
    MomEngine* engine_ = nullptr;
};

// The predeclared functions, in the order the compiler declares them.
extern const MomBuiltin mom_builtin_wire;
extern const MomBuiltin mom_builtin_link_module_ctrl;
extern const MomBuiltin mom_builtin_enslave;
extern const MomBuiltin mom_builtin_power;
