// The shared table of the modulated delays, filled once per process.
#include "modules/effects/effect_line.h"

#include <cmath>
#include <mutex>

namespace {

// Fills one table of three-point interpolation weights on first request, and converts pitch knob
// positions to octaves and back. Callers reach the table only through quadratic_interp_table,
// where call_once finishes the fill before the reference is returned.
t_quadratic_rows rows;
std::once_flag rows_filled;

void fill_rows()
{
    for (int i = 0; i < kQuadraticRows; ++i) {
        // Exact in float: a has six fraction bits.
        const float a = static_cast<float>(i) / 64.0f + 0.5f;
        // Row 32 has a = 1, so its weights are 0, 1, 0: the middle sample alone.
        rows.t0[i] = (a - 2.0f) * (a - 1.0f) / 2.0f;
        rows.t1[i] = (2.0f - a) * a;
        rows.t2[i] = a * (a - 1.0f) / 2.0f;
        rows.cells[i][0] = rows.t2[i];
        rows.cells[i][1] = rows.t1[i];
        rows.cells[i][2] = rows.t0[i];
        rows.cells[i][3] = 0.0f;
    }
}

}  // namespace

const t_quadratic_rows& quadratic_interp_table()
{
    std::call_once(rows_filled, fill_rows);
    return rows;
}

float pitch_coarse(float v, float offset)
{
    return v * v * 0.00011326262f + offset + v * 0.030055411f;
}

float pitch_fine(float v)
{
    // Each side keeps the base of pow at or above 0, since a negative base with exponent 1.3 gives
    // NaN.
    if (v >= 64.0f)
        return static_cast<float>(std::pow(static_cast<double>((v - 64.0f) * 0.036375f), 1.3) / 12.0);
    return static_cast<float>(-std::pow(static_cast<double>((64.0f - v) * 0.036375f), 1.3) / 12.0);
}

int pitch_fine_position(float fine)
{
    // The exponent is about 1/1.3 and the factor 1/0.036375, undoing pitch_fine; the extra 0.4
    // keeps small rounding losses from truncating to the position below.
    if (fine >= 0.0f)
        return effect_trunc(std::pow(static_cast<double>(12.0f * fine), static_cast<double>(0.7692f)) * 27.49140812384657 + 64.4);
    return effect_trunc(std::pow(static_cast<double>(-12.0f * fine), static_cast<double>(0.7692f)) * -27.49140812384657 + 64.4);
}

