// The standalone parameter set's queue and its drain on the window's timer.
#include "standalone/plx_parameter_set_standalone.h"

#include <cstdlib>
#include <typeinfo>

// Carries engine messages to the interface on the UI side: a reader empties the set's queue at
// each tick of the registered timer, while edits go straight into the set.
PlxParameterSetUIStandalone::PlxParameterSetUIStandalone(PlxParameterSet* set)
    : PlxParameterSetUI(set),
      reader(std::make_unique<KytSimpleGuiQueueReader>(set ? set->GetGuiQueueWriter() : nullptr))
{
    // A null set fails this cast too. The throw comes before any timer is registered, and
    // unwinding frees the reader.
    if (!dynamic_cast<PlxParameterSetStandalone*>(set))
        throw std::bad_cast();
}

PlxParameterSetUIStandalone::~PlxParameterSetUIStandalone() { SetTimer(nullptr); }

void PlxParameterSetUIStandalone::SetTimer(KytTimerCallback* callback)
{
    // The old timer is left first, so the object is a client of one timer at most.
    if (timer)
        timer->RemoveClient(this);
    timer = callback;
    if (timer)
        timer->AddClient(this);
}

void PlxParameterSetUIStandalone::SetParameter(const ParameterKey& key, int32_t value)
{
    parameterSet->SetSynthParameter(key, value);
}

void PlxParameterSetUIStandalone::ProcessGuiQueue()
{
    t_message message;
    while (reader->Pop(message)) {
        if (owner) {
            owner->HandleEngineMessage(message);
        } else if (message.kind == message_text_copy) {
            // The text comes from the malloc family, hence free and not delete.
            std::free(message.value.text);
        } else if (message.kind == message_deferred_call) {
            KytRunDeferredCall(message, nullptr);
        }
    }
}
