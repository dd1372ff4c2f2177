// The theme's pango font set, for the stand-ins of platform/ that lay out
// text themselves (the text view). Never included above platform/.
#pragma once
#include <cairo.h>
#include <pango/pango.h>

// A pango context over the theme's own font set (DejaVu Sans in four faces)
// with the theme's font options, updated for cr when given; the caller unrefs it.
PangoContext* HIThemeCreatePangoContext(cairo_t* cr);
