// Entries of a state text beyond what a module type's tables hold are skipped
// as the engine's reading says, without a word. A tool that reads a state text
// for a user opens a StateNotes around the reading and tells, once per module,
// how many were ignored. UI thread (the thread that reads the state).
#pragma once
#include <string>
#include <vector>

struct t_module;

class StateNotes {
public:
    StateNotes();
    ~StateNotes();
    StateNotes(const StateNotes&) = delete;
    StateNotes& operator=(const StateNotes&) = delete;

    // One line per module and kind of entry, in the order first met:
    // "<instance> <type>: 9992 songs beyond the 8 this type holds were ignored".
    std::vector<std::string> Lines() const;

    struct Note {
        const t_module* module;
        std::string what;
        long long count;
        long long holds;
    };

private:
    std::vector<Note> notes;
    StateNotes* outer;
    friend void state_note_ignored(const t_module* m, const char* what, long long count, long long holds);
};

// A reader skipped count entries of one kind (plural noun, "songs") beyond
// the holds its type has. Clones read their master's block: only the master
// is counted. Nothing happens without an open StateNotes on this thread.
void state_note_ignored(const t_module* m, const char* what, long long count, long long holds);
