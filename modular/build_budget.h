// What the instrument being built on this thread has used of its budgets
// (modular/engine_limits.h), and why the creator that ran last made no module.
// The MOM machine opens the accounts for a run, checks them after every module
// and turns a refusal into one error naming the text's line, the module, its
// type and the reason. UI thread (or any thread that builds); never the audio
// thread.
#pragma once
#include <cstddef>
#include <string>

// Opens the build's accounts on this thread for its lifetime; a nested scope
// leaves the outer one's accounts in place. Outside a scope charges count
// nothing (a module made by a test, a line reallocated later).
class BuildBudgetScope {
public:
    BuildBudgetScope();
    ~BuildBudgetScope();
    BuildBudgetScope(const BuildBudgetScope&) = delete;
    BuildBudgetScope& operator=(const BuildBudgetScope&) = delete;

private:
    bool opened;
};

// Counts bytes a creator allocates for a module (its record, lines, cells,
// matrices, tables).
void build_charge_memory(size_t bytes);
// Counts n³ for a modal object of n modes before its builder works; false,
// with the refusal recorded, when that would pass the creation-cost budget
// (the builder then makes nothing).
bool build_charge_modal_cost(int n);
// The reason the build has passed a budget, or empty while it has not.
std::string build_budget_exceeded();

// The memory budget of every later build, in bytes (at least 1 MiB);
// kBuildMemoryBudgetDefault until set. Any thread.
void build_budget_set_memory(long long bytes);
long long build_budget_memory();
// The modal cost budget of every later build (the sum of n³, at least 1);
// kBuildModalCostBudget until set (a fuzzer lowers it to stay within its
// time-out). Any thread.
void build_budget_set_modal_cost(long long cost);
long long build_budget_modal_cost();
// The most modules one later build may make, 1 to kModuleCountMax (the
// module index table's size, and the value until set): a fuzzer lowers it so
// that trees at the limit build within its time-out. Any thread.
void build_budget_set_module_count(int count);
int build_budget_module_count();

// A creator's refusal: the reason (a printf format) is kept for the build's
// error on this thread, and logged with the source location, which the user
// never needs. The first refusal since the last take is kept.
void module_refuse(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The reason kept since the last call (empty when none), and forgets it.
std::string module_take_refusal();
