/*
 * Keeps running totals for the build on the current thread and compares them with limits shared by
 * all threads. The outermost scope creates the totals and removes them; charges made with no scope
 * open are not counted. Memory is added first and an overrun is only noted for a later query,
 * while modal cost is tested first and refused without being added.
 */
#include "modular/build_budget.h"

#include "framework/kyt_report.h"
#include "modular/engine_limits.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

struct Accounts {
    long long bytes = 0;
    long long cost = 0;
    std::string exceeded;   // the first budget passed
};

thread_local Accounts* tAccounts = nullptr;
// Kept apart from the accounts, so a refusal can be recorded with no scope open and outlives the
// scope until it is taken.
thread_local std::string tRefusal;
std::atomic<long long> gMemoryBudget{kBuildMemoryBudgetDefault};
std::atomic<long long> gModalCostBudget{kBuildModalCostBudget};
std::atomic<int> gModuleCountLimit{kModuleCountMax};

constexpr long long kMiB = 1024 * 1024;

std::string mib(long long bytes)
{
    // Rounds up, so one byte over 1 MiB reads as 2 MiB.
    return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB";
}

}  // namespace

BuildBudgetScope::BuildBudgetScope() : opened(tAccounts == nullptr)
{
    if (opened)
        tAccounts = new Accounts();
}

BuildBudgetScope::~BuildBudgetScope()
{
    if (!opened)
        return;
    delete tAccounts;
    tAccounts = nullptr;
}

void build_charge_memory(size_t bytes)
{
    Accounts* a = tAccounts;
    if (!a)
        return;
    a->bytes += static_cast<long long>(bytes);
    const long long budget = build_budget_memory();
    // Exactly reaching the budget passes. The total keeps growing afterwards, but the text stays
    // that of the first charge over it.
    if (a->bytes > budget && a->exceeded.empty())
        a->exceeded = "the instrument's modules need more than its memory budget of " + mib(budget) + " (" +
                      mib(a->bytes) + " with this one)";
}

bool build_charge_modal_cost(int n)
{
    Accounts* a = tAccounts;
    if (!a || n <= 0)
        return true;
    // The cast widens the whole product: 2000 modes cost 8,000,000,000, beyond a 32-bit int.
    const long long cost = static_cast<long long>(n) * n * n;
    const long long budget = build_budget_modal_cost();
    // A refused object leaves the total alone, so a smaller one may still fit: with 900 of 1000
    // used, 5 modes (125) are refused and 4 (64) pass.
    if (a->cost + cost > budget) {
        module_refuse(__FILE__, __LINE__,
                      "the instrument's modal objects pass its creation-cost budget (the sum of modes^3 is at most "
                      "%lld; %lld with this one of %d modes)",
                      budget, a->cost + cost, n);
        return false;
    }
    a->cost += cost;
    return true;
}

void build_budget_set_modal_cost(long long cost)
{
    gModalCostBudget.store(cost < 1 ? 1 : cost, std::memory_order_relaxed);
}

long long build_budget_modal_cost()
{
    return gModalCostBudget.load(std::memory_order_relaxed);
}

void build_budget_set_module_count(int count)
{
    gModuleCountLimit.store(std::clamp(count, 1, kModuleCountMax), std::memory_order_relaxed);
}

int build_budget_module_count()
{
    return gModuleCountLimit.load(std::memory_order_relaxed);
}

std::string build_budget_exceeded()
{
    return tAccounts ? tAccounts->exceeded : std::string();
}

void build_budget_set_memory(long long bytes)
{
    gMemoryBudget.store(bytes < kMiB ? kMiB : bytes, std::memory_order_relaxed);
}

long long build_budget_memory()
{
    return gMemoryBudget.load(std::memory_order_relaxed);
}

void module_refuse(const char* source, int line, const char* format, ...)
{
    char reason[512];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    KytLog(source, line, "module refused: %s\n", reason);
    if (tRefusal.empty())
        tRefusal = reason;
}

std::string module_take_refusal()
{
    std::string reason;
    // The swap hands over the text and leaves the slot empty, which lets the next refusal be kept.
    reason.swap(tRefusal);
    return reason;
}
