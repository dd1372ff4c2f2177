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
    out << "usage: corv-libtool LIB COMMAND [ARGUMENTS...]\ncommands:\n";
    for (const auto& [name, command] : LibtoolCommands())
        out << "  " << name << (command.usage[0] ? " " : "") << command.usage << "\n";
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
