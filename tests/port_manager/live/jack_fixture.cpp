// Live-test scaffolding: child processes and a private JACK server.
#include "jack_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Runs child programs for the live tests, builds a private JACK server on top of them, and reads
// back recorded WAV files. Spawn forks and executes a program, and ChildProcess owns the resulting
// pid until Wait or the destructor reaps it, then sets it to -1 so that no later signal can reach
// a reused pid. RunProgram, KeptProgram and JackServer all work through that class. JackServer
// publishes its name in the process environment, which its children inherit, so two servers alive
// at once would overwrite each other's setting.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& logPath)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until execv; the
    // closing null marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Appending lets repeated runs share one log. The descriptor itself closes on exec, but the
    // copies dup2 makes as 1 and 2 stay open in the program.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Dies with the test process, whatever way that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come; a
        // changed parent pid reveals that case.
        if (getppid() != parent)
            _exit(127);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    if (log >= 0)
        close(log);
    return pid;
}

// A child ended by a signal has no exit code and gives -1, the same value Wait returns when time
// runs out.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& logPath)
    : m_pid(Spawn(program, args, logPath))
{
}

ChildProcess::~ChildProcess()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // -1 can mean a timeout or a child that SIGTERM ended. Only in the first case is m_pid still
    // set, so the second test keeps SIGKILL from going to pid -1, which would address every
    // process we may signal.
    if (Wait(5.0) == -1 && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

// Polls every 20 ms without blocking. The child is checked before the deadline, so Wait(0) still
// makes one attempt to reap it.
int ChildProcess::Wait(double seconds)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            return ExitStatus(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

KeptProgram::KeptProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath)
    : m_program(program),
      m_args(args),
      m_logPath(logPath),
      m_child(std::make_unique<ChildProcess>(program, args, logPath)),
      m_restarts(0)
{
}

bool KeptProgram::Check()
{
    // Reaps a child that has ended, so that the test below sees it as gone.
    m_child->Wait(0);
    if (m_child->Running())
        return true;
    // Three restarts are allowed, so the program runs at most four times before this reports
    // failure.
    if (m_restarts == 3)
        return false;
    ++m_restarts;
    m_child = std::make_unique<ChildProcess>(m_program, m_args, m_logPath);
    return m_child->Running();
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
               const std::string& logPath)
{
    ChildProcess child(program, args, logPath);
    if (!child.Running())
        return -1;
    // On a timeout the destructor's grace period can add up to 5 seconds to the caller's limit.
    return child.Wait(seconds);   // still running: the destructor kills it
}

namespace {

// Waits until a client can open on the server, for at most seconds. False at
// once when the server process has ended: its start was lost. jack_wait gives
// up early on some passing errors of a server still starting, so it is asked
// again rather than trusted once.
bool AwaitServer(ChildProcess& jackd, const std::string& logPath, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Without this reaping, a server that had exited would still look alive and the loop would
        // run to its deadline.
        jackd.Wait(0);
        if (!jackd.Running())
            return false;
        if (RunProgram("/usr/bin/jack_wait", {"-w", "-t", "2"}, 6, logPath) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace

JackServer::JackServer() : m_jackd(nullptr), m_ready(false)
{
    // Shared by all JackServer objects, so the pid and counter together give each attempt its own
    // name and folder.
    static std::atomic<int> counter{0};
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // A loaded machine can lose a server's start (shared-memory registry
    // races with other JACK users): a server that ends or stays silent is
    // replaced by one of a fresh name, its logs kept for the failure message.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        if (m_jackd) {
            delete m_jackd;
            m_jackd = nullptr;
            // Must run before the name changes and the folder is removed, since Log reads the
            // files there. Log begins with the earlier logs, so plain assignment keeps those too.
            m_earlierLogs = Log() + "=== the start of " + m_name + " was lost\n";
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
        m_name = "corv_live_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        m_folder = "/tmp/" + m_name;
        mkdir(m_folder.c_str(), 0700);
        // Set before any child starts, because jack_wait and the JACK clients find the server
        // through this variable.
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        m_jackd = new ChildProcess("/usr/bin/jackd",
                                   {"--no-realtime", "-n", m_name, "-d", "dummy", "-r", "48000", "-p", "256"},
                                   m_folder + "/jackd.log");
        m_ready = m_jackd->Running() && AwaitServer(*m_jackd, m_folder + "/jack_wait.log", 20);
    }
}

JackServer::~JackServer()
{
    // The server is stopped before its folder, which holds its log, is removed.
    delete m_jackd;
    unsetenv("JACK_DEFAULT_SERVER");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string JackServer::Log() const
{
    std::stringstream text;
    text << m_earlierLogs;
    for (const char* file : {"/jackd.log", "/jack_wait.log"}) {
        std::ifstream in(m_folder + file);
        text << "--- " << file + 1 << "\n" << in.rdbuf();
    }
    return text.str();
}

// The left channel of a 16-bit PCM WAV file, as numbers in -1..1, and its rate.
bool ReadWavLeft(const std::string& path, std::vector<double>& samples, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little-endian reads; the uint8_t casts prevent sign extension. The bytes 80 BB 00 00 give
    // 0xBB80, or 48000.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            channels = int(u16(body + 2));
            rate = int(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (memcmp(bytes.data() + at, "data", 4) == 0 && channels > 0 && bits == 16) {
            // A size reaching past the end of the file is cut to the bytes present, and the loop
            // drops an incomplete last frame.
            const size_t end = std::min(bytes.size(), body + size);
            for (size_t frame = body; frame + 2 * size_t(channels) <= end; frame += 2 * size_t(channels))
                samples.push_back(int16_t(u16(frame)) / 32768.0);
            return true;
        }
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return false;
}
