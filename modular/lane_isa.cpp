#include "modular/lane_isa.h"

#include <atomic>

namespace {

t_lane_isa machine_isa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        return t_lane_isa::baseline;
    // The 16-lane kernels are compiled for these four subsets together, and
    // their passes hand what is left over to the AVX2 kernels (the check
    // includes the system's saving of the wide registers).
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        return t_lane_isa::avx512;
    return t_lane_isa::avx2;
#else
    return t_lane_isa::scalar;
#endif
}

const t_lane_isa g_machine = machine_isa();
std::atomic<int> g_limit{static_cast<int>(t_lane_isa::avx512)};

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
