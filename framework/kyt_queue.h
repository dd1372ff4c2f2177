// The message record shared by the engine, its modules and the interface, and
// the two queues it travels through: the GUI queue (engine to interface) and
// the synth queue (interface to engine). Both are lock-free and drop a record
// when their pool is full, so the audio thread never waits for the interface.
#pragma once
#include "framework/kyt_interrupt_safe_queue.h"

#include <cstdint>

struct t_module;  // the engine's module record (modular/)

// A deferred call: run on the interface thread with the record's argument and
// a value of the receiver's own, which the engine's deferred calls ignore.
typedef void (*t_deferred_call)(void* argument, void* context);

// One word of a t_message that may carry an address, so it is pointer-sized.
union t_message_word {
    void* p;               // kind 4: a text object; kind 6 (extra): the call's argument
    int32_t i;             // kind 1: integer value or position; kind 4 (extra): ownership byte
    float f;               // kinds 2 and 7: float position or value
    char* text;            // kind 3: a malloc'ed copy that the consumer frees
    t_deferred_call call;  // kind 6: the function
};

// Kinds of t_message. To modules: 1, 2, 4, 7. To the interface: 1, 2, 3, 6.
enum t_message_kind : int32_t {
    message_int = 1,            // value.i
    message_float = 2,          // value.f
    message_text_copy = 3,      // value.text, owned by whoever pops the record
    message_text = 4,           // value.p a text object; extra.i low byte non-zero: receiver frees it
    message_deferred_call = 6,  // value.call(extra.p, context) on the interface thread
    message_value = 7,          // value.f in the parameter's own units
};

// A message about one parameter of one module, copied by value through the
// queues. Nine words; words 3 and 4 may hold addresses and are pointer-sized.
// Build it value-initialised (t_message m{}) so unused words are zero.
struct t_message {
    int32_t kind;          // word 0: t_message_kind
    int32_t index;         // word 1: parameter index (or a code of the module type's own)
    int32_t module;        // word 2: module index of the module it comes from or goes to
    t_message_word value;  // word 3
    t_message_word extra;  // word 4
    int32_t rest[4];       // words 5 to 8: filled by modules that build their own messages
};
static_assert(sizeof(t_message::value) == sizeof(void*) && sizeof(t_message::extra) == sizeof(void*));

// Interface thread. Runs a deferred-call record: true when it was one with a
// function; a null function is skipped.
bool KytRunDeferredCall(const t_message& message, void* context);

// What the writer needs of a module record. The engine defines these beside
// the record (modular/); a program that reports through a module record links it.
int kyt_module_index(const t_module* module);
// The module's get_parameter_message slot: 0 when it filled out.
int kyt_module_get_parameter_message(t_module* module, int index, t_message* out);

// Engine side of the GUI queue: modules report values through it, usually
// from the audio thread. Subclasses override Push alone.
class KytGuiQueueWriter {
public:
    virtual ~KytGuiQueueWriter() = default;

    // Any thread. Queues a copy; false when the record was dropped (pool
    // full). A kind 3 record's text copy passes to the writer either way:
    // queued for the consumer, or freed when dropped.
    virtual bool Push(const t_message& message) = 0;

    // Any thread. Asks the module for its message about parameter index and
    // queues it; nothing when the module does not answer that index (false).
    bool PushParameter(t_module* module, int index)
    {
        t_message m{};
        if (kyt_module_get_parameter_message(module, index, &m) != 0)
            return false;
        return Push(m);
    }
    // Any thread. Queue {1, index, module index, value}.
    bool PushInt(const t_module* module, int index, int value)
    {
        t_message m{};
        m.kind = message_int;
        m.index = index;
        m.module = kyt_module_index(module);
        m.value.i = value;
        return Push(m);
    }
    // Any thread. Queue {2, index, module index, value}.
    bool PushFloat(const t_module* module, int index, float value)
    {
        t_message m{};
        m.kind = message_float;
        m.index = index;
        m.module = kyt_module_index(module);
        m.value.f = value;
        return Push(m);
    }
    // Any thread (allocates the copy with malloc). Queue {3, index, module
    // index, copy of text}; the caller keeps its own text. Null text, or no
    // memory for the copy, queues nothing.
    bool PushText(const t_module* module, int index, const char* text)
    {
        return PushTextCopy(kyt_module_index(module), index, text);
    }

protected:
    bool PushTextCopy(int32_t moduleIndex, int index, const char* text);
};

// The standalone build's writer: one queue of 10000 records.
class KytSimpleGuiQueueWriter : public KytGuiQueueWriter {
public:
    static constexpr int kNodeCount = 10000;

    KytSimpleGuiQueueWriter();
    // Frees the text copies of records nobody popped. No thread may push or pop any more.
    ~KytSimpleGuiQueueWriter() override;

    bool Push(const t_message& message) override;

    KytInterruptSafeQueue<t_message>& Queue() { return queue; }

private:
    KytInterruptSafeQueue<t_message> queue{kNodeCount};
};

// Interface side of the GUI queue; drained on the interface's timer.
class KytGuiQueueReader {
public:
    explicit KytGuiQueueReader(KytGuiQueueWriter* writer) : writer(writer) {}
    virtual ~KytGuiQueueReader() = default;

    // Interface thread. The oldest record into out and true; false, out
    // unchanged, when nothing is queued. A kind 3 text copy is the caller's to free.
    virtual bool Pop(t_message& out) = 0;

protected:
    KytGuiQueueWriter* writer;
};

// Reads a KytSimpleGuiQueueWriter's queue; with any other writer it finds nothing.
class KytSimpleGuiQueueReader : public KytGuiQueueReader {
public:
    explicit KytSimpleGuiQueueReader(KytGuiQueueWriter* writer);
    bool Pop(t_message& out) override;

private:
    KytSimpleGuiQueueWriter* queue;  // null when the writer is another kind
};

// Interface to engine: values for modules, pushed by the interface side and
// popped by the engine before each block.
class KytSynthQueue {
public:
    virtual ~KytSynthQueue() = default;
    // Engine side (audio thread), the one consumer: as KytGuiQueueReader::Pop.
    virtual bool Pop(t_message& out) = 0;
    // Any non-audio thread: queues a copy; false when the pool is full and the record was dropped.
    virtual bool Push(const t_message& message) = 0;
};

class KytSimpleSynthQueue : public KytSynthQueue {
public:
    static constexpr int kNodeCount = 10000;

    bool Pop(t_message& out) override { return queue.Pop(out); }
    bool Push(const t_message& message) override { return queue.Push(message); }

    KytInterruptSafeQueue<t_message>& Queue() { return queue; }

private:
    KytInterruptSafeQueue<t_message> queue{kNodeCount};
};
