// Voice allocation for polyphonic keyboards: a table from the 128 MIDI notes
// to voices and an age order that prefers free voices and otherwise steals the
// voice started longest ago. All operations run on the audio thread inside the
// owning keyboard's process slot, except construction and destruction.
#pragma once
#include <cstdint>

struct t_voice {
    int number;          // 0 .. count-1; -1 for a record not yet in use
    int note;            // 0..127, -1 = none
    uint8_t busy;        // 1 while the note is held
    t_voice* older;      // next older voice, null for the oldest
    t_voice* newer;      // next newer voice, null for the newest
};

// Age list of the voices in use, oldest to newest. Owns the voice array.
class OptimalVoiceAgeManager {
public:
    // UI thread. Allocates capacity records when 0 < count <= capacity and
    // links voices 0 .. count-1; otherwise (or when allocation fails) holds no
    // voices.
    OptimalVoiceAgeManager(int count, int capacity);
    virtual ~OptimalVoiceAgeManager();
    OptimalVoiceAgeManager(const OptimalVoiceAgeManager&) = delete;
    OptimalVoiceAgeManager& operator=(const OptimalVoiceAgeManager&) = delete;

    // Relinks voices 0 .. count-1 as free voices without notes, voice 0 the
    // oldest. A count outside 1..capacity, or no voices, changes nothing.
    void SetVoiceCount(int count);
    // From the oldest: the first free voice whose number is not avoid; else
    // the oldest voice, or the next newer one when the oldest is avoid (the
    // oldest itself when it is the only voice). Null when no voices are held.
    t_voice* FindVoice(int avoid);
    // Marks the voice busy, moves it to the newest end, and clears any older
    // voice that carries the same note, so a note never sounds twice.
    void TakeVoice(t_voice* v);
    // Clears every busy flag; voices keep their notes.
    void ReleaseAll();

    t_voice* voices = nullptr;   // capacity records
    t_voice* newest = nullptr;
    t_voice* oldest = nullptr;
    int capacity = 0;
};

// The operations a polyphonic keyboard uses; notes must be 0..127.
class VoiceAllocator {
public:
    virtual ~VoiceAllocator() = default;
    // The note's voice, or a free voice, or the oldest voice; -1 when the
    // allocator holds no voices.
    virtual int NoteOn(int note) = 0;
    // As NoteOn, but never gives voice a (a note on voice a moves elsewhere).
    virtual int NoteOnAvoiding(int note, int a) = 0;
    // Frees the note's voice (it keeps the note); its number, or -1.
    virtual int NoteOff(int note) = 0;
    virtual void ReleaseAll() = 0;
    // Empties the note table and relinks voices 0 .. count-1.
    virtual void Reset(int count) = 0;
    virtual int GetVoice(int note) = 0;
    virtual bool IsNoteActive(int note) = 0;
};

template <class AgeManager>
class t_VoiceAllocator;

template <>
class t_VoiceAllocator<OptimalVoiceAgeManager> : public VoiceAllocator {
public:
    // UI thread. The keyboards pass count = capacity = their polyphony.
    t_VoiceAllocator(int count, int capacity) : ages(count, capacity) {}

    int NoteOn(int note) override;
    int NoteOnAvoiding(int note, int a) override;
    int NoteOff(int note) override;
    void ReleaseAll() override;
    void Reset(int count) override;
    int GetVoice(int note) override;
    bool IsNoteActive(int note) override;

    OptimalVoiceAgeManager ages;
    t_voice* notes[128] = {};   // one per MIDI note; null = no voice

private:
    int Start(int note, t_voice* v, int avoid);
};

struct t_voice_group;

// How the modules of one voice learn whether the voice sounds (the module
// record's voice field). Words not named here belong to the keyboards.
struct t_voice_activity {
    unsigned start_count;        // countdown reload value
    uintptr_t word1;
    unsigned countdown;
    uint8_t active;
    t_voice_group* group;
};

struct t_voice_group {
    uintptr_t word0;
    int count;                   // active records of the group
    int maximum;
    uintptr_t word3;
    uintptr_t word4;
    t_voice_activity* next;      // next record to activate with this one
};

// Audio thread. Marks r and the records chained after it through their groups
// active, reloading each countdown; stops at a record already active.
void voice_chain_activate(t_voice_activity* r);
