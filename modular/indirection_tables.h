// Each synth's pair of lookup tables: the module index, which maps the small
// integer that messages carry to the module record, and the MIDI link table,
// which maps (channel row, controller column) to the module parameters that
// the controller drives. The links are saved as MIDI-link text.
//
// Threads: building the index, link editing and link text run on the UI
// thread while the owner keeps the audio thread out of the tables (they take
// no lock); message delivery, dispatch and the list walks run on the audio
// thread and allocate nothing.
#pragma once
#include "modular/engine_limits.h"
#include "modular/module.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct t_midi_state;

struct t_module_index_entry {
    t_module* module;
    t_module_index_entry* next;   // always null
};

// One link: a controller value v (0..127) drives the parameter to position
// v * scale + offset, from 127 * minimum at 0 to 127 * maximum at 127.
struct t_midi_link {
    t_module* module;
    int module_index;       // the module's index when the link was made
    int parameter;          // parameter index
    float scale;            // maximum - minimum (negative: inverted control)
    float offset;           // minimum * 127
    t_midi_link* next;      // next link of the same list
};

struct t_indirection_tables {
    t_module_index_entry* modules;   // kModuleIndexCount entries
    t_midi_link** links;             // kLinkLists heads: list (row - 1) * 130 + column
    int next_index;                  // starts at 1
    bool touched;                    // both tables written through when made: kept for the next tables
    // Bit list % 64 of word list / 64: list is not empty. An instrument fills
    // a few of the 2,210 lists; the walks over every link visit these only.
    uint64_t filled[(kLinkLists + 63) / 64];
};

// Module index

// UI thread. Both tables cleared, next index 1; null (reported) when memory
// runs out. touch: their pages are written through now (the default), so that
// the audio thread's first look-ups take no page fault. An offline render,
// with no audio thread to spare, leaves them to the kernel's zero page: it
// writes the few pages its modules and links reach, not all twenty. Touched
// tables come from those that freed ones left when any are kept.
t_indirection_tables* indirection_tables_new(bool touch = true);
// UI thread. Frees every link record, both tables and the record (touched
// tables are kept, a few at most, for the next to be made). Null is allowed.
void indirection_tables_free(t_indirection_tables* tables);
// UI thread. The next module index; indices are never reused. 0 without tables.
int indirection_tables_take_index(t_indirection_tables* tables);
// UI thread. Stores the module at index; above 4095 nothing is stored and
// "Too many modules. Please lower polyphony.\n" is shown; below 0 nothing.
void indirection_tables_register_module(t_indirection_tables* tables, t_module* module, int index);
// Any thread. Null for an index outside 0..4095 or an empty entry.
t_module* indirection_tables_get_module(t_indirection_tables* tables, int index);
// Audio thread. Delivers the message to the module registered under its
// module index and to all its voice clones; nothing for an unknown index.
void indirection_tables_send_message(t_indirection_tables* tables, t_message* message);

// Links. Rows 1..17, columns 0..129; minimum and maximum are fractions of
// the control's range (a minimum above the maximum inverts it).

// UI thread. A new link at the head of list (row, column); 1, or -1 with an
// error report for a null module ("module is NULL\n"), a row outside 1..17
// ("bad range for midi channel\n"), a column outside 0..129 ("bad range for
// midi_ctrl number\n") or no memory ("can't allocate memory for new_midi_link\n").
int midi_link_add(t_indirection_tables* tables, t_module* module, int parameter, int row, int column,
                  float minimum, float maximum);
// UI thread. An unlinked link record for midi_link_insert, so that a link can
// be added later on the audio thread without allocating; null without memory.
t_midi_link* midi_link_new();
// Any thread the owner allows. midi_link_add with a record from
// midi_link_new: 1 when the record went into the table, -1 (the record stays
// the caller's) when the arguments are refused; refusals are not reported.
int midi_link_insert(t_indirection_tables* tables, t_midi_link* link, t_module* module, int parameter, int row,
                     int column, float minimum, float maximum);
// Frees a chain of link records joined by next. Null is allowed.
void midi_links_free_chain(t_midi_link* chain);
// UI thread. 1 when the first link of (module, parameter) in the list was
// removed and freed, else 0.
int midi_link_remove(t_indirection_tables* tables, t_module* module, int parameter, int row, int column);
// UI thread. Removes the first link of (module, old parameter) from list
// (old row, old column), then adds the new link.
void midi_link_replace(t_indirection_tables* tables, t_module* module, int old_row, int old_column,
                       int old_parameter, int new_parameter, int new_column, int new_row, float minimum,
                       float maximum);
// UI thread. Removes and frees every link of (module, parameter); for each
// removed link of row r releases one reference of MIDI-state channel r - 1
// (state may be null). Returns the count.
int midi_links_remove_parameter(t_midi_state* state, t_indirection_tables* tables, t_module* module, int parameter);
// Audio thread. As midi_links_remove_parameter, but the removed records are
// chained onto *retired (for midi_links_free_chain on the UI thread) instead
// of being freed.
int midi_links_detach_parameter(t_midi_state* state, t_indirection_tables* tables, t_module* module, int parameter,
                                t_midi_link** retired);
// UI thread. Empties all lists and frees their link records.
void midi_links_clear(t_indirection_tables* tables);
// Any thread. True when (module, parameter) has a link anywhere.
bool midi_link_exists(t_indirection_tables* tables, t_module* module, int parameter);
// UI thread. For every link of (module, parameter): x clamped to 0..1 becomes
// the minimum (offset x * 127 + 0.4) and the maximum stays where it was.
void midi_link_set_minimum(t_indirection_tables* tables, t_module* module, int parameter, float x);
// UI thread. For every link of (module, parameter): the maximum becomes
// min(max(1.01 x, 0), 1).
void midi_link_set_maximum(t_indirection_tables* tables, t_module* module, int parameter, float x);
// Any thread. v * scale + offset, minus 0.3 for a negative scale; 0 for null.
float midi_link_position(const t_midi_link* link, int value);

// List access (audio thread): the head of list (row 1..17, column 0..129),
// null outside those ranges; the next link; its parameter and module.
t_midi_link* midi_link_list_head(t_indirection_tables* tables, int row, int column);
t_midi_link* midi_link_next(const t_midi_link* link);
int midi_link_parameter(const t_midi_link* link);
t_module* midi_link_module(const t_midi_link* link);

// Audio thread. For every link of list (row, column): a kind-2 message of
// position value * scale + offset to the module and its clones; a committed
// module's position is also reported, truncated, with PushInt on writer (may
// be null). True when a committed module was reported.
bool midi_links_dispatch_controller(t_indirection_tables* tables, int row, int column, int value,
                                    KytGuiQueueWriter* writer);

// MIDI-link text. One line per link in table order:
//   "{ " outer-container " " ... module parameter row column minimum maximum " " "} " ...
// The top container's name is never written. Numbers use the C locale;
// minimum and maximum have six significant digits.
void midi_links_write(t_indirection_tables* tables, std::ostream& out);
// UI thread. One entry per link in table order, in seven parallel lists; the
// path runs from the top container (included) down to the module.
void midi_links_list(t_indirection_tables* tables, std::vector<std::string>& type_names,
                     std::vector<std::vector<std::string>>& paths, std::vector<int>& parameters,
                     std::vector<int>& columns, std::vector<int>& rows, std::vector<float>& minima,
                     std::vector<float>& maxima);
// UI thread. Clears the links and reads MIDI-link text, resolving each path
// from top. A link whose path does not resolve is dropped; reading stops at
// the first malformed token (result false; links read before it stay). The
// mask gets bit row - 1 for every link really added: bits 0..15 channels
// 0..15, bit 16 the current channel; the caller acquires them. At most
// kLinkPathDepthMax enclosing containers per link.
bool midi_links_read(t_indirection_tables* tables, t_module* top, t_midi_state* state, std::istream& in,
                     int* channel_mask);
