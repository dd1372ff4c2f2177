// Finding the JACK output device among a port factory's devices.
#pragma once
#include "port_manager/port_factory.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

// Makes port factories until one lists a JACK output device and returns its
// index (key in `key`), or -1 after `seconds` (every key seen in `seen`). A
// loaded JACK server can be slow to take the client that lists devices, and
// a list that missed it is kept for half a second, so it is asked again.
inline int FindJackOutput(std::unique_ptr<CStandalonePortFactory>& factory, std::string& key, std::string& seen,
                          double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        factory = std::make_unique<CStandalonePortFactory>();
        seen.clear();
        if (factory->Initialize()) {
            for (int i = 0; i < factory->GetOutputDeviceCount(); ++i) {
                factory->GetOutputDeviceKey(i, key);
                seen += key + "; ";
                if (key.rfind("jack:", 0) == 0)
                    return i;
            }
        }
        key.clear();
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
}
