// corv-builder layout and poly.
#include "tools/corv-builder/builder_graph_commands.h"

#include "builder/graph.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_names.h"
#include "synth/type_repository.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// The graph of a file's layout, over the repository and, when given, a library.
struct LoadedGraph {
    LoadedGraph(CTypeRepository& repository, PlxDb* library)
        : metaTypes(&repository), userTypes(library), graph("no_name", metaTypes, userTypes, missing)
    {
    }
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
    return "?";
}

}  // namespace

int builder_layout_command(CTypeRepository& repository, const std::string& file, const std::string& libraryPath)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "corv-builder: cannot read %s\n", file.c_str());
        return 1;
    }
    std::unique_ptr<PlxDb> library;
    if (!libraryPath.empty()) {
        try {
            library = std::make_unique<PlxDb>(libraryPath);
        } catch (const KytDbException& e) {
            std::fprintf(stderr, "corv-builder: %s: not a library: %s\n", libraryPath.c_str(), e.what());
            return 1;
        }
    }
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
    const bool passed = loaded.graph.SetVoiceCount(voices);
    std::ostringstream out;
    for (const Node& node : loaded.graph.Nodes()) {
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
