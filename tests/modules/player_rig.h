// A sample player in the module test kit, its reports going to a simple
// interface queue (in place of the kit's post log) whose deferred calls the
// test runs as the interface thread would.
#pragma once
#include "modular/module_tree.h"
#include "modules/analog/player.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The fill value of samples the reader did not deliver: four 0x01 bytes.
inline const float kFill = std::bit_cast<float>(0x01010101u);

// What the interface received, text copies taken over.
struct Report {
    int kind;
    int index;
    int module;
    int value;
    std::string text;
};

class PlayerRig {
public:
    explicit PlayerRig(const char* spec = "44100.000000 1024 p1", int index = 5, bool commit = true)
    {
        kit.emplace(create_player(spec), index, commit ? 1 : 0);
        p = kit->as<t_player>();
        p->gui = &gui;
        in = kit->in(1);
        left = kit->out(1);
        right = kit->out(2);
        std::fill(left, left + ModuleKit::kCapacity, -1.0f);   // samples the player did not write stand out
        std::fill(right, right + ModuleKit::kCapacity, -1.0f);
    }
    ~PlayerRig()
    {
        kit.reset();
        Pump(false);   // what the release retired
    }
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    // The audio thread's view.
    void Process(int n) { kit->Process(n); }
    void SetGate(int from, int to, float value)
    {
        for (int i = from; i < to; ++i)
            in[i] = value;
    }
    void Send(int index, int value)
    {
        t_message m{};
        m.kind = message_int;
        m.index = index;
        m.module = p->index;
        m.value.i = value;
        module_send_message(p, &m);
    }
    // A file message as the panel sends it: the receiver owns the text object.
    void SendFile(const std::string& path, bool owned = true)
    {
        std::string local = path;
        t_message m{};
        m.kind = message_text;
        m.index = 12;
        m.module = p->index;
        m.value.p = owned ? new std::string(path) : &local;
        m.extra.i = owned ? 1 : 0;
        module_send_message(p, &m);
        if (owned)
            delete static_cast<std::string*>(m.value.p);  // a receiver that did not take it
    }

    // The interface thread's view: pops every record, runs the deferred calls
    // (when run is set) and answers the other records.
    std::vector<Report> Pump(bool run = true)
    {
        std::vector<Report> out;
        t_message m;
        while (gui.Queue().Pop(m)) {
            if (m.kind == message_deferred_call) {
                if (run)
                    KytRunDeferredCall(m, nullptr);
                else if (m.value.call != player_load_request)
                    KytRunDeferredCall(m, nullptr);  // frees what the audio side retired
                out.push_back({m.kind, m.index, m.module, 0, {}});
                continue;
            }
            Report r{m.kind, m.index, m.module, m.value.i, {}};
            if (m.kind == message_text_copy) {
                r.text = m.value.text ? m.value.text : "";
                free(m.value.text);
                r.value = 0;
            }
            out.push_back(r);
        }
        return out;
    }

    std::string WriteState() { return kit->WriteState(""); }
    void ReadState(const std::string& body) { kit->ReadState(body + "}\n"); }

    KytSimpleGuiQueueWriter gui;
    std::optional<ModuleKit> kit;
    t_player* p = nullptr;
    float* in = nullptr;
    float* left = nullptr;
    float* right = nullptr;
};

// The last report of an integer value for a parameter, or -1.
inline int LastInt(const std::vector<Report>& reports, int index)
{
    int v = -1;
    for (const Report& r : reports)
        if (r.kind == message_int && r.index == index)
            v = r.value;
    return v;
}
