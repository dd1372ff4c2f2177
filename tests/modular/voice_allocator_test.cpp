#include "modular/voice_allocator.h"

#include <gtest/gtest.h>

using Allocator = t_VoiceAllocator<OptimalVoiceAgeManager>;

// Voice numbers from the oldest to the newest.
static std::vector<int> age_order(const Allocator& a)
{
    std::vector<int> order;
    for (const t_voice* v = a.ages.oldest; v; v = v->newer)
        order.push_back(v->number);
    return order;
}

TEST(VoiceAllocator, StealsTheOldestWhenAllAreHeld)
{
    Allocator a(4, 4);
    EXPECT_EQ(a.NoteOn(60), 0);
    EXPECT_EQ(a.NoteOn(62), 1);
    EXPECT_EQ(a.NoteOn(64), 2);
    EXPECT_EQ(a.NoteOn(65), 3);
    EXPECT_EQ(a.NoteOn(67), 0);   // note 60's voice, started longest ago
    EXPECT_EQ(a.GetVoice(60), -1);
    EXPECT_FALSE(a.IsNoteActive(60));
    EXPECT_EQ(a.GetVoice(67), 0);
    EXPECT_TRUE(a.IsNoteActive(67));
    EXPECT_EQ(age_order(a), (std::vector<int>{1, 2, 3, 0}));
}

TEST(VoiceAllocator, FreeVoiceIsPreferredOverOlderBusyOnes)
{
    Allocator a(4, 4);
    for (int n : {60, 62, 64, 65})
        a.NoteOn(n);
    EXPECT_EQ(a.NoteOff(64), 2);
    EXPECT_FALSE(a.IsNoteActive(64));
    EXPECT_EQ(a.GetVoice(64), 2);   // a released note keeps its voice
    EXPECT_EQ(a.NoteOn(72), 2);     // the only free voice, though voices 0 and 1 are older
    EXPECT_EQ(a.GetVoice(64), -1);
    EXPECT_EQ(a.NoteOff(64), -1);
}

TEST(VoiceAllocator, ReStruckNoteReturnsToItsVoice)
{
    Allocator a(4, 4);
    for (int n : {60, 62, 64})
        a.NoteOn(n);
    a.NoteOff(60);
    EXPECT_EQ(a.NoteOn(60), 0);   // same voice, although voice 3 is free
    EXPECT_TRUE(a.IsNoteActive(60));
    EXPECT_EQ(age_order(a), (std::vector<int>{3, 1, 2, 0}));
    // Striking a held note again keeps it on its voice too.
    EXPECT_EQ(a.NoteOn(62), 1);
}

TEST(VoiceAllocator, StealingNoteZeroClearsItsEntry)
{
    Allocator a(2, 2);
    EXPECT_EQ(a.NoteOn(0), 0);
    EXPECT_EQ(a.NoteOn(1), 1);
    EXPECT_EQ(a.NoteOn(2), 0);
    EXPECT_EQ(a.GetVoice(0), -1);
    EXPECT_EQ(a.GetVoice(2), 0);
}

TEST(VoiceAllocator, NoteOnAvoidingMovesTheNote)
{
    Allocator a(4, 4);
    EXPECT_EQ(a.NoteOn(60), 0);
    EXPECT_EQ(a.NoteOn(62), 1);
    EXPECT_EQ(a.NoteOnAvoiding(60, 0), 2);   // oldest free voice other than 0
    EXPECT_EQ(a.GetVoice(60), 2);
    // The old voice no longer carries the note and is free.
    EXPECT_EQ(a.ages.voices[0].note, -1);
    EXPECT_EQ(a.ages.voices[0].busy, 0);
    // A note on another voice than the avoided one stays where it is.
    EXPECT_EQ(a.NoteOnAvoiding(62, 3), 1);
}

TEST(VoiceAllocator, NoteOnAvoidingTakesSecondOldestWhenAllBusy)
{
    Allocator a(3, 3);
    for (int n : {60, 62, 64})
        a.NoteOn(n);
    EXPECT_EQ(a.NoteOnAvoiding(67, 0), 1);   // oldest is the avoided voice 0
    EXPECT_EQ(a.GetVoice(62), -1);
    EXPECT_EQ(a.NoteOnAvoiding(69, 2), 0);   // oldest (0) is not avoided
}

TEST(VoiceAllocator, NoteOnAvoidingWithOneVoiceKeepsThatVoice)
{
    // Regression: with a single voice the search for "the next newer than the
    // avoided oldest" found nothing and the allocator used a null voice.
    Allocator a(1, 1);
    EXPECT_EQ(a.NoteOn(60), 0);
    EXPECT_EQ(a.NoteOnAvoiding(60, 0), 0);
    EXPECT_EQ(a.GetVoice(60), 0);
    EXPECT_EQ(a.NoteOnAvoiding(61, 0), 0);
    EXPECT_EQ(a.GetVoice(60), -1);
}

TEST(VoiceAllocator, ReleaseAllAndReset)
{
    Allocator a(8, 8);
    for (int n = 60; n < 68; ++n)
        a.NoteOn(n);
    a.ReleaseAll();
    for (int n = 60; n < 68; ++n)
        EXPECT_FALSE(a.IsNoteActive(n));
    EXPECT_EQ(a.GetVoice(61), 1);   // notes stay

    a.Reset(2);
    EXPECT_EQ(age_order(a), (std::vector<int>{0, 1}));
    for (int n = 60; n < 68; ++n)
        EXPECT_EQ(a.GetVoice(n), -1);
    EXPECT_EQ(a.NoteOn(40), 0);
    EXPECT_EQ(a.NoteOn(41), 1);
    EXPECT_EQ(a.NoteOn(42), 0);   // only two voices are in use now

    a.Reset(9);   // above the capacity: the age list stays as it was
    EXPECT_EQ(age_order(a), (std::vector<int>{1, 0}));
}

TEST(VoiceAllocator, CountOutsideCapacityHoldsNoVoices)
{
    for (int count : {0, 5}) {
        SCOPED_TRACE(count);
        Allocator a(count, 4);
        EXPECT_EQ(a.ages.voices, nullptr);
        EXPECT_EQ(a.NoteOn(60), -1);
        EXPECT_EQ(a.GetVoice(60), -1);
    }
}

TEST(VoiceChain, ActivatesThroughGroupsAndStopsAtActiveRecord)
{
    t_voice_activity r1{}, r2{}, r3{};
    t_voice_group g1{}, g2{};
    r1 = {10, 0, 0, 0, &g1};
    r2 = {20, 0, 3, 0, &g2};
    r3 = {30, 0, 5, 1, nullptr};   // already active
    g1.maximum = 1;
    g1.count = 1;                  // at its maximum: not raised
    g1.next = &r2;
    g2.maximum = 4;
    g2.next = &r3;

    voice_chain_activate(&r1);
    EXPECT_EQ(r1.active, 1);
    EXPECT_EQ(r1.countdown, 10u);
    EXPECT_EQ(g1.count, 1);
    EXPECT_EQ(r2.active, 1);
    EXPECT_EQ(r2.countdown, 20u);
    EXPECT_EQ(g2.count, 1);
    EXPECT_EQ(r3.countdown, 30u);   // reloaded, then the walk stops
    EXPECT_EQ(g2.count, 1);

    r1.countdown = 2;
    voice_chain_activate(&r1);      // active already: only the reload
    EXPECT_EQ(r1.countdown, 10u);
    EXPECT_EQ(g1.count, 1);
}
