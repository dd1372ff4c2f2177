// corv-builder: the patch builder's model from the command line.
//   corv-builder types [TYPE]   every module type (or one) as the builder sees it
//   corv-builder pictures       the bench pictures the bitmap generator draws
//   corv-builder layout FILE [--library LIB]   a layout text read and written back
//   corv-builder poly FILE [--voices N]        the polyphony analysis of a layout
//   corv-builder lay-out FILE                  the layout comment for a MOM file without one
//   corv-builder mom FILE [--library LIB] [--voices N] [--name NAME] [--date TEXT]
//                                              the MOM text of a layout
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"
#include "tools/corv-builder/builder_graph_commands.h"
#include "tools/corv-builder/builder_types.h"
#include "framework/kyt_command_line_help.h"

#include <charconv>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns one command line into one call: the first word picks a branch, and the argument count has
// to fit that branch, or control falls through to the usage text and exit code 2. Every command
// works on one repository, filled before the dispatch. The listing commands build their whole text
// first and write it in one go, while layout, lay-out, poly and mom hand their arguments to
// functions whose result becomes the exit code.
const char kUsage[] =
    "usage: corv-builder COMMAND ...\n"
    "  types [TYPE]   every module type, or TYPE, as the builder sees it: names, pins\n"
    "                 and their steps, picture, flags and parameters\n"
    "  pictures       name, label and pin steps of every bench picture, one per line\n"
    "  layout FILE [--library LIB]\n"
    "                 the layout text of FILE (a MOM file's comment too) as the graph\n"
    "                 writes it, sub-patch types from the library LIB\n"
    "  poly FILE [--voices N]\n"
    "                 the polyphony analysis: name, state, voices and message per node;\n"
    "                 exit 1 when the check fails\n"
    "  lay-out FILE   the builder layout comment for the MOM file FILE, which has none:\n"
    "                 every module of main placed by signal depth, every wire routed;\n"
    "                 append it to the file (corv-builder lay-out F.mom >> F.mom)\n"
    "  mom FILE [--library LIB] [--voices N] [--name NAME] [--date TEXT]\n"
    "                 the MOM text of the layout (the patch named NAME, at N voices, the\n"
    "                 header dated TEXT); exit 1 with the error on stderr, the text still written\n";

// Returns 2 for main to pass on, which keeps a mistyped command line apart from the 1 given for an
// unknown type or a failed write.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int write_all(const std::string& text)
{
    // stdout is buffered, so a full disk may show up only at the flush; without that test the tool
    // could exit 0 with output missing.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "corv-builder: cannot write the output\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Help is looked for before the count is checked. fputs returns a negative value on failure,
    // so the comparison gives exit code 1 then and 0 otherwise.
    if (tool_help_asked(argc, argv))
        return std::fputs(kUsage, stdout) < 0;
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    CTypeRepository repository;
    register_builtin_module_types(repository);
    if (command == "types" && argc <= 3) {
        const char* only = argc == 3 ? argv[2] : nullptr;
        const std::string text = builder_types_text(repository, only);
        // An empty text is an error only when a type was named; the full listing is written
        // whatever its length.
        if (only && text.empty()) {
            std::fprintf(stderr, "corv-builder: no module type \"%s\"\n", only);
            return 1;
        }
        return write_all(text);
    }
    if (command == "pictures" && argc == 2)
        return write_all(builder_pictures_text(repository));
    // argc counts the program name: 3 is the command and its file, 5 adds one option with its
    // value. An option without its value makes 4, fits no branch and ends in the usage text.
    if (command == "layout" && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "--library") == 0)))
        return builder_layout_command(repository, argv[2], argc == 5 ? argv[4] : "");
    if (command == "lay-out" && argc == 3)
        return builder_lay_out_command(repository, argv[2]);
    if (command == "poly" && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "--voices") == 0))) {
        // 0 means that no --voices was given, since the check below lets no number under 1
        // through.
        int voices = 0;
        if (argc == 5) {
            const char* end = argv[4] + std::strlen(argv[4]);
            // from_chars stops at the first character that does not fit, so "8x" parses as 8 with
            // ptr left on the x, and the ptr test refuses it. "0" and "-4" parse whole and fail
            // the range test; a number too large for int sets error.
            const auto [ptr, error] = std::from_chars(argv[4], end, voices);
            if (error != std::errc() || ptr != end || voices < 1) {
                std::fprintf(stderr, "corv-builder: --voices takes a number from 1\n");
                return 2;
            }
        }
        return builder_poly_command(repository, argv[2], voices);
    }
    // Options come in pairs after the file, so a complete line has an odd argc: "mom F --name X"
    // gives 5. An even count means a value is missing.
    if (command == "mom" && argc >= 3 && argc % 2 == 1) {
        std::string library, name, date;
        int voices = 0;
        // The word after an option is taken as its value whatever it looks like, and a repeated
        // option keeps the last value.
        for (int i = 3; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--library") {
                library = argv[i + 1];
            } else if (option == "--name") {
                name = argv[i + 1];
            } else if (option == "--date") {
                date = argv[i + 1];
            } else if (option == "--voices") {
                const char* end = argv[i + 1] + std::strlen(argv[i + 1]);
                const auto [ptr, error] = std::from_chars(argv[i + 1], end, voices);
                if (error != std::errc() || ptr != end || voices < 1) {
                    std::fprintf(stderr, "corv-builder: --voices takes a number from 1\n");
                    return 2;
                }
            } else {
                return usage();
            }
        }
        return builder_mom_command(repository, argv[2], library, voices, name, date);
    }
    return usage();
}
