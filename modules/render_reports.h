// Reports of conditions a module meets while rendering (a jet velocity out of
// range, a delay line that ran into its write position). The audio thread may
// not format, lock, allocate or write a file, and a condition can last for
// many consecutive samples, so the module keeps one flag per condition and
// queues a report only at the first sample of each onset; the interface side
// writes the queued reports later with KytLog or KytReportWarning.
//
//   static constexpr t_render_condition kJetTooFast = {
//       "modules/wave_guide/flute_resonator", __LINE__, report_log,
//       "use_flute_resonator(): Jet velocity is too high !!!\n"};
//   ...
//   if (jet_too_fast)
//       render_condition_met(f->conditions, 0, kJetTooFast);
//   else
//       render_condition_ended(f->conditions, 0);
#pragma once
#include <cstdint>

enum t_report_form : uint8_t {
    report_log = 0,       // KytLog: the log file only, when one is open
    report_warning = 1,   // KytReportWarning: the log and a note alert
};

// What is reported for one condition: the source path and line the report
// names, how it is written, and its text, a printf format whose conversions
// take the report's values as doubles ("%f", "%g"), at most four.
struct t_render_condition {
    const char* path;
    int line;
    t_report_form form;
    const char* format;
};

constexpr int kRenderReportValues = 4;

// One queued report: the condition and the values captured with it.
struct t_render_report {
    const t_render_condition* condition;
    double values[kRenderReportValues];
};

// The conditions of one module that hold at the current sample, one bit per
// condition (0..31). A field of the module's own record; audio thread only.
struct t_condition_flags {
    uint32_t active = 0;
};

// Any thread; never waits, allocates or writes. Queues one report of
// condition with up to four values; false when the queue is full and the
// report was dropped (the condition is reported again at its next onset).
bool render_report(const t_render_condition& condition, double a = 0.0, double b = 0.0, double c = 0.0,
                   double d = 0.0);

// Audio thread. Condition `bit` holds at this sample: the first sample of an
// onset queues its report (values captured now), the following samples of
// the same onset queue nothing.
inline void render_condition_met(t_condition_flags& flags, int bit, const t_render_condition& condition,
                                 double a = 0.0, double b = 0.0, double c = 0.0, double d = 0.0)
{
    const uint32_t mask = 1u << bit;
    if (flags.active & mask)
        return;
    flags.active |= mask;
    render_report(condition, a, b, c, d);
}

// Audio thread. Condition `bit` no longer holds: its next onset is reported.
inline void render_condition_ended(t_condition_flags& flags, int bit)
{
    flags.active &= ~(1u << bit);
}

// The formatted text of a report (cut to size - 1 characters).
void render_report_text(const t_render_report& report, char* text, int size);

// The one interface thread (its timer, or a tool between blocks). Writes
// every queued report, oldest first, with KytLog or KytReportWarning as its
// condition says, or hands each to sink instead when one is given (tests).
// The number of reports taken from the queue.
int render_reports_flush(void (*sink)(const t_render_report& report, void* user) = nullptr,
                         void* user = nullptr);

// Reports dropped because the queue was full, since the start.
uint32_t render_reports_dropped();
