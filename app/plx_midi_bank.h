// The MIDI program bank the plug-ins show their hosts: 128 program slots and
// a current program. It maps nothing itself: program changes follow the
// library's program map (MIDI bank 0), and the bank is not stored in the
// library's configuration rows. UI thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One slot: a named preset text and where it came from.
struct PlxMidiProgram {
    // The factory date of an empty slot, as the library writes dates.
    static constexpr const char* kDefaultDate = "2006-02-19T23:30:00Z";

    // An empty slot: "Empty", no source, key 0, the default date, session "none".
    PlxMidiProgram();

    void Set(const std::string& name, const std::string& source, bool dirty, int32_t key, const struct tm& date,
             const std::string& sessionId);

    std::string name;        // application encoding
    std::string source;      // the preset text; empty in an empty slot
    bool dirty = false;      // source differs from the library row's text
    int32_t key = 0;         // the Preset row's id; 0 when none
    struct tm date {};       // local time; the row's modification date
    std::string sessionId;   // unique per session that filled the slot; "none" when empty
    bool initialized = true; // the slot has been checked since it was set
};

class PlxMidiBank {
public:
    static constexpr int kProgramCount = 128;

    // kProgramCount empty slots, current index 0.
    PlxMidiBank();

    int Count() const { return static_cast<int>(programs.size()); }
    // Slot n (1-based) becomes a copy of program and is checked again; nothing
    // outside 1..Count.
    void SetProgram(int n, const PlxMidiProgram& program);
    // Slot n (1-based), or null outside 1..Count.
    const PlxMidiProgram* GetProgram(int n) const;
    // Slot n's name; "Empty" outside 1..Count.
    std::string GetProgramName(int n) const;
    // Nothing outside 1..Count.
    void SetProgramName(int n, const std::string& name);
    // Every slot back to an empty one; the current index stays.
    void Clear();

    // 0-based; SetCurrentIndex ignores values outside the slots.
    int GetCurrentIndex() const { return current; }
    void SetCurrentIndex(int index);

private:
    std::vector<PlxMidiProgram> programs;
    int current = 0;
};
