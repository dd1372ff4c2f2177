// The wire pool and slot binding.
#include "modular/wires.h"

#include "framework/kyt_report.h"
#include "modular/engine_limits.h"
#include "modular/midi_state.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

static const char kNoBufferMemory[] = "can't allocate memeory for x buffer\n";

static uint32_t event_capacity(const t_wires* w)
{
    return static_cast<uint32_t>(std::max(w->block_size, 128));
}

// An event list sized for the pool; null when memory runs out.
static t_event_list* new_event_list(const t_wires* w)
{
    auto* list = static_cast<t_event_list*>(malloc(sizeof(t_event_list)));
    if (list)
        event_list_init(list, event_capacity(w));
    return list;
}

static void free_event_list(t_event_list* list)
{
    if (!list)
        return;
    event_list_release(list);
    free(list);
}

static bool add_event_pair(t_wires* w, t_wire_buffer* pair)
{
    auto* node = static_cast<t_event_pair_node*>(malloc(sizeof(t_event_pair_node)));
    if (!node)
        return false;
    node->pair = pair;
    node->next = nullptr;
    if (w->event_last)
        w->event_last->next = node;
    else
        w->event_pairs = node;
    w->event_last = node;
    w->event_count++;
    return true;
}

// The x buffers are cut from chunks, one after another, rather than each
// allocated alone: a voice's buffers then lie together, a few large pages
// hold the whole instrument, and a render touching every buffer of a block
// does not walk a page table entry per buffer. Each buffer starts one cache
// line further into its 4 KiB page than the previous one: at the engine's
// block of 1024 floats, buffers a page apart would put the first samples of
// every buffer in the same few cache sets, and a stage over a chunk of
// voices evicts its own inputs. A small chunk's buffer is cleared as it is
// cut (its whole stride, as a chunk cleared at once would leave it), not the
// chunk at its allocation: the tail of the newest chunk is never handed out.
// A large chunk is mapped from the kernel and populated at once, here on the
// building thread, so the audio thread never meets its first touch; the
// kernel hands its pages over cleared, and clearing each buffer again was a
// second pass over a wide instrument's megabytes. A chunk says what in it
// may not be zero (t_wire_chunk's dirty fields), so that a kept one is
// cleared only where its last pool may have written.
constexpr size_t kWireLine = 64;
constexpr size_t kWireFirstChunk = size_t{64} << 10;
constexpr size_t kWireLargeChunk = size_t{2} << 20;

// size bytes (a multiple of kWireLargeChunk) of cleared memory on a
// kWireLargeChunk boundary, every page present; null when memory runs out.
static void* map_cleared_chunk(size_t size)
{
    // Mapped one chunk larger, then trimmed to the boundary, so that the
    // kernel can back it with large pages.
    const size_t span = size + kWireLargeChunk;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (at + kWireLargeChunk - 1) / kWireLargeChunk * kWireLargeChunk;
    if (start > at)
        munmap(raw, start - at);
    if (const uintptr_t end = start + size; end < at + span)
        munmap(reinterpret_cast<void*>(end), at + span - end);
    auto* base = reinterpret_cast<unsigned char*>(start);
#if defined(MADV_HUGEPAGE)
    madvise(base, size, MADV_HUGEPAGE);  // advice only: ignored where large pages are off
#endif
    // Every page made present now; where the kernel cannot populate a range
    // in one call, a write to each page does it (and costs a fault each).
#if defined(MADV_POPULATE_WRITE)
    if (madvise(base, size, MADV_POPULATE_WRITE) == 0)
        return base;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    const size_t step = page > 0 ? static_cast<size_t>(page) : 4096;
    for (size_t k = 0; k < size; k += step)
        reinterpret_cast<volatile unsigned char*>(base)[k] = 0;
    return base;
}

static size_t wire_stride(const t_wires* w)
{
    const size_t bytes = static_cast<size_t>(w->block_size) * sizeof(float);
    return (bytes + kWireLine - 1) / kWireLine * kWireLine + kWireLine;
}

// The memory of a few freed pools, kept for the next: a plug-in closes its
// synth and builds the next for every state a host hands it, and a fresh
// chunk costs a page fault a page as its buffers are cleared (a large one
// is populated whole, 512 faults), where a kept chunk's pages are present
// already. A pool's chunks are kept (up to 24 MiB: every chunk of an
// instrument of 4,000 wires, whose buffers are cleared in pages at hand
// instead of half of them mapped, populated and unmapped again at every
// rebuild) and its zero and bin pairs with their event lists (a few
// pools' worth). A kept chunk is cleared buffer by buffer as it is cut, as
// far as its last pool may have written (the whole block of a pool whose
// owner does not track its writers), and kept pairs are cleared when taken,
// so a pool hands out the same zeros either way. Made once and never freed,
// so a pool of static lifetime may be freed after the other statics. UI
// thread only.
struct t_spare_wires {
    static constexpr int kChunks = 16;
    static constexpr size_t kChunkBytes = size_t{24} << 20;
    static constexpr int kPools = 4;
    std::mutex lock;
    t_wire_chunk* chunks[kChunks] = {};
    size_t chunk_bytes = 0;
    t_wires* pools[kPools] = {};  // zero and bin pairs only
};

static t_spare_wires& spare_wires()
{
    static t_spare_wires* const spares = new t_spare_wires;
    return *spares;
}

static void free_chunk(t_wire_chunk* c)
{
    if (c->mapped)
        munmap(c->base, c->size);
    else
        free(c->base);
    free(c);
}

// A kept chunk of size bytes, or null when none is kept.
static t_wire_chunk* take_spare_chunk(size_t size)
{
    t_spare_wires& spares = spare_wires();
    std::lock_guard<std::mutex> hold(spares.lock);
    for (t_wire_chunk*& c : spares.chunks)
        if (c && c->size == size) {
            t_wire_chunk* taken = c;
            c = nullptr;
            spares.chunk_bytes -= size;
            return taken;
        }
    return nullptr;
}

// Keeps a freed pool's chunks while there is room; frees the rest.
static void keep_spare_chunks(t_wire_chunk* chunks)
{
    t_wire_chunk* unkept = nullptr;
    {
        t_spare_wires& spares = spare_wires();
        std::lock_guard<std::mutex> hold(spares.lock);
        for (t_wire_chunk* c = chunks; c;) {
            t_wire_chunk* next = c->next;
            t_wire_chunk** place = nullptr;
            if (spares.chunk_bytes + c->size <= t_spare_wires::kChunkBytes)
                for (t_wire_chunk*& spare : spares.chunks)
                    if (!spare) {
                        place = &spare;
                        break;
                    }
            if (place) {
                *place = c;
                spares.chunk_bytes += c->size;
            } else {
                c->next = unkept;
                unkept = c;
            }
            c = next;
        }
    }
    for (t_wire_chunk* c = unkept; c;) {
        t_wire_chunk* next = c->next;
        free_chunk(c);
        c = next;
    }
}

// Cleared memory for one x buffer; null when memory runs out.
static float* wire_samples(t_wires* w)
{
    const size_t stride = wire_stride(w);
    t_wire_chunk* c = w->chunks;
    if (!c || c->size - c->used < stride) {
        // Chunks grow from 64 KiB to 2 MiB, so a small instrument stays small.
        const size_t last = c ? c->size : 0;
        size_t size = std::min(std::max(kWireFirstChunk, last * 2), kWireLargeChunk);
        if (size < stride)  // one buffer larger than a chunk: whole large chunks
            size = (stride + kWireLargeChunk - 1) / kWireLargeChunk * kWireLargeChunk;
        t_wire_chunk* chunk = take_spare_chunk(size);
        if (chunk) {
            chunk->used = 0;
        } else {
            chunk = static_cast<t_wire_chunk*>(malloc(sizeof(t_wire_chunk)));
            const bool mapped = size >= kWireLargeChunk;
            void* base = !chunk ? nullptr : mapped ? map_cleared_chunk(size) : aligned_alloc(kWireLine, size);
            if (!base) {
                free(chunk);
                return nullptr;
            }
            // The kernel's pages are zero; the heap's may hold anything.
            const size_t dirty = mapped ? 0 : size;
            *chunk = {nullptr, static_cast<unsigned char*>(base), size, 0, mapped, dirty, dirty, dirty};
        }
        chunk->next = w->chunks;
        w->chunks = chunk;
        c = chunk;
    }
    auto* samples = reinterpret_cast<float*>(c->base + c->used);
    // Each buffer starts a run of the chunk's dirty stride when the strides
    // agree (both count from the chunk's base); otherwise its whole stride.
    if (c->used < c->dirty_end)
        memset(samples, 0, c->dirty_stride == stride ? c->dirty_bytes : stride);
    c->used += stride;
    return samples;
}

// What a chunk of a freed pool may hold that is not zero: in each buffer
// cut from it, the first `written` bytes; past the buffers cut, what it held
// before. That is kept as it was when its runs have this stride, and cleared
// otherwise (a fresh chunk's tail, or what a pool of another block size
// left), so that the chunk's dirt stays one pattern.
static void mark_chunk(t_wire_chunk* c, size_t stride, size_t written)
{
    if (c->dirty_end > c->used && c->dirty_stride != stride) {
        memset(c->base + c->used, 0, c->dirty_end - c->used);
        c->dirty_end = c->used;
    }
    if (c->dirty_end <= c->used) {
        c->dirty_stride = stride;
        c->dirty_bytes = written;
        c->dirty_end = written ? c->used : 0;
    } else {
        c->dirty_bytes = std::max(c->dirty_bytes, written);
    }
}

// Bytes at the start of each buffer that anything may have written.
static size_t written_bytes(const t_wires* w)
{
    return std::min(static_cast<size_t>(std::max(w->written, 0)) * sizeof(float), wire_stride(w));
}

bool wires_zero_past_mark(const t_wires* w)
{
    if (!w)
        return true;
    // A check of every buffer at each free: the bytes up to the next eight
    // one at a time, then eight at a step ORed together and tested once a
    // buffer (a byte at a time, it was a tenth of a plug-in restore's time
    // in the sanitizer builds, where asserts are on).
    const size_t stride = wire_stride(w), from = written_bytes(w);
    static_assert(kWireLine % 8 == 0, "a stride is whole words");
    const size_t head_end = std::min(stride, (from + 7) / 8 * 8);
    for (const t_wire_node* node = w->x_buffers; node; node = node->next) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(node->pair.samples);
        uint64_t any = 0;
        for (size_t k = from; k < head_end; ++k)
            any |= bytes[k];
        for (size_t k = head_end; k < stride; k += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + k, sizeof word);
            any |= word;
        }
        if (any != 0)
            return false;
    }
    return true;
}

// A kept pool of block_size samples with cleared zero and bin pairs, or
// null when none is kept.
static t_wires* take_spare_pool(int block_size)
{
    t_wires* w = nullptr;
    {
        t_spare_wires& spares = spare_wires();
        std::lock_guard<std::mutex> hold(spares.lock);
        for (t_wires*& spare : spares.pools)
            if (spare && spare->block_size == block_size) {
                w = spare;
                spare = nullptr;
                break;
            }
    }
    if (!w)
        return nullptr;
    w->tracked = false;
    w->written = block_size;
    const size_t bytes = static_cast<size_t>(block_size) * sizeof(float);
    memset(w->zero.samples, 0, bytes);
    memset(w->bin.samples, 0, bytes);
    // A list grown past its first capacity gives the larger array back.
    for (t_event_list* list : {w->zero.events, w->bin.events}) {
        event_list_release(list);
        event_list_init(list, event_capacity(w));
    }
    return w;
}

// Keeps a pool stripped to its zero and bin pairs (the bin's event pair
// its only one) while there is room; false when every place is taken.
static bool keep_spare_pool(t_wires* w)
{
    if (!w->zero.samples || !w->zero.events || !w->bin.samples || !w->bin.events || !w->event_pairs ||
        w->event_pairs->pair != &w->bin || w->event_pairs->next)
        return false;
    t_spare_wires& spares = spare_wires();
    std::lock_guard<std::mutex> hold(spares.lock);
    for (t_wires*& spare : spares.pools)
        if (!spare) {
            spare = w;
            return true;
        }
    return false;
}

t_wires* wires_new(int block_size)
{
    if (block_size < 1)
        return nullptr;
    if (t_wires* kept = take_spare_pool(block_size))
        return kept;
    auto* w = static_cast<t_wires*>(calloc(1, sizeof(t_wires)));
    if (!w) {
        KytReportError(nullptr, __FILE__, __LINE__, kNoBufferMemory);
        return nullptr;
    }
    w->block_size = block_size;
    w->written = block_size;
    const size_t n = static_cast<size_t>(block_size);
    w->zero.samples = static_cast<float*>(calloc(n, sizeof(float)));
    w->zero.events = w->zero.samples ? new_event_list(w) : nullptr;
    // The bin is never read as signal; clearing it keeps renders repeatable.
    w->bin.samples = w->zero.events ? static_cast<float*>(calloc(n, sizeof(float))) : nullptr;
    w->bin.events = w->bin.samples ? new_event_list(w) : nullptr;
    if (!w->bin.events || !add_event_pair(w, &w->bin)) {
        KytReportError(nullptr, __FILE__, __LINE__, kNoBufferMemory);
        wires_free(w);
        return nullptr;
    }
    return w;
}

// The next node of the pool's newest block (a block more when it is full);
// null when memory runs out. A wide instrument has thousands of wires, and
// a heap block per node was an allocation per wire to make and to free.
static t_wire_node* take_node(t_wires* w)
{
    t_wire_node_block* block = w->node_blocks;
    if (!block || block->used == t_wire_node_block::kNodes) {
        block = static_cast<t_wire_node_block*>(malloc(sizeof(t_wire_node_block)));
        if (!block)
            return nullptr;
        block->next = w->node_blocks;
        block->used = 0;
        w->node_blocks = block;
    }
    t_wire_node* node = &block->nodes[block->used++];
    *node = {};
    return node;
}

t_wire_buffer* wires_add_buffer(t_wires* w)
{
    if (!w)
        return nullptr;
    t_wire_node* node = take_node(w);
    if (!node)
        return nullptr;
    node->pair.samples = wire_samples(w);
    if (!node->pair.samples) {
        w->node_blocks->used--;   // the node just taken, handed back
        return nullptr;
    }
    if (w->x_last)
        w->x_last->next = node;
    else
        w->x_buffers = node;
    w->x_last = node;
    w->x_count++;
    return &node->pair;
}

t_wire_buffer* wires_add_event_buffer(t_wires* w)
{
    t_wire_buffer* pair = wires_add_buffer(w);
    if (!pair)
        return nullptr;
    // Without its list (no memory) the wire still carries samples.
    pair->events = new_event_list(w);
    if (pair->events && !add_event_pair(w, pair)) {
        free_event_list(pair->events);
        pair->events = nullptr;
    }
    return pair;
}

void wires_bind_slot(t_wires* w, t_slot* slot)
{
    if (!w || !slot || slot->binding)
        return;
    t_wire_buffer* pair = nullptr;
    switch (slot->kind) {
    case slot_free_input: pair = &w->zero; break;
    case slot_free_output: pair = &w->bin; break;
    default:
        pair = slot->needs_events ? wires_add_event_buffer(w) : wires_add_buffer(w);
        if (!pair) {
            KytReportError(nullptr, __FILE__, __LINE__, kNoBufferMemory);
            pair = &w->zero;
        }
        break;
    }
    for (t_slot_node* node = slot->group; node; node = node->next)
        node->slot->binding = pair;
}

void wires_track_writes(t_wires* w)
{
    if (!w)
        return;
    w->tracked = true;
    w->written = 0;
}

void wires_clear(t_wires* w)
{
    if (!w)
        return;
    // Past the mark every buffer is zero already.
    const size_t bytes = static_cast<size_t>(std::clamp(w->written, 0, w->block_size)) * sizeof(float);
    for (t_wire_node* node = w->x_buffers; node; node = node->next) {
        memset(node->pair.samples, 0, bytes);
        if (node->pair.events)
            event_list_clear(node->pair.events);
    }
    if (w->tracked)
        w->written = 0;
}

void wires_advance_events(t_wires* w, int n)
{
    if (!w || n <= 0)
        return;
    for (t_event_pair_node* node = w->event_pairs; node; node = node->next)
        if (node->pair->events && node->pair->events->count > 0)
            event_list_drop_before(node->pair->events, static_cast<uint32_t>(n));
}

void wires_free(t_wires* w)
{
    if (!w)
        return;
    // A tracked pool's owner broke its promise if this fails: the next pool
    // would read what was written past the mark.
    assert(wires_zero_past_mark(w));
    for (t_wire_node* node = w->x_buffers; node; node = node->next)
        free_event_list(node->pair.events);
    for (t_wire_node_block* block = w->node_blocks; block;) {
        t_wire_node_block* next = block->next;
        free(block);
        block = next;
    }
    w->node_blocks = nullptr;
    w->x_buffers = w->x_last = nullptr;
    w->x_count = 0;
    // The bin's pair comes first; the x buffers' pairs follow it.
    t_event_pair_node* first = w->event_pairs;
    for (t_event_pair_node* node = first ? first->next : nullptr; node;) {
        t_event_pair_node* next = node->next;
        free(node);
        node = next;
    }
    if (first) {
        first->next = nullptr;
        w->event_last = first;
        w->event_count = 1;
    }
    const size_t stride = wire_stride(w), written = written_bytes(w);
    for (t_wire_chunk* c = w->chunks; c; c = c->next)
        mark_chunk(c, stride, written);
    keep_spare_chunks(w->chunks);
    w->chunks = nullptr;
    if (keep_spare_pool(w))
        return;
    free(first);
    free_event_list(w->zero.events);
    free(w->zero.samples);
    free_event_list(w->bin.events);
    free(w->bin.samples);
    free(w);
}
