// Group passes: kernels that run several modules of one type over the same
// block at once, interleaving their samples, so that the recursions of
// independent modules (voice clones) overlap in the processor instead of
// running one after the other. A pass computes for each module exactly what
// the module's own process slot computes.
#pragma once

struct t_module;

using t_process_slot = void (*)(t_module* m, int n);
// Runs modules[0 .. count-1], each over n samples, as if their process slots
// ran one after the other. The owner calls it only for modules that read no
// buffer another of them writes and that share no buffer they write.
using t_group_process = void (*)(t_module* const* modules, int count, int n);

// UI thread (the thread that creates modules). Registers `group` for modules
// whose process slot is `process`; registering the same slot again replaces
// the pass. Room for kMaxGroupProcesses slots; further ones are ignored.
constexpr int kMaxGroupProcesses = 32;
void module_register_group_process(t_process_slot process, t_group_process group);

// UI thread. The pass registered for `process`, or null.
t_group_process module_find_group_process(t_process_slot process);
