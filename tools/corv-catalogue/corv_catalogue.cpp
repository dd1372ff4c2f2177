// corv-catalogue: fills a module-type repository with the built-in types, as
// a program does at start-up, and prints it: the whole repository in a stable
// text form, one type's raw panel-layout text, or the library's module tree.
#include "catalogue/catalogue_dump.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"
#include "framework/kyt_command_line_help.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// The mode word and an exact argument count pick one branch. The dump, tree and layout modes only
// fill one string, which main writes at its end, so a failed write is reported in one place; the
// corpus mode writes files instead and returns its own exit code. Exit code 2 is kept for a
// command line that fits no mode.
const char kUsage[] =
    "usage: corv-catalogue (--dump | --layout TYPE | --tree | --corpus DIR)\n"
    "  --dump         every category, sub-category and type with everything registered for it\n"
    "  --layout TYPE  the raw panel-layout text of TYPE\n"
    "  --tree         the types the library's module tree lists, by category\n"
    "  --corpus DIR   writes each type's panel-layout text to DIR/TYPE.layout (DIR is created)\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The flush is part of the result because text still in the stdio buffer has not reached the file
// or pipe yet.
bool write_all(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// Every layout text as one file, a seed of the panel-layout fuzzer.
int write_corpus(CTypeRepository& repository, const char* folder)
{
    // With an error_code, a failure is reported here instead of thrown. A folder that exists
    // already is no error, so the command can be repeated over an old corpus.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "corv-catalogue: cannot create %s: %s\n", folder, error.message().c_str());
        return 1;
    }
    for (CModuleType* type : repository.ModuleTypesInOrder()) {
        // A type without a layout text is skipped without a message, so the folder can hold fewer
        // files than the repository has types.
        const char* text = type->GetPanelLayout();
        if (!text)
            continue;
        const std::string path = std::string(folder) + "/" + type->GetTypeName() + ".layout";
        // Truncation drops the tail of a longer file left by an earlier run.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer and marks the stream as failed when that goes wrong, so it
        // has to come before the test; the destructor would lose the error.
        out.close();
        if (!out) {
            std::fprintf(stderr, "corv-catalogue: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv))
        return std::fputs(kUsage, stdout) < 0;
    if (argc < 2)
        return usage();
    CTypeRepository repository;
    register_builtin_module_types(repository);

    std::string out;
    if (std::strcmp(argv[1], "--dump") == 0 && argc == 2) {
        out = catalogue_dump(repository);
    } else if (std::strcmp(argv[1], "--tree") == 0 && argc == 2) {
        out = catalogue_tree(repository);
    } else if (std::strcmp(argv[1], "--corpus") == 0 && argc == 3) {
        return write_corpus(repository, argv[2]);
    } else if (std::strcmp(argv[1], "--layout") == 0 && argc == 3) {
        CModuleType* type = repository.FindModuleType(argv[2]);
        if (!type) {
            std::fprintf(stderr, "corv-catalogue: no module type \"%s\"\n", argv[2]);
            return 1;
        }
        // This test also guards the assignment below, since a std::string must not be assigned a
        // null pointer.
        if (!type->GetPanelLayout()) {
            std::fprintf(stderr, "corv-catalogue: module type \"%s\" has no panel layout\n", argv[2]);
            return 1;
        }
        out = type->GetPanelLayout();
    } else {
        return usage();
    }
    if (!write_all(out)) {
        std::fprintf(stderr, "corv-catalogue: cannot write the output\n");
        return 1;
    }
    return 0;
}
