// The undo and redo stacks of performed commands, and the parked copy of
// them (a history) that lets one handler serve several documents in turn.
// The handler owns every command on its stacks. UI thread only.
#pragma once
#include "toolkit/kyt_command_handler.h"

#include <deque>
#include <string>

// Two parked stacks, each in the reverse order of the handler's; owns its commands.
class KytUndoHistory {
public:
    KytUndoHistory() = default;
    ~KytUndoHistory() { Clear(); }
    KytUndoHistory(const KytUndoHistory&) = delete;
    KytUndoHistory& operator=(const KytUndoHistory&) = delete;

    // Deletes every command.
    void Clear();

    std::deque<KytCommand*> undo;
    std::deque<KytCommand*> redo;
};

class KytUndoHandler {
public:
    KytUndoHandler() = default;
    // Deletes every command on both stacks.
    virtual ~KytUndoHandler() { Clear(); }
    KytUndoHandler(const KytUndoHandler&) = delete;
    KytUndoHandler& operator=(const KytUndoHandler&) = delete;

    // "Undo " + the name of the next command to undo, true; "Can't Undo", false when there is none.
    virtual bool GetUndoText(std::string& text);
    // "Redo " + name, true; "Can't Redo", false.
    virtual bool GetRedoText(std::string& text);
    // Takes the command: performs it, keeps it for undo and deletes every
    // command that could have been redone. A command whose perform throws is
    // deleted and the exception passes on (the stacks stay as they were).
    virtual void DoCommand(KytCommand* command);
    // Undoes the last command and keeps it for redo; false when there is
    // none. A command that throws stays where it was and the exception passes on.
    virtual bool Undo();
    // Performs the last undone command again and keeps it for undo; false
    // when there is none. A command that throws stays where it was.
    virtual bool Redo();

    // Deletes every command on both stacks, newest first.
    void Clear();
    // Moves both stacks into the history (whose old commands are deleted); the handler is empty afterwards.
    void SaveHistory(KytUndoHistory& history);
    // Deletes the handler's commands and moves the history's back, in the order they had when saved.
    void RestoreHistory(KytUndoHistory& history);

    // The command on top of the undo stack, or null; the handler keeps it.
    KytCommand* GetLastUndoCommand() const { return undoStack.empty() ? nullptr : undoStack.back(); }
    int GetUndoCount() const { return int(undoStack.size()); }
    int GetRedoCount() const { return int(redoStack.size()); }

private:
    std::deque<KytCommand*> undoStack;  // oldest first
    std::deque<KytCommand*> redoStack;  // the last is redone first
};
