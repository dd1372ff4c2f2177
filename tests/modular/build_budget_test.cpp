// The build's budgets: what a build's modules allocate and what their modal
// builders compute is counted while a build runs, and the first charge past
// either budget is named.
#include "modular/build_budget.h"
#include "modular/engine_limits.h"

#include <gtest/gtest.h>

#include <string>

TEST(BuildBudget, ModalCostStopsAtTheObjectThatPassesIt)
{
    module_take_refusal();
    BuildBudgetScope scope;
    // Sixteen objects of 256 modes fill the budget exactly; the seventeenth
    // is refused before its builders work, and a smaller one still fits.
    for (int k = 0; k < 16; ++k)
        ASSERT_TRUE(build_charge_modal_cost(256)) << k;
    EXPECT_EQ(module_take_refusal(), "");
    EXPECT_FALSE(build_charge_modal_cost(256));
    const std::string reason = module_take_refusal();
    EXPECT_NE(reason.find("creation-cost budget"), std::string::npos) << reason;
    EXPECT_NE(reason.find("268435456"), std::string::npos) << reason;   // 16 x 256^3
    EXPECT_NE(reason.find("285212672 with this one of 256 modes"), std::string::npos) << reason;
    EXPECT_FALSE(build_charge_modal_cost(1));   // 268435456 + 1 is past it too
    module_take_refusal();
}

TEST(BuildBudget, MemoryIsNamedOnceWhenPassedAndOnlyInsideABuild)
{
    build_charge_memory(size_t(1) << 40);   // no build: nothing counts
    EXPECT_EQ(build_budget_exceeded(), "");
    build_budget_set_memory(0);             // raised to the least budget, 1 MiB
    EXPECT_EQ(build_budget_memory(), 1 << 20);
    {
        BuildBudgetScope scope;
        build_charge_memory(1 << 20);
        EXPECT_EQ(build_budget_exceeded(), "");
        build_charge_memory(1);
        EXPECT_EQ(build_budget_exceeded(),
                  "the instrument's modules need more than its memory budget of 1 MiB (2 MiB with this one)");
        {
            BuildBudgetScope inner;   // a nested scope keeps the outer accounts
            build_charge_memory(5 << 20);
        }
        EXPECT_NE(build_budget_exceeded(), "");
    }
    EXPECT_EQ(build_budget_exceeded(), "");
    build_budget_set_memory(kBuildMemoryBudgetDefault);
    BuildBudgetScope fresh;
    build_charge_memory(512 << 20);
    EXPECT_EQ(build_budget_exceeded(), "");
}
