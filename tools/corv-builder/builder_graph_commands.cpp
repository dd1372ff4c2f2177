// corv-builder layout and poly.
#include "tools/corv-builder/builder_graph_commands.h"

#include "builder/graph.h"
#include "builder/layout_maker.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_names.h"
#include "synth/type_repository.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Reads a layout text from a file, works on it in memory and prints the result to stdout. Three of
// the commands load it into a LoadedGraph over the type repository, two of them with an optional
// library, and then write MOM text, write the layout back or report the polyphony of the nodes.
// The fourth makes a new layout comment from the text without building a graph here. The library
// is opened before the graph and has to outlive it, because the graph's user types keep working
// from it.
bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    // For an empty file this sets the fail bit on all, not on in, so the empty text still counts
    // as read.
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// The graph of a file's layout, over the repository and, when given, a library.
struct LoadedGraph {
    LoadedGraph(CTypeRepository& repository, PlxDb* library, const std::string& name = "no_name")
        : metaTypes(&repository), userTypes(library), graph(name, metaTypes, userTypes, missing)
    {
    }
    // graph comes last because it is built over the three tables before it: members are
    // constructed in this order and destroyed in reverse, so the tables outlive the graph.
    MetaTypeTable metaTypes;
    UserMetaTypeCache userTypes;
    MissingTypeList missing;
    Graph graph;
};

const char* state_name(PolyphonyState state)
{
    switch (state) {
    case kPolyUnknown: return "unknown";
    case kPolyInvalid: return "invalid";
    case kPolyError: return "error";
    case kPolyAnalysing: return "analysing";
    case kPolyMonophonic: return "mono";
    case kPolyPolyphonic: return "poly";
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new state is not handled.
    return "?";
}

// The library of the path, or none for an empty path; false after a message.
bool open_library(const std::string& path, std::unique_ptr<PlxDb>& library)
{
    if (path.empty())
        return true;
    try {
        library = std::make_unique<PlxDb>(path);
        return true;
    } catch (const KytDbException& e) {
        std::fprintf(stderr, "corv-builder: %s: not a library: %s\n", path.c_str(), e.what());
        return false;
    }
}

}  // namespace

int builder_mom_command(CTypeRepository& repository, const std::string& file, const std::string& libraryPath,
                        int voices, const std::string& name, const std::string& date)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "corv-builder: cannot read %s\n", file.c_str());
        return 1;
    }
    std::unique_ptr<PlxDb> library;
    if (!open_library(libraryPath, library))
        return 1;
    auto loaded = std::make_unique<LoadedGraph>(repository, library.get(), name.empty() ? "no_name" : name);
    std::map<std::string, std::string> declared;
    // Has to come before LoadLayout, so that nodes of a sub-patch declared in this file find their
    // type. The map filled here is used again below to put the declarations in place of their
    // include lines.
    RegisterDeclaredSubPatches(loaded->userTypes, text, &declared);
    std::istringstream in(text);
    loaded->graph.LoadLayout(in);
    // 0 leaves the voice count as the layout has it.
    if (voices != 0)
        loaded->graph.SetVoiceCount(voices);
    std::ostringstream out;
    BuilderError error = loaded->graph.WriteMom(out, "4.0", date);
    // Printed even when WriteMom gave an error; the error follows on stderr and decides the exit
    // status.
    std::cout << InlineDeclaredSubPatches(out.str(), declared) << std::flush;
    loaded.reset();
    if (error) {
        std::fprintf(stderr, "corv-builder: %s: %s\n", file.c_str(), error->GetText().c_str());
        return 1;
    }
    // The flush above has pushed the text out, so a full disk or a closed pipe shows here as 1.
    return std::cout ? 0 : 1;
}

int builder_layout_command(CTypeRepository& repository, const std::string& file, const std::string& libraryPath)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "corv-builder: cannot read %s\n", file.c_str());
        return 1;
    }
    std::unique_ptr<PlxDb> library;
    if (!open_library(libraryPath, library))
        return 1;
    auto loaded = std::make_unique<LoadedGraph>(repository, library.get());
    std::istringstream in(text);
    loaded->graph.LoadLayout(in);
    std::ostringstream out;
    loaded->graph.WriteLayout(out);
    std::cout << out.str() << std::flush;
    loaded.reset();
    return std::cout ? 0 : 1;
}

int builder_poly_command(CTypeRepository& repository, const std::string& file, int voices)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "corv-builder: cannot read %s\n", file.c_str());
        return 1;
    }
    LoadedGraph loaded(repository, nullptr);
    std::istringstream in(text);
    loaded.graph.LoadLayout(in);
    // The count is passed on as given, and the answer becomes both the last printed line and the
    // exit status.
    const bool passed = loaded.graph.SetVoiceCount(voices);
    std::ostringstream out;
    for (const Node& node : loaded.graph.Nodes()) {
        // Columns are parted by tabs; the fourth, the message, is there only for a node with an
        // error.
        out << KytStripUniquePrefix(node.name) << '\t' << state_name(node.polyState) << '\t' << node.voiceCount;
        if (node.error)
            out << '\t' << node.error->GetText();
        out << '\n';
    }
    out << "voices " << loaded.graph.GetVoiceCount() << '\n';
    out << (passed ? "check passed\n" : "check failed\n");
    std::cout << out.str() << std::flush;
    return passed ? 0 : 1;
}

int builder_lay_out_command(CTypeRepository& repository, const std::string& file)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "corv-builder: cannot read %s\n", file.c_str());
        return 1;
    }
    if (HasBuilderLayout(text)) {
        std::fprintf(stderr, "corv-builder: %s: already carries a builder layout\n", file.c_str());
        return 1;
    }
    std::string comment, error;
    if (!MakeLayoutComment(&repository, text, comment, error)) {
        // "line N: what" becomes "FILE:N: what", as the compiler says it.
        if (error.rfind("line ", 0) == 0 && error.find(':') != std::string::npos)
            std::fprintf(stderr, "corv-builder: %s:%s\n", file.c_str(), error.c_str() + 5);
        else
            std::fprintf(stderr, "corv-builder: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    std::cout << comment << std::flush;
    return std::cout ? 0 : 1;
}
