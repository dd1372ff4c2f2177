// Event targets as the other stand-ins of platform/ make them: a target has
// handlers, a standard behaviour that runs after them, and a containing target
// that the travelling event classes go on to.
#pragma once
#include "platform/ui/carbon_events.h"

#include <functional>

// A new target with no handlers; null parent and standard behaviour.
EventTargetRef NewEventTarget();
// Removes every handler and frees the target.
void DisposeEventTarget(EventTargetRef target);
void EventTargetSetParent(EventTargetRef target, std::function<EventTargetRef()> parent);
void EventTargetSetStandardHandler(EventTargetRef target, std::function<OSStatus(EventHandlerCallRef, EventRef)> handler);
// Delivers one input now, as the queue would.
void UIQueueDispatch(const UIInput& input);
// Records the button state and modifiers of a delivered mouse or key input.
void UIQueueNoteInput(const UIInput& input);
