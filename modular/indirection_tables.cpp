// Module index and MIDI link tables, and the MIDI-link text.
#include "modular/indirection_tables.h"

#include "framework/kyt_report.h"
#include "modular/classic_locale.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modular/state_words.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <locale>
#include <mutex>
#include <ostream>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define CORV_LEAK_ROOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CORV_LEAK_ROOTS 1
#endif
#endif
#ifdef CORV_LEAK_ROOTS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t kModuleIndexBytes = kModuleIndexCount * sizeof(t_module_index_entry);
constexpr size_t kLinkListBytes = kLinkLists * sizeof(t_midi_link*);

// A zeroed table straight from the kernel; touch: written through now. Left
// untouched, its pages stay the shared zero page until written: an
// instrument registers a few dozen modules and links, so a synth writes a
// page or two of its 80 KB of tables instead of the twenty that calloc
// clears when it takes them from the heap (some 2.5 us a page fault). Null
// when memory runs out.
void* zeroed_table(size_t bytes, bool touch)
{
    void* table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED)
        return nullptr;
    if (touch)
        std::memset(table, 0, bytes);
    return table;
}

void free_zeroed_table(void* table, size_t bytes)
{
    if (table)
        munmap(table, bytes);
}

// A leak checker does not look into memory taken straight from the kernel:
// while a synth owns its tables, the link records their lists hold (and
// the modules its index names) are shown to it as reachable from there.
// watched: from now on (a synth takes them); else no longer (it lets them go).
void watch_tables(t_indirection_tables* tables, bool watched)
{
#ifdef CORV_LEAK_ROOTS
    const auto mark = watched ? __lsan_register_root_region : __lsan_unregister_root_region;
    mark(tables->modules, kModuleIndexBytes);
    mark(tables->links, kLinkListBytes);
#else
    (void)tables;
    (void)watched;
#endif
}

// The touched table pairs freed synths left, a few at most: a plug-in closes
// a synth and builds the next for every state a host hands it, and a fresh
// pair takes twenty page faults to write through, where clearing a kept
// one (its pages in memory) is one pass. Made once and never freed, so a
// synth of static lifetime may return its tables after the other statics.
struct t_spare_tables {
    static constexpr int kSpares = 4;
    std::mutex lock;
    void* modules[kSpares] = {};
    void* links[kSpares] = {};
};

t_spare_tables& spare_tables()
{
    static t_spare_tables* const spares = new t_spare_tables;
    return *spares;
}

// A kept pair, cleared, or false when none is kept.
bool take_spare_tables(void*& modules, void*& links)
{
    {
        t_spare_tables& spares = spare_tables();
        std::lock_guard<std::mutex> hold(spares.lock);
        int i = 0;
        while (i < t_spare_tables::kSpares && !spares.modules[i])
            ++i;
        if (i == t_spare_tables::kSpares)
            return false;
        modules = spares.modules[i];
        links = spares.links[i];
        spares.modules[i] = spares.links[i] = nullptr;
    }
    std::memset(modules, 0, kModuleIndexBytes);
    std::memset(links, 0, kLinkListBytes);
    return true;
}

// Keeps a touched pair for the next synth, or frees it when every place is taken.
void keep_spare_tables(void* modules, void* links)
{
    {
        t_spare_tables& spares = spare_tables();
        std::lock_guard<std::mutex> hold(spares.lock);
        for (int i = 0; i < t_spare_tables::kSpares; ++i)
            if (!spares.modules[i]) {
                spares.modules[i] = modules;
                spares.links[i] = links;
                return;
            }
    }
    free_zeroed_table(links, kLinkListBytes);
    free_zeroed_table(modules, kModuleIndexBytes);
}

bool row_ok(int row)
{
    return row >= 1 && row <= kLinkRows;
}

bool column_ok(int column)
{
    return column >= 0 && column < kLinkColumns;
}

int list_index(int row, int column)
{
    return (row - 1) * kLinkColumns + column;
}

t_midi_link** list_of(t_indirection_tables* tables, int row, int column)
{
    return &tables->links[list_index(row, column)];
}

constexpr int kFilledWords = static_cast<int>(sizeof(t_indirection_tables::filled) / sizeof(uint64_t));

void mark_filled(t_indirection_tables* tables, int list)
{
    tables->filled[list / 64] |= uint64_t{1} << (list % 64);
}

// The list's bit follows its head: cleared once the list is empty.
void note_emptied(t_indirection_tables* tables, int list)
{
    if (!tables->links[list])
        tables->filled[list / 64] &= ~(uint64_t{1} << (list % 64));
}

// visit(list) for every filled list in table order (row by row, column by
// column). visit may empty the list it is given, and only that one.
template <class Visit>
void for_each_filled_list(const t_indirection_tables* tables, Visit visit)
{
    for (int word = 0; word < kFilledWords; ++word)
        for (uint64_t bits = tables->filled[word]; bits; bits &= bits - 1)
            visit(word * 64 + std::countr_zero(bits));
}

// A float as the stream's default notation writes it: six significant digits.
void write_float(std::ostream& out, float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.write(text, result.ptr - text);
}

// Removes the links of (module, parameter) from every list, in table order,
// releasing one MIDI-state reference per removed link; each removed record
// goes to retire.
template <class Retire>
int remove_parameter_links(t_midi_state* state, t_indirection_tables* tables, t_module* module, int parameter,
                           Retire retire)
{
    if (!tables)
        return 0;
    int count = 0;
    for_each_filled_list(tables, [&](int list) {
        t_midi_link** at = &tables->links[list];
        while (*at) {
            t_midi_link* link = *at;
            if (link->module == module && link->parameter == parameter) {
                *at = link->next;
                retire(link);
                ++count;
                if (state)
                    midi_state_release_channel(state, list / kLinkColumns);
            } else {
                at = &link->next;
            }
        }
        note_emptied(tables, list);
    });
    return count;
}

}  // namespace

// Module index

t_indirection_tables* indirection_tables_new(bool touch)
{
    auto* tables = static_cast<t_indirection_tables*>(calloc(1, sizeof(t_indirection_tables)));
    if (!tables) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory for indirection_tables\n");
        return nullptr;
    }
    tables->touched = touch;
    void* modules = nullptr;
    void* links = nullptr;
    if (touch && take_spare_tables(modules, links)) {
        tables->modules = static_cast<t_module_index_entry*>(modules);
        tables->links = static_cast<t_midi_link**>(links);
        tables->next_index = 1;
        watch_tables(tables, true);
        return tables;
    }
    tables->modules = static_cast<t_module_index_entry*>(zeroed_table(kModuleIndexBytes, touch));
    tables->links = static_cast<t_midi_link**>(zeroed_table(kLinkListBytes, touch));
    if (!tables->modules || !tables->links) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory for link_fset and/or link_table\n");
        free_zeroed_table(tables->modules, kModuleIndexBytes);
        free_zeroed_table(tables->links, kLinkListBytes);
        free(tables);
        return nullptr;
    }
    tables->next_index = 1;
    watch_tables(tables, true);
    return tables;
}

void indirection_tables_free(t_indirection_tables* tables)
{
    if (!tables)
        return;
    midi_links_clear(tables);
    watch_tables(tables, false);
    if (tables->touched) {
        keep_spare_tables(tables->modules, tables->links);
    } else {
        free_zeroed_table(tables->links, kLinkListBytes);
        free_zeroed_table(tables->modules, kModuleIndexBytes);
    }
    free(tables);
}

int indirection_tables_take_index(t_indirection_tables* tables)
{
    return tables ? tables->next_index++ : 0;
}

void indirection_tables_register_module(t_indirection_tables* tables, t_module* module, int index)
{
    if (!tables || index < 0)
        return;
    if (index > kModuleIndexMax) {
        KytReportWarning(nullptr, __FILE__, __LINE__, "Too many modules. Please lower polyphony.\n");
        return;
    }
    tables->modules[index].module = module;
    tables->modules[index].next = nullptr;
}

t_module* indirection_tables_get_module(t_indirection_tables* tables, int index)
{
    if (!tables || index < 0 || index > kModuleIndexMax)
        return nullptr;
    return tables->modules[index].module;
}

void indirection_tables_send_message(t_indirection_tables* tables, t_message* message)
{
    if (!message)
        return;
    if (t_module* m = indirection_tables_get_module(tables, message->module))
        module_send_message(m, message);
}

// Links

t_midi_link* midi_link_new()
{
    return static_cast<t_midi_link*>(calloc(1, sizeof(t_midi_link)));
}

int midi_link_insert(t_indirection_tables* tables, t_midi_link* link, t_module* module, int parameter, int row,
                     int column, float minimum, float maximum)
{
    if (!tables || !link || !module || !row_ok(row) || !column_ok(column))
        return -1;
    link->module = module;
    link->module_index = module->index;
    link->parameter = parameter;
    link->scale = maximum - minimum;
    link->offset = minimum * 127.0f;
    t_midi_link** list = list_of(tables, row, column);
    link->next = *list;
    *list = link;
    mark_filled(tables, list_index(row, column));
    return 1;
}

int midi_link_add(t_indirection_tables* tables, t_module* module, int parameter, int row, int column, float minimum,
                  float maximum)
{
    if (!tables)
        return -1;
    if (!module) {
        KytReportError(nullptr, __FILE__, __LINE__, "module is NULL\n");
        return -1;
    }
    if (!row_ok(row)) {
        KytReportError(nullptr, __FILE__, __LINE__, "bad range for midi channel\n");
        return -1;
    }
    if (!column_ok(column)) {
        KytReportError(nullptr, __FILE__, __LINE__, "bad range for midi_ctrl number\n");
        return -1;
    }
    t_midi_link* link = midi_link_new();
    if (!link) {
        KytReportError(nullptr, __FILE__, __LINE__, "can't allocate memory for new_midi_link\n");
        return -1;
    }
    return midi_link_insert(tables, link, module, parameter, row, column, minimum, maximum);
}

void midi_links_free_chain(t_midi_link* chain)
{
    while (chain) {
        t_midi_link* next = chain->next;
        free(chain);
        chain = next;
    }
}

int midi_link_remove(t_indirection_tables* tables, t_module* module, int parameter, int row, int column)
{
    if (!tables || !row_ok(row) || !column_ok(column))
        return 0;
    for (t_midi_link** at = list_of(tables, row, column); *at; at = &(*at)->next) {
        t_midi_link* link = *at;
        if (link->module == module && link->parameter == parameter) {
            *at = link->next;
            free(link);
            note_emptied(tables, list_index(row, column));
            return 1;
        }
    }
    return 0;
}

void midi_link_replace(t_indirection_tables* tables, t_module* module, int old_row, int old_column,
                       int old_parameter, int new_parameter, int new_column, int new_row, float minimum,
                       float maximum)
{
    midi_link_remove(tables, module, old_parameter, old_row, old_column);
    midi_link_add(tables, module, new_parameter, new_row, new_column, minimum, maximum);
}

int midi_links_remove_parameter(t_midi_state* state, t_indirection_tables* tables, t_module* module, int parameter)
{
    return remove_parameter_links(state, tables, module, parameter, [](t_midi_link* link) { free(link); });
}

int midi_links_detach_parameter(t_midi_state* state, t_indirection_tables* tables, t_module* module, int parameter,
                                t_midi_link** retired)
{
    return remove_parameter_links(state, tables, module, parameter, [retired](t_midi_link* link) {
        link->next = *retired;
        *retired = link;
    });
}

void midi_links_clear(t_indirection_tables* tables)
{
    // Only the filled lists are touched: an empty one's page may still be
    // the kernel's zero page. The dropped records are freed here: nothing
    // else holds them.
    if (!tables || !tables->links)
        return;
    t_midi_link** const lists = tables->links;
    for_each_filled_list(tables, [lists](int list) {
        t_midi_link* chain = lists[list];
        lists[list] = nullptr;
        midi_links_free_chain(chain);
    });
    std::fill(std::begin(tables->filled), std::end(tables->filled), 0);
}

bool midi_link_exists(t_indirection_tables* tables, t_module* module, int parameter)
{
    if (!tables)
        return false;
    bool found = false;
    for_each_filled_list(tables, [&](int list) {
        for (const t_midi_link* link = tables->links[list]; link && !found; link = link->next)
            found = link->module == module && link->parameter == parameter;
    });
    return found;
}

template <class Change>
static void for_each_link_of(t_indirection_tables* tables, t_module* module, int parameter, Change change)
{
    if (!tables)
        return;
    for_each_filled_list(tables, [&](int list) {
        for (t_midi_link* link = tables->links[list]; link; link = link->next)
            if (link->module == module && link->parameter == parameter)
                change(link);
    });
}

void midi_link_set_minimum(t_indirection_tables* tables, t_module* module, int parameter, float x)
{
    x = std::min(std::max(x, 0.0f), 1.0f);
    for_each_link_of(tables, module, parameter, [x](t_midi_link* link) {
        const float old_offset = link->offset;
        link->offset = x * 127.0f + 0.4f;
        link->scale = old_offset / 127.0f + link->scale - x;
    });
}

void midi_link_set_maximum(t_indirection_tables* tables, t_module* module, int parameter, float x)
{
    const float maximum = std::min(std::max(1.01f * x, 0.0f), 1.0f);
    for_each_link_of(tables, module, parameter,
                     [maximum](t_midi_link* link) { link->scale = maximum - (link->offset - 0.4f) / 127.0f; });
}

float midi_link_position(const t_midi_link* link, int value)
{
    if (!link)
        return 0.0f;
    const float position = static_cast<float>(value) * link->scale + link->offset;
    return link->scale < 0.0f ? position - 0.3f : position;
}

t_midi_link* midi_link_list_head(t_indirection_tables* tables, int row, int column)
{
    if (!tables || !row_ok(row) || !column_ok(column))
        return nullptr;
    return *list_of(tables, row, column);
}

t_midi_link* midi_link_next(const t_midi_link* link)
{
    return link ? link->next : nullptr;
}

int midi_link_parameter(const t_midi_link* link)
{
    return link ? link->parameter : 0;
}

t_module* midi_link_module(const t_midi_link* link)
{
    return link ? link->module : nullptr;
}

bool midi_links_dispatch_controller(t_indirection_tables* tables, int row, int column, int value,
                                    KytGuiQueueWriter* writer)
{
    bool reported = false;
    for (t_midi_link* link = midi_link_list_head(tables, row, column); link; link = link->next) {
        t_module* m = link->module;
        if (!m)
            continue;
        const float position = static_cast<float>(value) * link->scale + link->offset;
        t_message message{};
        message.kind = message_float;
        message.index = link->parameter;
        message.module = m->index;
        message.value.f = position;
        module_send_message(m, &message);
        if (m->commit && writer) {
            writer->PushInt(m, link->parameter, static_cast<int>(position));
            reported = true;
        }
    }
    return reported;
}

// Link text

// Every link with a module, list by list in table order (row by row, column
// by column; rows count from 1); only the filled lists are visited.
template <class Visit>
static void for_each_link(const t_indirection_tables* tables, Visit visit)
{
    const t_midi_link* const* const lists = tables->links;
    for_each_filled_list(tables, [&](int list) {
        const int row = list / kLinkColumns + 1;
        const int column = list % kLinkColumns;
        for (const t_midi_link* link = lists[list]; link; link = link->next)
            if (link->module)
                visit(link, row, column);
    });
}

void midi_links_write(t_indirection_tables* tables, std::ostream& out)
{
    if (!tables)
        return;
    ClassicLocale locale(out);
    std::vector<const t_module*> enclosing;
    for_each_link(tables, [&](const t_midi_link* link, int row, int column) {
        const t_module* m = link->module;
        // Containers below the top one, outermost first.
        enclosing.clear();
        for (const t_module* p = m->parent; p && p->parent; p = p->parent)
            enclosing.insert(enclosing.begin(), p);
        for (const t_module* p : enclosing)
            out << "{ " << (p->name ? p->name : "") << ' ';
        out << (m->name ? m->name : "") << ' ' << link->parameter << ' ' << row << ' ' << column << ' ';
        const float minimum = link->offset / 127.0f;
        write_float(out, minimum);
        out << ' ';
        write_float(out, minimum + link->scale);
        out << ' ';
        for (size_t k = 0; k < enclosing.size(); ++k)
            out << "} ";
        out << '\n';
    });
}

void midi_links_list(t_indirection_tables* tables, std::vector<std::string>& type_names,
                     std::vector<std::vector<std::string>>& paths, std::vector<int>& parameters,
                     std::vector<int>& columns, std::vector<int>& rows, std::vector<float>& minima,
                     std::vector<float>& maxima)
{
    if (!tables)
        return;
    for_each_link(tables, [&](const t_midi_link* link, int row, int column) {
        std::vector<std::string> path;
        module_get_path(link->module, nullptr, path);
        type_names.emplace_back(link->module->type_name ? link->module->type_name : "");
        paths.push_back(std::move(path));
        parameters.push_back(link->parameter);
        columns.push_back(column);
        rows.push_back(row);
        const float minimum = link->offset / 127.0f;
        minima.push_back(minimum);
        maxima.push_back(minimum + link->scale);
    });
}

bool midi_links_read(t_indirection_tables* tables, t_module* top, t_midi_state*, std::istream& in, int* channel_mask)
{
    int mask = 0;
    if (channel_mask)
        *channel_mask = 0;
    if (!tables)
        return false;
    ClassicLocale locale(in);
    std::vector<std::string> path;
    std::string word;
    midi_links_clear(tables);
    in >> std::ws;
    bool result = true;
    while (in.peek() != std::char_traits<char>::eof()) {
        const int c = in.peek();
        if (c == '{') {
            in.get();
            if (path.size() >= static_cast<size_t>(kLinkPathDepthMax) || !state_read_bounded_word(in, word, kStateWordMax)) {
                result = false;
                break;
            }
            path.push_back(word);
        } else if (c == '}') {
            in.get();
            if (path.empty()) {
                result = false;
                break;
            }
            path.pop_back();
        } else {
            int parameter = 0, row = 0, column = 0;
            float minimum = 0, maximum = 0;
            if (!state_read_bounded_word(in, word, kStateWordMax) || !(in >> parameter >> row >> column >> minimum >> maximum)) {
                result = false;
                break;
            }
            // Bounded as the editing operations bound a link's range: a value
            // outside 0..1 would not survive the float offset and scale, and
            // the text written back would read as another range.
            minimum = std::clamp(minimum, 0.0f, 1.0f);
            maximum = std::clamp(maximum, 0.0f, 1.0f);
            path.push_back(word);
            t_module* m = module_find_by_path(path, top);
            path.pop_back();
            // Only a link really added names a channel for the caller to acquire.
            if (m && midi_link_add(tables, m, parameter, row, column, minimum, maximum) == 1)
                mask |= 1 << (row - 1);
        }
        in >> std::ws;
    }
    if (channel_mask)
        *channel_mask = mask;
    if (!result)
        return false;
    // Only the end of the text may have stopped the reading.
    return !in.bad() && (!in.fail() || in.eof());
}
