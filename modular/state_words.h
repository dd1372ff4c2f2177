// Words and numbers of module state text: how a module's block is split into
// keyword and value words, and how values are read and written, in the C
// locale whatever the process locale. One word reader bounds every word the
// engine reads from outside text (state_read_bounded_word).
#pragma once
#include <iosfwd>
#include <string>

// Any thread. White space as the C library has it in the C locale (space,
// tab, line feed, carriage return, vertical tab, form feed), whatever the
// process or stream locale says.
struct StateSpaces {
    bool of[256] = {};
    constexpr StateSpaces()
    {
        for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
            of[static_cast<unsigned char>(c)] = true;
    }
};
inline constexpr StateSpaces kStateSpaces;
// A look-up, not six comparisons: the word readers ask at every character
// of a text, and the fuzzers' builds hook every comparison. The end of a
// text (EOF) and anything outside a byte are no space.
inline bool state_is_space(int c)
{
    return static_cast<unsigned>(c) < 256u && kStateSpaces.of[c];
}

enum t_state_word {
    state_word = 0,    // a word was read
    state_close = 1,   // the block's "}" was read (and consumed)
    state_end = 2,     // the text ended (or the stream failed)
};

// UI thread. One white-space delimited word of at most max characters after
// leading white space. False at the end of the text, and for a longer word:
// the whole word is consumed, so what follows is never read as the word's
// remainder. The one reader of bounded words (state, link and player text).
bool state_read_bounded_word(std::istream& in, std::string& out, size_t max);
// UI thread. Skips white space; true (and consumed) when a "}" follows.
bool state_at_block_end(std::istream& in);

// UI thread. Skips white space, then reads "}" or the next word.
t_state_word state_read_word(std::istream& in, std::string& word);
// UI thread. The next "keyword value" pair of a state block, word by word.
// False when the block ends: at its "}" (consumed; also where a value is
// expected, so a value never starts with "}") or at the end of the text.
bool state_read_pair(std::istream& in, std::string& keyword, std::string& value);
// UI thread. As state_read_pair, except that the value is the next word
// whatever it starts with: only a lone "}" ends the block there. A keyword
// without a value (the text ends) ends the block too. max_word limits each
// word to that many characters (0: any length), as "%127s" does: a longer
// word is split.
bool state_next_pair(std::istream& in, std::string& keyword, std::string& value, int max_word = 0);
// UI thread. Skips everything up to and including the block's "}".
void state_skip_block(std::istream& in);

// The leading number of a state word, as atof reads it, in the C locale.
float state_atof(const std::string& text);
// As state_atof into *out; a number that is not finite as a float is refused
// (false, *out untouched), so state text cannot put NaN or infinity into DSP.
bool state_read_float(const std::string& text, float* out);
// As state_atof; a number that is not finite as a float gives 0.
float state_finite_float(const std::string& text);
// atoi: leading blanks, sign and digits; anything else gives 0, and values
// beyond the int range are clamped.
int state_atoi(const std::string& text);
// A float as a stream's default formatting writes it ("%g", 6 digits), C locale.
std::string state_float_text(float v);

// Saved in place of an empty text, so an empty text still has a state word.
inline constexpr char kStateNoText[] = "NO_VALUE_072F_83A2_1266_AD26_9BDC_B773";
// Any thread. A text (a file name) as one state word: the Base64 form of the
// text, or of kStateNoText when the text is empty.
std::string state_text_word(const std::string& text);
// Any thread. The text of such a word into text (assigned, so its reserved
// room stays); malformed Base64 or the sentinel give an empty text.
void state_read_text_word(const std::string& word, std::string& text);
