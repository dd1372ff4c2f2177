// Runs a shell command line of the test's own making (only our temporary
// paths and fixed arguments go into it) and collects its standard output.
#pragma once
#include <cstdio>
#include <string>

namespace testsupport {

// The command's standard output; *status (when given) gets the status as
// pclose gives it (0: the command exited with 0), -1 when it could not start.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (status)
        *status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

}  // namespace testsupport
