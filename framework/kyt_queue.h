// The message record shared by the engine, its modules and the interface, and
// the two queues it travels through: the GUI queue (engine to interface) and
// the synth queue (interface to engine). Both are lock-free and drop a record
// when their pool is full, so the audio thread never waits for the interface.
#pragma once
#include "framework/kyt_interrupt_safe_queue.h"
#include "framework/kyt_subject.h"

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
    // Queues {3, index, moduleIndex, a malloc'ed copy of text}. A writer
    // that copies texts into stores of its own overrides it to spare the copy.
    virtual bool PushTextCopy(int32_t moduleIndex, int index, const char* text);
};

// The standalone build's writer: one queue of 10000 records.
class KytSimpleGuiQueueWriter : public KytGuiQueueWriter {
public:
    static constexpr int kNodeCount = 10000;

    // touchPool as for KytInterruptSafeQueue: false where no audio thread
    // pushes (an offline render), so the pool's pages are made as used.
    explicit KytSimpleGuiQueueWriter(bool touchPool = true);
    // Frees the text copies of records nobody popped. No thread may push or pop any more.
    ~KytSimpleGuiQueueWriter() override;

    bool Push(const t_message& message) override;

    KytInterruptSafeQueue<t_message>& Queue() { return queue; }

private:
    KytInterruptSafeQueue<t_message> queue;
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

class KytSplitGuiQueueReader;

// The plug-in builds' writer: no queue of its own; each record goes at once
// to every attached KytSplitGuiQueueReader (one per open editor), and is lost
// when none is attached or while one attaches or detaches.
//
// Push must neither allocate nor lock, and KytSubject::Notify copies its
// observer list into a vector: so Push walks a fixed array of the attached
// readers instead. That array (and the subject's list, kept in step for
// observers of the subject) changes only inside the hold handshake: the
// writer raises busy before it looks at hold, the reader raises hold before
// it looks at busy, both sequentially consistent, so a walk and a change
// never overlap.
class KytSplitGuiQueueWriter : public KytGuiQueueWriter, public KytSubject {
public:
    // Editors per instance; a reader beyond it is not attached and gets nothing.
    static constexpr int kMaxReaders = 16;

    // The message a reader's Update receives; lives for one Push.
    class GuiMsg : public KytMsg {
    public:
        explicit GuiMsg(const t_message* record) : record(record) {}
        const t_message* record;  // a kind 3 text is the writer's; readers copy it
    };

    KytSplitGuiQueueWriter() = default;
    // Readers still attached hear of it (KytSubjectDiedMsg) and forget it.
    ~KytSplitGuiQueueWriter() override;

    // The producing thread (the host's render thread); never waits, never
    // allocates. Hands a copy to every attached reader; false when no reader
    // took it (none attached, a hold, every reader full). A kind 3 text
    // passes to the writer: each reader copies it, then it is freed.
    bool Push(const t_message& message) override;

    // Readers attached now. UI thread.
    int ReaderCount() const { return readerCount; }
    // The counts of the handshake, for tests.
    int BusyCount() const { return busy.load(); }
    int HoldCount() const { return hold.load(); }

protected:
    // Hands text to the readers without a heap copy: each copies it into its
    // own store inside Push.
    bool PushTextCopy(int32_t moduleIndex, int index, const char* text) override;

public:
    // UI thread: the handshake readers attach and detach in. Hold raises the
    // hold count (Push drops records from then on) and waits, polling every
    // pollMs, until no Push runs; Release lowers it.
    void Hold(int pollMs);
    void Release();

private:
    friend class KytSplitGuiQueueReader;
    bool Deliver(const t_message& message);
    bool AddReader(KytSplitGuiQueueReader* reader);
    void RemoveReader(KytSplitGuiQueueReader* reader);

    std::atomic<int> busy{0};  // Push calls in progress
    std::atomic<int> hold{0};  // non-zero while a reader attaches or detaches
    KytSplitGuiQueueReader* readers[kMaxReaders] = {};
    int readerCount = 0;
};

// One editor's queue from a KytSplitGuiQueueWriter: a pool of 10000 records
// and a text store, both allocated by the constructor. The constructor
// attaches it to the writer, the destructor detaches it (UI thread both:
// they wait for a running Push to leave).
class KytSplitGuiQueueReader : public KytGuiQueueReader, public KytObserver {
public:
    static constexpr int kNodeCount = 10000;
    // Bytes of text (NULs included) queued and not yet popped; a kind 3
    // record whose text does not fit is dropped for this reader.
    static constexpr uint32_t kTextStoreSize = 64 * 1024;

    // writer must be a KytSplitGuiQueueWriter; with any other (or null) the
    // reader is attached to nothing and stays empty.
    explicit KytSplitGuiQueueReader(KytGuiQueueWriter* writer);
    ~KytSplitGuiQueueReader() override;

    // UI thread, the one consumer. The oldest record into out; a kind 3 text
    // is a malloc'ed copy the caller frees. False, out unchanged, when empty.
    bool Pop(t_message& out) override;
    // The writer's thread (inside Push). Queues a GuiMsg's record (and its
    // text, into the store); forgets a dying writer; ignores anything else.
    void Update(KytMsg* msg) override;

    bool IsAttached() const { return attached; }
    // Records this reader lost because its pool or text store was full.
    uint32_t DroppedCount() const { return dropped.load(std::memory_order_relaxed); }

private:
    friend class KytSplitGuiQueueWriter;
    // The writer's thread. Queues a copy; false, counted as dropped, when
    // the pool or the text store is full.
    bool Take(const t_message& record);
    // A queued record; a kind 3 text waits in the store from textStart on.
    struct Entry {
        t_message record;
        uint64_t textStart;
    };
    bool Queue(const t_message& record);

    KytInterruptSafeQueue<Entry> queue{kNodeCount};
    KytSplitGuiQueueWriter* splitWriter = nullptr;  // null once the writer died
    bool attached = false;
    // The text store: a byte ring written by the producer, released by Pop
    // in queue order (one producer per writer, so texts leave as they came).
    std::unique_ptr<char[]> text{new char[kTextStoreSize]};
    uint64_t textWritten = 0;                  // producer's own position
    std::atomic<uint64_t> textReleased{0};     // consumer's position, read by the producer
    std::atomic<uint32_t> dropped{0};
};
