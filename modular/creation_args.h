// The one reader of creation texts. A creator reads its text by its type
// record's arguments: their number and kinds, the numbers the creation rule
// puts in front of them, and the instance name after them, bounded by
// kInstanceNameMax. Fields are read as the C library's scanf reads them, in
// the C locale whatever the process locale: a float as "%f" would, an
// integer as "%d", the name as a word of at most kInstanceNameMax characters
// (a longer word leaves its tail unread). Reading stops at the first field
// that is missing or is not a number; the fields before it keep their
// values.
#pragma once
#include "modular/engine_limits.h"
#include "modular/type_record.h"

#include <cstdint>
#include <span>
#include <string>

// Numbers one creation text may hold before its names (a field list longer
// than this is never complete).
constexpr int kCreationNumbersMax = 16;

// The engine's fields at the front of a creation text of the standard,
// no_numbers and container rules.
constexpr int kRateField = 0;    // the sample rate, read as a float
constexpr int kBlockField = 1;   // the block size

// The sample rate as creation texts hold it (the catalogue shows the
// rate's argument as an integer), and the pair most texts begin with, for a
// creator with no record.
constexpr t_type_argument kCreationRateArgument = float_argument("Sampling Rate", 44100.0f, 4000.0f, 44100.0f, false);
inline constexpr t_type_argument kRateBlockFields[] = {kCreationRateArgument, kBlockSizeArgument};

// What a creation text gave.
struct t_creation_fields {
    // Fields read, names included, counted as scanf counts them: the
    // leading run of fields given; -1 (EOF) when the text is null or ends
    // before its first field.
    int count = -1;
    int numbers = 0;   // number fields the text is read for
    int kinds[kCreationNumbersMax] = {};
    bool given[kCreationNumbersMax] = {};
    float reals[kCreationNumbersMax] = {};
    int wholes[kCreationNumbersMax] = {};
    // The engine's fields of a record's standard, no_numbers and container
    // rules, copied out (0 when not given): real(kRateField) and
    // whole(kBlockField).
    float rate = 0.0f;
    int block = 0;
    char type_name[kInstanceNameMax + 1] = "";   // a container's type name (read with two names)
    char name[kInstanceNameMax + 1] = "";        // the instance name; empty when not given
    // The first field not given, when the text is short or malformed: the
    // argument's name, or "instance name". Null when every field was read.
    const char* missing = nullptr;

    bool complete() const { return missing == nullptr; }
    // Number field k (a float field; an integer field as a float), or
    // otherwise when the text did not give it.
    float real(int k, float otherwise = 0.0f) const;
    // Integer field k, or otherwise when the text did not give it (or k is a
    // float field).
    int whole(int k, int otherwise = 0) const;
    // The refusal of a short or malformed text, naming what is missing:
    // "its creation text is incomplete (no Stiffness)".
    std::string reason() const;
};

// UI thread. Reads text by the record's creation rule and arguments: the
// standard and container rules give the sample rate (a float), the block
// size and the arguments after the record's first two; no_numbers the rate
// and the block size; skip_one the block size and the arguments after the
// first; constant the first argument (in the rate's place, read as the rate
// is), the block size and the arguments after the second. Then the instance
// name. `more` are fields an older text
// may hold after the arguments that the catalogue does not offer.
//
// An argument marked optional (optional_argument) may be left out: a text
// that does not give every field is read again without the optional ones,
// which then count as not given (the other fields keep their positions).
t_creation_fields creation_read(const t_type_record& record, const char* text,
                                std::span<const t_type_argument> more = {});

// UI thread. Reads text as the number fields given (by their kinds, with
// the optional rule above), then `names` words: 1 the instance name, 2 a
// type name and the instance name. For creators with no record (containers).
t_creation_fields creation_read_fields(std::span<const t_type_argument> fields, int names, const char* text);

// While one lives on the thread (the machine's run), the reader keeps the
// number fields of texts it read whole, so that the next text of the same
// field kinds with the same characters before its names (a wide
// instrument's modules of one type differ only in their names) takes them
// without reading them again: the same fields, counts and refusals. A
// reading looks at a number's own characters and the one after it, never
// further (a blank ends every number either path reads), so a text is kept
// only when its numbers end at a blank, and its kept characters run to that
// blank: any text starting with them reads the same numbers, ending at the
// same place, whatever follows. Names are read from each text; a text whose
// names fall short is read from its start as without the scope.
class CreationReadScope {
public:
    CreationReadScope();
    ~CreationReadScope();
    CreationReadScope(const CreationReadScope&) = delete;
    CreationReadScope& operator=(const CreationReadScope&) = delete;

    static constexpr int kTextMax = 112;
    // The numbers of one text, by the shape of its field list (how many,
    // which are floats: the reading depends on nothing else).
    struct Kept {
        uint64_t shape = 0;   // 0: nothing kept
        int length = 0;       // kept characters, the closing blank included
        bool given[kCreationNumbersMax] = {};
        float reals[kCreationNumbersMax] = {};
        int wholes[kCreationNumbersMax] = {};
        char text[kTextMax] = {};
    };
    Kept kept[8];

private:
    CreationReadScope* outer_;
};

// UI thread. Word k (from 0) of text, blank-separated and cut to
// kInstanceNameMax characters, into word; false (word empty) when the text
// has fewer words. For a refusal that names an instance whose text it does
// not read.
bool creation_word(const char* text, int k, char (&word)[kInstanceNameMax + 1]);
