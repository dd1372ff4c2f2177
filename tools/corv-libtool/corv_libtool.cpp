// corv-libtool: runs one library operation on a library file and prints its
// result as stable text, one row a line. Used by the end-to-end tests and by
// hand.
//
//   corv-libtool LIB COMMAND ARGUMENTS... [--busy-ms=N]
//
// --busy-ms sets how long a command waits for another program's lock on the
// file (2,000 ms by default). Exit 0 on success, 1 when the library throws
// (its text on standard error, after the file name and the command, the file
// named once), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tools/corv-libtool/libtool_commands.h"
#include "tools/tool_help.h"

namespace {

void Usage(std::ostream& out = std::cerr)
{
    out << "usage: corv-libtool LIB COMMAND [ARGUMENTS...] [--labels] [--busy-ms=N]\n"
           "Runs one operation on the library file LIB. A tree node prints as one line of tab-separated\n"
           "columns: node id, parent node id, item row id, type, open (0/1), name; --labels prints\n"
           "those labels (node, parent, item, type, open, name) first. A row prints as lines of\n"
           "column and value, its key first. --busy-ms waits that long for another program's lock\n"
           "(2000 ms). Exit 0 on success, 1 when the operation fails (the reason on standard error),\n"
           "2 for a usage error.\n"
           "Node types: 1 top root, 2 instruments root, 3 modules root, 4 sub-patches root,\n"
           "6 imports root, 7 instrument, 8 module, 9 preset, 10 sub-patch, 11 sound file,\n"
           "12 MIDI link map, 13 folder, 15 performances root, 16 performance, 17 hidden presets root.\n";
    const auto& commands = LibtoolCommands();
    for (const auto& [title, names] : LibtoolCommandGroups()) {
        out << "\n" << title << ":\n";
        for (const std::string& name : names) {
            const LibtoolCommand& command = commands.at(name);
            out << "  " << name << (command.usage[0] ? " " : "") << command.usage << "\n";
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        Usage(std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    if (argc < 3) {
        Usage();
        return 2;
    }
    const std::string lib = argv[1];
    const auto& commands = LibtoolCommands();
    const auto it = commands.find(argv[2]);
    if (it == commands.end()) {
        std::cerr << "corv-libtool: unknown command \"" << argv[2] << "\"\n";
        Usage();
        return 2;
    }
    const std::vector<std::string> args(argv + 3, argv + argc);
    try {
        LibtoolRun(it->second, lib, args);
    } catch (const LibtoolUsageError& e) {
        std::cerr << "corv-libtool: " << argv[2] << ": " << e.what() << "\n"
                  << "usage: corv-libtool LIB " << argv[2] << " " << it->second.usage << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cout.flush();
        const std::string what = e.what();
        std::cerr << "corv-libtool: " << (what.find(lib) == std::string::npos ? lib + ": " : std::string()) << argv[2]
                  << ": " << what << "\n";
        return 1;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "corv-libtool: cannot write the output\n";
        return 1;
    }
    return 0;
}
