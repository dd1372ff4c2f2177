// Module state text writer and reader.
//
// Layout, one block per committed module; I is the block's indent (empty at
// the top, two more blanks per level):
//
//   line                               written by
//   I type instance "version" N        the tree writer (extra text: no version)
//   I "{"                              the tree writer
//   I + 3 blanks, name, blank, value   the module's write_state slot, one line
//                                      per parameter (default writer)
//   I + 2 blanks, nested blocks        the tree writer, one per committed child
//   I "}"                              the tree writer
//
// Example: a committed container root of type patch holding a committed
// mixer mix1 whose one parameter gain is 0.5:
//
//   patch root version 1
//   {
//     mixer mix1 version 1
//     {
//        gain 0.5
//     }
//   }
//
// Reading: tokens are separated by any white space. A header without
// "version" keeps the version of the previous block of its level. A block
// whose module is missing or uncommitted is skipped to its matching brace.
// Words are at most kStateWordMax characters; longer ones end the reading.
#include "modular/module_state.h"

#include "modular/classic_locale.h"
#include "modular/engine_limits.h"
#include "modular/module_tree.h"
#include "modular/state_words.h"
#include "modular/type_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <locale>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace {

// As in >> std::ws, for the white space this text is split at
// (state_is_space): the stream's locale is not asked, whose ctype facet
// looked up for every block was most of reading a header already known.
// Like std::ws it flushes a tied stream, fails on a stream not good, and
// sets eofbit where the text ends. Returns the count of characters skipped.
size_t skip_space(std::istream& in)
{
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return 0;
    }
    if (std::ostream* tied = in.tie())
        tied->flush();
    std::streambuf* buf = in.rdbuf();
    size_t skipped = 0;
    int c = buf->sgetc();
    while (c != std::char_traits<char>::eof() && state_is_space(c)) {
        c = buf->snextc();
        ++skipped;
    }
    if (c == std::char_traits<char>::eof())
        in.setstate(std::ios::eofbit);
    return skipped;
}

const char* text_or_null(const char* text)
{
    return text ? text : "(null)";
}

void write_blocks(t_module* m, std::ostream& out, const std::string& indent, bool top, bool extra, int flag)
{
    for (t_module* cur = m; cur; cur = top ? nullptr : cur->next_sibling) {
        if (!cur->commit)
            continue;   // and its whole subtree
        out << indent << text_or_null(cur->type_name) << ' ' << text_or_null(cur->name);
        if (!extra)
            out << ' ' << "version " << cur->version;
        out << '\n' << indent << "{\n";
        const std::string inner = indent + "  ";
        if (extra) {
            if (cur->slots.write_extra)
                cur->slots.write_extra(cur, out, inner.c_str(), flag);
        } else if (cur->slots.write_state) {
            cur->slots.write_state(cur, out, inner.c_str());
        }
        if (cur->first_child)
            write_blocks(cur->first_child, out, inner, false, extra, flag);
        out << indent << "}\n";
    }
}

// After the "{" of a block: consumes everything up to its matching "}",
// nested braces counted, and one white-space character after it.
void skip_block(std::istream& in)
{
    if (!in.good()) {
        in.setstate(std::ios::failbit);   // as a get() would
        return;
    }
    // A stretch at a time up to the next "}" (left in the stream), its "{"
    // counted, rather than a get() and its comparisons at every character:
    // a skipped block of a grown state is a megabyte.
    int depth = 1;
    char stretch[4096];
    for (;;) {
        in.get(stretch, sizeof stretch, '}');
        const char* const end = stretch + in.gcount();
        for (const char* p = stretch; (p = static_cast<const char*>(std::memchr(p, '{', size_t(end - p)))); ++p)
            ++depth;
        if (in.eof()) {
            in.setstate(std::ios::failbit);   // the text ends inside the block
            return;
        }
        in.clear();   // a "}" right away extracts nothing, which fails the get
        if (in.peek() != '}')
            continue;   // the stretch filled its room
        in.get();
        if (depth == 1)
            break;
        --depth;
    }
    // The writer ends each block's line; anything else after the brace
    // belongs to the next token and is left.
    if (state_is_space(in.peek()))
        in.get();
}

void set_loaded_version(t_module* m, const std::string& type, int version)
{
    const bool same_type = m->type_name && type == m->type_name;
    m->loaded_version = same_type && m->version >= version ? version : m->version;
}

// The module a level's block names, found from start by instance name, else
// by bare name. The first few by walking; then from an index of the walk,
// which a wide container's many blocks repay (a walk each would make reading
// n blocks cost n squared). Reading state changes no module's place or name.
class LevelFinder {
public:
    explicit LevelFinder(t_module* start) : start(start) {}
    t_module* Find(const std::string& name)
    {
        if (!index && ++walks > kWalksBeforeIndex)
            index.emplace(start);
        if (index) {
            t_module* m = index->FindByName(name.c_str());
            return m ? m : index->FindByBareName(name.c_str());
        }
        t_module* m = module_find_by_name(start, name.c_str());
        return m ? m : module_find_by_bare_name(start, name.c_str());
    }

private:
    static constexpr int kWalksBeforeIndex = 8;   // below this, walking is cheaper than the tables
    t_module* start;
    int walks = 0;
    std::optional<ModuleNameIndex> index;
};

// The headers the writer of the text being read listed, while
// module_read_state_tree_with_headers runs on this thread. Nested levels
// are read through the modules' read_state slots, which pass only the
// stream, so the list is found here.
struct KnownHeaders {
    const std::istream* stream;
    std::span<const t_state_header> headers;
    size_t next = 0;   // the header after the last one met
};
thread_local KnownHeaders* tKnownHeaders = nullptr;

constexpr size_t kUnknownOffset = SIZE_MAX;

// The listed header at the stream's position, or null; at is that position
// when the reader knows it (kUnknownOffset: the stream is asked). A stream
// that cannot tell its position finds none.
const t_state_header* known_header_here(std::istream& in, size_t at)
{
    KnownHeaders* known = tKnownHeaders;
    if (!known || known->stream != &in)
        return nullptr;
    if (at == kUnknownOffset) {
        const std::istream::pos_type here = in.tellg();
        if (here == std::istream::pos_type(-1))
            return nullptr;
        at = static_cast<size_t>(static_cast<std::streamoff>(here));
    }
    // A text is read in order, so the header after the last one met is
    // tried first: it is the one the search would find when it stands at
    // the offset and the one before it stands before. Otherwise a search,
    // since a voice clone's reading goes back to its block's start and
    // meets the headers inside it again.
    const std::span<const t_state_header> headers = known->headers;
    size_t i = known->next;
    if (i >= headers.size() || headers[i].at != at || (i > 0 && headers[i - 1].at >= at)) {
        const auto found = std::lower_bound(headers.begin(), headers.end(), at,
                                            [](const t_state_header& h, size_t offset) { return h.at < offset; });
        if (found == headers.end() || found->at != at)
            return nullptr;
        i = static_cast<size_t>(found - headers.begin());
    }
    known->next = i + 1;
    return &headers[i];
}

// Reads one level of blocks; search: find each block's module by instance
// name from s, otherwise every block goes to s itself.
void read_level(t_module* s, std::istream& in, bool search)
{
    LevelFinder finder(s);
    int version = 1;
    std::string type, name, third, brace;
    // The stream's offset while it follows from the last seek to an empty
    // block's end and the blanks skipped since, so it need not be asked.
    size_t at = kUnknownOffset;
    for (;;) {
        const size_t skipped = skip_space(in);
        if (at != kUnknownOffset)
            at += skipped;
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || c == '}')
            return;   // a "}" closes the enclosing block
        const t_state_header* known = known_header_here(in, at);
        at = kUnknownOffset;
        if (known) {
            // What the four words and the number parse to; the stream goes
            // where their parse leaves it, just past the "{", once it is
            // known that the block is read there (an empty block taken
            // whole moves it only once, past its "}").
            type.assign(known->type);
            name.assign(known->name);
            version = known->version;
        } else {
            if (!state_read_bounded_word(in, type, kStateWordMax) || !state_read_bounded_word(in, name, kStateWordMax) ||
                !state_read_bounded_word(in, third, kStateWordMax))
                return;
            if (third == "version") {
                int v = 0;
                if (!(in >> v) || !state_read_bounded_word(in, brace, kStateWordMax))
                    return;
                version = v;
            }
        }
        t_module* target = search ? finder.Find(name) : s;
        // Versions start at 1; a block claiming less is not applied.
        const bool applied = target && target->commit && version >= 1;
        if (known && known->after_close && applied && target->slots.read_state == type_read_state &&
            !target->clones) {
            set_loaded_version(target, type, version);
            type_read_empty_state(target);
            if (in.seekg(static_cast<std::streamoff>(known->after_close)))
                at = known->after_close;
            continue;
        }
        if (known)
            in.seekg(static_cast<std::streamoff>(known->after_brace));
        if (!applied) {
            skip_block(in);
            continue;
        }
        const std::istream::pos_type start = in.tellg();
        set_loaded_version(target, type, version);
        if (target->slots.read_state)
            target->slots.read_state(target, in);
        if (start != std::istream::pos_type(-1)) {
            for (t_module_clone* node = target->clones; node; node = node->next) {
                t_module* clone = node->module;
                in.clear();
                in.seekg(start);
                set_loaded_version(clone, type, version);
                if (clone->slots.read_state)
                    clone->slots.read_state(clone, in);
            }
        }
    }
}

// The header of an extra-text block: type, instance name and the word that
// should be "{" (at most 15 characters). False when the text ends or a word
// is too long.
bool read_extra_header(std::istream& in, std::string& type, std::string& name, std::string& brace)
{
    return state_read_bounded_word(in, type, kStateWordMax) && state_read_bounded_word(in, name, kStateWordMax) &&
           state_read_bounded_word(in, brace, 15);
}

void read_extra_block(t_module* m, std::istream& in, int flag);

// After the "{" of m's block, m's part of it up to and including its "}".
// A module without children reads it with its read_extra slot: whatever the
// slot takes, the stream goes on after the block's "}" (its end is found
// first where the stream can go back; otherwise a "}" the slot left is
// taken). A container reads its children's blocks, each given to the child
// of its instance name as the writer nests them (others are skipped).
void read_extra_body(t_module* m, std::istream& in, int flag)
{
    if (!m->first_child) {
        const std::istream::pos_type start = in.tellg();
        std::istream::pos_type end = std::istream::pos_type(-1);
        if (start != std::istream::pos_type(-1)) {
            skip_block(in);
            end = in.tellg();
            in.clear();
            in.seekg(start);
        }
        if (m->slots.read_extra)
            m->slots.read_extra(m, in, flag);
        in.clear();
        if (start == std::istream::pos_type(-1)) {
            in >> std::ws;
            if (in.peek() == '}' && in.get() && state_is_space(in.peek()))
                in.get();
        } else if (end != std::istream::pos_type(-1)) {
            in.seekg(end);
        } else {
            in.seekg(0, std::ios::end);   // the block runs to the end of the text
        }
        return;
    }
    LevelFinder finder(m->first_child);
    std::string type, name, brace;
    for (;;) {
        in >> std::ws;
        const int c = in.peek();
        if (c == std::char_traits<char>::eof())
            return;
        if (c == '}') {
            in.get();
            if (state_is_space(in.peek()))
                in.get();   // the line's end, as skip_block takes it
            return;
        }
        if (!read_extra_header(in, type, name, brace) || brace != "{")
            return;
        t_module* child = finder.Find(name);
        if (child && child->parent == m)
            read_extra_block(child, in, flag);
        else
            skip_block(in);
    }
}

// After the "{" of m's block: m's part, then each voice clone's from the
// block's start; the stream goes on after the block.
void read_extra_block(t_module* m, std::istream& in, int flag)
{
    const std::istream::pos_type start = in.tellg();
    read_extra_body(m, in, flag);
    if (start == std::istream::pos_type(-1) || !m->clones)
        return;
    in.clear();
    const std::istream::pos_type end = in.tellg();
    for (t_module_clone* node = m->clones; node; node = node->next) {
        in.clear();
        in.seekg(start);
        read_extra_body(node->module, in, flag);
    }
    in.clear();
    in.seekg(end);
}

}  // namespace

int module_write_state_tree(t_module* m, std::ostream& out)
{
    if (!m)
        return 0;
    ClassicLocale locale(out);
    write_blocks(m, out, std::string(), true, false, 0);
    return 0;
}

int module_write_extra_tree(t_module* m, std::ostream& out, int flag)
{
    if (!m)
        return 0;
    ClassicLocale locale(out);
    write_blocks(m, out, std::string(), true, true, flag);
    return 0;
}

int module_read_state_tree(t_module* m, std::istream& in)
{
    if (!m)
        return 0;
    ClassicLocale locale(in);
    read_level(m, in, false);
    return 0;
}

int module_read_state_tree_with_headers(t_module* m, std::istream& in, std::span<const t_state_header> headers)
{
    KnownHeaders known{&in, headers};
    struct Listed {
        KnownHeaders* outer = tKnownHeaders;
        explicit Listed(KnownHeaders* k) { tKnownHeaders = k; }
        ~Listed() { tKnownHeaders = outer; }
    } listed(&known);
    return module_read_state_tree(m, in);
}

int container_read_state(t_module* m, std::istream& in)
{
    if (!m)
        return 0;
    read_level(m->first_child, in, true);
    in >> std::ws;
    const int c = in.get();
    if (c != '}' && c != std::char_traits<char>::eof())
        in.unget();
    return 0;
}

int module_read_extra(t_module* m, std::istream& in, int flag)
{
    ClassicLocale locale(in);
    if (!m) {
        std::string type, name, brace;
        while (read_extra_header(in, type, name, brace))
            if (brace == "{")
                skip_block(in);
        return 0;
    }
    // A text without a module block is no extra state: refused, so that a
    // paste of foreign text is not taken for a success.
    std::string type, name, brace;
    if (!read_extra_header(in, type, name, brace) || brace != "{")
        return -1;
    read_extra_block(m, in, flag);
    return 0;
}
