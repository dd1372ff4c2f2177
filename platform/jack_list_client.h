// The JACK client the audio and the MIDI backends list JACK's ports through:
// one client of the program's own ("Corvane list"), never activated, opened
// at the first use and kept. Each JACK client opened cost the start-up some
// 10 to 20 ms (JACK locks its shared memory into ours), and closing one some
// 15 ms more; the start lists the audio devices twice and the MIDI sources
// once. Once the server has gone (its shutdown callback) the client is closed
// at the next use, and a use that may open opens a new one.
#pragma once
#include <jack/jack.h>

#include <functional>

// Any thread. Runs list(client, generation) under the client's lock; client
// is null when there is none, generation numbers each client opened (0:
// none). open: a missing or lost client is opened anew first (without a
// server: none, and the next such use tries again).
void JackListClientUse(bool open, const std::function<void(jack_client_t*, unsigned)>& list);

// A program's start, before the first use: opens the client on a thread of
// its own while the start does other work (the server's answer is most of
// those milliseconds); the first use waits for it. Later calls do nothing.
void JackListClientOpenAhead();

// One watcher (the MIDI backend's): lost(context) is called on JACK's thread
// when the server has gone; null stops it. Takes effect before it returns.
void JackListClientWatchLoss(void (*lost)(void*), void* context);
