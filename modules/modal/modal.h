// Modal data of vibrating objects: the mode shapes and frequencies of a bar,
// a marimba bar, a string, a plate and a membrane sampled on a grid, with the
// mass, damping and stiffness matrices derived from them, and the small dense
// linear algebra the builders and the modal resonators share.
//
// Threads: everything here runs on the thread that builds an instrument
// (the builders are O(n^3) in the mode count); nothing runs on the audio thread.
#pragma once

// Most modes an object may have. The builders and the modal reduction are
// dense O(n^3) products per voice clone, so 256 modes already take a good
// part of a second; the catalogue offers 1..50.
constexpr int kModalModesMax = 256;

struct t_modal_data;

// Index of a position on the object's point table: trunc(x / length * n),
// or -1 outside the table. Nothing in the modules calls these.
using t_modal_point_get = int (*)(const t_modal_data* data, float x);
using t_modal_point_set = void (*)(t_modal_data* data, float x, int value);

// Every matrix is n x n doubles, row by row; X[P][i] is shapes[P * n + i].
struct t_modal_data {
    int n;                     // grid points = modes (the grid side squared for plate and membrane)
    double* mass;              // M on the grid
    double* damping;           // C = Xinv^T diag(2 d KN_ii) Xinv: every mode decays at 4 d per second
    double* stiffness;         // K = Xinv^T (KN diag(omega^2)) Xinv
    double* shapes;            // X: displacement of mode i (column) at grid point P (row), ascending frequency
    double* inverse_shapes;    // X^-1
    double* omega;             // n mode frequencies, radians per second, in the column order of X
    t_modal_point_get point_get;
    t_modal_point_set point_set;
    int* points;               // 0, 1, ..., n - 1
    float* geometry;           // bar, marimba, string: length, stiffness (tension), density;
                               // plate, membrane: length, width, stiffness (tension), density
    int geometry_count;        // 3 or 4
};

// Builders. Each returns new modal data owned by the caller (free_modal_data),
// or null after reporting an allocation failure. They refuse (null, no
// report) a mode count outside 1..kModalModesMax and sizes that are not
// finite and above 0; the object modules report those.
t_modal_data* m_create_beam(int n, float length, float stiffness, float density, float decay);
t_modal_data* m_create_beam_marimba(int n, float length, float stiffness, float density, float decay);
t_modal_data* m_create_string(int n, float length, float tension, float density, float decay, float inharmonicity);
// n is the requested count: the grid side is round(sqrt(n)) and the data has
// side^2 modes.
t_modal_data* m_create_plate(int n, float length, float width, float stiffness, float density, float decay);
t_modal_data* m_create_membrane(int n, float length, float width, float tension, float density, float decay);

// Grid side of a plate or membrane asked for n modes: round(sqrt(n)) with the
// root taken of the single-precision value.
int modal_grid_side(int n);

// Releases data and everything it holds; null does nothing.
void free_modal_data(t_modal_data* data);

// Dense routines. Every result is a new zero-initialised allocation (malloc
// family) that the caller frees with free; null after an allocation failure,
// which is reported with the source path modules/modal/modal.
double* create_vector(int n);
float* create_float_vector(int n);
double* create_matrix(int n);
// A B, entry (i, j) summed over k = 0 .. n-1 in that order.
double* matrix_multiply(const double* a, const double* b, int n);
double* matrix_transpose(const double* a, int n);
void matrix_transpose_in_place(double* a, int n);
// Lower triangle (diagonal included) of A B^T; the upper triangle stays 0.
double* matrix_gram_lower(const double* a, const double* b, int n);
// L with L L^T = A, read from A's lower triangle.
double* cholesky(const double* a, int n);
// A^-1 of a symmetric positive definite A given by its lower triangle.
double* matrix_inverse_spd(const double* a, int n);
