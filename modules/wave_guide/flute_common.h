// Rings of cells, the delay lines of the wave-guide networks and of the
// flute's jet, and the allocation every wave-guide construction goes through.
#pragma once
#include <cstddef>

// One cell of a ring: a pressure wave sample and its two neighbours.
struct t_cell_float {
    float value;             // the sample held by the cell
    t_cell_float* next;      // cell i+1 (the last cell's next is cell 0)
    t_cell_float* previous;  // cell i-1 (cell 0's previous is the last cell)
};

// A delay line: a ring of n_cells cells allocated in one block. Positions
// into a ring are cell pointers that step to `previous` once per sample, so
// positions copied from one another keep their distances for good. A
// network element's left end reads at `last` and writes at `first`, its
// right end reads at `before_middle` and writes at `middle`: with
// n_cells = 2a + 2 a wave takes a samples from one end to the other.
struct t_chained_list_float {
    int n_cells;                    // 1..kWaveGuideMaxCells
    t_cell_float* cells;            // owned block of n_cells cells
    t_cell_float* first;            // cell 0
    t_cell_float* last;             // cell n_cells - 1
    t_cell_float* middle;           // cell n_cells / 2
    t_cell_float* before_middle;    // cell n_cells / 2 - 1 (cell 0 when n_cells is 1)
};

// UI thread. A ring of n cells, all 0, its four positions set. Null, with
// the report "Can't allocate memory ...", when memory runs out or n lies
// outside 1..kWaveGuideMaxCells (reported as "Number of cells %d out of
// range"): the caller fails its construction, nothing ends the process.
t_chained_list_float* create_chained_list_float(int n);
// UI thread. As create_chained_list_float, but a block of capacity cells of
// which the first n (1..capacity) form the ring: a line sized for the
// longest length the state text may ask for. The cells past n are not
// written until relink_chained_list_float takes them in, so the part not in
// use costs no memory pages (the flute's jet line is four times the ring it
// starts with).
t_chained_list_float* create_chained_list_float(int capacity, int n);
// Any thread. Makes the first n cells of the list's block (n no more than
// it was created with) its ring, all 0, and sets the four positions: a line
// sized once for its largest length changes length without allocating.
void relink_chained_list_float(t_chained_list_float* list, int n);
// Any thread but the audio thread. Frees the cells and the record; null does nothing.
void free_chained_list_float(t_chained_list_float* list);

// UI thread. Every allocation of a wave-guide construction: calloc, malloc
// (for a block its user writes before reading) and a strdup (null text gives
// null without counting). All answer null when memory runs out or when the
// test seam below says so.
void* wave_guide_calloc(size_t count, size_t size);
void* wave_guide_malloc(size_t count, size_t size);
char* wave_guide_strdup(const char* text);
// Test seam, per thread: the n-th construction allocation from now on fails
// (n >= 1) and the count stops; 0 turns it off. Lets a test walk a creator
// through the failure of each of its allocations.
void wave_guide_fail_allocation(int n);
// Construction allocations made on this thread so far (the seam's count).
long wave_guide_allocation_count();
