/*
 * Moves one control between two stored values for undo and redo. CorvRecordControlChange either
 * extends the latest command or builds a new one and submits it through the panel. Apply later
 * exchanges the two values on each call, so Undo and Redo must alternate.
 */
#include "app/corv_command.h"

#include "framework/kyt_queue.h"
#include "app/player.h"
#include "app/plx_parameter_set.h"

#include <utility>

CorvCommand::CorvCommand(PlxParameterSetUI* target, Player* view, int32_t module, int32_t parameter, int32_t before,
                         int32_t after, const char* name, bool done)
    : KytCommand(name, done),
      target(target),
      view(view),
      module(module),
      parameter(parameter),
      valueToApply(before),
      otherValue(after)
{
}

bool CorvCommand::Undo() { return Apply(); }

bool CorvCommand::Redo() { return Apply(); }

bool CorvCommand::Apply()
{
    // For a change from 10 to 40, Undo sends 10 and leaves 40 for Redo, which sends 40 and leaves
    // 10 again. The value is copied first because the swap replaces it.
    const int32_t value = valueToApply;
    std::swap(valueToApply, otherValue);
    if (target)
        target->SetParameterValue(ParameterKey{module, parameter}, value);
    if (view) {
        t_message message{};
        message.kind = message_int;
        message.index = parameter;
        message.module = module;
        message.value.i = value;
        view->HandleEngineMessage(message);
    }
    return true;
}

std::string CorvCommand::MakeName(const std::string& moduleName, const std::string& controlName)
{
    return "\u201C" + moduleName + "\u201D " + controlName;
}

void CorvRecordControlChange(KytCommandHandler* panel, Player* view, PlxParameterSetUI* target, int32_t module,
                             int32_t parameter, int32_t before, int32_t after, const std::string& moduleName,
                             const std::string& controlName, bool continuing)
{
    // A drag over 10, 12 and 15 stays one command from 10 to 15, since the value before is kept.
    // The cast gives null for another command type, and a new command follows.
    if (continuing && view) {
        auto* latest = dynamic_cast<CorvCommand*>(view->GetCurrentUndoHistory().GetLastUndoCommand());
        if (latest && latest->GetModule() == module && latest->GetParameter() == parameter) {
            latest->SetValueAfter(after);
            return;
        }
    }
    const std::string name = CorvCommand::MakeName(moduleName, controlName);
    auto* command = new CorvCommand(target, view, module, parameter, before, after, name.c_str(), true);
    // A command that is not accepted still belongs to this function and must be deleted.
    if (!panel || !panel->SubmitCommand(command))
        delete command;
}
