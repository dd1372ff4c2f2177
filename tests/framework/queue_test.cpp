// The interrupt-safe queue, the GUI and synth queues over it, and the atomic
// gate. Suites are named Queue... so that they also run under the thread sanitizer.
#include "framework/kyt_queue.h"
#include "framework/kyt_thread.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// A stand-in for the engine's module record: the writer only asks it for its
// index and for its message about one parameter.
struct t_module {
    int32_t index;
    int knownParameter;  // the one index get_parameter_message answers
};

int kyt_module_index(const t_module* module) { return module->index; }

int kyt_module_get_parameter_message(t_module* module, int index, t_message* out)
{
    if (index != module->knownParameter)
        return 1;
    out->kind = message_int;
    out->index = index;
    out->module = module->index;
    out->value.i = 42;
    return 0;
}

namespace {
t_message IntMessage(int value)
{
    t_message m{};
    m.kind = message_int;
    m.value.i = value;
    return m;
}

std::vector<int> PopInts(KytInterruptSafeQueue<t_message>& queue, int most)
{
    std::vector<int> values;
    t_message m;
    while (int(values.size()) < most && queue.Pop(m))
        values.push_back(m.value.i);
    return values;
}
}  // namespace

TEST(QueueInterruptSafe, NewQueuePopsNothingAndLeavesOutAlone)
{
    KytInterruptSafeQueue<t_message> queue(16);
    t_message out = IntMessage(99);
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(out.value.i, 99);
}

TEST(QueueInterruptSafe, OneProducersOrderSurvivesPopsBetweenPushes)
{
    // Each step pushes some values, then pops some. Popping while records wait
    // in the consumer's list must not let later pushes overtake them.
    struct Step {
        std::vector<int> push;
        int pops;
        std::vector<int> expected;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{{1, 2, 3}, 3, {1, 2, 3}}},
        {{{1}, 1, {1}}, {{2, 3}, 2, {2, 3}}},
        {{{1, 2}, 1, {1}}, {{3, 4}, 1, {2}}, {{5}, 3, {3, 4, 5}}},
        {{{1, 2, 3}, 1, {1}}, {{}, 1, {2}}, {{4}, 5, {3, 4}}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        SCOPED_TRACE(s);
        KytInterruptSafeQueue<t_message> queue(8);
        for (const Step& step : scripts[s]) {
            for (int v : step.push)
                ASSERT_TRUE(queue.Push(IntMessage(v)));
            EXPECT_EQ(PopInts(queue, step.pops), step.expected);
        }
        t_message m;
        EXPECT_FALSE(queue.Pop(m));
    }
}

TEST(QueueInterruptSafe, FullPoolDropsAndCountsAndRecoversAfterAPop)
{
    KytInterruptSafeQueue<t_message> queue(3);
    for (int v = 1; v <= 3; ++v)
        EXPECT_TRUE(queue.Push(IntMessage(v)));
    EXPECT_FALSE(queue.Push(IntMessage(4)));
    EXPECT_EQ(queue.DroppedCount(), 1u);
    EXPECT_EQ(PopInts(queue, 1), std::vector<int>{1});
    EXPECT_TRUE(queue.Push(IntMessage(5)));
    EXPECT_EQ(PopInts(queue, 10), (std::vector<int>{2, 3, 5}));

    KytInterruptSafeQueue<t_message> none(0);  // no pool: everything is dropped
    EXPECT_FALSE(none.Push(IntMessage(1)));
    t_message m;
    EXPECT_FALSE(none.Pop(m));
}

TEST(QueueInterruptSafe, CarriesAnyPlainRecord)
{
    // The MIDI input manager's shape: a small record, 1024 nodes.
    struct Event {
        uint32_t time;
        uint8_t bytes[4];
    };
    KytInterruptSafeQueue<Event> queue(1024);
    EXPECT_EQ(queue.NodeCount(), 1024);
    for (uint32_t t = 0; t < 1024; ++t)
        ASSERT_TRUE(queue.Push(Event{t, {0x90, uint8_t(t & 0x7F), 100, 0}}));
    EXPECT_FALSE(queue.Push(Event{}));
    Event e;
    for (uint32_t t = 0; t < 1024; ++t) {
        ASSERT_TRUE(queue.Pop(e));
        EXPECT_EQ(e.time, t);
        EXPECT_EQ(e.bytes[1], t & 0x7F);
    }
}

TEST(QueueGuiQueue, TenThousandAndFirstRecordIsDropped)
{
    // A pool made as it is used (offline renders) holds as many as one written
    // at once; each writer after the first takes the pool the one before left,
    // the last a pool that was made as it was used.
    for (bool touchPool : {true, false, true}) {
        SCOPED_TRACE(touchPool);
        KytSimpleGuiQueueWriter writer(touchPool);
        KytSimpleGuiQueueReader reader(&writer);
        t_module module{12, 1};
        for (int v = 0; v < 10000; ++v)
            ASSERT_TRUE(writer.PushInt(&module, 5, v));
        EXPECT_FALSE(writer.PushInt(&module, 5, 10000));
        EXPECT_EQ(writer.Queue().DroppedCount(), 1u);

        t_message m;
        ASSERT_TRUE(reader.Pop(m));
        EXPECT_EQ(m.value.i, 0);
        EXPECT_TRUE(writer.PushInt(&module, 5, 10001));  // one node back: one more fits

        int expected = 1;
        while (reader.Pop(m)) {
            EXPECT_EQ(m.kind, message_int);
            EXPECT_EQ(m.index, 5);
            EXPECT_EQ(m.module, 12);
            EXPECT_EQ(m.value.i, expected == 10000 ? 10001 : expected);
            ++expected;
        }
        EXPECT_EQ(expected, 10001);
    }
}

TEST(QueueGuiQueue, WriterOperationsBuildTheirRecords)
{
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    t_module module{0x7FFF0003, 9};

    char text[] = "Sine";
    EXPECT_TRUE(writer.PushFloat(&module, 2, 0.375f));
    EXPECT_TRUE(writer.PushText(&module, 3, text));
    text[0] = 'X';  // the caller's text is its own at once
    EXPECT_TRUE(writer.PushParameter(&module, 9));
    EXPECT_FALSE(writer.PushParameter(&module, 8));  // an index the module does not answer
    EXPECT_FALSE(writer.PushText(&module, 3, nullptr));

    t_message m;
    ASSERT_TRUE(reader.Pop(m));
    EXPECT_EQ(m.kind, message_float);
    EXPECT_EQ(m.index, 2);
    EXPECT_EQ(m.module, 0x7FFF0003);
    EXPECT_EQ(m.value.f, 0.375f);

    ASSERT_TRUE(reader.Pop(m));
    EXPECT_EQ(m.kind, message_text_copy);
    EXPECT_EQ(m.index, 3);
    EXPECT_STREQ(m.value.text, "Sine");
    free(m.value.text);  // the consumer owns the copy

    ASSERT_TRUE(reader.Pop(m));
    EXPECT_EQ(m.kind, message_int);
    EXPECT_EQ(m.index, 9);
    EXPECT_EQ(m.module, 0x7FFF0003);
    EXPECT_EQ(m.value.i, 42);

    EXPECT_FALSE(reader.Pop(m));
}

// Regression: a text record that found the pool full kept its heap copy
// forever. Under the address sanitizer a leak here fails the test at exit.
TEST(QueueGuiQueue, DroppedTextRecordFreesItsCopy)
{
    KytSimpleGuiQueueWriter writer;
    t_module module{1, 1};
    for (int v = 0; v < KytSimpleGuiQueueWriter::kNodeCount; ++v)
        ASSERT_TRUE(writer.PushInt(&module, 1, v));
    EXPECT_FALSE(writer.PushText(&module, 2, "dropped copy"));
    t_message m{};
    m.kind = message_text_copy;
    m.value.text = strdup("dropped record");
    EXPECT_FALSE(writer.Push(m));
    EXPECT_EQ(writer.Queue().DroppedCount(), 2u);
}

TEST(QueueGuiQueue, WriterFreesTextCopiesNobodyPopped)
{
    auto writer = std::make_unique<KytSimpleGuiQueueWriter>();
    t_module module{1, 1};
    EXPECT_TRUE(writer->PushText(&module, 1, "never read"));
    writer.reset();  // the address sanitizer reports the copy if it is lost
    SUCCEED();
}

TEST(QueueGuiQueue, DeferredCallCarriesFullWidthAddresses)
{
    struct Panel {
        void* argument = nullptr;
        void* context = nullptr;
        int calls = 0;
    };
    static Panel panel;
    panel = Panel{};
    auto record = [](void* argument, void* context) {
        panel.argument = argument;
        panel.context = context;
        ++panel.calls;
    };

    // Heap and stack addresses on x86-64 do not fit in 32 bits.
    auto target = std::make_unique<int>(5);
    int context = 0;
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    t_message call{};
    call.kind = message_deferred_call;
    call.index = 12;
    call.module = 7;
    call.value.call = record;
    call.extra.p = target.get();
    ASSERT_TRUE(writer.Push(call));
    call.value.call = nullptr;  // a null function is skipped
    ASSERT_TRUE(writer.Push(call));

    t_message m;
    ASSERT_TRUE(reader.Pop(m));
    EXPECT_TRUE(KytRunDeferredCall(m, &context));
    EXPECT_EQ(panel.argument, target.get());
    EXPECT_EQ(panel.context, &context);
    ASSERT_TRUE(reader.Pop(m));
    EXPECT_FALSE(KytRunDeferredCall(m, &context));
    EXPECT_FALSE(KytRunDeferredCall(IntMessage(1), &context));
    EXPECT_EQ(panel.calls, 1);
}

TEST(QueueGuiQueue, ReaderOfAnotherWriterKindFindsNothing)
{
    struct CountingWriter : KytGuiQueueWriter {
        int pushes = 0;
        bool Push(const t_message&) override { return ++pushes, true; }
    } writer;
    t_module module{3, 1};
    EXPECT_TRUE(writer.PushInt(&module, 1, 1));  // the operations reach a subclass's Push
    EXPECT_EQ(writer.pushes, 1);
    KytSimpleGuiQueueReader reader(&writer);
    t_message m;
    EXPECT_FALSE(reader.Pop(m));
}

TEST(QueueSynthQueue, PushAndPopNeverAllocate)
{
    KytSimpleSynthQueue queue;
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    t_module module{4, 1};
    t_message m;

    AllocGuard guard;
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v < KytSimpleSynthQueue::kNodeCount + 5; ++v) {  // the last 5 are dropped
            queue.Push(IntMessage(v));
            writer.PushInt(&module, 1, v);
            writer.PushFloat(&module, 2, float(v));
        }
        while (queue.Pop(m)) {
        }
        while (reader.Pop(m)) {
        }
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
    EXPECT_EQ(queue.Queue().DroppedCount(), 15u);
}

TEST(QueueSynthQueue, InterfaceToEngineKeepsOrderAcrossThreads)
{
    KytSimpleSynthQueue queue;
    constexpr int kCount = 50000;
    std::thread interface([&] {
        for (int v = 0; v < kCount; ++v)
            while (!queue.Push(IntMessage(v)))
                std::this_thread::yield();  // a test producer may retry; the engine never does
    });
    int expected = 0;
    t_message m;
    while (expected < kCount) {
        if (queue.Pop(m)) {
            ASSERT_EQ(m.value.i, expected);
            ++expected;
        }
    }
    interface.join();
    EXPECT_FALSE(queue.Pop(m));
}

// ---- The atomic gate

TEST(QueueAtomicGate, CloserWaitsForTheRenderInsideAndRendersSkipWhileClosed)
{
    KytAtomicGate gate;
    ASSERT_TRUE(gate.Enter(true));  // a render is inside
    std::atomic<bool> renderInside{true}, closerIn{false}, closerMayLeave{false};
    std::atomic<bool> renderWasInsideWhenClosed{true};

    std::thread closer([&] {
        EXPECT_TRUE(gate.Enter(false));
        renderWasInsideWhenClosed = renderInside.load();
        closerIn = true;
        while (!closerMayLeave)
            KytSleep(1);
        gate.Leave(false);
    });

    // Once the closer has raised the gate, new renders get false (and still leave).
    for (;;) {
        const bool ok = gate.Enter(true);
        gate.Leave(true);
        if (!ok)
            break;
        KytSleep(1);
    }
    KytSleep(20);
    EXPECT_FALSE(closerIn);  // still waiting for the render inside
    renderInside = false;
    gate.Leave(true);

    while (!closerIn)
        KytSleep(1);
    EXPECT_FALSE(renderWasInsideWhenClosed);
    EXPECT_FALSE(gate.Enter(true));  // closed while the closer works
    gate.Leave(true);

    // A second closer gets in at once (no render inside); the gate opens only
    // when both have left.
    EXPECT_TRUE(gate.Enter(false));
    closerMayLeave = true;
    closer.join();
    EXPECT_FALSE(gate.Enter(true));
    gate.Leave(true);
    gate.Leave(false);
    EXPECT_TRUE(gate.Enter(true));
    gate.Leave(true);
}

TEST(QueueAtomicGate, SwapsWhatTheRenderReadsWithoutARace)
{
    // The sample player's use: the audio side reads the source only when the
    // gate lets it in; the interface replaces the source only while it holds
    // the gate. A plain pointer, so the thread sanitizer sees any overlap.
    KytAtomicGate gate;
    int* source = new int(0);
    std::atomic<bool> quit{false};
    std::atomic<int> renders{0}, lastRead{-1};
    std::thread audio([&] {
        while (!quit) {
            if (gate.Enter(true)) {
                lastRead = *source;
                ++renders;
            }
            gate.Leave(true);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto waitForARender = [&] {
        const int seen = renders;
        while (renders == seen)
            KytSleep(1);
    };
    waitForARender();
    for (int swap = 1; swap <= 4; ++swap) {
        gate.Enter(false);
        delete source;
        source = new int(swap);
        gate.Leave(false);
        // Every render that counted before the swap had left before it, so
        // the next one to count reads the new source.
        waitForARender();
        EXPECT_EQ(lastRead, swap);
    }
    quit = true;
    audio.join();
    delete source;
}

// ---- Split queues: one writer, a queue per attached reader.

namespace {
std::vector<int> PopSplitInts(KytSplitGuiQueueReader& reader)
{
    std::vector<int> values;
    t_message m;
    while (reader.Pop(m))
        values.push_back(m.value.i);
    return values;
}
}  // namespace

TEST(QueueSplit, EveryAttachedReaderGetsEveryRecordInOrder)
{
    KytSplitGuiQueueWriter writer;
    // Nobody attached: the record is lost, not kept for a later reader.
    EXPECT_FALSE(writer.Push(IntMessage(0)));
    KytSplitGuiQueueReader a(&writer);
    KytSplitGuiQueueReader b(&writer);
    EXPECT_EQ(writer.ReaderCount(), 2);
    EXPECT_EQ(writer.Observers().size(), 2u);

    t_message full{};
    full.kind = message_float;
    full.index = 7;
    full.module = 0x7FFF0001;
    full.value.f = 0.25f;
    full.extra.p = &writer;
    for (int k = 0; k < 4; ++k)
        full.rest[k] = 100 + k;
    EXPECT_TRUE(writer.Push(full));
    for (KytSplitGuiQueueReader* r : {&a, &b}) {
        t_message out{};
        ASSERT_TRUE(r->Pop(out));
        EXPECT_EQ(memcmp(&out, &full, sizeof out), 0);
        EXPECT_FALSE(r->Pop(out));
    }

    // A, B; pop A; C arrives; B and C follow in order.
    writer.Push(IntMessage(1));
    writer.Push(IntMessage(2));
    t_message out{};
    ASSERT_TRUE(a.Pop(out));
    EXPECT_EQ(out.value.i, 1);
    writer.Push(IntMessage(3));
    EXPECT_EQ(PopSplitInts(a), (std::vector<int>{2, 3}));
    EXPECT_EQ(PopSplitInts(b), (std::vector<int>{1, 2, 3}));
}

TEST(QueueSplit, AFullReaderDropsForItselfOnly)
{
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader full(&writer);
    for (int i = 0; i < KytSplitGuiQueueReader::kNodeCount; ++i)
        writer.Push(IntMessage(i));
    KytSplitGuiQueueReader late(&writer);
    EXPECT_TRUE(writer.Push(IntMessage(-1)));  // late takes it, full drops it
    EXPECT_EQ(full.DroppedCount(), 1u);
    const std::vector<int> values = PopSplitInts(full);
    ASSERT_EQ(values.size(), size_t(KytSplitGuiQueueReader::kNodeCount));
    for (int i = 0; i < KytSplitGuiQueueReader::kNodeCount; ++i)
        ASSERT_EQ(values[size_t(i)], i);
    EXPECT_EQ(PopSplitInts(late), (std::vector<int>{-1}));
}

TEST(QueueSplit, RecordsDuringAHoldAreLostForEveryReader)
{
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader a(&writer);
    writer.Hold(1);
    EXPECT_FALSE(writer.Push(IntMessage(1)));
    writer.Release();
    EXPECT_TRUE(writer.Push(IntMessage(2)));
    EXPECT_EQ(PopSplitInts(a), (std::vector<int>{2}));
    EXPECT_EQ(writer.HoldCount(), 0);
    EXPECT_EQ(writer.BusyCount(), 0);
}

// Kind 3 texts: every reader was handed the same pointer (freed twice), and a
// record nobody took leaked its text. Each reader now copies the text into
// its own store, and Pop hands out a copy of the popper's own.
TEST(QueueSplit, EachReaderPopsItsOwnCopyOfAText)
{
    t_module module{5, 0};
    {
        KytSplitGuiQueueWriter alone;
        EXPECT_FALSE(alone.PushText(&module, 2, "nobody"));  // LeakSanitizer: nothing left behind
        t_message handed{};
        handed.kind = message_text_copy;
        handed.value.text = strdup("handed over");
        EXPECT_FALSE(alone.Push(handed));  // the writer frees what it was handed
    }
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader a(&writer);
    KytSplitGuiQueueReader b(&writer);
    char text[] = "Reverb Hall";
    EXPECT_TRUE(writer.PushText(&module, 2, text));
    text[0] = 'X';  // the caller keeps its own text
    t_message fromA{}, fromB{};
    ASSERT_TRUE(a.Pop(fromA));
    ASSERT_TRUE(b.Pop(fromB));
    EXPECT_STREQ(fromA.value.text, "Reverb Hall");
    EXPECT_STREQ(fromB.value.text, "Reverb Hall");
    EXPECT_NE(fromA.value.text, fromB.value.text);
    EXPECT_EQ(fromA.module, 5);
    free(fromA.value.text);
    free(fromB.value.text);

    // A text that does not fit a reader's store drops that reader's record.
    const std::string big(KytSplitGuiQueueReader::kTextStoreSize, 'x');
    EXPECT_FALSE(writer.PushText(&module, 3, big.c_str()));
    EXPECT_EQ(a.DroppedCount(), 1u);
    // Texts wrapping around the store's end come out whole.
    const std::string part(KytSplitGuiQueueReader::kTextStoreSize / 3, 'y');
    for (int round = 0; round < 7; ++round) {
        ASSERT_TRUE(writer.PushText(&module, round, part.c_str()));
        t_message out{};
        ASSERT_TRUE(a.Pop(out));
        EXPECT_EQ(out.value.text, part);
        free(out.value.text);
    }
    // b keeps its texts queued until it goes; its store goes with it.
}

TEST(QueueSplit, AReaderOutlivingItsWriterIsLeftEmpty)
{
    auto writer = std::make_unique<KytSplitGuiQueueWriter>();
    KytSplitGuiQueueReader reader(writer.get());
    writer->Push(IntMessage(1));
    writer.reset();
    EXPECT_FALSE(reader.IsAttached());
    EXPECT_EQ(PopSplitInts(reader), (std::vector<int>{1}));
    KytSimpleGuiQueueWriter simple;
    KytSplitGuiQueueReader other(&simple);
    EXPECT_FALSE(other.IsAttached());
}

// The host's render thread pushes while the UI thread drains one reader and
// attaches and detaches a second: each reader sees its records in order,
// none twice, and the texts intact.
TEST(QueueSplit, ReadersComeAndGoWhileTheAudioThreadPushes)
{
    constexpr int kRecords = 1000000;
    KytSplitGuiQueueWriter writer;
    KytSplitGuiQueueReader steady(&writer);
    t_module module{1, 0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        char text[16];
        for (int i = 1; i <= kRecords; ++i) {
            if (i % 97 == 0) {
                snprintf(text, sizeof text, "%d", i);
                writer.PushText(&module, i, text);
            } else {
                writer.Push(IntMessage(i));
            }
        }
        done.store(true);
    });
    const auto check = [](KytSplitGuiQueueReader& r, int& last, int& count) {
        t_message m;
        while (r.Pop(m)) {
            const int seq = m.kind == message_text_copy ? m.index : m.value.i;
            if (m.kind == message_text_copy) {
                EXPECT_EQ(atoi(m.value.text), seq);
                free(m.value.text);
            }
            EXPECT_GT(seq, last);
            last = seq;
            ++count;
        }
    };
    int steadyLast = 0, steadyCount = 0, cycles = 0;
    while (!done.load()) {
        KytSplitGuiQueueReader visitor(&writer);
        int visitorLast = 0, visitorCount = 0;
        for (int k = 0; k < 50 && !done.load(); ++k) {
            check(steady, steadyLast, steadyCount);
            check(visitor, visitorLast, visitorCount);
        }
        check(visitor, visitorLast, visitorCount);
        ++cycles;
    }
    audio.join();
    check(steady, steadyLast, steadyCount);
    EXPECT_GT(steadyCount, 0);
    EXPECT_GE(cycles, 1);
    EXPECT_EQ(writer.ReaderCount(), 1);
}
