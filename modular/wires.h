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

// A block of memory the x buffers are cut from, in creation order.
struct t_wire_chunk {
    t_wire_chunk* next;
    unsigned char* base;
    size_t size;
    size_t used;
    bool mapped;   // from the kernel (unmapped, not freed)
    bool cleared;  // every byte still zero: cut buffers need no clearing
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
// Audio thread. Clears every x buffer and empties its event list; the zero
// and bin pairs are untouched.
void wires_clear(t_wires* w);
// Audio thread. Every non-empty event list drops the events before sample n
// and moves the rest n samples earlier.
void wires_advance_events(t_wires* w, int n);
// UI thread. Frees every buffer and event list and the pool. Null is allowed.
// A few freed pools' memory is kept for the next pools (never more than a
// few megabytes): what a pool hands out is cleared either way.
void wires_free(t_wires* w);
