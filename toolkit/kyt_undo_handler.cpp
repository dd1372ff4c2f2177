// Undo and redo stacks, and their parking in a history.
#include "toolkit/kyt_undo_handler.h"

namespace {

// Keeps performed commands on one stack and undone ones on another, the back of each being next in
// turn. DoCommand drops whatever could be redone, while Undo and Redo carry one command across
// once it has run. Saving and restoring both go through MoveReversed, so the order turns over
// twice and ends as it began.
void DeleteAll(std::deque<KytCommand*>& stack)
{
    while (!stack.empty()) {
        KytCommand* newest = stack.back();
        stack.pop_back();
        delete newest;
    }
}

// Moves every command of from onto the end of to, last first.
void MoveReversed(std::deque<KytCommand*>& from, std::deque<KytCommand*>& to)
{
    while (!from.empty()) {
        to.push_back(from.back());
        from.pop_back();
    }
}

}  // namespace

void KytUndoHistory::Clear()
{
    DeleteAll(undo);
    DeleteAll(redo);
}

bool KytUndoHandler::GetUndoText(std::string& text)
{
    if (undoStack.empty()) {
        text = "Can't Undo";
        return false;
    }
    text = "Undo " + undoStack.back()->GetName();
    return true;
}

bool KytUndoHandler::GetRedoText(std::string& text)
{
    if (redoStack.empty()) {
        text = "Can't Redo";
        return false;
    }
    text = "Redo " + redoStack.back()->GetName();
    return true;
}

void KytUndoHandler::DoCommand(KytCommand* command)
{
    if (!command)
        return;
    try {
        command->PerformDo();
        undoStack.push_back(command);
    } catch (...) {
        // Reached when performing throws and also when push_back does; either way the command is
        // on no stack, so it has to be deleted here.
        delete command;
        throw;
    }
    DeleteAll(redoStack);
}

bool KytUndoHandler::Undo()
{
    if (undoStack.empty())
        return false;
    KytCommand* command = undoStack.back();
    command->PerformUndo();  // its answer is not used; a throw leaves the command where it is
    // Pushed before the pop, so a failing push_back leaves the command on the undo stack.
    redoStack.push_back(command);
    undoStack.pop_back();
    return true;
}

bool KytUndoHandler::Redo()
{
    if (redoStack.empty())
        return false;
    KytCommand* command = redoStack.back();
    command->PerformDo();
    undoStack.push_back(command);
    redoStack.pop_back();
    return true;
}

void KytUndoHandler::Clear()
{
    DeleteAll(undoStack);
    DeleteAll(redoStack);
}

void KytUndoHandler::SaveHistory(KytUndoHistory& history)
{
    history.Clear();
    MoveReversed(undoStack, history.undo);
    MoveReversed(redoStack, history.redo);
}

void KytUndoHandler::RestoreHistory(KytUndoHistory& history)
{
    Clear();
    // Commands A, B, C were parked as C, B, A; taking them from the back restores A, B, C, with C
    // undone first.
    MoveReversed(history.undo, undoStack);
    MoveReversed(history.redo, redoStack);
}
