// corv-render's checks of its input and output files.
#include "tools/corv-render/render_inputs.h"

#include "framework/kyt_text_utils.h"
#include "tools/corv-render/render_events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Checks and reads the files a render takes, writes its outputs by way of temporary files, and
// compares state texts. Inputs must be regular files, and an output may not be one of the inputs.
// A state text first passes check_state_text, which tests the block structure; parse_state_blocks
// then turns it into a tree of views. The two fault functions walk such a tree beside the tree of
// a text the instrument wrote: one looks for unknown blocks, keywords and words that are no
// numbers, the other for values that were not kept.
std::string kind_text(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Opens a regular file for reading; -1 with a message otherwise. The kind is
// checked on the opened file, so nothing can be swapped in between.
int open_regular(const std::string& path, std::string& error)
{
    // O_NONBLOCK matters for pipes: opening one that has no writer would otherwise wait here
    // forever, before the kind check could refuse it. O_CLOEXEC keeps the descriptor out of
    // started programs.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read " + path;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": it is " + kind_text(st.st_mode) + ", not a file";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// text is cleared only once the file is open, so a failed open leaves it as it was; a read error
// leaves the part read so far.
bool read_input_file(const std::string& path, std::string& text, std::string& error)
{
    const int fd = open_regular(path, error);
    if (fd < 0)
        return false;
    text.clear();
    char buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so only 0 means the end. A call
        // interrupted by a signal (EINTR) is repeated and is no error.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot read " + path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Opens and closes the file without reading it, so a missing file or a folder can be reported
// before any work is done. A later read can still fail.
bool check_input_file(const std::string& path, std::string& error)
{
    const int fd = open_regular(path, error);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Compares files by device and inode and not by name, so another spelling of the path, a hard link
// or a symbolic link to an input is found too. option is the option's name as the message shows
// it.
bool check_output_file(const char* option, const std::string& out, const std::vector<RenderInput>& inputs,
                       std::string& error)
{
    struct stat o {};
    if (stat(out.c_str(), &o) != 0)
        return true;   // a new file: it cannot be an input
    // Commit renames a finished file onto this path, which would put a plain file in the place of
    // a pipe or device.
    if (!S_ISREG(o.st_mode)) {
        error = "cannot write " + out + ": it is " + kind_text(o.st_mode) + ", not a file";
        return false;
    }
    for (const RenderInput& input : inputs) {
        struct stat i {};
        // An input that stat cannot find is passed over here; opening it is what reports it.
        if (stat(input.path.c_str(), &i) == 0 && i.st_dev == o.st_dev && i.st_ino == o.st_ino) {
            error = std::string(option) + " " + out + " is the " + input.role + " " + input.path +
                    ": an input is never overwritten";
            return false;
        }
    }
    return true;
}

// Keeps the path and touches nothing on disk until Create.
RenderOutputFile::RenderOutputFile(const std::string& out) : out_(out) {}

// Removes the temporary file when the render ended without a successful Commit, so the file that
// stood at the output path before is left untouched. After Commit the temporary name no longer
// exists.
RenderOutputFile::~RenderOutputFile()
{
    if (!temp_.empty() && !committed_)
        unlink(temp_.c_str());
}

// Makes the temporary file in the output's own folder, because rename cannot move a file from one
// file system to another.
bool RenderOutputFile::Create(std::string& error)
{
    // "out/take.wav" splits into "out/" and "take.wav" and gives the pattern
    // "out/.take.wav.XXXXXX"; a bare "take.wav" gives ".take.wav.XXXXXX" in the current folder.
    const size_t slash = out_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : out_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? out_ : out_.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    // mkostemp overwrites the six X in temp with the characters it chose, so temp is the real name
    // afterwards.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + out_ + ": " + strerror(errno);
        return false;
    }
    // The mode a newly created output would have had.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the value just replaced is put back at once.
    umask(mask);
    // mkostemp creates files with mode 0600. With a usual mask of 022 this gives 0666 & ~022 =
    // 0644.
    fchmod(fd, 0666 & ~mask);
    close(fd);
    // Set only after success: an empty temp_ tells the destructor that there is nothing to remove.
    temp_ = temp;
    return true;
}

// Needs a successful Create and the finished contents in the temporary file. The rename replaces
// an existing output in one step, so no reader sees half a file; if it fails, committed_ stays
// false and the destructor cleans up.
bool RenderOutputFile::Commit(std::string& error)
{
    if (rename(temp_.c_str(), out_.c_str()) != 0) {
        error = "cannot write " + out_ + ": " + strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

namespace {

// The words of one line, walked one at a time, so that a line of millions
// of words (a song's entries) costs no list of them.
class WordCursor {
public:
    explicit WordCursor(std::string_view text) : rest(text) {}
    // At the end of the text it returns false and leaves word as it was.
    bool next(std::string_view& word)
    {
        const size_t pos = rest.find_first_not_of(" \t\r");
        if (pos == std::string_view::npos) {
            rest = {};
            return false;
        }
        size_t end = rest.find_first_of(" \t\r", pos);
        if (end == std::string_view::npos)
            end = rest.size();
        word = rest.substr(pos, end - pos);
        rest = rest.substr(end);
        return true;
    }
    // The text from the next word on.
    std::string_view remaining() const
    {
        // Does not move the cursor, and blanks at the end of the line stay in the result.
        const size_t pos = rest.find_first_not_of(" \t\r");
        return pos == std::string_view::npos ? std::string_view() : rest.substr(pos);
    }

private:
    std::string_view rest;
};

// What the checks look at in a line: its first words, its last and how many.
struct LineWords {
    // Five are enough: the longest header, "type name version N {", has five words.
    std::vector<std::string_view> w;   // at most the first five
    std::string_view last;
    size_t count = 0;
    explicit LineWords(std::string_view line)
    {
        WordCursor words(line);
        std::string_view word;
        while (words.next(word)) {
            if (w.size() < 5)
                w.push_back(word);
            // last and count cover the whole line even when w is full: for a line of seven words
            // ending in "{", w holds five, last is "{" and count is 7.
            last = word;
            ++count;
        }
    }
};

// "type name" or "type name version N".
bool is_header(const std::vector<std::string_view>& w, size_t count)
{
    // count is passed apart from w because the caller may leave a closing "{" out of it: "osc osc1
    // {" has three words in w and a count of 2. Any two words have the shape of a header, "gain
    // 0.5" included, so the caller decides by what follows and by the depth.
    if (count == 2)
        return true;
    if (count != 4 || w[2] != "version")
        return false;
    int version = 0;
    const auto r = std::from_chars(w[3].data(), w[3].data() + w[3].size(), version);
    return r.ec == std::errc() && r.ptr == w[3].data() + w[3].size();
}

}  // namespace

// Goes through the lines with one line of memory: previous_header says that the last line with
// words could be a header. depth equals the size of open throughout. An empty text passes.
bool check_state_text(std::string_view text, std::string& error)
{
    int depth = 0;
    int number = 0;
    int header_line = 0;        // the line of a header still waiting for its "{"
    bool previous_header = false;
    std::vector<int> open;      // the header lines of the open blocks
    size_t pos = 0;
    const auto fail = [&](std::string_view line, const char* what) {
        error = "line " + std::to_string(number) + ": " + what + " \"" + KytQuoted(line) + "\"";
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        // Tested before the words are split, and reported without quoting the line.
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(number) + ": cannot read a NUL byte in a text";
            return false;
        }
        const LineWords words(line);
        const std::vector<std::string_view>& w = words.w;
        if (words.count == 0)
            continue;
        const bool brace_last = words.last == "{";
        // Blank lines between the header and its "{" are allowed, as they are skipped without
        // clearing previous_header. The stack gets the header's line and not the brace's, so that
        // a later message points at the header.
        if (words.count == 1 && w[0] == "{") {
            if (!previous_header)
                return fail(line, "a block opens without a header line before it:");
            open.push_back(header_line);
            ++depth;
            previous_header = false;
            continue;
        }
        // Has to come after the test for a lone "{", the one line that may follow a top-level
        // header. Inside a block the line before was simply a value line, so nothing is wrong
        // there.
        if (previous_header && depth == 0)
            return fail(line, "a header line is not followed by \"{\":");
        previous_header = false;
        if (words.count == 1 && w[0] == "}") {
            if (depth == 0)
                return fail(line, "a block closes that was never opened:");
            open.pop_back();
            --depth;
            continue;
        }
        // The brace is left out of the count: "osc osc1 version 2 {" has five words and is tested
        // as four.
        if (brace_last && is_header(w, words.count - 1)) {
            open.push_back(number);
            ++depth;
            continue;
        }
        if (is_header(w, words.count)) {
            previous_header = true;    // a header, or (inside a block) a value line
            header_line = number;
            continue;
        }
        // Inside a block a line of any other shape is an entry and is left to the later
        // comparison; outside of one there is nothing it could belong to.
        if (depth == 0)
            return fail(line, "cannot read");
    }
    if (previous_header && depth == 0) {
        error = "line " + std::to_string(header_line) + ": a header line is not followed by \"{\"";
        return false;
    }
    if (depth > 0) {
        // The innermost open block is reported, by the line of its header.
        number = open.back();
        error = "line " + std::to_string(number) + ": the block opened here is not closed";
        return false;
    }
    return true;
}

namespace {

// One entry of a block: its keyword and the rest of its line (the values,
// walked with a WordCursor), views into the text, and its line.
struct StateEntry {
    std::string_view keyword;
    std::string_view values;
    int line = 0;
};

// One block of a state text: its header's type and name, its entries, its
// blocks, and the line of its header. It holds views into the text, which
// outlives it: memory stays near the text's size however many words a line
// has.
struct StateBlock {
    std::string type, name;
    int line = 0;
    std::vector<StateEntry> entries;
    std::vector<StateBlock> blocks;
};

// Reads a text check_state_text has passed into its first top-level block.
StateBlock parse_state_blocks(std::string_view text)
{
    // The lines that hold a word: where they start, their number.
    struct Line {
        std::string_view text;
        int number;
    };
    // Steps over blank lines but counts them, so number stays the line number in the file. False
    // at the end of the text leaves out unchanged.
    const auto next_line = [&text](size_t& pos, int& number, Line& out) {
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            ++number;
            if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
                out = {line, number};
                return true;
            }
        }
        return false;
    };
    const auto lone = [](std::string_view line, std::string_view word) {
        WordCursor words(line);
        std::string_view first, second;
        return words.next(first) && first == word && !words.next(second);
    };
    StateBlock root;
    std::vector<StateBlock*> open;
    size_t pos = 0;
    int number = 0;
    Line current{}, following{};
    bool have = next_line(pos, number, current);
    while (have) {
        const bool more = next_line(pos, number, following);
        const LineWords words(current.text);
        const std::vector<std::string_view>& w = words.w;
        // A block opens on a line that ends in "{" or stands before a lone "{". The second form is
        // why the loop always holds the following line as well.
        const bool opens = words.last == "{" || (more && lone(following.text, "{"));
        if (words.count == 1 && w[0] == "{") {
        } else if (words.count == 1 && w[0] == "}") {
            if (!open.empty())
                open.pop_back();
            // Ends at the close of the first top-level block; whatever comes after it is not read.
            if (open.empty())
                break;
        } else if (opens) {
            StateBlock* block = &root;
            if (!open.empty()) {
                // Growing this vector may move the blocks in it, but those are closed already. The
                // pointers in open lead to ancestors, whose own vectors do not grow while they are
                // open, so they stay valid.
                open.back()->blocks.emplace_back();
                block = &open.back()->blocks.back();
            }
            block->type = std::string(w[0]);
            // A block without a name gets an empty one. The words "version N" are not kept.
            block->name = words.count > 1 && w[1] != "{" ? std::string(w[1]) : "";
            block->line = current.number;
            open.push_back(block);
        } else if (!open.empty()) {
            WordCursor cursor(current.text);
            std::string_view keyword;
            cursor.next(keyword);
            open.back()->entries.push_back({keyword, cursor.remaining(), current.number});
        }
        current = following;
        have = more;
    }
    return root;
}

// How many words values holds.
size_t word_count(std::string_view values)
{
    WordCursor words(values);
    std::string_view word;
    size_t n = 0;
    while (words.next(word))
        ++n;
    return n;
}

// The word is copied because strtod needs a terminated string. The end must be reached and the
// result finite, so "0.5x", "nan" and "1e999" are no numbers.
bool is_number(std::string_view word)
{
    const std::string s(word);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(v);
}

// Whether every word of values is a number (and there is one).
bool all_numbers(std::string_view values)
{
    WordCursor words(values);
    std::string_view word;
    bool any = false;
    while (words.next(word)) {
        if (!is_number(word))
            return false;
        any = true;
    }
    return any;
}

// Compares one block of the user's text with its counterpart in the instrument's, then calls
// itself for the blocks inside. Faults begin with the line number and a colon, ready for a file
// name to be put in front, and are added without stopping, so one pass reports them all.
void compare_block(const StateBlock& user, const StateBlock& built, const std::string& at_path,
                   const StateKeywordReader& reads, const StateFormReader& positional,
                   std::vector<std::string>& faults)
{
    const std::string path = at_path.empty() ? "the instrument" : at_path + " (" + built.type + ")";
    const auto child = [&](const std::string& name) { return at_path.empty() ? name : at_path + "/" + name; };
    // Each keyword once, in the order the instrument writes them, for the list in the message.
    std::vector<std::string_view> keywords;
    for (const StateEntry& e : built.entries)
        if (std::find(keywords.begin(), keywords.end(), e.keyword) == keywords.end())
            keywords.push_back(e.keyword);
    // A block that opens with a digit is the older positional form where the
    // type reads one: its module takes the words by place, not by keyword.
    const bool by_place = !user.entries.empty() && !user.entries[0].keyword.empty() &&
                          std::isdigit(static_cast<unsigned char>(user.entries[0].keyword[0])) &&
                          positional(built.type);
    // by_place switches off the keyword checks for this block alone; the blocks inside it are
    // still compared.
    for (size_t i = 0; i < user.entries.size() && !by_place; ++i) {
        const StateEntry& entry = user.entries[i];
        const std::string keyword(entry.keyword);
        const std::string at = std::to_string(entry.line) + ": ";
        const auto known = std::find_if(built.entries.begin(), built.entries.end(),
                                        [&](const StateEntry& e) { return e.keyword == entry.keyword; });
        // A keyword the type reads but did not write is accepted without a look at its values, as
        // there is no written entry to compare them with.
        if (known == built.entries.end() && reads(built.type, keyword))
            continue;
        if (known == built.entries.end()) {
            std::string list;
            for (std::string_view k : keywords)
                list += (list.empty() ? "" : ", ") + std::string(k);
            faults.push_back(at + path + " has no state keyword \"" + keyword + "\"" +
                             (list.empty() ? " (it has none)" : " (its keywords: " + list + ")"));
            continue;
        }
        // A keyword the instrument writes as numbers takes numbers.
        if (all_numbers(known->values)) {
            // One fault an entry is enough, so the loop ends at the first word that is no number.
            // How many words there are is not compared.
            WordCursor values(entry.values);
            std::string_view v;
            while (values.next(v))
                if (!is_number(v)) {
                    faults.push_back(at + path + ": \"" + keyword + "\" takes a number, not \"" + std::string(v) +
                                     "\"");
                    break;
                }
        }
    }
    for (const StateBlock& block : user.blocks) {
        const std::string at = std::to_string(block.line) + ": ";
        const auto same = std::find_if(built.blocks.begin(), built.blocks.end(), [&](const StateBlock& b) {
            return b.name == block.name && b.type == block.type;
        });
        if (same != built.blocks.end()) {
            compare_block(block, *same, child(block.name), reads, positional, faults);
            continue;
        }
        // No block has both the type and the name. A second search by name alone tells a wrong
        // type from a block that is not there, so the message can say which.
        const auto named = std::find_if(built.blocks.begin(), built.blocks.end(),
                                        [&](const StateBlock& b) { return b.name == block.name; });
        if (named != built.blocks.end())
            faults.push_back(at + child(block.name) + " is a " + named->type + ", not a " + block.type);
        else
            faults.push_back(at + path + " holds no " + block.type + " named \"" + block.name + "\"");
    }
}

// The entry of a keyword given once in a block, or null.
const StateEntry* single_entry(const StateBlock& block, std::string_view keyword)
{
    const StateEntry* found = nullptr;
    for (const StateEntry& e : block.entries)
        if (e.keyword == keyword) {
            // A second entry with the keyword makes the answer null, just as if there were none.
            if (found)
                return nullptr;
            found = &e;
        }
    return found;
}

// Finds values the instrument did not keep, by comparing the user's text with the one written
// after it was read. rows chooses the keywords that are compared.
void compare_values(const StateBlock& user, const StateBlock& after, const std::string& at_path,
                    const StateKeywordReader& rows, std::vector<std::string>& faults)
{
    const std::string path = at_path.empty() ? "the instrument" : at_path + " (" + after.type + ")";
    for (const StateEntry& entry : user.entries) {
        const std::string keyword(entry.keyword);
        // The pointer test holds only for an entry whose keyword stands once in the block, so
        // repeated keywords are left out.
        if (!rows(after.type, keyword) || single_entry(user, entry.keyword) != &entry)
            continue;
        const StateEntry* kept = single_entry(after, entry.keyword);
        // Words are compared in pairs, which needs equal counts and numbers on both sides;
        // anything else is passed over without a fault.
        if (!kept || word_count(kept->values) != word_count(entry.values) || !all_numbers(entry.values) ||
            !all_numbers(kept->values))
            continue;
        WordCursor given_words(entry.values), kept_words(kept->values);
        std::string_view given, keeps;
        while (given_words.next(given) && kept_words.next(keeps)) {
            const float a = static_cast<float>(std::strtod(std::string(given).c_str(), nullptr));
            const float b = static_cast<float>(std::strtod(std::string(keeps).c_str(), nullptr));
            // Compared as floats, with a tolerance of 1e-6 up to a size of 1 and in proportion
            // above it: for 440 it is 0.00044, so a kept 440.0003 passes. A given 2 kept as 1
            // differs by 1 and is a fault.
            if (std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)))
                continue;
            faults.push_back(std::to_string(entry.line) + ": " + path + ": \"" + keyword + "\" " +
                             std::string(given) + " is not a value it takes (it keeps " + std::string(keeps) + ")");
            break;
        }
    }
    for (const StateBlock& block : user.blocks) {
        const auto same = std::find_if(after.blocks.begin(), after.blocks.end(), [&](const StateBlock& b) {
            return b.name == block.name && b.type == block.type;
        });
        // A block without a counterpart is skipped here; compare_block is what reports those.
        if (same != after.blocks.end())
            compare_values(block, *same, at_path.empty() ? block.name : at_path + "/" + block.name, rows, faults);
    }
}

}  // namespace

// Both texts must have passed check_state_text. The trees hold views into them, but the faults are
// strings of their own and may outlive both. An empty list means that no difference was found.
std::vector<std::string> state_value_faults(std::string_view text, std::string_view after,
                                            const StateKeywordReader& rows)
{
    std::vector<std::string> faults;
    compare_values(parse_state_blocks(text), parse_state_blocks(after), "", rows, faults);
    return faults;
}

std::vector<std::string> state_text_faults(std::string_view text, std::string_view written,
                                           const StateKeywordReader& reads, const StateFormReader& positional)
{
    std::vector<std::string> faults;
    // The two top-level blocks are paired whatever their types and names are; from there down,
    // blocks are matched by both.
    compare_block(parse_state_blocks(text), parse_state_blocks(written), "", reads, positional, faults);
    return faults;
}
