// The table of group passes, keyed by process slot.
#include "modular/group_process.h"

#include <mutex>

namespace {

// Entries 0 to g_count - 1 hold distinct, non-null slots in registration order; none is ever
// removed.
struct t_group_entry {
    t_process_slot process;
    t_group_process group;
};

std::mutex g_lock;   // plug-in hosts may build instruments on several threads
t_group_entry g_entries[kMaxGroupProcesses];
int g_count = 0;

}  // namespace

void module_register_group_process(t_process_slot process, t_group_process group)
{
    if (!process)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    // Searching first keeps one entry per slot, so a replacement works even when the table is
    // full.
    for (int k = 0; k < g_count; ++k)
        if (g_entries[k].process == process) {
            g_entries[k].group = group;
            return;
        }
    // With 32 slots taken, a 33rd is dropped silently and its lookup gives null.
    if (g_count < kMaxGroupProcesses)
        g_entries[g_count++] = {process, group};
}

t_group_process module_find_group_process(t_process_slot process)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int k = 0; k < g_count; ++k)
        if (g_entries[k].process == process)
            return g_entries[k].group;
    return nullptr;
}
