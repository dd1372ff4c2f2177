// Live-test scaffolding: a private JACK server on the dummy driver (48 kHz,
// 256 frames, no real-time scheduling) and helper processes, each killed when
// its object goes and killed by the kernel should the test process die first.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// A child process; its standard output and error go to logPath.
class ChildProcess {
public:
    // Starts program (an absolute path) with args; Running() tells whether it did.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& logPath);
    // Terminates the process (SIGTERM, then SIGKILL after five seconds: a loaded
    // server may take a while to close its clients) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    // Waits up to seconds for the process to end by itself; its exit status,
    // or -1 when it had to be killed or did not start.
    int Wait(double seconds);

private:
    pid_t m_pid;
};

// A JACK client program that should stay up, such as a MIDI sender: Check()
// starts it again when it has ended by itself (a client can fail to open on a
// loaded server), three times at the most; false once it is down for good.
class KeptProgram {
public:
    KeptProgram(const std::string& program, const std::vector<std::string>& args, const std::string& logPath);
    bool Check();

private:
    std::string m_program;
    std::vector<std::string> m_args;
    std::string m_logPath;
    std::unique_ptr<ChildProcess> m_child;
    int m_restarts;
};

// Runs program with args to completion (at most seconds); its exit status, or
// -1 when it failed to start or was killed for taking too long.
int RunProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
               const std::string& logPath);

// The left channel of a 16-bit PCM WAV file (such as jack_rec writes: its
// chunks are walked, not assumed at fixed places), as numbers in -1..1, and
// its rate; false when the file is not one.
bool ReadWavLeft(const std::string& path, std::vector<double>& samples, int& rate);

// A JACK server of its own: a unique name in JACK_DEFAULT_SERVER for this
// process, so tests running in parallel never meet.
class JackServer {
public:
    JackServer();
    ~JackServer();

    // True once jack_wait has seen the server.
    bool Ready() const { return m_ready; }
    const std::string& Name() const { return m_name; }
    // A scratch folder for this server's files (logs, recordings).
    const std::string& Folder() const { return m_folder; }
    // The server's log so far (and those of lost starts), for failure messages.
    std::string Log() const;

private:
    std::string m_earlierLogs;
    std::string m_name;
    std::string m_folder;
    ChildProcess* m_jackd;
    bool m_ready;
};
