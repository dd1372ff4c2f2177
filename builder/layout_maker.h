// A bench layout for an instrument text that has none (hand-written MOM, a
// library item made by a tool, an imported patch): every module placed in
// columns by its signal depth, every wire routed, voice copies folded back
// into one polyphonic module. UI thread only (it fills a graph).
#pragma once
#include "builder/graph.h"

#include <map>
#include <string>
#include <string_view>

// True when the text holds a builder layout (a "[Node]" or "[UserType]" section line).
bool HasBuilderLayout(std::string_view text);

// Fills the graph (which the caller has cleared) from the module main of the
// text: its instance, wire and enslave lines. The sub-patches the text
// declares become sub-patch types of the graph's cache unless the library
// already holds them. Refused, with a message that names the text line, when
// a line is of another kind, names an unknown type or pin, or when the MOM
// text the graph would write back differs from the text's own modules and
// wires (the bench would then play another sound); the graph is then cleared.
BuilderError LayOutMomText(Graph& graph, std::string_view text);

// The sub-patches the text declares itself (module X(n in, m out) beside
// main), which the library does not hold, become types of the cache; their
// declarations, by name as written, go to declarations when given, so that
// the bench's MOM text can carry them in place of its include lines.
void RegisterDeclaredSubPatches(UserMetaTypeCache& cache, std::string_view text,
                                std::map<std::string, std::string>* declarations = nullptr);
// The text with each line #include "NAME" of a declaration replaced by it.
std::string InlineDeclaredSubPatches(const std::string& text, const std::map<std::string, std::string>& declarations);

// The layout comment the builder appends to a MOM file, made for the text by
// LayOutMomText over the repository's types; false with the message in error.
bool MakeLayoutComment(CTypeRepository* repository, std::string_view text, std::string& comment, std::string& error);
