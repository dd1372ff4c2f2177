// The shared JACK list client (see the header).
#include "platform/jack_list_client.h"

#include <atomic>
#include <mutex>

namespace {

constexpr const char* kListerName = "Corvane list";

void DropJackMessage(const char*) {}

struct Shared {
    std::mutex use;
    jack_client_t* client = nullptr;
    unsigned generation = 0;  // of the client now open, counted from 1
    unsigned opened = 0;      // clients opened so far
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

}  // namespace

void JackListClientUse(bool open, const std::function<void(jack_client_t*, unsigned)>& list)
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.use);
    if (s.lost.exchange(false) && s.client) {
        jack_client_close(s.client);
        s.client = nullptr;
        s.generation = 0;
    }
    if (open && !s.client) {
        // libjack's messages about a server that is not running go nowhere.
        jack_set_error_function(DropJackMessage);
        jack_set_info_function(DropJackMessage);
        s.client = jack_client_open(kListerName, JackNoStartServer, nullptr);
        if (s.client) {
            s.generation = ++s.opened;
            jack_on_shutdown(s.client, &OnShutdown, &s);
        }
    }
    list(s.client, s.generation);
}

void JackListClientWatchLoss(void (*lost)(void*), void* context)
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.watch);
    s.onLost = lost;
    s.context = context;
}
