/*
 * Pops messages until the queue is empty, with or without an owner, so an undelivered text copy is
 * freed.
 */
#include "plugins/common/plugin_parameter_set_ui.h"

#include <cstdlib>

void PluginDrainGuiQueue(KytSplitGuiQueueReader& reader, PlxEngineMessageTarget* owner)
{
    t_message m;
    while (reader.Pop(m)) {
        if (owner)
            owner->HandleEngineMessage(m);
        else if (m.kind == message_text_copy)
            std::free(m.value.text);
    }
}
