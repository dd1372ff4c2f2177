// What corv-render checks of the files it is handed before it renders: every
// input is a regular readable file, the output is none of them, the output
// is written beside its place and renamed over it only when complete, and a
// state text is read whole before the engine sees it.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct RenderInput {
    std::string role;   // "instrument", "note list", "MIDI file", "state file", "sound file"
    std::string path;
};

// Reads an input whole. False with "cannot read PATH", or "cannot read PATH:
// it is a folder, not a file" (other kinds than a regular file are named too).
bool read_input_file(const std::string& path, std::string& text, std::string& error);
// The same checks without keeping the text (sound files the players open).
bool check_input_file(const std::string& path, std::string& error);

// False with a message when the output (given with option) names the same
// file as an input (the same device and inode, whatever the names), or names
// something that is not a regular file.
bool check_output_file(const char* option, const std::string& out, const std::vector<RenderInput>& inputs,
                       std::string& error);

// The output's temporary file: created beside it (so the rename stays in one
// file system), removed again unless Commit renamed it over the output. An
// output that exists already is untouched until then.
class RenderOutputFile {
public:
    explicit RenderOutputFile(const std::string& out);
    ~RenderOutputFile();
    RenderOutputFile(const RenderOutputFile&) = delete;
    RenderOutputFile& operator=(const RenderOutputFile&) = delete;

    // False with a message when no file can be created beside the output.
    bool Create(std::string& error);
    const std::string& TempPath() const { return temp_; }
    // Renames the temporary file over the output; false with a message.
    bool Commit(std::string& error);

private:
    std::string out_;
    std::string temp_;
    bool committed_ = false;
};

// Checks the layout of a module state text as the program writes it: blocks
// of a header line ("type name" or "type name version N", the "{" on its own
// line or ending the header) and lines inside them, each block closed by "}".
// False with "line N: ..." for the first line that cannot be read.
bool check_state_text(std::string_view text, std::string& error);

// What of a state text the built instrument cannot use, against the state
// text it writes itself (written): a block naming no module of that type and
// name where it stands, a keyword the module does not write, a word where the
// module writes numbers. A keyword the module writes only in some states
// (a player's file) counts as known when reads(type, keyword) says so. A
// block whose first word begins with a digit, of a type for which
// positional(type) says it reads the older positional form, is taken whole,
// as its module reads it. One "LINE: ..." per fault, in the text's order.
using StateKeywordReader = std::function<bool(const std::string& type, const std::string& keyword)>;
using StateFormReader = std::function<bool(const std::string& type)>;
std::vector<std::string> state_text_faults(std::string_view text, std::string_view written,
                                           const StateKeywordReader& reads, const StateFormReader& positional);

// What of a state text's values the instrument did not take, against the
// state text it writes after reading it (after): a line of a parameter row's
// keyword (rows(type, keyword)) given once, whose numbers the module holds
// otherwise now (compared as the floats it stores): a value outside those
// it takes, which it ignored or moved. One "LINE: ..." per fault.
std::vector<std::string> state_value_faults(std::string_view text, std::string_view after,
                                            const StateKeywordReader& rows);
