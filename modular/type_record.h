// The type record: everything the system needs to know about one module type,
// defined once in the type's own source file and read by everyone else. The
// MOM compiler and machine take its creator, argument kinds and creation-text
// rule (through the module-type repository, which the catalogue fills from
// the record); the render schedule its shared sequences and group pass
// (through t_module::type); the catalogue its message ids (from the rows);
// the tests and fuzzers the whole list (modules/module_types.h).
//
// Parameters are declared once, one row each: index, state key, the law that
// turns a message's position into the module's value, its inverse (the
// position reported back) and the state value's text in and out. The rows
// drive the four slots a module type used to write by hand:
// type_handle_message, type_get_parameter_message, type_write_state and
// type_read_state, which module_new (modules/module_support.h) installs.
//
// See "Adding a module type" in modules/README.md.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/module.h"

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

using t_process_slot = void (*)(t_module* m, int n);
// Runs modules[0 .. count-1], each over n samples, exactly as if their
// process slots ran one after the other, but interleaved so that independent
// recursions overlap. The render schedule calls it only for modules that read
// no buffer another of them writes and share no buffer they write. `state`
// is null, or the block the render schedule keeps for this run of modules
// from one render to the next (group_state_bytes of it, cleared at first,
// 64-byte aligned), which the pass may use to keep what it works on between
// calls.
using t_group_process = void (*)(t_module* const* modules, int count, int n, void* state);
// Gives back to the modules what a group pass keeps of them in `state`,
// before the render schedule drops the block.
using t_group_release = void (*)(t_module* const* modules, int count, void* state);

// How the MOM machine turns the arguments of an instance line into the text
// the creator reads. The catalogue lists the sample rate and block size among
// most types' arguments; the machine puts the synth's own in their place.
enum class t_creation_rule : int {
    standard,     // skip a float and an int: "rate block rest"
    constant,     // keep the first int, skip the second: "count block rest"
    no_numbers,   // "rate block", every argument dropped
    skip_one,     // skip one number: "block rest"
    container,    // sub-patch types: as standard, then type and instance name
};

// UI thread. The creation text of an instance: params are the instance
// line's arguments as the machine writes them ("%d " for ints, "%f " for
// floats, characters as they are), rate and block the synth's. The instance
// name (and a container's type name) follows, appended by the caller.
std::string creation_text(t_creation_rule rule, const std::string& params, int rate, int block);
// The same written into text (its old contents replaced): a caller that
// makes many modules keeps one string's room instead of allocating a text
// per module.
void creation_text_into(std::string& text, t_creation_rule rule, const std::string& params, int rate, int block);

// The sequences shared by every module of a thread whose order of use depends
// on the order in which modules run. Anything other than shared_undeclared
// declares the type's use (so shared_none means "touches none of them"); the
// render schedule runs voice clones stage by stage only through declared
// types, and the module test kit checks that processing touches nothing
// undeclared.
enum t_shared : unsigned {
    shared_undeclared = 0,
    shared_none = 1,
    shared_guard = 2 | 1,   // the denormal guard index (modular/denormal_guard.h)
    shared_rand = 4 | 1,    // the thread's random numbers (modular/audio_rand.h)
    shared_gui = 8 | 1,     // posts to the interface queue while processing
};

// One argument of the creator, as the catalogue shows it and the MOM
// compiler checks it.
struct t_type_argument {
    const char* name;
    int kind;            // 0 integer, 1 float (kParameterKindInt / kParameterKindFloat)
    double value;        // default
    double min;
    double max;
    bool user;           // the user sets it in the builder's settings dialog
    // A creation text may leave it out (modular/creation_args.h reads such
    // a text again without it).
    bool optional = false;
};
constexpr t_type_argument int_argument(const char* name, int value, int min, int max, bool user)
{
    return {name, 0, double(value), double(min), double(max), user, false};
}
constexpr t_type_argument float_argument(const char* name, float value, float min, float max, bool user)
{
    return {name, 1, double(value), double(min), double(max), user, false};
}
constexpr t_type_argument optional_argument(t_type_argument a)
{
    a.optional = true;
    return a;
}
// The pair most types begin with; the machine replaces both (standard rule).
constexpr t_type_argument kSampleRateArgument = int_argument("Sampling Rate", 44100, 4000, 44100, false);
constexpr t_type_argument kBlockSizeArgument = int_argument("Buffer Size", 1024, 256, 4096, false);
// The arguments of a type that takes nothing else.
inline constexpr t_type_argument kStandardArguments[] = {kSampleRateArgument, kBlockSizeArgument};

// What a message carries, as a row's law receives it.
struct t_position {
    bool valid;            // kind 1 (integer position) or kind 2 (float position)
    float value;           // the position as a float
    int whole;             // kind 1: the integer; kind 2: the float truncated towards zero, saturating
    int kind;              // the message's kind
    t_message_word raw;    // the message's value word as sent
};
// Audio thread. The position of a message. An owned kind-4 text is deleted
// on the way (the receiver owns it) and the message's pointer cleared.
t_position message_position(t_message* message);

// Flags of a parameter row.
enum t_row_flags : int {
    row_any_kind = 0x01,    // the law sees every message kind (it reads raw); otherwise kinds 1 and 2 only
    row_quiet = 0x02,       // not reported after state text is read
    row_read_only = 0x04,   // read from state text, never written (an older or alternative keyword)
    row_unpadded = 0x08,    // written as the keyword and one blank, whatever the form's width
};

// The index of a row that no message reaches (a state line only).
constexpr int kStateOnly = -1;

// One parameter of a module type.
struct t_param_row {
    int index;          // the message and report index; kStateOnly for a state line alone
    // The parameter's name: its state keyword when it has write or read, and
    // the name the catalogue's panel controls refer to it by.
    const char* key;
    // The law: a message's position sets the module. Null: messages to the
    // index are dropped.
    void (*apply)(t_module* m, const t_position& position);
    // The inverse: the position get_parameter_message reports (kind 1).
    // Null: the index is not reported.
    int (*report)(t_module* m);
    // The state value as text; false writes no line this time. Null: no line.
    bool (*write)(t_module* m, std::string& value);
    // A state value read back. Null: not read.
    void (*read)(t_module* m, const std::string& value);
    int flags = 0;      // t_row_flags
    // A kind-4 (text) message to the index, handed over whole: the row owns
    // what the message owns. Null: a text is deleted like any other.
    void (*take_text)(t_module* m, t_message* message) = nullptr;
    // UI thread. What the interface shows of the row's value (its display
    // texts, the drop-down items): a new parameter object (modular/
    // parameter.h), owned by the caller, that copies the module's position
    // law for the row and carries the row's index and key and a display
    // kind (row_display, modules/module_support.h). Setting its position
    // leaves the module untouched. Null: none.
    Parameter* (*display)(t_module* m, const t_param_row& row) = nullptr;
};

// How the state reader splits a block into keyword and value words.
enum class t_state_words : int {
    pairs,        // whitespace-separated words; "}" where either word begins ends the block
    next_pairs,   // the value may begin with "}": only a lone "}" there ends the block
    bounded,      // words of at most kStateWordMax characters (a longer one ends the block); a value never begins with "}"
};

// The look of a type's state lines and how they are read back.
struct t_state_form {
    int lead = 1;      // blanks before the keyword
    int width = 0;     // the keyword's field (keyword and padding); 0: the keyword and one blank
    t_state_words words = t_state_words::pairs;
    int max_word = 0;  // next_pairs: words longer than this are split ("%127s"); 0: any length
    // Before anything of a block is read, by type_read_state and
    // type_read_empty_state alike: what the type must do before its record
    // changes (the vco takes its state back from the lanes). Null: nothing.
    void (*before_read)(t_module* m) = nullptr;
    // A block whose first character is a digit: the older positional form,
    // read by this instead of the keyword pairs (by type_read_state, or by a
    // type's own read_state slot). Null: none.
    void (*positional)(t_module* m, std::istream& in) = nullptr;
    // After the pairs: what follows from them all (coefficients, the wave's
    // operations); pairs is the number of keyword/value pairs read. Runs
    // before the rows report.
    void (*after_read)(t_module* m, int pairs) = nullptr;
};

// What get_parameter_message does for an index without a reported row.
enum class t_unknown_report : int {
    refused,        // returns 1, the message untouched
    zero_refused,   // fills a kind 1 report of position 0 and returns 1
    zero,           // fills a kind 1 report of position 0 and returns 0
};

// A type that plays sound files from disk: how a tool hands one a file and
// waits for it (corv-render's --player-file).
struct t_file_access {
    int message;                            // the index of the file message (kind 4, a POSIX path)
    int path_max;                           // the longest path it takes, in bytes
    const char* (*file)(t_module* m);       // the path of the file it has open, or null
    // UI thread, between blocks: false while its reader still fills what it
    // will play next.
    bool (*ready)(t_module* m);
};

// A front-panel control of a catalogue entry: the row its message reaches
// (by the row's key, or by index for a row with no key), the control's name
// and its tooltip.
struct t_type_control {
    const char* key;   // null: the row of index
    const char* name;
    const char* tooltip;
    int index = 0;
};

// What the catalogue shows of a type, defined beside its record: a type whose
// record names one needs nothing in catalogue/ but its line in the
// catalogue's list (a record registered by a program or test of its own, not
// even that). Every text is the user's: names, help, ports, panel.
struct t_type_entry {
    // The category it is listed under when the catalogue's list has no line
    // for it ("Generators"; a sub-category after a colon, "In/Out:MIDI").
    const char* category;
    const char* name;            // the display name (and the long name, unless long_name)
    // The long name (the repository's label) where it differs from name:
    // "DG Sequencer" beside "Dual Gate". Null: name.
    const char* long_name = nullptr;
    const char* help = nullptr;  // rich text
    // A help text made by rule (the sequencers': one text over their kinds),
    // made once and kept. Used when help is null.
    const char* (*make_help)() = nullptr;
    std::span<const t_type_control> controls = {};
    std::span<const char* const> inlets = {};
    std::span<const char* const> outlets = {};
    const char* layout = nullptr;   // the panel layout text; null: no panel
    // A panel layout generated by rule (a loop over the type's controls),
    // for a type whose layout is not written out: the text, made once and
    // kept. Used when layout is null.
    const char* (*make_layout)() = nullptr;
    // The type sums the voices of a polyphonic patch (the polymixer): the
    // builder wires voice clones into it.
    bool voice_mixer = false;
    // The roles the builder and the document look types up by: a keyboard
    // with one set of outlets per voice (polykey), and the instrument's own
    // audio outputs and inputs (audio_out, audio_in).
    bool polyphonic_keyboard = false;
    bool audio_output = false;
    bool audio_input = false;
};

// A field every record states: it has no default, so a record that leaves it
// out does not compile.
template <class T>
struct t_stated {
    T value;
    constexpr t_stated(T v) : value(v) {}
    constexpr operator T() const { return value; }
};

// The record of one module type (one registered name).
struct t_type_record {
    // The registered name: the MOM creator name and the catalogue identifier.
    const char* name;
    // What t_module::type_name of a module holds (state text headers, link
    // text); null: the registered name. Several registered names can share
    // one creator ("mix3" and "polymixer" make "plus" modules).
    const char* type_name = nullptr;
    t_module* (*create)(const char* text) = nullptr;
    // The inlets and outlets the catalogue names and MOM text can wire (the
    // compiler's port counts). A module may have more slots: one per voice
    // of a polymixer, the portamento's legato gate input.
    int inputs = 0;
    int outputs = 0;
    t_creation_rule rule = t_creation_rule::standard;
    std::span<const t_type_argument> arguments = {};
    // The slots the type sets on every module (module_new): the others keep
    // the defaults of module_init, and handle_message,
    // get_parameter_message, write_state and read_state are the rows' own
    // unless given here.
    t_module_slots slots = {};
    // t_shared, stated by every record (shared_undeclared too: its voice
    // clones then render voice by voice, and the module test kit cannot
    // check it).
    t_stated<unsigned> shared;
    // The group pass, for stages whose modules still run the record's
    // process slot.
    t_group_process group = nullptr;
    // The group pass takes modules with any process slot (the type swaps its
    // slot, the vco's per wave); it runs each module's own slot where it has
    // no faster form.
    bool group_any_process = false;
    // The type never changes its modules' process slot after creation (no
    // message, state text or reset swaps it): the render loop then runs the
    // group pass without first reading every module's slot.
    bool fixed_process = false;
    // Every block, the process slot and the group pass write each of the
    // block's samples of every output before anything reads them, and read
    // none of them back (the tick slot may: the render loop never ticks).
    // The render schedule may then let an output that only later stages of
    // its own voice read share its buffer with the same output of a voice in
    // another chunk (render_schedule.h).
    bool fills_outputs = false;
    // The block the render schedule keeps for each run of the group pass (0:
    // none), and how the pass gives its contents back to the modules.
    size_t group_state_bytes = 0;
    t_group_release group_release = nullptr;
    std::span<const t_param_row> rows = {};
    t_state_form state = {};
    // Messages of kind 2 whose position is not finite are dropped (kind 1
    // always carries a finite position).
    bool finite_positions = false;
    t_unknown_report unknown = t_unknown_report::refused;
    const t_file_access* files = nullptr;   // null: plays no files
    // After a reset, silent inputs give silent outputs (apart from denormal
    // guard offsets). The module test kit checks it for the types that say
    // so; every record states it.
    t_stated<bool> keeps_silence;
    // Made only by other types' creators: its own creator refuses every text
    // (the catalogue may list it, hidden). The module test kit checks the
    // modules of the types that make it instead.
    bool internal = false;
    // Reads its control inputs at fixed samples of each block (a step on
    // the block's first sample and every so many samples after it), so its
    // samples depend on where blocks begin: the module test kit does not
    // ask it for samples independent of the block size.
    bool block_steps = false;
    // The catalogue entry beside the record; null only for a type the
    // catalogue does not offer (its list's unlisted records).
    const t_type_entry* entry = nullptr;
};

// The record's type name: type_name or, when null, name.
inline const char* type_record_module_name(const t_type_record& r)
{
    return r.type_name ? r.type_name : r.name;
}
// The row of a message index (the first), or null.
const t_param_row* type_record_row(const t_type_record& r, int index);
// The row of a state key (the first), or null.
const t_param_row* type_record_key(const t_type_record& r, const char* key);
// UI thread. The display object of parameter index of m (caller owns): its
// row's display, else a copy of the object its parameter list holds; null
// when the index has none.
Parameter* module_display_parameter(t_module* m, int index);

// The row-driven slots. m->type must be set (module_new does it).
// Audio thread.
int type_handle_message(t_module* m, t_message* message);
int type_get_parameter_message(t_module* m, int index, t_message* out);
// UI thread.
int type_write_state(t_module* m, std::ostream& out, const char* indent);
int type_read_state(t_module* m, std::istream& in);
// UI thread. What type_read_state does with a block that holds nothing
// before its "}" (no pairs read, as each word reader finds the "}" first),
// without a stream: the before_read hook, the after_read hook with 0 pairs,
// then the rows' reports.
int type_read_empty_state(t_module* m);
// UI thread. The keyword pairs of a block up to its "}" (consumed), each
// given to its row; the number of pairs. For a type whose own reader reads
// something before or after the pairs.
int type_read_rows(t_module* m, std::istream& in);
// UI thread. A committed module with an interface writer reports every row
// that is reported and not row_quiet, in row order.
void type_report_rows(t_module* m);
// UI thread. One state line as the record's form writes it.
void type_write_line(t_module* m, std::ostream& out, const char* indent, const char* key, const std::string& value,
                     bool unpadded = false);
