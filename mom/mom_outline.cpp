// The outline of a MOM text: its top-level declarations found with the
// scanner's own rules for comments and include lines, nothing compiled.
#include "mom/mom_outline.h"

#include <cctype>

namespace {

// Cuts a MOM text into tokens and finds from them where each top-level declaration begins and
// ends. A scan loop skips blanks, comments and include lines, keeping the include names aside, and
// hands out views into the caller's text, which must outlive them. The outline pass reads a
// module's header where it has the expected shape, then counts braces to the declaration's end.
// The statement pass takes one such declaration with the same text and cuts its body at
// semicolons. Malformed input raises no error: fields keep their defaults and the scan goes on.
struct Token {
    enum Kind { kEnd, kWord, kNumber, kPunct } kind = kEnd;
    std::string_view text;
    size_t begin = 0;
    int line = 1;
};

// Tokens as the scanner cuts them: /* */ comments and include lines are
// blanks; a word is a letter or '_' and what follows; a number starts with a
// digit or '.'; anything else is one character.
class Tokens {
public:
    explicit Tokens(std::string_view text, int line = 1) : text_(text), line_(line) {}

    // At the end of the text each further call gives kEnd again, so callers may read several
    // tokens ahead without testing in between.
    Token Next()
    {
        for (;;) {
            if (pos_ >= text_.size())
                return Token{Token::kEnd, {}, text_.size(), line_};
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
                continue;
            }
            if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                const size_t end = text_.find("*/", pos_ + 2);
                const size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
                // The newlines inside the comment still count, or later declarations would report
                // too small a line. An unclosed comment runs to the end of the text.
                for (size_t i = pos_; i < stop; ++i)
                    line_ += text_[i] == '\n';
                pos_ = stop;
                continue;
            }
            if (c == '#' && text_.substr(pos_, 8) == "#include") {
                const size_t open = text_.find('"', pos_);
                const size_t eol = text_.find('\n', pos_);
                // The opening quote must stand on the same line; otherwise a quote further down
                // would be taken for the include's name and the text between lost.
                if (open != std::string_view::npos && (eol == std::string_view::npos || open < eol)) {
                    const size_t close = text_.find('"', open + 1);
                    // The name stops at the closing quote, or at the line's end (or the text's)
                    // when no quote closes it there.
                    const size_t stop = close == std::string_view::npos || (eol != std::string_view::npos && close > eol)
                                            ? (eol == std::string_view::npos ? text_.size() : eol)
                                            : close;
                    includes.emplace_back(text_.substr(open + 1, stop - open - 1));
                    // Steps over the closing quote only. A newline is left for the loop above,
                    // which counts it.
                    pos_ = stop + (stop < text_.size() && text_[stop] == '"');
                } else {
                    pos_ = eol == std::string_view::npos ? text_.size() : eol;
                }
                continue;
            }
            const size_t begin = pos_;
            Token token;
            token.begin = begin;
            token.line = line_;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                while (pos_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    ++pos_;
                token.kind = Token::kWord;
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
                // A sign belongs to the number only right after an 'e' or 'E': "1e-5" is one
                // token, "1-5" is three. Looking one character back stays inside the token, since
                // its first character is a digit or a point, never a sign.
                while (pos_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                        ((text_[pos_] == '-' || text_[pos_] == '+') &&
                         (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
                    ++pos_;
                token.kind = Token::kNumber;
            } else {
                ++pos_;
                token.kind = Token::kPunct;
            }
            token.text = text_.substr(begin, pos_ - begin);
            return token;
        }
    }

    std::vector<std::string> includes;

private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// The end token matches nothing, not even an empty text. The bool result is also used as 0 or 1 in
// the depth counts below.
bool is(const Token& t, std::string_view text) { return t.kind != Token::kEnd && t.text == text; }

int to_count(const Token& t)
{
    // At most six characters, so n stays within 999999 and cannot overflow. A longer number, or
    // one with a point or a letter such as "1.5", counts as 0.
    if (t.kind != Token::kNumber || t.text.size() > 6)
        return 0;
    int n = 0;
    for (char c : t.text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// The pointer leads into declarations, so it holds only while that vector is neither changed nor
// destroyed.
const MomDeclaration* MomOutline::FindModule(std::string_view name) const
{
    for (const MomDeclaration& d : declarations)
        if (d.kind != MomDeclaration::kOther && d.name == name)
            return &d;
    return nullptr;
}

const MomDeclaration* MomOutline::Main() const { return FindModule("main"); }

MomOutline mom_outline(std::string_view text)
{
    MomOutline outline;
    Tokens tokens(text);
    Token t = tokens.Next();
    while (t.kind != Token::kEnd) {
        MomDeclaration d;
        d.begin = t.begin;
        d.line = t.line;
        int depth = 0;
        if (is(t, "module")) {
            // module NAME ( N in , M out ) ( PARAMETERS ) { ... }
            Token name = tokens.Next();
            // When no word follows "module", the declaration stays kOther and the search for its
            // end starts at this very token, which may already be the ';' or '{'.
            t = name;
            if (name.kind == Token::kWord) {
                d.name = std::string(name.text);
                d.kind = d.name == "main" ? MomDeclaration::kMain : MomDeclaration::kModule;
                t = tokens.Next();
                if (is(t, "(")) {
                    // The declarators are initialised from left to right, so the five reads follow
                    // the text: "2 in , 1 out" gives a = 2, b = "in", c = 1, e = "out". With any
                    // other shape both counts stay 0.
                    Token a = tokens.Next(), b = tokens.Next(), comma = tokens.Next(), c = tokens.Next(),
                          e = tokens.Next();
                    if (is(b, "in") && is(comma, ",") && is(e, "out")) {
                        d.inputs = to_count(a);
                        d.outputs = to_count(c);
                    }
                    t = e;
                    // Stopping at '{' as well keeps a missing ')' from swallowing the body; the
                    // parameter loop below does the same.
                    while (t.kind != Token::kEnd && !is(t, ")") && !is(t, "{"))
                        t = tokens.Next();
                    if (is(t, ")"))
                        t = tokens.Next();
                }
                if (is(t, "(")) {
                    std::vector<std::string_view> words;
                    t = tokens.Next();
                    while (t.kind != Token::kEnd && !is(t, ")") && !is(t, "{")) {
                        if (is(t, ",")) {
                            // Only a pair of exactly two tokens is kept, as in "float g"; an entry
                            // with fewer or more is dropped without a trace.
                            if (words.size() == 2)
                                d.parameters.emplace_back(std::string(words[0]), std::string(words[1]));
                            words.clear();
                        } else {
                            words.push_back(t.text);
                        }
                        t = tokens.Next();
                    }
                    // The last parameter has no comma after it, so it is stored here.
                    if (words.size() == 2)
                        d.parameters.emplace_back(std::string(words[0]), std::string(words[1]));
                    if (is(t, ")"))
                        t = tokens.Next();
                }
            }
        }
        // The rest of the declaration: to its matching '}', or to a ';' outside braces.
        while (t.kind != Token::kEnd) {
            if (is(t, "{")) {
                ++depth;
            } else if (is(t, "}")) {
                // A stray '}' at the top level takes depth to -1 and ends the declaration too, so
                // the scan moves on. A ';' after a closing '}', as in "struct S { int a; };",
                // becomes a kOther declaration of its own.
                if (--depth <= 0) {
                    d.end = t.begin + 1;
                    break;
                }
            } else if (is(t, ";") && depth == 0) {
                d.end = t.begin + 1;
                break;
            }
            t = tokens.Next();
        }
        if (t.kind == Token::kEnd)
            d.end = text.size();
        outline.declarations.push_back(std::move(d));
        if (t.kind != Token::kEnd)
            t = tokens.Next();
    }
    // Complete only now: the names are gathered as Next passes the include lines, so the whole
    // text must have been read.
    outline.includes = std::move(tokens.includes);
    return outline;
}

std::vector<MomStatement> mom_body_statements(std::string_view text, const MomDeclaration& declaration)
{
    std::vector<MomStatement> statements;
    // A declaration that starts past this text or has no length gives no statements, which also
    // keeps substr below within its range.
    if (declaration.begin >= text.size() || declaration.end <= declaration.begin)
        return statements;
    // Only the declaration's own piece is scanned, with its starting line handed on so that
    // statement lines count in the whole text.
    Tokens tokens(text.substr(declaration.begin, declaration.end - declaration.begin), declaration.line);
    Token t = tokens.Next();
    int parentheses = 0;
    // Skips the header up to the first '{' outside parentheses. Without one the tokens run out
    // here, and the loop below ends at once with no statements.
    while (t.kind != Token::kEnd && !(is(t, "{") && parentheses == 0)) {
        parentheses += is(t, "(") - is(t, ")");
        t = tokens.Next();
    }
    int depth = 0;
    MomStatement current;
    for (t = tokens.Next(); t.kind != Token::kEnd; t = tokens.Next()) {
        // Tested before depth changes: at depth 0 this is the body's own '}', while a nested one
        // brings depth back down and is kept as a token.
        if (is(t, "}") && depth == 0)
            break;
        depth += is(t, "{") - is(t, "}");
        // Set again while the statement is empty, so its line is that of its first token, or of
        // the ';' itself for an empty statement.
        if (current.tokens.empty())
            current.line = t.line;
        // Cuts at any depth: "if (a) { b; } c;" gives "if ( a ) { b" and then "} c". A lone ';'
        // gives a statement without tokens.
        if (is(t, ";")) {
            statements.push_back(std::move(current));
            current = MomStatement();
            continue;
        }
        current.tokens.emplace_back(t.text);
    }
    // Tokens left without a ';' form a last statement, for instance the '}' of a nested block that
    // closes just before the body does.
    if (!current.tokens.empty())
        statements.push_back(std::move(current));
    return statements;
}
