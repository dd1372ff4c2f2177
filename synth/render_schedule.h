// The order in which a synth's render loop runs its leaf modules. It is the
// module list's order, except that a set of voice clones (a master container
// and its clones, whose sub-trees follow one another in the list) runs stage
// by stage: the first leaf of every voice, then the second of every voice,
// and so on, with each stage handed to its type's group pass when there is
// one. That is allowed only when no voice reads or writes another's buffers
// and no shared sequence (the denormal guard, the random numbers, the
// interface queue) is used by more than one stage of a voice, so that every
// module sees the same inputs and draws the same numbers as in list order
// and the output is the same to the bit. What a module type uses, and its
// group pass, come from its type record (t_module::type). Large sets run in
// chunks of kLockstepChunk voices: every stage of the first chunk, then every
// stage of the next. Building also sets the modules' buffer tables: an output
// used only inside its voice, later in the same chunk pass, shares the buffer
// of its twin in the first chunk (render_schedule.cpp says when), so that the
// passes of every chunk work in the same few cache-resident buffers; every
// table is first set back to its own wires, so a schedule without lockstep
// shares nothing.
#pragma once
#include "modular/type_record.h"

#include <cstddef>
#include <memory>
#include <vector>

struct t_module;
struct t_wires;

// Voices per chunk of a clone set: each stage runs over one chunk of voices
// before the next stage, so that with blocks of up to 64 frames a chunk's
// buffers (a few per voice) stay in the first-level cache. A multiple of the
// widest lane group (8).
constexpr size_t kLockstepChunk = 16;

struct t_render_run {
    int first;                // index of the run's first module in the order
    int count;                // modules in the run
    t_process_slot process;   // the process slot the group pass was chosen for; null: any
    t_group_process group;    // null: run the modules one at a time (next runs never both have none)
    void* state = nullptr;    // the group pass's block (its record's group_state_bytes), or null
    t_group_release release = nullptr;   // gives the block's contents back to the modules
};

struct t_render_state_free {
    void operator()(void* p) const;
};

struct t_render_schedule {
    std::vector<t_module*> order;    // every leaf of the module list, once
    std::vector<t_render_run> runs;  // cover the order, in order
    int lockstep_groups = 0;         // sets of voice clones run stage by stage
    int shared_buffers = 0;          // outputs that took a first-chunk twin's buffer
    // The runs' state blocks; a run points into them.
    std::vector<std::unique_ptr<void, t_render_state_free>> states;
};

// UI thread, after the wires are bound, while nothing renders. With lockstep
// false the order is the module list's and one run holds every module.
// Throws std::bad_alloc, leaving every table on its own wires.
t_render_schedule render_schedule_build(const std::vector<t_module*>& list, const t_wires* wires, bool lockstep);
// While nothing renders, before the schedule is dropped or replaced: every
// group pass gives back to its modules what it keeps in its run's block, so
// their records hold all of their state again. The blocks stay (a pass may
// fill them again at its next call).
void render_schedule_release(t_render_schedule& s);
