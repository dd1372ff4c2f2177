// The wire pool: the sample buffers of one block that connected slots share.
// Every connected wire has one buffer of block-size floats; every free input
// reads the one zero buffer and every free output writes into the one bin
// buffer, so modules read and write through plain pointers without copying.
#pragma once
#include "modular/module.h"

struct t_wire_node {
    t_wire_buffer pair;
    t_wire_node* next;
};

// The x buffers' nodes, taken from blocks in order and freed with the pool.
struct t_wire_node_block {
    static constexpr int kNodes = 128;
    t_wire_node_block* next;   // the block filled before this one
    int used;
    t_wire_node nodes[kNodes];
};

struct t_event_pair_node {
    t_wire_buffer* pair;
    t_event_pair_node* next;
};

// A block of memory the x buffers are cut from, in creation order. What in
// it may not be zero: below dirty_end, the first dirty_bytes of every run of
// dirty_stride bytes from its base (dirty_end 0: every byte zero). A buffer
// cut from it is cleared only there.
struct t_wire_chunk {
    t_wire_chunk* next;
    unsigned char* base;
    size_t size;
    size_t used;
    bool mapped;          // from the kernel (unmapped, not freed)
    size_t dirty_stride;  // the stride of the pool that last cut it
    size_t dirty_bytes;   // 0..dirty_stride
    size_t dirty_end;     // 0..size
};

struct t_wires {
    t_wire_buffer zero;               // cleared at creation and never written
    t_wire_buffer bin;                // absorbs the writes of every free output
    t_wire_node* x_buffers;           // one per connected wire, in creation order
    t_wire_node* x_last;
    int x_count;
    t_event_pair_node* event_pairs;   // the bin pair first, then each event-bearing x buffer
    t_event_pair_node* event_last;
    int event_count;
    int block_size;                   // samples per buffer
    t_wire_chunk* chunks;             // the newest first
    t_wire_node_block* node_blocks;   // the x buffers' nodes, the newest block first
    // Samples at the start of each x buffer that anything may have written
    // since the pool was made (or, tracked, last cleared): the block size
    // unless the owner tracks its writers (wires_track_writes). Plain: it is
    // written by the thread that renders and read by wires_free, which runs
    // only after the owner has stopped the renders and seen their samples
    // (as it must anyway, or the next pool's clearing would race their
    // stores), and that same ordering carries this store.
    int written;
    bool tracked;   // wires_track_writes was called
};

// UI thread. A pool for buffers of block_size samples (1..kEngineBlockSize
// is what the engine uses; anything below 1 is refused). Null, with
// "can't allocate memeory for x buffer\n" reported, when memory runs out.
t_wires* wires_new(int block_size);
// UI thread. A new cleared x buffer without events; null when memory runs out.
t_wire_buffer* wires_add_buffer(t_wires* w);
// UI thread. As wires_add_buffer, with an event list of max(block size, 128)
// events, registered among the event pairs.
t_wire_buffer* wires_add_event_buffer(t_wires* w);
// UI thread. Binds the slot's whole group to one pair, unless the slot is
// bound already: free input -> zero pair, free output -> bin pair, connected
// -> a new x buffer (with events when this slot's needs_events is set).
void wires_bind_slot(t_wires* w, t_slot* slot);
// UI thread, before anything writes an x buffer. The owner takes on saying
// what may be written: from now on only the first samples it names through
// wires_note_written (its renders) and wires_clear's zeros reach the x
// buffers, so a freed pool's memory is cleared for the next only that far
// (a render of 64 frames leaves 256 bytes a buffer to clear, not 4 KiB).
// Whatever else writes them, a test or a fill outside a render, notes it.
void wires_track_writes(t_wires* w);
// Audio thread (whichever thread writes the buffers). From now on anything
// may write the first `samples` samples of any x buffer (capped at the
// block size). A load and a compare, a store when the mark rises.
inline void wires_note_written(t_wires* w, int samples)
{
    if (w && samples > w->written)
        w->written = samples < w->block_size ? samples : w->block_size;
}
// Any thread, nothing writing the pool. True when every x buffer holds
// zeros past the written mark, its padding up to the next buffer included:
// what a tracked pool's owner promises. For checks; reads every buffer.
bool wires_zero_past_mark(const t_wires* w);
// Audio thread. Clears every x buffer (as far as it may have been written)
// and empties its event list; the zero and bin pairs are untouched.
void wires_clear(t_wires* w);
// Audio thread. Every non-empty event list drops the events before sample n
// and moves the rest n samples earlier.
void wires_advance_events(t_wires* w, int n);
// UI thread. Frees every buffer and event list and the pool. Null is allowed.
// A few freed pools' memory is kept for the next pools (never more than a
// few megabytes): what a pool hands out is cleared either way.
void wires_free(t_wires* w);
