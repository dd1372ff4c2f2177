// The bridge's round trip: a process-with-input command of 256 or 512 stereo
// frames and its reply, over loopback TCP to the audio service serving the
// fixture plug-in (which copies its input), beside a plain echo of the same
// bytes over the same kind of connection in the same run. Counters: median
// and 99th-percentile round trips in microseconds, the median overhead over
// the echo, and how many times faster than real time (at 48 kHz) a block
// travels. Targets: overhead below 100 us, p99 below 1 ms, 100x real time.
#include "bridge/bridge_protocol.h"
#include "bridge/bridge_services.h"
#include "bridge/vst_wrapper.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kTrips = 2000;

// A connected pair over 127.0.0.1, both ends with TCP_NODELAY: the server's
// end made by OpenBridge, as corvbridge makes it.
bool LoopbackPair(int* client, int* server)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return false;
    }
    *server = OpenBridge(ntohs(address.sin_port));
    *client = accept(listener, nullptr, nullptr);
    close(listener);
    const int one = 1;
    setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return *server >= 0 && *client >= 0;
}

// Round trips of request bytes answered by reply bytes, in seconds.
std::vector<double> Trips(int fd, const std::vector<char>& request, std::vector<char>& reply)
{
    std::vector<double> trips;
    trips.reserve(kTrips);
    for (int i = 0; i < kTrips; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!SendAll(fd, request.data(), request.size()) || !RecvAll(fd, reply.data(), reply.size()))
            break;
        trips.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(trips.begin(), trips.end());
    return trips;
}

double At(const std::vector<double>& sorted, double fraction)
{
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(fraction * sorted.size()))];
}

void BM_BridgeRoundTrip(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    unsetenv("CORV_FIXTURE_LOG");
    unsetenv("DISPLAY");
    VSTWrapper wrapper((std::string(CORVANE_BIN_DIR) + "/corv_fixture_vst.so").c_str());
    if (!wrapper.Effect()) {
        state.SkipWithError(wrapper.LoadError().c_str());
        return;
    }
    std::vector<char> request(sizeof(CommHeader) + 8 * frames), reply(request.size());
    const CommHeader header{kCmdProcessWithInput, frames, 0, 0};
    std::memcpy(request.data(), &header, sizeof header);
    std::vector<double> bridge, echo;
    for (auto _ : state) {
        int client = -1, server = -1;
        if (!LoopbackPair(&client, &server)) {
            state.SkipWithError("no loopback connection");
            return;
        }
        std::thread serving([&] {
            BridgeAudioService service(wrapper, server);
            service.Run();
        });
        bridge = Trips(client, request, reply);
        const CommHeader quit{kCmdQuit, 0, 0, 0};
        SendAll(client, &quit, sizeof quit);
        serving.join();
        close(client);
        close(server);

        if (!LoopbackPair(&client, &server)) {
            state.SkipWithError("no loopback connection");
            return;
        }
        std::thread echoing([&] {
            std::vector<char> bytes(request.size());
            while (RecvAll(server, bytes.data(), bytes.size()) && SendAll(server, bytes.data(), bytes.size())) {
            }
        });
        echo = Trips(client, request, reply);
        shutdown(client, SHUT_RDWR);
        echoing.join();
        close(client);
        close(server);
    }
    const double median = At(bridge, 0.5), echoMedian = At(echo, 0.5);
    state.counters["median_us"] = median * 1e6;
    state.counters["p99_us"] = At(bridge, 0.99) * 1e6;
    state.counters["echo_median_us"] = echoMedian * 1e6;
    state.counters["overhead_median_us"] = (median - echoMedian) * 1e6;
    state.counters["median_vs_echo"] = echoMedian > 0 ? median / echoMedian : 0;
    state.counters["x_realtime"] = median > 0 ? frames / kRate / median : 0;
}

}  // namespace

BENCHMARK(BM_BridgeRoundTrip)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
