// The five modal builders: closed-form mode shapes and frequencies of a free
// bar, a marimba bar, a string, a simply supported plate and a fixed
// membrane on a grid, turned into mass, damping and stiffness matrices.
// The rounding points (what is single precision) are part of the sound.
#include "modules/modal/modal.h"
#include "modules/modal/modal_int.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

bool positive_finite(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

bool bar_arguments_valid(int n, float length, float stiffness, float density, float decay)
{
    return n >= 1 && n <= kModalModesMax && positive_finite(length) && positive_finite(stiffness) &&
           positive_finite(density) && std::isfinite(decay);
}

double& entry(double* a, int n, int i, int j)
{
    return a[static_cast<size_t>(i) * n + j];
}

// Wavenumbers of the free bar, from which the bar and the marimba bar take
// their shapes: 4.73, 7.853, 10.996 per length, then (i + 1.5) pi per length.
void free_bar_wavenumbers(double* beta, int n, float length)
{
    const float inverse = 1.0f / length;
    const float first[3] = {4.73f, 7.853f, 10.996f};
    for (int i = 0; i < n; ++i)
        beta[i] = i < 3 ? first[i] * inverse : (static_cast<float>(i) + 1.5f) * (kPi / length);
}

// The marimba bar's tuned wavenumbers, which set its frequencies only.
void marimba_wavenumbers(double* beta, int n, float length)
{
    const float inverse = 1.0f / length;
    const float first[5] = {4.73f, 9.413f, 15.45f, 20.71f, 24.58f};
    for (int i = 0; i < n; ++i)
        beta[i] = i < 5 ? first[i] * inverse : ((static_cast<float>(i) + 1.5f) * 1.4142f) * (kPi / length);
}

// Free-free bar shape 1/2 (cosh a + cos a - sigma (sinh a + sin a)) written
// without subtracting the large hyperbolic terms; only the first half of the
// grid is evaluated (a <= beta L / 2), the rest mirrors it with (-1)^i.
void free_bar_shapes(t_modal_data* data, const double* beta, float length)
{
    const int n = data->n;
    double* x = data->shapes;
    if (n == 1) {
        x[0] = 1.0;
        return;
    }
    const float spacing = (1.0f / static_cast<float>(n - 1)) * length;
    const int computed = n % 2 == 0 ? n / 2 : (n - 1) / 2 + 1;
    for (int i = 0; i < n; ++i) {
        const double y = beta[i] * static_cast<double>(length);
        const double ch = std::cosh(y);
        // Past about 710 cosh overflows; sigma is 1 to every digit long before.
        const double sigma = std::isfinite(ch) ? (ch - std::cos(y)) / (std::sinh(y) - std::sin(y)) : 1.0;
        for (int j = 0; j < computed; ++j) {
            const float position = static_cast<float>(j) * spacing;
            const double a = beta[i] * position;
            const double e = std::exp(-a) / 2.0;
            entry(x, n, j, i) = 0.5 * (std::cos(a) + e + (e - std::sin(a)) * sigma + (std::exp(a) / 2.0) * (1.0 - sigma));
        }
    }
    for (int j = computed; j < n; ++j)
        for (int i = 0; i < n; ++i)
            entry(x, n, j, i) = (i % 2 == 0 ? 1.0 : -1.0) * entry(x, n, n - 1 - j, i);
}

t_modal_data* build_bar(int n, float length, float stiffness, float density, float decay, bool marimba)
{
    if (!bar_arguments_valid(n, length, stiffness, density, decay))
        return nullptr;
    const char* source = marimba ? "modules/modal/beam_marimba" : "modules/modal/beam";
    const char* failure = marimba ? "m_create_beam_marimba: can't allocate memory\n" : "m_create_beam: can't allocate memory\n";
    t_modal_data* data = modal_data_new(n, 3, source, failure);
    double* beta = data ? create_vector(n) : nullptr;
    if (!beta) {
        free_modal_data(data);
        return nullptr;
    }
    data->geometry[0] = length;
    data->geometry[1] = stiffness;
    data->geometry[2] = density;
    const double root = std::sqrt(static_cast<double>(stiffness / density));
    if (marimba)
        marimba_wavenumbers(beta, n, length);
    else
        free_bar_wavenumbers(beta, n, length);
    for (int i = 0; i < n; ++i)
        data->omega[i] = beta[i] * beta[i] * root;
    if (marimba)
        free_bar_wavenumbers(beta, n, length);
    free_bar_shapes(data, beta, length);
    free(beta);
    if (!modal_matrices_from_shapes(data, density, decay, false, false)) {
        free_modal_data(data);
        return nullptr;
    }
    return data;
}

// Plate and membrane: modes (p, q) on the interior points of a side x side
// grid, sorted by frequency (selection sort, the first of equal ones kept first).
t_modal_data* build_rectangle(int requested, float a, float b, float stiffness, float density, float decay,
                              bool membrane)
{
    if (!(requested >= 1 && requested <= kModalModesMax) || !positive_finite(a) || !positive_finite(b) ||
        !positive_finite(stiffness) || !positive_finite(density) || !std::isfinite(decay))
        return nullptr;
    const int side = modal_grid_side(requested);
    const int n = side * side;
    const char* source = membrane ? "modules/modal/membrane" : "modules/modal/plate";
    const char* failure = membrane ? "m_create_membrane: can't allocate memory\n" : "m_create_plate: can't allocate memory\n";
    t_modal_data* data = modal_data_new(n, 4, source, failure);
    if (!data)
        return nullptr;
    data->geometry[0] = a;
    data->geometry[1] = b;
    data->geometry[2] = stiffness;
    data->geometry[3] = density;
    const double pa = kPi / a;
    const double pb = kPi / b;
    const double ratio = static_cast<float>(stiffness / density);
    double* x = data->shapes;
    for (int p = 1; p <= side; ++p)
        for (int q = 1; q <= side; ++q) {
            const int mode = (p - 1) * side + (q - 1);
            const double kp = pa * p;
            const double kq = pb * q;
            data->omega[mode] = membrane ? std::sqrt(ratio * (kq * kq + kp * kp)) : (kp * kp + kq * kq) * std::sqrt(ratio);
            for (int k = 1; k <= side; ++k)
                for (int l = 1; l <= side; ++l)
                    entry(x, n, (k - 1) * side + (l - 1), mode) =
                        std::sin(kPi * q * l / (side + 1)) * std::sin(kPi * p * k / (side + 1));
        }
    for (int t = 0; t < n; ++t) {
        int smallest = t;
        for (int i = t + 1; i < n; ++i)
            if (data->omega[i] < data->omega[smallest])
                smallest = i;
        if (smallest == t)
            continue;
        std::swap(data->omega[t], data->omega[smallest]);
        for (int row = 0; row < n; ++row)
            std::swap(entry(x, n, row, t), entry(x, n, row, smallest));
    }
    if (!modal_matrices_from_shapes(data, density, decay, false, false)) {
        free_modal_data(data);
        return nullptr;
    }
    return data;
}

}  // namespace

int modal_grid_side(int n)
{
    return static_cast<int>(std::sqrt(static_cast<float>(n)) + 0.5f);
}

t_modal_data* m_create_beam(int n, float length, float stiffness, float density, float decay)
{
    return build_bar(n, length, stiffness, density, decay, false);
}

t_modal_data* m_create_beam_marimba(int n, float length, float stiffness, float density, float decay)
{
    return build_bar(n, length, stiffness, density, decay, true);
}

t_modal_data* m_create_string(int n, float length, float tension, float density, float decay, float inharmonicity)
{
    if (!bar_arguments_valid(n, length, tension, density, decay) || !std::isfinite(inharmonicity))
        return nullptr;
    t_modal_data* data = modal_data_new(n, 3, "modules/modal/slip", "m_create_string: can't allocate memory");
    if (!data)
        return nullptr;
    data->geometry[0] = length;
    data->geometry[1] = tension;
    data->geometry[2] = density;
    const float e2 = inharmonicity * inharmonicity;
    const float root = std::sqrt(tension / density);
    for (int i = 0; i < n; ++i) {
        const float stretch = static_cast<float>(i * i) * e2 + 1.0f;
        data->omega[i] = (i + 1) * kPi * (1.0 / length) * root * stretch;
    }
    for (int j = 1; j <= n; ++j)
        for (int i = 0; i < n; ++i) {
            const float product = static_cast<float>(j) * static_cast<float>(i + 1);
            entry(data->shapes, n, j - 1, i) = static_cast<float>(std::sin(product * kPi / (n + 1)));
        }
    if (!modal_matrices_from_shapes(data, density, decay, true, true)) {
        free_modal_data(data);
        return nullptr;
    }
    return data;
}

t_modal_data* m_create_plate(int n, float length, float width, float stiffness, float density, float decay)
{
    return build_rectangle(n, length, width, stiffness, density, decay, false);
}

t_modal_data* m_create_membrane(int n, float length, float width, float tension, float density, float decay)
{
    return build_rectangle(n, length, width, tension, density, decay, true);
}
