// Voice allocation: age list of voices and the note-to-voice table.
#include "modular/voice_allocator.h"

#include <new>

// Gives each played note a voice from a fixed array and wakes chained activity records. A note-on
// passes through Start, which keeps the note's voice or takes one from the age list, updates the
// note table, then lets TakeVoice make it the newest. The table and the voices' note fields mirror
// each other, so they must change together. Releasing clears only the busy flag, so a repeated
// note gets its old voice back until that voice is reused.
OptimalVoiceAgeManager::OptimalVoiceAgeManager(int count, int capacity) : capacity(capacity)
{
    if (count <= 0 || count > capacity)
        return;
    voices = new (std::nothrow) t_voice[capacity];
    if (!voices)
        return;
    for (int i = 0; i < capacity; ++i)
        voices[i] = t_voice{-1, -1, 0, nullptr, nullptr};
    SetVoiceCount(count);
}

OptimalVoiceAgeManager::~OptimalVoiceAgeManager()
{
    delete[] voices;
    voices = newest = oldest = nullptr;
}

void OptimalVoiceAgeManager::SetVoiceCount(int count)
{
    if (!voices || count <= 0 || count > capacity)
        return;
    for (int i = 0; i < count; ++i) {
        t_voice& v = voices[i];
        v.number = i;
        v.note = -1;
        v.busy = 0;
        v.older = i > 0 ? &voices[i - 1] : nullptr;
        v.newer = i + 1 < count ? &voices[i + 1] : nullptr;
    }
    oldest = &voices[0];
    newest = &voices[count - 1];
}

t_voice* OptimalVoiceAgeManager::FindVoice(int avoid)
{
    // Release leaves a voice's place in the list alone, so the first free one found is the one
    // started longest ago.
    for (t_voice* v = oldest; v; v = v->newer)
        if (!v->busy && v->number != avoid)
            return v;
    // With a single voice there is nothing else to give, even when it is avoid.
    if (oldest && oldest->number == avoid && oldest->newer)
        return oldest->newer;
    return oldest;
}

void OptimalVoiceAgeManager::TakeVoice(t_voice* v)
{
    v->busy = 1;
    // Moves v to the newest end: with order 0, 1, 2, taking 0 gives 1, 2, 0.
    if (oldest != newest && v != newest) {
        if (v->older)
            v->older->newer = v->newer;
        else
            oldest = v->newer;
        v->newer->older = v->older;   // v is not the newest, so it has a newer
        v->older = newest;
        v->newer = nullptr;
        newest->newer = v;
        newest = v;
    }
    // v is now the newest, so walking older reaches every other voice.
    for (t_voice* o = v->older; o; o = o->older) {
        if (o->note == v->note) {
            o->note = -1;
            o->busy = 0;
        }
    }
}

void OptimalVoiceAgeManager::ReleaseAll()
{
    for (t_voice* v = oldest; v; v = v->newer)
        v->busy = 0;
}

int t_VoiceAllocator<OptimalVoiceAgeManager>::Start(int note, t_voice* v, int avoid)
{
    if (!v) {
        v = ages.FindVoice(avoid);
        if (!v)
            return -1;
        // Clear before set: with a single voice, FindVoice can return the one already carrying
        // this note, and the reverse order would erase the new entry.
        if (v->note >= 0 && v->note < 128)
            notes[v->note] = nullptr;
        v->note = note;
        notes[note] = v;
    }
    ages.TakeVoice(v);
    return v->number;
}

int t_VoiceAllocator<OptimalVoiceAgeManager>::NoteOn(int note)
{
    return Start(note, notes[note], -1);
}

int t_VoiceAllocator<OptimalVoiceAgeManager>::NoteOnAvoiding(int note, int a)
{
    t_voice* v = notes[note];
    // Passing null makes Start search again; TakeVoice then strips the note from voice a.
    return Start(note, v && v->number != a ? v : nullptr, a);
}

int t_VoiceAllocator<OptimalVoiceAgeManager>::NoteOff(int note)
{
    t_voice* v = notes[note];
    if (!v)
        return -1;
    v->busy = 0;
    return v->number;
}

void t_VoiceAllocator<OptimalVoiceAgeManager>::ReleaseAll()
{
    ages.ReleaseAll();
}

void t_VoiceAllocator<OptimalVoiceAgeManager>::Reset(int count)
{
    for (t_voice*& n : notes)
        n = nullptr;
    ages.SetVoiceCount(count);
}

int t_VoiceAllocator<OptimalVoiceAgeManager>::GetVoice(int note)
{
    return notes[note] ? notes[note]->number : -1;
}

bool t_VoiceAllocator<OptimalVoiceAgeManager>::IsNoteActive(int note)
{
    return notes[note] && notes[note]->busy;
}

void voice_chain_activate(t_voice_activity* r)
{
    while (r) {
        // Reloaded even when already active, so a repeated call restarts the countdown without
        // counting the record twice.
        r->countdown = r->start_count;
        if (r->active)
            return;
        r->active = 1;
        t_voice_group* g = r->group;
        if (!g)
            return;
        if (g->count < g->maximum)
            g->count++;
        r = g->next;
    }
}
