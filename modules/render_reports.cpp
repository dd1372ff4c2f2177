// The queue of render-time reports and its interface side.
#include "modules/render_reports.h"

#include "framework/kyt_interrupt_safe_queue.h"
#include "framework/kyt_report.h"

#include <cstdio>

namespace {

// Reports waiting for the interface side. Built before main, so the audio
// thread only ever takes nodes from its pool. 256 onsets between two flushes
// are far more than a sane instrument meets.
KytInterruptSafeQueue<t_render_report> g_reports{256};

}  // namespace

bool render_report(const t_render_condition& condition, double a, double b, double c, double d)
{
    return g_reports.Push(t_render_report{&condition, {a, b, c, d}});
}

void render_report_text(const t_render_report& report, char* text, int size)
{
    if (size <= 0)
        return;
    const double* v = report.values;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is the condition's own constant text; every conversion
    // takes a double, and the unused values are ignored.
    snprintf(text, static_cast<size_t>(size), report.condition->format, v[0], v[1], v[2], v[3]);
#pragma GCC diagnostic pop
}

int render_reports_flush(void (*sink)(const t_render_report& report, void* user), void* user)
{
    int count = 0;
    t_render_report r;
    while (g_reports.Pop(r)) {
        ++count;
        if (sink) {
            sink(r, user);
            continue;
        }
        char text[2048];
        render_report_text(r, text, sizeof text);
        const t_render_condition& c = *r.condition;
        if (c.form == report_warning)
            KytReportWarning(nullptr, c.path, c.line, "%s", text);
        else
            KytLog(c.path, c.line, "%s", text);
    }
    return count;
}

uint32_t render_reports_dropped()
{
    return g_reports.DroppedCount();
}
