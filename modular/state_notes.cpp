/*
 * Keeps a chain of open StateNotes per thread: the constructor puts the new one on top, the
 * destructor brings back the outer one, and state_note_ignored adds to the top one alone.
 */
#include "modular/state_notes.h"

#include "modular/module.h"

namespace {
thread_local StateNotes* tNotes = nullptr;
}

StateNotes::StateNotes() : outer(tNotes) { tNotes = this; }

StateNotes::~StateNotes() { tNotes = outer; }

std::vector<std::string> StateNotes::Lines() const
{
    std::vector<std::string> lines;
    for (const Note& n : notes) {
        // Names are read here, not when noted, so the noted modules must still exist.
        const char* name = n.module->name ? n.module->name : "";
        const char* type = n.module->type_name ? n.module->type_name : "";
        lines.push_back(std::string(name) + " " + type + ": " + std::to_string(n.count) + " " + n.what +
                        " beyond the " + std::to_string(n.holds) + " this type holds were ignored");
    }
    return lines;
}

void state_note_ignored(const t_module* m, const char* what, long long count, long long holds)
{
    StateNotes* notes = tNotes;
    if (!notes || !m || m->master || count <= 0)
        return;
    // A repeated module and kind only adds to the count; the first call's holds stay.
    for (StateNotes::Note& n : notes->notes)
        if (n.module == m && n.what == what) {
            n.count += count;
            return;
        }
    notes->notes.push_back({m, what, count, holds});
}
