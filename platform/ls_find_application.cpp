// Launch Services: finding applications.
#include "platform/ls_find_application.h"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Looks for a sound settings program on PATH and starts programs by bare name.
// LSFindSoundSettingsProgram asks OnPath about each name in its table, and a name it finds has the
// form LSLaunchProgram accepts. LSFindApplicationForInfo ignores its search arguments and always
// answers that there is no application.
extern char** environ;

OSStatus LSFindApplicationForInfo(OSType, CFStringRef, CFStringRef, FSRef* outAppRef, CFURLRef* outAppURL)
{
    if (outAppRef)
        *outAppRef = FSRef();
    if (outAppURL)
        *outAppURL = nullptr;
    return kLSApplicationNotFoundErr;
}

namespace {

bool OnPath(const std::string& name)
{
    const char* path = getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    size_t start = 0;
    // For "/usr/bin:/bin", 13 characters long, the passes begin at 0 and 9; the last one sets
    // start to 14, which ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Only absolute folders: a relative PATH entry would find a program in whatever folder is current.
        if (!dir.empty() && dir[0] == '/') {
            const std::string file = dir + "/" + name;
            struct stat st;
            // The regular file test is needed because folders usually carry execute permission
            // too, and access alone would accept them.
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool LSFindSoundSettingsProgram(std::string& program, std::string& title)
{
    // The order is the preference: with both qjackctl and pavucontrol installed, qjackctl is
    // chosen.
    static const struct {
        const char* program;
        const char* title;
    } kPrograms[] = {
        {"qjackctl", "JACK Settings..."},
        {"cadence", "JACK Settings..."},
        {"pavucontrol", "Sound Settings..."},
    };
    for (const auto& p : kPrograms)
        if (OnPath(p.program)) {
            program = p.program;
            title = p.title;
            return true;
        }
    program.clear();
    title.clear();
    return false;
}

OSStatus LSLaunchProgram(const std::string& program)
{
    // A name with a slash would make posix_spawnp skip the PATH search and run that very file.
    if (program.empty() || program[0] == '-' || program.find('/') != std::string::npos)
        return paramErr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Success means only that the program was started; its exit status is dropped by the thread
    // below.
    if (rc != 0)
        return kLSApplicationNotFoundErr;
    std::thread([pid] { int s; waitpid(pid, &s, 0); }).detach();  // reaped when the user closes it
    return noErr;
}
