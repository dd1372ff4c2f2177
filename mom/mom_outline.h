// The outline of a MOM text: where each top-level declaration starts and
// ends, and for a module its name, pin counts and parameter list. Read by
// the builder to lay a text out and by the import to split a file into
// instrument and sub-patches; it reads what the scanner reads (comments,
// include lines, braces) and checks nothing the compiler checks. Any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct MomDeclaration {
    enum Kind { kModule, kMain, kOther };
    Kind kind = kOther;
    size_t begin = 0;  // offset of its first character ("module", a type...)
    size_t end = 0;    // just past its last character (the closing '}' or ';')
    int line = 1;      // the text line it starts on, from 1
    std::string name;  // a module's name ("main" for the instrument); empty otherwise
    int inputs = 0, outputs = 0;
    // A module's parameters, the types as written: {"float", "g"}, {"int", "dummy"}.
    std::vector<std::pair<std::string, std::string>> parameters;
};

struct MomOutline {
    std::vector<MomDeclaration> declarations;  // in text order
    // The include lines' names, as written between the quotes, in text order.
    std::vector<std::string> includes;

    // The first module of that kind and name, or null.
    const MomDeclaration* FindModule(std::string_view name) const;
    const MomDeclaration* Main() const;
};

// Outlines the text. A declaration left open at the end of the text ends there.
MomOutline mom_outline(std::string_view text);

// One statement of a module's body: its tokens as written (a number keeps
// its text; a sign is a token of its own) and the text line it starts on.
struct MomStatement {
    int line = 1;
    std::vector<std::string> tokens;
};
// The statements of a declaration's body (between its first '{' and the
// matching '}'), cut at each ';'; a brace inside the body is a token like any
// other. Any thread.
std::vector<MomStatement> mom_body_statements(std::string_view text, const MomDeclaration& declaration);
