// The Core Graphics stand-in's records, shared by the other stand-ins of
// platform/ that draw (theme text and fills, windows). Never included above platform/.
#pragma once
#include "platform/ui/core_graphics.h"

#include <cairo.h>

#include <vector>

struct CGContext {
    struct State {
        double fill[4] = {0, 0, 0, 1};    // RGBA, 0..1
        double stroke[4] = {0, 0, 0, 1};  // RGBA, 0..1
        double lineWidth = 1.0;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
    };

    int refs = 1;
    cairo_t* cr = nullptr;               // owned
    cairo_surface_t* bitmap = nullptr;   // the target; owned reference
    unsigned char* ownData = nullptr;    // pixels the context allocated, else null
    State state;
    std::vector<State> saved;            // parallel to cairo's save stack
};

struct CGImage {
    int refs = 1;
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied; owned reference
};

// A context drawing on an existing cairo surface (a window's); takes its own reference.
CGContextRef CGContextCreateForSurface(cairo_surface_t* surface);
// The cairo filter the context's interpolation quality asks for.
cairo_filter_t CGContextFilter(CGContextRef c);
// An image holding a reference to surface (ARGB32).
CGImageRef CGImageCreateForSurface(cairo_surface_t* surface);
