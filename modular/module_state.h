// Module state text: the parameters of the committed modules of a tree as
// nested blocks, saved inside presets and documents and read back into a
// tree of the same instrument. The layout is described in module_state.cpp.
//
// Writing and reading run while the synth does not render (the owner stops
// the engine first).
#pragma once
#include "modular/module.h"

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string_view>

// The block of m and its committed descendants, with an empty indent; m's
// next siblings are not written. An uncommitted m writes nothing. Returns 0.
int module_write_state_tree(t_module* m, std::ostream& out);
// The same layout through the write_extra slots, headers without version.
int module_write_extra_tree(t_module* m, std::ostream& out, int flag);
// Reads the blocks of the text and applies each to m (no name matching at
// the top). A block of an uncommitted or missing module is skipped whole,
// nested blocks included; malformed text ends the reading. Returns 0.
int module_read_state_tree(t_module* m, std::istream& in);
// A block header as the writer of a text put it there: its first word
// starts at offset at, and the header's "{" ends at after_brace. A block
// with only blanks between its braces has its "}" end at after_close (0
// for any other block).
struct t_state_header {
    size_t at;
    size_t after_brace;
    size_t after_close;
    std::string_view type, name;
    int version;
};
// As module_read_state_tree, for a text whose headers the caller wrote and
// lists here in text order, each made of single words (no blanks, none
// longer than a state word, no "}" first): a header the reader meets at a
// listed offset is taken from the list rather than parsed again, which
// reads the same words; and the empty block of a module read by
// type_read_state alone (no voice clones) is given to it as
// type_read_empty_state, which reads it the same way. The list applies to
// this stream alone and only while the call runs; a header met anywhere
// else is parsed.
int module_read_state_tree_with_headers(t_module* m, std::istream& in, std::span<const t_state_header> headers);
// Reads one extra block, as module_write_extra_tree writes it, into m: the
// header and "{", then m's read_extra slot and each voice clone's with the
// stream at the block's start (for a container, the nested block of each
// child, to the child of its instance name), and the block's "}": the
// stream stands after the block whatever the slots took. A header whose
// third word is not "{" (or no header at all) reads nothing and returns -1.
// A null m skips every block of the
// text. Otherwise returns 0.
int module_read_extra(t_module* m, std::istream& in, int flag);
// The read_state of a module with children: the children's blocks, each to
// the module of its instance name, then the "}" of the module's own block.
// module_default_read_state turns to it for a module with children.
int container_read_state(t_module* m, std::istream& in);
