// What every program of ours does first: "--help" (or "-h") anywhere on its command line
// asks for its usage, which goes to standard output with exit status 0.
#pragma once
#include <cstring>

inline bool tool_help_asked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}
