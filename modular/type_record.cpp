// The row-driven slots of a module type, the creation-text rule and the
// message position.
#include "modular/type_record.h"

#include "modular/engine_limits.h"
#include "modular/module.h"
#include "modular/parameter.h"
#include "modular/saturating_int.h"
#include "modular/state_words.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

void skip_blanks(const std::string& s, size_t& pos)
{
    while (pos < s.size() && state_is_space(s[pos]))
        ++pos;
}

// Reads a number as scanf would: after blanks, an int or a float. Nothing is
// consumed when there is none.
bool read_int(const std::string& s, size_t& pos, int& value)
{
    // Works on a copy of the position, so pos has not moved past the blanks when no number
    // follows.
    size_t p = pos;
    skip_blanks(s, p);
    // from_chars takes a minus sign but no plus sign.
    if (p < s.size() && s[p] == '+')
        ++p;
    long long v = 0;
    auto r = std::from_chars(s.data() + p, s.data() + s.size(), v);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // The wider type lets 3000000000 be read first and then clamped to INT_MAX.
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    pos = static_cast<size_t>(r.ptr - s.data());
    return true;
}

// The end of "[-] digits [. digits]" at p when a blank or the text's end
// follows it, which is where from_chars stops in such a field (the machine
// writes its numbers so); 0 for anything else, which from_chars measures.
size_t plain_number_end(const std::string& s, size_t p)
{
    if (p < s.size() && s[p] == '-')
        ++p;
    const size_t digits = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        ++p;
    if (p == digits)
        return 0;
    if (p < s.size() && s[p] == '.')
        for (++p; p < s.size() && s[p] >= '0' && s[p] <= '9';)
            ++p;
    // In "440.5 x" this gives 5; in "1e3" the e follows the digits, so it gives 0 and from_chars
    // decides. A real end is at least 1, as a digit came before it.
    return p == s.size() || state_is_space(s[p]) ? p : 0;
}

bool skip_float(const std::string& s, size_t& pos)
{
    size_t p = pos;
    skip_blanks(s, p);
    if (p < s.size() && s[p] == '+')
        ++p;
    if (const size_t end = plain_number_end(s, p)) {
        pos = end;
        return true;
    }
    double v = 0;
    auto r = std::from_chars(s.data() + p, s.data() + s.size(), v);
    // A number beyond the range of double still counts as one, since only where it ends matters
    // here.
    if (r.ec == std::errc::invalid_argument)
        return false;
    pos = static_cast<size_t>(r.ptr - s.data());
    return true;
}

const t_type_record* record_of(const t_module* m)
{
    return m ? m->type : nullptr;
}

// A kind 1 report of position for parameter index of m, as
// get_parameter_message fills it.
void fill_report(t_message* out, const t_module* m, int index, int position)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = position;
}

// The row that reads a keyword.
bool reads(const t_param_row& row, const std::string& word)
{
    // The first bytes first (an empty word's is its 0 byte): most of a
    // type's keys differ there, and a whole comparison is a call.
    return row.read && row.key && word[0] == row.key[0] && word == row.key;
}

}  // namespace

namespace {

void append_decimal(std::string& text, int v)
{
    // The longest int, -2147483648, has 11 characters, so to_chars cannot run out of room.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text.append(digits, r.ptr);
}

}  // namespace

std::string creation_text(t_creation_rule rule, const std::string& params, int rate, int block)
{
    std::string text;
    creation_text_into(text, rule, params, rate, block);
    return text;
}

// text must not be the same string as params: it is cleared before params is read.
void creation_text_into(std::string& text, t_creation_rule rule, const std::string& params, int rate, int block)
{
    // Appended in place: every module of a build passes here.
    text.clear();
    // Two ints of up to 11 characters and two blanks make 24, so the appends below need no further
    // allocation.
    text.reserve(params.size() + 24);
    size_t pos = 0;
    // The rest of params after pos and its blanks, " " before it when asked.
    auto append_rest = [&](bool blank_first) {
        skip_blanks(params, pos);
        // With nothing but blanks left no separator is added either.
        if (pos >= params.size())
            return;
        if (blank_first)
            text += ' ';
        text.append(params, pos, std::string::npos);
    };
    switch (rule) {
    // Keeps the first int and puts block in place of the second number: "3 64 a" with a block of
    // 32 gives "3 32 a". A missing count becomes 0.
    case t_creation_rule::constant: {
        int count = 0;
        read_int(params, pos, count);
        skip_float(params, pos);
        append_decimal(text, count);
        text += ' ';
        append_decimal(text, block);
        append_rest(true);
        break;
    }
    case t_creation_rule::no_numbers:
        append_decimal(text, rate);
        text += ' ';
        append_decimal(text, block);
        break;
    // Puts block in place of the first number: "64 a" gives "32 a" for a block of 32. Where params
    // starts with a word such as "a", nothing is skipped and the word is kept.
    case t_creation_rule::skip_one: {
        skip_float(params, pos);
        append_decimal(text, block);
        append_rest(true);
        break;
    }
    case t_creation_rule::standard:
    // Puts rate and block in place of the first two numbers: "48000 64 x" gives "44100 32 x" for a
    // rate of 44100 and a block of 32.
    case t_creation_rule::container: {
        skip_float(params, pos);
        // Never read: the call is made to move pos past the number.
        int ignored;
        read_int(params, pos, ignored);
        append_decimal(text, rate);
        text += ' ';
        append_decimal(text, block);
        text += ' ';
        // The blank is already written, so it stays at the end of the text when no arguments are
        // left.
        append_rest(false);
        break;
    }
    }
}

t_position message_position(t_message* message)
{
    t_position p{false, 0.0f, 0, message->kind, message->value};
    switch (message->kind) {
    case message_int:
        p.valid = true;
        p.value = static_cast<float>(message->value.i);
        p.whole = message->value.i;
        break;
    case message_float:
        p.valid = true;
        p.value = message->value.f;
        // Truncated and saturated: 2.9 gives 2, 1e10 gives INT_MAX and NaN gives 0, while value
        // keeps the float as it came.
        p.whole = float_to_int(message->value.f);
        break;
    case message_text:
        // A non-zero low byte of extra marks a text the message owns, which must be a std::string
        // made with new. The pointer is cleared so that nobody deletes it again through the
        // message.
        if (message->value.p && (message->extra.i & 0xFF)) {
            delete static_cast<std::string*>(message->value.p);
            message->value.p = nullptr;
        }
        break;
    default:
        break;
    }
    return p;
}

// Where rows share an index the first in the table is found, so the order of the rows matters.
const t_param_row* type_record_row(const t_type_record& r, int index)
{
    for (const t_param_row& row : r.rows)
        if (row.index == index)
            return &row;
    return nullptr;
}

const t_param_row* type_record_key(const t_type_record& r, const char* key)
{
    if (!key)
        return nullptr;
    for (const t_param_row& row : r.rows)
        if (row.key && strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

int type_handle_message(t_module* m, t_message* message)
{
    const t_type_record* r = record_of(m);
    const t_param_row* row = r ? type_record_row(*r, message->index) : nullptr;
    // Must come before message_position, which would delete an owned text that take_text still
    // needs.
    if (row && row->take_text && message->kind == message_text) {
        row->take_text(m, message);
        return 0;
    }
    // Called before the row is checked, so that the text is also released when no row has the
    // index.
    const t_position p = message_position(message);   // releases an owned text
    if (!row || !row->apply)
        return 0;
    // Rows flagged row_any_kind get the message even when it carries no position. For the others,
    // NaN and infinity are dropped only if the type asks for finite positions.
    if (!(row->flags & row_any_kind)) {
        if (!p.valid || (r->finite_positions && !std::isfinite(p.value)))
            return 0;
    }
    row->apply(m, p);
    return 0;
}

// Returns 0 when the index is answered and 1 when it is refused.
int type_get_parameter_message(t_module* m, int index, t_message* out)
{
    const t_type_record* r = record_of(m);
    const t_param_row* row = r ? type_record_row(*r, index) : nullptr;
    const auto fill = [&](int position) { fill_report(out, m, index, position); };
    if (row && row->report) {
        fill(row->report(m));
        return 0;
    }
    // A module without a record refuses, and so does a row without a report unless the type says
    // otherwise.
    switch (r ? r->unknown : t_unknown_report::refused) {
    case t_unknown_report::zero:
        fill(0);
        return 0;
    // Fills in a position of 0 and still refuses, whereas the default leaves out untouched.
    case t_unknown_report::zero_refused:
        fill(0);
        return 1;
    default:
        return 1;
    }
}

void type_write_line(t_module* m, std::ostream& out, const char* indent, const char* key, const std::string& value,
                     bool unpadded)
{
    // Needs a module with a record; type_write_state has checked that before it calls.
    const t_state_form& form = m->type->state;
    const int length = static_cast<int>(strlen(key));
    // With a width of 10 a key of 4 characters gets 6 blanks. A key that fills the width gets 1,
    // so that key and value stay two words.
    const int pad = !unpadded && form.width > length ? form.width - length : 1;
    out << (indent ? indent : "") << std::string(static_cast<size_t>(form.lead), ' ') << key
        << std::string(static_cast<size_t>(pad), ' ') << value << '\n';
}

int type_write_state(t_module* m, std::ostream& out, const char* indent)
{
    const t_type_record* r = record_of(m);
    if (!r)
        return 0;
    std::string value;
    for (const t_param_row& row : r->rows) {
        if (!row.key || !row.write || (row.flags & row_read_only))
            continue;
        // One string serves all the rows, so the last row's value must go first. A row whose write
        // returns false gets no line.
        value.clear();
        if (row.write(m, value))
            type_write_line(m, out, indent, row.key, value, (row.flags & row_unpadded) != 0);
    }
    return 0;
}

int type_read_rows(t_module* m, std::istream& in)
{
    const t_type_record* r = record_of(m);
    std::string keyword, value;
    int pairs = 0;
    const auto next = [&] {
        switch (r->state.words) {
        case t_state_words::next_pairs:
            return state_next_pair(in, keyword, value, r->state.max_word);
        case t_state_words::bounded:
            // The "}" is looked for before each word, because the bounded reader would take it as
            // a word. A word longer than kStateWordMax ends the loop as well.
            return !state_at_block_end(in) && state_read_bounded_word(in, keyword, kStateWordMax) &&
                   !state_at_block_end(in) && state_read_bounded_word(in, value, kStateWordMax);
        default:
            return state_read_pair(in, keyword, value);
        }
    };
    if (!r) {
        // The block is consumed even so, which leaves the stream behind its "}" for the next
        // reader.
        state_skip_block(in);
        return 0;
    }
    while (next()) {
        // Counts pairs whose keyword no row reads, too; their value is passed over.
        ++pairs;
        for (const t_param_row& row : r->rows) {
            if (reads(row, keyword)) {
                row.read(m, value);
                break;
            }
        }
    }
    return pairs;
}

void type_report_rows(t_module* m)
{
    const t_type_record* r = record_of(m);
    if (!r || !m->commit || !m->gui)
        return;
    // Where the module answers through its rows, the row fills its report
    // here: the slot would walk the rows to the first of the index, which
    // is this row when no row before it has the index (known for indices
    // 0 to 63, which is every type's; others go through the slot).
    const bool answers_by_rows = m->slots.get_parameter_message == type_get_parameter_message;
    uint64_t seen = 0;   // bit i: a row of index i came before
    for (const t_param_row& row : r->rows) {
        // The cast makes a negative index large, so it goes through the slot and the shifts stay
        // below 64.
        const bool small = static_cast<unsigned>(row.index) < 64u;
        const bool first = small && !(seen >> row.index & 1u);
        // Marked before the row can be skipped below, because the slot's search stops at the first
        // row of an index whether it reports or not. Of two rows with index 5, only the first may
        // fill its own report.
        if (small)
            seen |= uint64_t{1} << row.index;
        if (!row.report || (row.flags & row_quiet))
            continue;
        if (answers_by_rows && first) {
            t_message report{};
            fill_report(&report, m, row.index, row.report(m));
            m->gui->Push(report);
        } else {
            m->gui->PushParameter(m, row.index);
        }
    }
}

int type_read_state(t_module* m, std::istream& in)
{
    const t_type_record* r = record_of(m);
    if (!r) {
        state_skip_block(in);
        return 0;
    }
    if (r->state.before_read)
        r->state.before_read(m);
    // Stays 0 for the positional form, so after_read cannot tell that form from an empty block by
    // the count.
    int pairs = 0;
    if (r->state.positional) {
        in >> std::ws;
        const int first = in.peek();
        // A digit at the start means the positional form; keywords, and an immediate "}", go to
        // the row reader.
        if (first != std::char_traits<char>::eof() && std::isdigit(first))
            r->state.positional(m, in);
        else
            pairs = type_read_rows(m, in);
    } else {
        pairs = type_read_rows(m, in);
    }
    if (r->state.after_read)
        r->state.after_read(m, pairs);
    // Comes after after_read, so the reports carry the values that hook leaves.
    type_report_rows(m);
    return 0;
}

// Runs the same hooks and reports as type_read_state does for a block without pairs, but with no
// stream to read.
int type_read_empty_state(t_module* m)
{
    const t_type_record* r = record_of(m);
    if (!r)
        return 0;
    if (r->state.before_read)
        r->state.before_read(m);
    if (r->state.after_read)
        r->state.after_read(m, 0);
    type_report_rows(m);
    return 0;
}

Parameter* module_display_parameter(t_module* m, int index)
{
    if (!m)
        return nullptr;
    if (m->type) {
        for (const t_param_row& row : m->type->rows) {
            if (row.index != index)
                continue;
            // A matching row without a display does not end the search: a later row of the same
            // index may have one.
            if (row.display)
                return row.display(m, row);
        }
    }
    // Without such a row, the module's own parameter is cloned rather than handed out. Null means
    // that the index has neither.
    t_param_entry* entry = module_find_parameter_entry(m, index);
    return entry ? entry->parameter->Clone() : nullptr;
}
