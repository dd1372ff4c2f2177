// The command chain of the user-interface toolkit: handlers linked to their
// super-handlers (a view's is its parent, a window is the root), one target
// per chain, the handlers from the target up to the root on duty, and those
// below a point that lost the target remembered as latent so that the target
// can be given back. Commands travel up the chain; undoable ones are KytCommands.
// UI thread only.
#pragma once
#include <string>
#include <vector>

// A command object handed up the chain. It belongs to whoever takes it.
class KytCustomCommand {
public:
    virtual ~KytCustomCommand() = default;
};

// An undoable command: its first execution is its Redo.
class KytCommand : public KytCustomCommand {
public:
    // name: the text shown after "Undo " and "Redo "; done: the effect is already in place.
    KytCommand(const char* commandName, bool isDone) : name(commandName ? commandName : ""), done(isDone) {}

    virtual bool CanUndo() { return done; }
    virtual bool CanRedo() { return !done; }
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;

    // Undo's answer when the command was done (false otherwise); not done afterwards.
    bool PerformUndo();
    // Redo when the command is not done; done afterwards. An exception passes
    // on and leaves the done flag as it was.
    void PerformDo();

    const std::string& GetName() const { return name; }
    bool IsDone() const { return done; }

protected:
    std::string name;
    bool done;
};

class KytCommandHandler {
public:
    enum : int { kOffDuty = 0, kOnDuty = 1, kLatent = 2 };

    explicit KytCommandHandler(KytCommandHandler* superHandler);
    // Gives the target up the chain when this handler is on duty, then leaves
    // the chain. Sub-handlers are not told; they are cut loose (no
    // super-handler, no target holder), so none keeps a pointer to this one.
    virtual ~KytCommandHandler();
    KytCommandHandler(const KytCommandHandler&) = delete;
    KytCommandHandler& operator=(const KytCommandHandler&) = delete;

    // Gives the target back to the deepest latent handler below this one.
    virtual void RestoreLatentTarget();
    // The defaults forward to the super-handler: false at the top (true for
    // the Allow operations). Key codes and modifiers are the toolkit's.
    virtual bool GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked);
    virtual bool ProcessCommand(unsigned commandId);
    virtual bool HandleKeyDown(int key, int modifiers);
    virtual bool HandleKeyUp(int key, int modifiers);
    virtual bool AllowBecomeTarget(KytCommandHandler* handler);
    virtual bool AllowResignTarget(KytCommandHandler* handler);
    virtual void OnBecomeTarget() {}
    virtual void OnResignTarget() {}
    virtual void OnEnterTargetChain(KytCommandHandler*) {}
    virtual void OnLeaveTargetChain() {}
    virtual void OnTargetChanged() {}
    // True: the handler has taken the command and owns it.
    virtual bool HandleCustomCommand(KytCustomCommand* command);

    // This handler's current-target word becomes the chain's target holder.
    void MakeTargetRoot();
    void SetSuperHandler(KytCommandHandler* superHandler);
    // Asks the current target and this handler; true when this handler is the target afterwards.
    bool BecomeTarget();
    // Makes handler the target without asking.
    void SwitchTarget(KytCommandHandler* newTarget);
    // Puts handler and, first, its super-handlers on duty.
    void PutChainOnDuty(KytCommandHandler* handler, KytCommandHandler* newTarget);
    // Offers the command up the chain. Answers true when the command is no
    // longer the caller's: taken by a handler, or a KytCommand performed once
    // and deleted (also deleted when performing throws; the exception passes
    // on). False: nobody took it and it is not a KytCommand; the caller keeps it.
    bool SubmitCommand(KytCustomCommand* command);

    KytCommandHandler* GetSuperHandler() const { return superHandler; }
    const std::vector<KytCommandHandler*>& GetSubHandlers() const { return subHandlers; }
    int GetState() const { return state; }
    bool IsOnDuty() const { return state == kOnDuty; }
    bool IsTargetRoot() const { return isRoot; }
    // The chain's target, or null (also without a target holder).
    KytCommandHandler* GetTarget() const { return targetHolder ? *targetHolder : nullptr; }
    bool IsTarget() const { return GetTarget() == this; }

private:
    void LeaveSuperHandler();
    // Takes the chain from 'from' upwards off duty, stopping below 'stop':
    // latent, except the direct sub-handler of 'stop', which goes off duty.
    static void TakeOffDuty(KytCommandHandler* from, KytCommandHandler* stop);
    // The nearest super-handler under this one's holder becomes the chain's target (no asking); none: no target.
    void GiveTargetToSuperHandler();
    // Clears the target holder of handler and of every handler below it.
    static void ForgetHolder(KytCommandHandler* handler);

    KytCommandHandler* superHandler = nullptr;
    std::vector<KytCommandHandler*> subHandlers;  // joining order; not owned
    int state = kOffDuty;
    bool isRoot = false;
    KytCommandHandler* currentTarget = nullptr;   // the chain's target, when this is the root
    KytCommandHandler** targetHolder = nullptr;   // the root's currentTarget; shared by the chain
};
