// Spectrum helpers shared by tests that check where a signal's energy lies.
#pragma once

#include <cmath>
#include <vector>

namespace testspectrum {

// The frequency of the largest DFT magnitude of x between lo and hi Hz, in
// steps of step Hz (Goertzel's recursion for each frequency).
template <typename T>
double peak_frequency(const std::vector<T>& x, double rate, double lo, double hi, double step)
{
    double best = lo, best_power = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * f / rate);
        double s1 = 0, s2 = 0;
        // Through a pointer: unoptimised builds call the iterator's operators per sample.
        const T* v = x.data();
        for (const T* end = v + x.size(); v != end; ++v) {
            const double s0 = static_cast<double>(*v) + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    return best;
}

}  // namespace testspectrum
