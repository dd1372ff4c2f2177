// The command chain: target switching, duty states, command submission.
#include "toolkit/kyt_command_handler.h"

#include <algorithm>

// Keeps one target per chain of linked handlers and moves it while updating each handler's duty
// state. A question or command enters at one handler and climbs through superHandler until an
// override answers it. BecomeTarget asks for permission and then hands over to SwitchTarget, which
// takes the old branch off duty, puts the new one on, writes the shared target word and then
// notifies. The destructor also passes the target upwards, so hooks of other handlers can run
// while one is being destroyed.
bool KytCommand::PerformUndo()
{
    bool answer = false;
    if (CanUndo())
        answer = Undo();
    // Cleared even when Undo answered false, so with the default CanRedo the next PerformDo runs
    // Redo again.
    done = false;
    return answer;
}

void KytCommand::PerformDo()
{
    if (CanRedo())
        Redo();
    done = true;
}

KytCommandHandler::KytCommandHandler(KytCommandHandler* super) { SetSuperHandler(super); }

KytCommandHandler::~KytCommandHandler()
{
    if (state == kOnDuty) {
        if (KytCommandHandler* target = GetTarget()) {
            // When the dying handler is itself the target, this reaches only the base version,
            // because the derived parts are gone by the time this destructor runs.
            target->OnResignTarget();
            TakeOffDuty(GetTarget(), superHandler);
        }
        KytCommandHandler* super = superHandler;
        // Takes this handler off its parent's list, but the superHandler pointer remains, and the
        // next call needs it to climb.
        LeaveSuperHandler();
        GiveTargetToSuperHandler();
        if (super)
            super->subHandlers.push_back(this);
    }
    for (KytCommandHandler* sub : subHandlers) {
        sub->superHandler = nullptr;
        ForgetHolder(sub);
    }
    subHandlers.clear();
    LeaveSuperHandler();
    if (IsTarget()) {
        if (superHandler)
            GiveTargetToSuperHandler();
        else
            *targetHolder = nullptr;
    }
}

void KytCommandHandler::ForgetHolder(KytCommandHandler* handler)
{
    // Below a dying root every holder points into it; below any other dying
    // handler the cut-off handlers are no longer in its chain either way.
    handler->targetHolder = nullptr;
    for (KytCommandHandler* sub : handler->subHandlers)
        ForgetHolder(sub);
}

void KytCommandHandler::LeaveSuperHandler()
{
    if (!superHandler)
        return;
    auto& list = superHandler->subHandlers;
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
        list.erase(it);
}

void KytCommandHandler::GiveTargetToSuperHandler()
{
    if (!superHandler || !targetHolder)
        return;
    // The nearest handler up the chain that answers to the same holder takes
    // the target. A super-handler under no holder or another one (a chain
    // joined from outside the window's) would be named by a holder that is
    // never told of its end; past the last such handler there is no target.
    KytCommandHandler* heir = superHandler;
    while (heir && heir->targetHolder != targetHolder)
        heir = heir->superHandler;
    *targetHolder = heir;
    if (!heir)
        return;
    heir->OnBecomeTarget();
    for (KytCommandHandler* h = heir; h; h = h->superHandler)
        h->OnTargetChanged();
}

void KytCommandHandler::MakeTargetRoot()
{
    isRoot = true;
    // SetSuperHandler copies this pointer at the moment of joining, so call this before
    // sub-handlers are linked; those linked earlier keep the holder they had.
    targetHolder = &currentTarget;
}

void KytCommandHandler::SetSuperHandler(KytCommandHandler* super)
{
    // An existing holder is kept even when the handler moves to another chain, and handlers below
    // this one are not updated.
    if (!targetHolder && super && super->targetHolder)
        targetHolder = super->targetHolder;
    LeaveSuperHandler();
    superHandler = super;
    if (super)
        super->subHandlers.push_back(this);
}

bool KytCommandHandler::BecomeTarget()
{
    KytCommandHandler* current = GetTarget();
    if (current == this)
        return true;
    if (current && !current->AllowResignTarget(this))
        return false;
    if (!AllowBecomeTarget(this))
        return false;
    SwitchTarget(this);
    return true;
}

void KytCommandHandler::TakeOffDuty(KytCommandHandler* from, KytCommandHandler* stop)
{
    for (KytCommandHandler* h = from; h && h != stop;) {
        KytCommandHandler* up = h->superHandler;
        // With a window holding a panel that holds the target field, a stop at the window leaves
        // the field latent and the panel off duty. The panel's hook runs while it still counts as
        // on duty, the field's when it is already latent.
        if (up == stop) {
            h->OnLeaveTargetChain();
            h->state = kOffDuty;
        } else {
            h->state = kLatent;
            h->OnLeaveTargetChain();
        }
        h = up;
    }
}

void KytCommandHandler::SwitchTarget(KytCommandHandler* newTarget)
{
    KytCommandHandler* old = GetTarget();
    if (old == newTarget || !newTarget)
        return;
    if (old) {
        // Finds the nearest on-duty handler at or above the new target, where the old and new
        // branches meet; handlers above it keep their state.
        KytCommandHandler* common = newTarget;
        while (common && common->state != kOnDuty)
            common = common->superHandler;
        old->OnResignTarget();
        while (GetTarget() != old) {  // the resigning handler moved the target itself
            old = GetTarget();
            if (old == newTarget)
                return;
            if (!old)
                break;
            old->OnResignTarget();
        }
        TakeOffDuty(old, common);
    }
    if (newTarget->state != kOnDuty) {
        PutChainOnDuty(newTarget->superHandler, newTarget);
        // Wipes old latent marks directly below the new target, so a later restore from it cannot
        // follow a stale branch.
        for (KytCommandHandler* sub : newTarget->subHandlers)
            sub->state = kOffDuty;
        newTarget->state = kOnDuty;
        newTarget->OnEnterTargetChain(newTarget);
    }
    // Written after the enter hooks and before OnBecomeTarget, so the enter hooks still see the
    // old target through GetTarget.
    if (targetHolder)
        *targetHolder = newTarget;
    newTarget->OnBecomeTarget();
    for (KytCommandHandler* h = newTarget; h; h = h->superHandler)
        h->OnTargetChanged();
}

void KytCommandHandler::PutChainOnDuty(KytCommandHandler* handler, KytCommandHandler* newTarget)
{
    if (!handler || handler->state == kOnDuty)
        return;
    PutChainOnDuty(handler->superHandler, newTarget);
    // Clears the siblings' marks too; the one sub-handler on the way down is set on duty as the
    // recursion returns.
    for (KytCommandHandler* sub : handler->subHandlers)
        sub->state = kOffDuty;
    handler->state = kOnDuty;
    handler->OnEnterTargetChain(newTarget);
}

void KytCommandHandler::RestoreLatentTarget()
{
    KytCommandHandler* h = this;
    for (;;) {
        // Follows latent marks downwards; with none below, this handler itself becomes the
        // candidate.
        auto it = std::find_if(h->subHandlers.begin(), h->subHandlers.end(),
                               [](KytCommandHandler* s) { return s->state == kLatent; });
        if (it == h->subHandlers.end())
            break;
        h = *it;
    }
    KytCommandHandler* current = GetTarget();
    if (h == current)
        return;
    if (current && !current->AllowResignTarget(h))
        return;
    if (!h->AllowBecomeTarget(h))
        return;
    SwitchTarget(h);
}

bool KytCommandHandler::GetCommandStatus(unsigned id, std::string& text, bool& usesMark, bool& checked)
{
    return superHandler && superHandler->GetCommandStatus(id, text, usesMark, checked);
}

bool KytCommandHandler::ProcessCommand(unsigned id) { return superHandler && superHandler->ProcessCommand(id); }

bool KytCommandHandler::HandleKeyDown(int key, int modifiers)
{
    return superHandler && superHandler->HandleKeyDown(key, modifiers);
}

bool KytCommandHandler::HandleKeyUp(int key, int modifiers)
{
    return superHandler && superHandler->HandleKeyUp(key, modifiers);
}

bool KytCommandHandler::AllowBecomeTarget(KytCommandHandler* handler)
{
    return !superHandler || superHandler->AllowBecomeTarget(handler);
}

bool KytCommandHandler::AllowResignTarget(KytCommandHandler* handler)
{
    // The argument is passed on unchanged, so an override further up can decide by who is to take
    // the target.
    return !superHandler || superHandler->AllowResignTarget(handler);
}

bool KytCommandHandler::HandleCustomCommand(KytCustomCommand* command)
{
    return superHandler && superHandler->HandleCustomCommand(command);
}

bool KytCommandHandler::SubmitCommand(KytCustomCommand* command)
{
    if (!command)
        return false;
    // The chain comes first even for undoable commands, so a handler may keep one instead of
    // having it run once and deleted.
    if (HandleCustomCommand(command))
        return true;
    auto* undoable = dynamic_cast<KytCommand*>(command);
    if (!undoable)
        return false;
    try {
        undoable->PerformDo();
    } catch (...) {
        delete undoable;
        throw;
    }
    delete undoable;
    return true;
}
