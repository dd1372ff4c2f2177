// The shared JACK list client (see the header).
#include "platform/jack_list_client.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kListerName = "Corvane list";

void DropJackMessage(const char*) {}

struct Shared {
    std::mutex use;
    jack_client_t* client = nullptr;
    unsigned generation = 0;  // of the client now open, counted from 1
    unsigned opened = 0;      // clients opened so far
    std::thread ahead;  // the opening JackListClientOpenAhead started, joined by the next use
    std::atomic<bool> lost{false};
    std::mutex watch;  // never held while JACK's thread is waited for
    void (*onLost)(void*) = nullptr;
    void* context = nullptr;
};

// Never destroyed: the backends list until the program's last moment.
Shared& TheShared()
{
    static Shared* shared = new Shared;
    return *shared;
}

// JACK's thread.
void OnShutdown(void* self)
{
    auto* shared = static_cast<Shared*>(self);
    shared->lost = true;
    std::lock_guard<std::mutex> lock(shared->watch);
    if (shared->onLost)
        shared->onLost(shared->context);
}

// Opens s's client, unless the server is not running; the caller has the
// client to itself (under s.use, or as the opening ahead before any use).
void Open(Shared& s)
{
    // libjack's messages about a server that is not running go nowhere.
    jack_set_error_function(DropJackMessage);
    jack_set_info_function(DropJackMessage);
    s.client = jack_client_open(kListerName, JackNoStartServer, nullptr);
    if (s.client) {
        s.generation = ++s.opened;
        jack_on_shutdown(s.client, &OnShutdown, &s);
    }
}

// Under s.use.
void JoinAhead(Shared& s)
{
    if (s.ahead.joinable())
        s.ahead.join();
}

}  // namespace

void JackListClientOpenAhead()
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.use);
    static bool asked = false;
    if (asked || s.client)
        return;
    asked = true;
    try {
        s.ahead = std::thread([&s] { Open(s); });
    } catch (const std::system_error&) {
        return;  // the first use opens it
    }
    // A program that ends before its first use still waits for the opening,
    // not leaving libjack half way through it while the statics go.
    std::atexit([] {
        Shared& shared = TheShared();
        std::lock_guard<std::mutex> end(shared.use);
        JoinAhead(shared);
    });
}

void JackListClientUse(bool open, const std::function<void(jack_client_t*, unsigned)>& list)
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.use);
    JoinAhead(s);
    if (s.lost.exchange(false) && s.client) {
        jack_client_close(s.client);
        s.client = nullptr;
        s.generation = 0;
    }
    if (open && !s.client)
        Open(s);
    list(s.client, s.generation);
}

void JackListClientWatchLoss(void (*lost)(void*), void* context)
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.watch);
    s.onLost = lost;
    s.context = context;
}
