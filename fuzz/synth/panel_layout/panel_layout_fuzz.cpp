// Fuzzes the panel-layout scanner: any bytes give result 0 or 2, consistent
// counts, valid widget codes, the same record on a second scan, and a parsed
// layout on a module type only with a width and a widget.
#include "synth/panel_layout.h"
#include "synth/type_repository.h"

#include <cstdint>
#include <string>

namespace {

// Scans one input from its raw pointer and length, twice, and requires the two records to agree
// field by field. The same bytes then go through a module type as a C string, and whatever layout
// that type keeps is checked for a usable width and widget count. A failed check ends the process,
// which the fuzzer reports as a crash on that input.
bool SameWidget(const t_panel_widget& a, const t_panel_widget& b)
{
    return a.code == b.code && a.x == b.x && a.y == b.y && a.rangeMin == b.rangeMin && a.rangeMax == b.rangeMax &&
           a.parameterIndex == b.parameterIndex && a.name == b.name && a.items == b.items &&
           a.itemCount == b.itemCount;
}

bool SameLayout(const t_panel_layout& a, const t_panel_layout& b)
{
    // The widget counts are compared before the loop, so index i is valid in both vectors.
    if (a.width != b.width || a.widgetCount != b.widgetCount || a.acceptsFileDrop != b.acceptsFileDrop ||
        a.fileDropValue != b.fileDropValue || a.sequencerKind != b.sequencerKind || a.withSongs != b.withSongs ||
        a.widgets.size() != b.widgets.size())
        return false;
    for (size_t i = 0; i < a.widgets.size(); ++i) {
        if (!SameWidget(a.widgets[i], b.widgets[i]))
            return false;
    }
    return true;
}

void Check(bool condition)
{
    // Unlike assert, the trap stays in builds that define NDEBUG.
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    t_panel_layout first;
    t_panel_scan_position where;
    const int result = panel_layout_scan(text, size, &first, &where);
    Check(result == kPanelLayoutScanDone || result == kPanelLayoutScanRejected);
    // The position counts from 1 and is held to that only after a rejection.
    Check(result == kPanelLayoutScanDone || (where.line >= 1 && where.column >= 1));
    Check(first.widgetCount == static_cast<int>(first.widgets.size()));
    Check(first.sequencerKind >= 0 && first.sequencerKind <= 4);
    for (const t_panel_widget& widget : first.widgets) {
        Check(widget.itemCount == static_cast<int>(widget.items.size()));
        // Codes 98 to 105 are a gap: 97 and 106 pass, 98 fails.
        Check(widget.code >= 1 && widget.code <= 126 && (widget.code < 98 || widget.code > 105));
    }

    t_panel_layout second;
    second.width = 12345;  // stale contents must not survive
    Check(panel_layout_scan(text, size, &second) == result);
    Check(SameLayout(first, second));

    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Fuzz")->CreateModuleType("fuzz");
    // The fuzzer's bytes carry no terminator, so the copy supplies one for c_str().
    const std::string copy(text, size);
    type->SetPanelLayout(copy.c_str());
    if (const t_panel_layout* kept = type->GetParsedLayout())
        Check(kept->width > 0 && kept->widgetCount >= 1);
    return 0;
}
