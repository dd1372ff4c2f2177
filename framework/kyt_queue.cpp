// The GUI queue's writer and reader over the interrupt-safe queue.
#include "framework/kyt_queue.h"

#include "framework/kyt_thread.h"
#include "framework/kyt_timer_callback.h"

#include <cstdlib>
#include <cstring>

bool KytRunDeferredCall(const t_message& message, void* context)
{
    if (message.kind != message_deferred_call || message.value.call == nullptr)
        return false;
    message.value.call(message.extra.p, context);
    return true;
}

namespace {
// {3, index, moduleIndex, text}.
t_message TextRecord(int32_t moduleIndex, int index, char* text)
{
    t_message m{};
    m.kind = message_text_copy;
    m.index = index;
    m.module = moduleIndex;
    m.value.text = text;
    return m;
}
}  // namespace

bool KytGuiQueueWriter::PushTextCopy(int32_t moduleIndex, int index, const char* text)
{
    if (text == nullptr)
        return false;
    char* copy = strdup(text);
    if (copy == nullptr)
        return false;
    return Push(TextRecord(moduleIndex, index, copy));  // Push frees the copy when it drops the record
}

KytSimpleGuiQueueWriter::KytSimpleGuiQueueWriter(bool touchPool) : queue(kNodeCount, touchPool) {}

KytSimpleGuiQueueWriter::~KytSimpleGuiQueueWriter()
{
    t_message m;
    while (queue.Pop(m))
        if (m.kind == message_text_copy)
            free(m.value.text);
}

bool KytSimpleGuiQueueWriter::Push(const t_message& message)
{
    if (queue.Push(message)) {
        KytTimerWake();  // the reader drains on the interface's timer
        return true;
    }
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

// ---- Split queues

KytSplitGuiQueueWriter::~KytSplitGuiQueueWriter()
{
    // The subject's destructor tells the readers (KytSubjectDiedMsg).
    readerCount = 0;
}

bool KytSplitGuiQueueWriter::Deliver(const t_message& message)
{
    busy.fetch_add(1);
    bool taken = false;
    if (hold.load() == 0) {
        // What Notify with a GuiMsg would do, over the fixed array.
        for (int i = 0; i < readerCount; ++i)
            if (readers[i]->IsEnabled() && readers[i]->Take(message))
                taken = true;
    }
    busy.fetch_sub(1);
    return taken;
}

bool KytSplitGuiQueueWriter::Push(const t_message& message)
{
    const bool taken = Deliver(message);
    // Each reader made its own copy; this one was handed to the writer.
    if (message.kind == message_text_copy)
        free(message.value.text);
    return taken;
}

bool KytSplitGuiQueueWriter::PushTextCopy(int32_t moduleIndex, int index, const char* text)
{
    // Read only, during Deliver.
    return text != nullptr && Deliver(TextRecord(moduleIndex, index, const_cast<char*>(text)));
}

void KytSplitGuiQueueWriter::Hold(int pollMs)
{
    hold.fetch_add(1);
    while (busy.load() != 0)
        KytSleep(pollMs);
}

void KytSplitGuiQueueWriter::Release() { hold.fetch_sub(1); }

bool KytSplitGuiQueueWriter::AddReader(KytSplitGuiQueueReader* reader)
{
    if (readerCount == kMaxReaders)
        return false;
    readers[readerCount++] = reader;
    Attach(reader);
    return true;
}

void KytSplitGuiQueueWriter::RemoveReader(KytSplitGuiQueueReader* reader)
{
    for (int i = 0; i < readerCount; ++i)
        if (readers[i] == reader) {
            for (int j = i + 1; j < readerCount; ++j)
                readers[j - 1] = readers[j];
            readers[--readerCount] = nullptr;
            break;
        }
    Detach(reader);
}

KytSplitGuiQueueReader::KytSplitGuiQueueReader(KytGuiQueueWriter* writer)
    : KytGuiQueueReader(writer), splitWriter(dynamic_cast<KytSplitGuiQueueWriter*>(writer))
{
    if (splitWriter == nullptr)
        return;
    splitWriter->Hold(100);
    attached = splitWriter->AddReader(this);
    splitWriter->Release();
}

KytSplitGuiQueueReader::~KytSplitGuiQueueReader()
{
    if (splitWriter != nullptr && attached) {
        splitWriter->Hold(10);
        splitWriter->RemoveReader(this);
        splitWriter->Release();
    }
    // Texts still queued live in the store, which goes with the reader.
}

void KytSplitGuiQueueReader::Update(KytMsg* msg)
{
    if (auto* gui = dynamic_cast<KytSplitGuiQueueWriter::GuiMsg*>(msg)) {
        Take(*gui->record);
    } else if (auto* died = dynamic_cast<KytSubjectDiedMsg*>(msg)) {
        if (died->subject == static_cast<KytSubject*>(splitWriter)) {
            splitWriter = nullptr;
            attached = false;
        }
    }
}

bool KytSplitGuiQueueReader::Take(const t_message& record)
{
    if (Queue(record))
        return true;
    dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool KytSplitGuiQueueReader::Queue(const t_message& record)
{
    Entry entry{record, textWritten};
    if (record.kind != message_text_copy)
        return queue.Push(entry);
    if (record.value.text == nullptr)
        return false;
    const size_t length = strlen(record.value.text) + 1;
    const uint64_t used = textWritten - textReleased.load(std::memory_order_acquire);
    if (length > kTextStoreSize - used)
        return false;
    // Written before the record is queued: the queue's release publishes it.
    for (size_t i = 0; i < length; ++i)
        text[(textWritten + i) % kTextStoreSize] = record.value.text[i];
    entry.record.value.text = nullptr;
    if (!queue.Push(entry))
        return false;  // the bytes stay unclaimed and the next text takes them
    textWritten += length;
    return true;
}

bool KytSplitGuiQueueReader::Pop(t_message& out)
{
    Entry entry;
    for (;;) {
        if (!queue.Pop(entry))
            return false;
        if (entry.record.kind != message_text_copy)
            break;
        size_t length = 0;
        while (text[(entry.textStart + length) % kTextStoreSize] != '\0')
            ++length;
        char* copy = static_cast<char*>(malloc(length + 1));
        if (copy != nullptr)
            for (size_t i = 0; i <= length; ++i)
                copy[i] = text[(entry.textStart + i) % kTextStoreSize];
        textReleased.store(entry.textStart + length + 1, std::memory_order_release);
        if (copy == nullptr)
            continue;  // no memory for the caller's copy: the record is lost
        entry.record.value.text = copy;
        break;
    }
    out = entry.record;
    return true;
}
