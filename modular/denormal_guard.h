// Denormal guard: one process-wide table of tiny non-zero offsets of random
// sign that recursive signal code adds to what it writes back, so decaying
// values never settle into the slow denormal range.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kDenormalGuardSize = 128;   // a power of two: the index is masked
constexpr int32_t kDenormalGuardMask = kDenormalGuardSize - 1;

// Entries: magnitude 1e-30 .. about 5e-21, never zero, both signs. Zero until
// first filled. Relaxed atomics: a plug-in host may initialise one synth while
// another instance renders; a load costs the same as a plain float load.
extern std::atomic<float> denormal_guard_table[kDenormalGuardSize];
// Index of the entry used last, always 0..127; never reset.
extern std::atomic<int32_t> denormal_guard_index;
// Moves on (release) each time the table has been written, so a render's
// copy of it is made again only when the table changed.
extern std::atomic<uint32_t> denormal_guard_generation;

// Any thread, after writing the table (denormal_guard_init does): renders
// from now on copy it again.
inline void denormal_guard_table_changed()
{
    denormal_guard_generation.fetch_add(1, std::memory_order_release);
}

// UI thread (the thread that builds a synth, before its modules run).
// Fills the table with the product's offsets: the same every time (those of
// denormal_guard_init_seeded(1)), so an instrument renders the same samples
// whenever and wherever it is built. Leaves the C library generator and the
// thread's audio_rand() sequence where they were.
void denormal_guard_init();
// Refills the table from srand(seed) and rand(), so tests see a known table.
void denormal_guard_init_seeded(unsigned seed);

// Audio thread. The next offset for one sample: advances the shared index.
inline float denormal_guard_next()
{
    const int32_t i = (denormal_guard_index.load(std::memory_order_relaxed) + 1) & kDenormalGuardMask;
    denormal_guard_index.store(i, std::memory_order_relaxed);
    return denormal_guard_table[i].load(std::memory_order_relaxed);
}

// Audio thread. Block form: a module loads the index into a local once,
// advances it per sample with denormal_guard_step and stores it back at the
// end of the block with denormal_guard_store_index.
inline int32_t denormal_guard_load_index() { return denormal_guard_index.load(std::memory_order_relaxed); }
inline float denormal_guard_step(int32_t& index)
{
    index = (index + 1) & kDenormalGuardMask;
    return denormal_guard_table[index].load(std::memory_order_relaxed);
}
inline void denormal_guard_store_index(int32_t index)
{
    denormal_guard_index.store(index & kDenormalGuardMask, std::memory_order_relaxed);
}

// Audio thread. Block form for loops the compiler can vectorise: copies the
// table into `table` (one relaxed load per entry) and returns the entry index
// of the block's first offset. Sample i of the block then takes
// table[(first + i) & kDenormalGuardMask], exactly as denormal_guard_step
// would hand it out; denormal_guard_store_index(index + n) ends the block.
inline int32_t denormal_guard_snapshot(float* table)
{
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = denormal_guard_table[k].load(std::memory_order_relaxed);
    return (denormal_guard_load_index() + 1) & kDenormalGuardMask;
}

// Floats of the table twice in a row (denormal_guard_run_view): up to
// kDenormalGuardSize offsets from any entry lie one after another, so a block
// loop reads them without wrapping.
constexpr int kDenormalGuardRunViewSize = 2 * kDenormalGuardSize;

// Fills `view` (kDenormalGuardRunViewSize floats) with the table twice.
inline void denormal_guard_fill_twice(float* view)
{
    for (int k = 0; k < kDenormalGuardSize; ++k)
        view[k] = view[k + kDenormalGuardSize] = denormal_guard_table[k].load(std::memory_order_relaxed);
}

// Audio thread. The table twice in a row, as the current render copied it at
// its start (DenormalGuardBlock); null outside a render.
extern thread_local const float* denormal_guard_block_copy __attribute__((tls_model("initial-exec")));

// Audio thread. The table for a block loop: the render's copy, or outside a
// render a fresh copy in `scratch` (kDenormalGuardSize floats). Sample i of
// the block takes entry (denormal_guard_load_index() + 1 + i) & mask.
inline const float* denormal_guard_view(float* scratch)
{
    if (const float* copy = denormal_guard_block_copy)
        return copy;
    for (int k = 0; k < kDenormalGuardSize; ++k)
        scratch[k] = denormal_guard_table[k].load(std::memory_order_relaxed);
    return scratch;
}

// Audio thread. As denormal_guard_view, but the table twice in a row (a
// fresh copy in `scratch`, kDenormalGuardRunViewSize floats, outside a
// render): with first = (denormal_guard_load_index() + 1) & mask, samples
// 0..kDenormalGuardSize-1 of a block take entries first, first + 1, ...
inline const float* denormal_guard_run_view(float* scratch)
{
    if (const float* copy = denormal_guard_block_copy)
        return copy;
    denormal_guard_fill_twice(scratch);
    return scratch;
}

// Audio thread. While it lives, the modules of this thread read the table
// from `copy` (kDenormalGuardRunViewSize floats: the table twice, filled
// here once), so that the table is copied once per block, not once per module.
// With `generation` (the denormal_guard_generation the copy was made at; the
// owner starts it at one the counter cannot have yet, as ~0u) the copy is
// made only when the table has changed since.
class DenormalGuardBlock {
public:
    explicit DenormalGuardBlock(float* copy) : previous(denormal_guard_block_copy)
    {
        denormal_guard_fill_twice(copy);
        denormal_guard_block_copy = copy;
    }
    DenormalGuardBlock(float* copy, uint32_t* generation) : previous(denormal_guard_block_copy)
    {
        const uint32_t now = denormal_guard_generation.load(std::memory_order_acquire);
        if (now != *generation) {
            denormal_guard_fill_twice(copy);
            *generation = now;
        }
        denormal_guard_block_copy = copy;
    }
    ~DenormalGuardBlock() { denormal_guard_block_copy = previous; }
    DenormalGuardBlock(const DenormalGuardBlock&) = delete;
    DenormalGuardBlock& operator=(const DenormalGuardBlock&) = delete;

private:
    const float* previous;
};
