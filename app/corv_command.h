// CorvCommand: the undoable change of one control's value that the player's
// module panels record in the player view's undo history. Undo and Redo are
// the same operation: apply the stored value, then keep the other for the
// next call, so the first Undo restores the value before the change and the
// following Redo sets the value after it again. UI thread.
#pragma once
#include "toolkit/kyt_command_handler.h"

#include <cstdint>
#include <string>

class Player;
class PlxParameterSetUI;

class CorvCommand : public KytCommand {
public:
    // Panels create it with the value before the change to apply next, the
    // value after it, the name MakeName gives and done true (the control has
    // already set the value). target and view are not owned.
    CorvCommand(PlxParameterSetUI* target, Player* view, int32_t module, int32_t parameter, int32_t before,
                int32_t after, const char* name, bool done);

    // Both: take the value to apply, swap the two, send the taken value to the
    // target (SetParameterValue with the key (module, parameter)), then hand
    // the view a kind-1 message (parameter, module, value) so the control
    // shows it again. True.
    bool Undo() override;
    bool Redo() override;

    // The panel's continuing change of the same control: the latest command
    // takes the new value after the change instead of a new command.
    void SetValueAfter(int32_t value) { otherValue = value; }
    // A command kept across a rebuilt player view sends to the new view and
    // its parameter-set interface from now on.
    void Retarget(PlxParameterSetUI* newTarget, Player* newView)
    {
        target = newTarget;
        view = newView;
    }

    // "“" module "” " control: the name shown after "Undo " and "Redo ".
    static std::string MakeName(const std::string& moduleName, const std::string& controlName);

    PlxParameterSetUI* GetTarget() const { return target; }
    Player* GetView() const { return view; }
    int32_t GetModule() const { return module; }
    int32_t GetParameter() const { return parameter; }
    int32_t GetValueToApply() const { return valueToApply; }
    int32_t GetOtherValue() const { return otherValue; }

private:
    bool Apply();

    PlxParameterSetUI* target;  // not owned
    Player* view;               // not owned
    int32_t module;
    int32_t parameter;
    int32_t valueToApply;       // the value before the change, when created
    int32_t otherValue;         // the value after the change, when created
};

// What a module panel does when one of its controls reports a changed value
// (before → after). A continuing change of the control whose command is the
// latest of the view's current undo history only updates that command's value
// after the change; any other change hands a new, done command up the
// panel's command chain, which ends at the player view's current history.
// panel is the handler the command starts from (the panel itself).
void CorvRecordControlChange(KytCommandHandler* panel, Player* view, PlxParameterSetUI* target, int32_t module,
                             int32_t parameter, int32_t before, int32_t after, const std::string& moduleName,
                             const std::string& controlName, bool continuing);
