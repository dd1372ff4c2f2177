// corv-render's whole process for a one-note render of a small instrument
// (examples/flute.mom, 0.2 s of sound): the CPU time of the child, start-up, render and WAV
// write together, beside the same process start of /bin/true in the same
// run. Target: at most 5 ms of CPU per render.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The child's CPU seconds (user and system), or -1 when it did not exit 0.
double child_seconds(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_RenderOneNote(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("bench_render_startup_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string notes = (folder / "note.txt").string(), out = (folder / "out.wav").string();
    std::ofstream(notes) << "0 69 100 0.1\n";
    const std::vector<std::string> render{CORV_RENDER_PATH, CORV_RENDER_INSTRUMENT, "--notes", notes,
                                          "--seconds", "0.2", "--out", out};
    const std::vector<std::string> empty{"/bin/true"};
    double total = 0, total_empty = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double t = child_seconds(render), e = child_seconds(empty);
        if (t < 0 || e < 0) {
            state.SkipWithError("corv-render or /bin/true failed");
            break;
        }
        total += t;
        total_empty += e;
        ++runs;
    }
    std::filesystem::remove_all(folder);
    if (runs == 0)
        return;
    const double per_run = total / double(runs);
    state.counters["cpu_ms_per_render"] = per_run * 1e3;
    state.counters["cpu_ms_bin_true"] = total_empty / double(runs) * 1e3;
    state.counters["under_5ms"] = per_run <= 0.005 ? 1 : 0;
}
BENCHMARK(BM_RenderOneNote)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
