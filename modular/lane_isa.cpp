#include "modular/lane_isa.h"

#include <atomic>

namespace {

t_lane_isa machine_isa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? t_lane_isa::avx2 : t_lane_isa::baseline;
#else
    return t_lane_isa::scalar;
#endif
}

const t_lane_isa g_machine = machine_isa();
std::atomic<int> g_limit{static_cast<int>(t_lane_isa::avx2)};

}  // namespace

t_lane_isa lane_isa()
{
    const int limit = g_limit.load(std::memory_order_relaxed);
    const int machine = static_cast<int>(g_machine);
    return static_cast<t_lane_isa>(limit < machine ? limit : machine);
}

t_lane_isa lane_isa_limit(t_lane_isa limit)
{
    return static_cast<t_lane_isa>(g_limit.exchange(static_cast<int>(limit), std::memory_order_relaxed));
}
