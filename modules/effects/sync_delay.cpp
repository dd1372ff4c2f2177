// "sync_delay". Threads: tick, process and the row's law and report run on
// the audio thread; the creator, state text, set_sample_rate and destroy on
// the UI thread.
//
// State text: one line "steps_param " (one trailing blank) with the division
// index. Older instruments saved it as bare numbers, still read.
#include "modules/effects/sync_delay.h"

#include "framework/kyt_report.h"
#include "modules/tempo_sync.h"

#include <climits>
#include <cmath>
#include <istream>
#include <string>

namespace {

constexpr char kSyncDelaySource[] = "modules/effects/sync_delay";
constexpr int kStepsIndex = 1;
constexpr int kFitsIndex = 2;     // the panel's sync lamp, posted after every block
constexpr int kFirstSteps = 7;    // 4 sixteenths
constexpr float kClockThreshold = 0.1f;
constexpr float kMaxDelaySeconds = 5.0f;

t_sync_delay* as_sync_delay(t_module* m) { return static_cast<t_sync_delay*>(m); }

int saturating_add(int a, int b)
{
    // Testing against INT_MAX - b avoids the overflow itself, but it needs b to be 0 or more; the
    // callers pass a sample count or 1.
    return a > INT_MAX - b ? INT_MAX : a + b;
}

void set_steps(t_sync_delay* s, int steps)
{
    // The index and its division change together or not at all. A new division is first used at
    // the next clock measurement; the current delay length stays until then.
    if (sync_division_of(steps, &s->division))
        s->steps_param = steps;
}

// One sample: the clock, then the line.
inline float sync_delay_sample(t_sync_delay* s, float clock, float x)
{
    // The clock runs before the line, so a glide started by an edge already affects this sample.
    // The sum has to be read for the target before the restart clears it.
    if (period_clock_step(&s->clock, clock)) {
        const float target = period_clock_target(s->clock.period_sum, s->division, s->max_delay, &s->fits);
        delay_glide_start(&s->line.glide, target, s->sample_rate);
        period_clock_restart(&s->clock);
    }
    return gliding_line_sample(&s->line, x);
}

void post_fits(t_module* m)
{
    if (m->gui)
        m->gui->PushInt(m, kFitsIndex, as_sync_delay(m)->fits);
}

void sync_delay_tick(t_module* m)
{
    // Processes a single sample with the same function as the block form, so both share one clock
    // and one line and can follow each other.
    t_sync_delay* s = as_sync_delay(m);
    if (!m->buffers)
        return;
    *m->buffers[2].samples = sync_delay_sample(s, *m->buffers[0].samples, *m->buffers[1].samples);
    post_fits(m);
}

void sync_delay_process(t_module* m, int n)
{
    t_sync_delay* s = as_sync_delay(m);
    if (!m->buffers)
        return;
    const float* clock = m->buffers[0].samples;
    const float* in = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    // The clock is examined at every sample, so the measured period does not depend on the block
    // size.
    for (int i = 0; i < n; ++i)
        out[i] = sync_delay_sample(s, clock[i], in[i]);
    post_fits(m);
}

// Index 1: the division index; one outside the 25 divisions is ignored.
void apply_steps(t_module* m, const t_position& p)
{
    t_sync_delay* s = as_sync_delay(m);
    if (p.whole != s->steps_param)
        set_steps(s, p.whole);
}
int report_steps(t_module* m)
{
    return clamp_to_position(as_sync_delay(m)->steps_param);
}
void set_steps_of(t_module* m, int steps)
{
    set_steps(as_sync_delay(m), steps);
}
void read_steps(t_module* m, const std::string& value)
{
    // Going through set_steps rebuilds the division, which is not saved, and leaves the current
    // setting alone when the saved index is out of range.
    set_steps_of(m, state_atoi(value));
}
void read_bare_steps(t_module* m, std::istream& in)
{
    read_bare_numbers(in, m, set_steps_of);
}

void sync_delay_destroy(t_module* m)
{
    // The line is allocated apart from the module by the creator, so it has to be released here.
    gliding_line_free(&as_sync_delay(m)->line);
}

constexpr t_param_row kRows[] = {
    {kStepsIndex, "steps_param", apply_steps, report_steps, write_int<&t_sync_delay::steps_param>, read_steps},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kSyncDelayControls[] = {
    {"steps_param", "steps", "set delay length in steps"},
};
constexpr const char* kSyncDelayInlets[] = {"Sync Input", "Input Signal"};
constexpr const char* kSyncDelayOutlets[] = {"Output Signal"};
// The selector text holds 25 entries of three characters, one per division index: entry 0 is 1/4
// and entry 7, the default, is 4. The LED uses index 2, which has no row and is fed by post_fits
// alone.
constexpr t_type_entry kSyncDelayEntry = {
    .category = "Effects",
    .name = "Sync Delay ",
    .help =
        "{{\\b Sync Delay} \\par A delay line without feedback whose length follows a sync signal (from"
        " a Sync Lfo or a sequencer) on inlet 1: a number of steps of its clock. \\par Inlet 2 is the "
        "signal, the outlet the delayed signal. The lamp shows whether the length fits the line.\\par}"
        " ",
    .controls = kSyncDelayControls,
    .inlets = kSyncDelayInlets,
    .outlets = kSyncDelayOutlets,
    .layout =
        "WIDTH 70\n"
        "SMALL_LCD_DECO3      11, 49, 0, 0, 0, \n"
        "SMALL_LCD_TEXT_SELECTOR 16, 54, 0, 24, 1, \"1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64\", 3\n"
        "LED                  35, 9, 0, 1, 2, yellow\n"
        "WORD                 15, 66, 0, 1, 0, steps\n"
        "WORD                 16, 12, 0, 1, 0, sync\n",
};

const t_type_record sync_delay_type = {
    .name = "sync_delay",
    .create = create_sync_delay,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = sync_delay_tick,
              .process = sync_delay_process,
              .destroy = sync_delay_destroy,
              .set_sample_rate = keep_sample_rate<t_sync_delay>},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.lead = 0, .positional = read_bare_steps},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kSyncDelayEntry,
};

// Adds up whole periods from edge to edge. With edges 100 samples apart, the edge sample sets
// counter to 1, the next 99 raise it to 100, and the following edge adds that 100 to the sum.
bool period_clock_step(t_period_clock* clock, float x)
{
    if (x >= kClockThreshold && clock->gate == 0) {
        clock->period_sum = saturating_add(clock->period_sum, clock->counter);
        // Starts at 1 because the edge sample itself belongs to the new period.
        clock->counter = 1;
        clock->gate = 1;
        // The test comes before the increment: the 61st edge leaves edges at 61, and the 62nd
        // finds it above 60. Without a restart by the caller every later edge would report a
        // measurement too.
        if (clock->edges > 60)
            return true;
        ++clock->edges;
        return false;
    }
    clock->counter = saturating_add(clock->counter, 1);
    // Only a sample below the threshold arms the next edge, so a clock held high counts once. A
    // NaN passes neither comparison and leaves the gate as it is.
    if (x < kClockThreshold)
        clock->gate = 0;
    return false;
}

void period_clock_restart(t_period_clock* clock)
{
    // counter and gate are left alone, since the step has just begun a new period with them;
    // clearing them would lose a sample or count the same edge twice.
    clock->period_sum = 0;
    clock->edges = 0;
}

float period_clock_target(int period_sum, float division, float max_delay, int* fits)
{
    // A sum of 6200 samples with a division of 0.25 gives 1550. A length exactly equal to
    // max_delay is returned unchanged but counts as not fitting.
    const float measured = std::trunc(static_cast<float>(period_sum) * division);
    *fits = max_delay > measured ? 1 : 0;
    return *fits ? measured : max_delay;
}

bool sync_division_of(int steps, float* division)
{
    // The table is read only for a valid index, and on false the caller's division keeps its
    // value.
    if (steps < 0 || steps >= kSyncDivisionCount)
        return false;
    *division = sync_division_beats()[steps];
    return true;
}

t_module* create_sync_delay(const char* text)
{
    const t_creation_fields c = creation_read(sync_delay_type, text);
    if (!creation_rate_valid(c.rate, kSyncDelaySource))
        return nullptr;
    t_gliding_line line{};
    // The line is allocated before the module, so a failure here leaves nothing to undo, while a
    // failed module_new below has to free the line.
    if (!gliding_line_alloc(&line, delay_line_length_by_rate(c.rate, kSyncDelayBaseLength))) {
        KytReportError(nullptr, kSyncDelaySource, __LINE__, "can't allocate memory for delay line\n");
        return nullptr;
    }
    t_sync_delay* s = module_new<t_sync_delay>(sync_delay_type, c.name, 2, 1);
    if (!s) {
        gliding_line_free(&line);
        return nullptr;
    }
    s->sample_rate = c.rate;
    // The copy hands the line's memory to the module. From here on the destroy slot releases it,
    // and the local must not be freed.
    s->line = line;
    s->max_delay = kMaxDelaySeconds * c.rate;
    s->steps_param = kFirstSteps;
    sync_division_of(kFirstSteps, &s->division);
    // With the gate at 0, a clock that is already high on the first sample counts as an edge.
    s->clock = t_period_clock{};
    s->fits = 0;
    return s;
}
