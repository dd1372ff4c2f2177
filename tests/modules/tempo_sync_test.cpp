// Tempo-sync tables and the tempo clock.
#include "modules/tempo_sync.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port_manager/sync_input_port.h"

// Checks the lookup tables first, then the clock that runs on them. The table tests pin the label
// text and beat values by index and the mapping between beats, knob positions and note indices,
// where out-of-range input ends on the first or last entry. The clock tests each initialise a
// fresh clock, then set its tempo or its external sync and read the fields back, since a tempo
// moves the increment only while external sync is off.
TEST(TempoSync, DivisionLabelsAreTheFixedText)
{
    const char* expected = "\"1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64\"";
    EXPECT_STREQ(sync_division_labels(), expected);
    // 25 labels of three characters each, plus the two quote marks: 25 x 3 + 2 = 77.
    EXPECT_EQ(strlen(sync_division_labels()), 77u);
}

TEST(TempoSync, DivisionTable)
{
    const float expected[25] = {0.25f, 0.5f, 1, 1.3333334f, 2, 2.6666667f, 3, 4, 5, 6, 7, 8, 9,
                                10, 12, 13, 14, 15, 16, 20, 24, 28, 32, 48, 64};
    EXPECT_EQ(sync_division_count(), 25.0f);
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sync_division_beats()[i], expected[i]);
    }
}

TEST(TempoSync, NoteNearest)
{
    struct Case { float beats; int index; };
    const Case cases[] = {
        {0.2f, 2},    // 3/16 = 0.1875 is 0.0125 away
        {1.4f, 12},   // 4/3 beats 3/2
        {14.0f, 20},  // 12 and 16 equally near: the lower index (12 is index 20)
        {20.0f, 22},  // 16 and 24 equally near
        {0.0f, 0},
        {100.0f, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        EXPECT_EQ(sync_note_nearest(c.beats), c.index);
    }
}

// The 0 to 127 range is cut into 24 equal bins of 127 / 24 = 5.2917, so 5.29 is still note 0 and
// 5.3 is note 1. Position 127 would compute to 24 and is held at 23.
TEST(TempoSync, NotePositions)
{
    struct Case { float position; int index; };
    const Case cases[] = {{0, 0}, {127, 23}, {64, 12}, {-5, 0}, {500, 23}, {5.29f, 0}, {5.3f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(sync_note_from_position(c.position), c.index);
    }
    EXPECT_NEAR(sync_note_to_position(0), 2.6458333f, 1e-6f);   // (0 x 127 + 63.5) / 24
    // Each note answers with the middle of its bin, so the trip back has half a bin of slack
    // against float rounding.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(sync_note_from_position(sync_note_to_position(i)), i) << i;
    EXPECT_EQ(sync_note_lengths[16], 4.0f);
    EXPECT_EQ(sync_note_lengths[0], 1.0f / 12.0f);
}

TEST(TempoSync, SamplesPerBeat)
{
    const t_sync_state state = {true, 120.0f, 0.0};
    // 120 beats a minute is 2 a second: 48000 / 2 = 24000.
    EXPECT_EQ(sync_samples_per_beat(&state, 48000.0f), 24000.0f);
}

TEST(TempoClock, Init)
{
    t_tempo_clock clock;
    // Filled with a non-zero pattern so that a field the init leaves unset fails its check below.
    memset(&clock, 0x5A, sizeof clock);
    tempo_clock_init(&clock, 44100.0f);
    EXPECT_EQ(clock.sample_rate, 44100.0f);
    EXPECT_EQ(clock.phase, 0.0f);
    EXPECT_EQ(clock.increment, 2.0f / 44100.0f);
    EXPECT_EQ(clock.reserved_ptr, nullptr);
    EXPECT_EQ(clock.tempo_int, 120);
    EXPECT_EQ(clock.tempo_tenths, 0);
    EXPECT_EQ(clock.tempo, 120.0f);
    EXPECT_EQ(clock.sync_length, 1.0f);
    EXPECT_EQ(clock.reset_option, 0);
    EXPECT_EQ(clock.last_reset_sample, 0);
    EXPECT_EQ(clock.running, 1);
    EXPECT_EQ(clock.restart, 0);
    EXPECT_EQ(clock.external_sync, 0);
    EXPECT_EQ(clock.counter, 0);
}

TEST(TempoClock, SetTempoRoundsToTenths)
{
    struct Case { float bpm; int whole; int tenths; float increment; };
    const Case cases[] = {
        {119.97f, 120, 0, 119.97f / 60.0f / 44100.0f},
        {120.94f, 120, 9, 120.94f / 60.0f / 44100.0f},
        {-5.0f, 0, 0, 0.0f},
        {90.25f, 90, 2, 90.25f / 60.0f / 44100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        t_tempo_clock clock;
        tempo_clock_init(&clock, 44100.0f);
        EXPECT_EQ(tempo_clock_set_tempo(&clock, c.bpm), c.tenths);
        EXPECT_EQ(clock.tempo_int, c.whole);
        EXPECT_EQ(clock.tempo_tenths, c.tenths);
        EXPECT_FLOAT_EQ(clock.increment, c.increment);
    }
}

// The increment is in beats per sample: 9000 / 60 / 100 would be 1.5, but it stops at 0.5, two
// samples to a beat.
TEST(TempoClock, IncrementCappedAtHalfASamplePerBeat)
{
    t_tempo_clock clock;
    tempo_clock_init(&clock, 100.0f);
    tempo_clock_set_tempo(&clock, 3000.0f);   // exactly 30 x rate: 50 beats per second
    EXPECT_EQ(clock.increment, 0.5f);
    tempo_clock_set_tempo(&clock, 9000.0f);
    EXPECT_EQ(clock.increment, 0.5f);
}

TEST(TempoClock, ExternalSync)
{
    t_tempo_clock clock;
    tempo_clock_init(&clock, 44100.0f);
    // Non-zero beforehand, so the zero below proves that switching on clears it.
    clock.counter = 7;
    EXPECT_TRUE(tempo_clock_set_external(&clock, true));
    EXPECT_EQ(clock.restart, 1);
    EXPECT_EQ(clock.counter, 0);
    EXPECT_EQ(clock.external_sync, 1);

    // While synced the tempo is recorded but the increment stays.
    const float increment = clock.increment;
    EXPECT_EQ(tempo_clock_set_tempo(&clock, 60.5f), 5);
    EXPECT_EQ(clock.tempo, 60.5f);
    EXPECT_EQ(clock.increment, increment);

    // On while on changes nothing else.
    clock.restart = 0;
    // Both fields get values that a second switch-on would overwrite if it were treated as a new
    // start.
    clock.counter = 3;
    tempo_clock_set_external(&clock, true);
    EXPECT_EQ(clock.restart, 0);
    EXPECT_EQ(clock.counter, 3);

    EXPECT_FALSE(tempo_clock_set_external(&clock, false));
    EXPECT_EQ(clock.external_sync, 0);
    // Switching off leaves the counter alone; only the change from off to on clears it.
    EXPECT_EQ(clock.counter, 3);
}
