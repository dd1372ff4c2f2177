// The GUI queue's writer and reader over the interrupt-safe queue.
#include "framework/kyt_queue.h"

#include <cstdlib>
#include <cstring>

bool KytRunDeferredCall(const t_message& message, void* context)
{
    if (message.kind != message_deferred_call || message.value.call == nullptr)
        return false;
    message.value.call(message.extra.p, context);
    return true;
}

bool KytGuiQueueWriter::PushTextCopy(int32_t moduleIndex, int index, const char* text)
{
    if (text == nullptr)
        return false;
    t_message m{};
    m.kind = message_text_copy;
    m.index = index;
    m.module = moduleIndex;
    m.value.text = strdup(text);
    if (m.value.text == nullptr)
        return false;
    return Push(m);  // Push frees the copy when it drops the record
}

KytSimpleGuiQueueWriter::KytSimpleGuiQueueWriter() = default;

KytSimpleGuiQueueWriter::~KytSimpleGuiQueueWriter()
{
    t_message m;
    while (queue.Pop(m))
        if (m.kind == message_text_copy)
            free(m.value.text);
}

bool KytSimpleGuiQueueWriter::Push(const t_message& message)
{
    if (queue.Push(message))
        return true;
    // Nobody will ever pop this record, so its text copy would be lost.
    if (message.kind == message_text_copy)
        free(message.value.text);
    return false;
}

KytSimpleGuiQueueReader::KytSimpleGuiQueueReader(KytGuiQueueWriter* writer)
    : KytGuiQueueReader(writer), queue(dynamic_cast<KytSimpleGuiQueueWriter*>(writer))
{
}

bool KytSimpleGuiQueueReader::Pop(t_message& out)
{
    return queue != nullptr && queue->Queue().Pop(out);
}
