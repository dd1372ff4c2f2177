// Test doubles around the player view: an application object over a library
// of the test's choosing (the document is tests/app/test_document.h), a
// parameter-set interface and a player view that record what reaches them,
// and a stand-in of the main window that takes the commands handed up.
#pragma once
#include "database/plx_db.h"
#include "app/player.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"
#include "tests/app/test_document.h"

#include <string>
#include <vector>

class TestPlx : public Plx {
public:
    // Owns library (the application deletes it), may be null.
    explicit TestPlx(PlxDb* db) : Plx(false) { library = db; }
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return nullptr; }
    PlxParameterSet* CreateParameterSet() override { return nullptr; }
};

// Records "set MODULE PARAMETER VALUE" for every value sent to the synth.
class RecordingParameterSetUI : public PlxParameterSetUI {
public:
    RecordingParameterSetUI() : PlxParameterSetUI(nullptr) {}
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey& key, int32_t value) override
    {
        sent.push_back("set " + std::to_string(key.module) + " " + std::to_string(key.parameter) + " " +
                       std::to_string(value));
    }
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override {}
    std::vector<std::string> sent;
};

// Records "message KIND MODULE INDEX VALUE" for every engine message.
class RecordingPlayer : public Player {
public:
    void HandleEngineMessage(const t_message& m) override
    {
        messages.push_back("message " + std::to_string(m.kind) + " " + std::to_string(m.module) + " " +
                           std::to_string(m.index) + " " + std::to_string(m.value.i));
    }
    std::vector<std::string> messages;
};

// The main window's part in the command chain: takes every custom command
// handed up and keeps it.
class TakingHandler : public KytCommandHandler {
public:
    TakingHandler() : KytCommandHandler(nullptr) {}
    ~TakingHandler() override
    {
        for (KytCustomCommand* c : taken)
            delete c;
    }
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        taken.push_back(command);
        return true;
    }
    std::vector<KytCustomCommand*> taken;
};
