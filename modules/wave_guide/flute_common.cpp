// Rings of cells for the wave-guide delay lines and the flute's jet.
#include "modules/wave_guide/flute_common.h"
#include "modular/build_budget.h"

#include "framework/kyt_report.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <cstdlib>
#include <cstring>

// Makes and links the circular delay lines, behind allocation wrappers that share one per-thread
// counter so that a test can make a chosen allocation fail. Creation takes two blocks, the record
// and then its cells, and relink_chained_list_float ties the cells into a ring and sets the
// position pointers. A later relink changes the length inside the same block. The caller owns the
// list and hands it to free_chained_list_float.
static const char* const kSource = "modules/wave_guide/flute_common";

namespace {
thread_local int t_fail_at = 0;      // 0: no failure planned
thread_local long t_allocations = 0;

// True when this allocation is the one the seam makes fail.
bool planned_failure()
{
    ++t_allocations;
    if (t_fail_at <= 0)
        return false;
    // The countdown switches itself off: from 3, two calls pass and leave 1, the third reaches 0
    // and fails, and later calls see 0.
    return --t_fail_at == 0;
}
}  // namespace

void* wave_guide_calloc(size_t count, size_t size)
{
    if (planned_failure())
        return nullptr;
    build_charge_memory(count * size);
    return calloc(count, size);
}

void* wave_guide_malloc(size_t count, size_t size)
{
    if (planned_failure())
        return nullptr;
    build_charge_memory(count * size);
    return malloc(count * size);
}

char* wave_guide_strdup(const char* text)
{
    if (!text)
        return nullptr;
    if (planned_failure())
        return nullptr;
    return strdup(text);
}

void wave_guide_fail_allocation(int n)
{
    t_fail_at = n > 0 ? n : 0;
}

long wave_guide_allocation_count()
{
    return t_allocations;
}

t_chained_list_float* create_chained_list_float(int n)
{
    return create_chained_list_float(n, n);
}

t_chained_list_float* create_chained_list_float(int capacity, int n)
{
    if (capacity < 1 || capacity > kWaveGuideMaxCells) {
        KytReportError(nullptr, kSource, __LINE__, "create_chained_list_float(): Number of cells %d out of range\n",
                       capacity);
        return nullptr;
    }
    // An n of 0 becomes 1 and an n past capacity becomes capacity, so relinking has at least cell
    // 0 and stays inside the block.
    n = n < 1 ? 1 : n > capacity ? capacity : n;
    auto* list = static_cast<t_chained_list_float*>(wave_guide_calloc(1, sizeof(t_chained_list_float)));
    if (!list) {
        KytReportError(nullptr, kSource, __LINE__,
                       "create_chained_list_float(): Can't allocate memory for a t_chained_list_float structure \n");
        return nullptr;
    }
    // Every cell of the ring is written by the relink below before it is read.
    list->cells = static_cast<t_cell_float*>(wave_guide_malloc(static_cast<size_t>(capacity), sizeof(t_cell_float)));
    if (!list->cells) {
        KytReportError(nullptr, kSource, __LINE__,
                       "create_chained_list_float(): Can't allocate memory for t_cell_float structures \n");
        free(list);
        return nullptr;
    }
    relink_chained_list_float(list, n);
    return list;
}

// Positions copied from the ring must be taken anew afterwards, as flute_reset_jet_line does,
// because a shorter ring leaves the cells from n on outside it.
void relink_chained_list_float(t_chained_list_float* list, int n)
{
    t_cell_float* c = list->cells;
    for (int i = 0; i < n; ++i) {
        c[i].value = 0.0f;
        c[i].next = &c[i + 1 < n ? i + 1 : 0];
        c[i].previous = &c[i > 0 ? i - 1 : n - 1];
    }
    list->n_cells = n;
    list->first = &c[0];
    list->last = &c[n - 1];
    list->middle = &c[n / 2];
    // Adding n - 1 modulo n steps back one cell without going below 0: n = 8 gives (4 + 7) % 8 =
    // 3, and n = 1 gives 0.
    list->before_middle = &c[(n / 2 + n - 1) % n];
}

void free_chained_list_float(t_chained_list_float* list)
{
    if (!list)
        return;
    free(list->cells);
    free(list);
}
