// Dense linear algebra of the modal builders and the release of modal data.
#include "modules/modal/modal.h"
#include "modules/modal/modal_int.h"

#include "framework/kyt_report.h"
#include "modular/build_budget.h"

#include <cmath>
#include <cstdlib>

namespace {

// Builds the grid matrices of a vibrating object from its mode shapes and frequencies, using small
// dense routines on row-major arrays. modal_data_new makes the holder with zeroed shapes and
// omega; these must be filled before modal_matrices_from_shapes inverts the shapes through a
// Cholesky factor and derives mass, damping and stiffness. Failures travel upwards as null or
// false, and each function frees its own temporaries on the way. A partly filled holder can be
// released at any point because its unset pointers are null.
constexpr const char* kModalSource = "modules/modal/modal";

// Both factors are widened before the product, which would overflow an int from n = 46341 on. A
// negative n would become huge, so callers test the sign first.
size_t square(int n)
{
    return static_cast<size_t>(n) * static_cast<size_t>(n);
}

int point_get(const t_modal_data* data, float x)
{
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones, before the division.
    if (!data || data->geometry_count < 1 || !(data->geometry[0] > 0.0f))
        return -1;
    // With length 2 and n = 10, x = 0.5 gives 2.5 and so index 2, while x = 2 gives 10 and is
    // outside. Truncation goes towards zero, so an x less than one step below 0 still lands on
    // index 0.
    const double v = std::trunc(static_cast<double>(x) / data->geometry[0] * data->n);
    if (!(v >= 0.0 && v < data->n))
        return -1;
    return data->points[static_cast<int>(v)];
}

void point_set(t_modal_data* data, float x, int value)
{
    if (!data || data->geometry_count < 1 || !(data->geometry[0] > 0.0f))
        return;
    const double v = std::trunc(static_cast<double>(x) / data->geometry[0] * data->n);
    // A NaN position fails the comparison, so nothing is written and no NaN is cast to an int.
    if (v >= 0.0 && v < data->n)
        data->points[static_cast<int>(v)] = value;
}

}  // namespace

double* create_vector(int n)
{
    // A count below 1 still asks for one element, since calloc may return null for zero bytes and
    // callers read null as a failure. The memory is charged to the build before it is requested.
    build_charge_memory(static_cast<size_t>(n > 0 ? n : 1) * sizeof(double));
    auto* v = static_cast<double*>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(double)));
    if (!v)
        KytReportError(nullptr, kModalSource, __LINE__, "create_vector: can't allocate memory \n");
    return v;
}

float* create_float_vector(int n)
{
    build_charge_memory(static_cast<size_t>(n > 0 ? n : 1) * sizeof(float));
    auto* v = static_cast<float*>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(float)));
    if (!v)
        KytReportError(nullptr, kModalSource, __LINE__, "create_vector: can't allocate memory \n");
    return v;
}

double* create_matrix(int n)
{
    build_charge_memory((n > 0 ? square(n) : 1) * sizeof(double));
    auto* a = static_cast<double*>(calloc(n > 0 ? square(n) : 1, sizeof(double)));
    if (!a)
        KytReportError(nullptr, kModalSource, __LINE__, "create_matrix: can't allocate memory \n");
    return a;
}

double* matrix_multiply(const double* a, const double* b, int n)
{
    // The loops below add into C, so they depend on create_matrix returning zeros.
    double* c = create_matrix(n);
    if (!c)
        return nullptr;
    // Row of C by row of B: every entry still sums k = 0 .. n-1 in order, and
    // the inner loop runs along contiguous rows.
    for (int i = 0; i < n; ++i) {
        double* ci = c + static_cast<size_t>(i) * n;
        const double* ai = a + static_cast<size_t>(i) * n;
        for (int k = 0; k < n; ++k) {
            const double aik = ai[k];
            const double* bk = b + static_cast<size_t>(k) * n;
            for (int j = 0; j < n; ++j)
                ci[j] += aik * bk[j];
        }
    }
    return c;
}

double* matrix_transpose(const double* a, int n)
{
    double* t = create_matrix(n);
    if (!t)
        return nullptr;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            t[static_cast<size_t>(j) * n + i] = a[static_cast<size_t>(i) * n + j];
    return t;
}

void matrix_transpose_in_place(double* a, int n)
{
    // j starts above the diagonal so that each pair is swapped once; a full loop would swap every
    // pair back.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double t = a[static_cast<size_t>(i) * n + j];
            a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i];
            a[static_cast<size_t>(j) * n + i] = t;
        }
}

// Row j of B is column j of B^T, so both operands are read along contiguous rows. The untouched
// upper half is enough for cholesky, which reads only the lower one.
double* matrix_gram_lower(const double* a, const double* b, int n)
{
    double* g = create_matrix(n);
    if (!g)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        const double* ai = a + static_cast<size_t>(i) * n;
        for (int j = 0; j <= i; ++j) {
            const double* bj = b + static_cast<size_t>(j) * n;
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += ai[k] * bj[k];
            g[static_cast<size_t>(i) * n + j] = s;
        }
    }
    return g;
}

// Works column by column, each using the finished columns to its left. For A with rows (4, 2) and
// (2, 5), L has rows (2, 0) and (1, 2). A must be positive definite: a negative value under a root
// gives NaN, which spreads to the later columns, and the result is still not null.
double* cholesky(const double* a, int n)
{
    double* l = create_matrix(n);
    // For n below 1 the single zero element is returned before A is read.
    if (!l || n < 1)
        return l;
    const auto at = [n](const double* m, int i, int j) { return m[static_cast<size_t>(i) * n + j]; };
    const auto put = [n, l](int i, int j, double v) { l[static_cast<size_t>(i) * n + j] = v; };
    put(0, 0, std::sqrt(at(a, 0, 0)));
    for (int i = 1; i < n; ++i)
        put(i, 0, at(a, i, 0) / at(l, 0, 0));
    for (int i = 1; i < n; ++i) {
        double s = at(a, i, i);
        for (int k = 0; k < i; ++k)
            s -= at(l, i, k) * at(l, i, k);
        put(i, i, std::sqrt(s));
        for (int j = i + 1; j < n; ++j) {
            double t = at(a, j, i);
            for (int k = 0; k < i; ++k)
                t -= at(l, j, k) * at(l, i, k);
            put(j, i, t / at(l, i, i));
        }
    }
    return l;
}

double* matrix_inverse_spd(const double* a, int n)
{
    double* l = cholesky(a, n);
    if (!l)
        return nullptr;
    double* li = create_matrix(n);
    if (!li) {
        free(l);
        return nullptr;
    }
    const auto at = [n](double* m, int i, int j) -> double& { return m[static_cast<size_t>(i) * n + j]; };
    // L^-1 column by column by forward substitution.
    for (int j = 0; j < n; ++j) {
        // The inverse of a lower triangle is itself lower, so the sums start at k = j. For L with
        // rows (2, 0) and (1, 2) this gives (0.5, 0) and (-0.25, 0.5).
        at(li, j, j) = 1.0 / at(l, j, j);
        for (int i = j + 1; i < n; ++i) {
            double s = 0.0;
            for (int k = j; k < i; ++k)
                s += at(l, i, k) * at(li, k, j);
            at(li, i, j) = -s / at(l, i, i);
        }
    }
    // A^-1 = (L^-1)^T L^-1 into the factor's storage.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Terms with k < i are zero and skipped. L can be overwritten because only li is read
            // from here on. Both halves are written, since the caller multiplies with the full
            // matrix. The example gives 0.3125 and 0.25 on the diagonal and -0.125 beside it.
            double s = 0.0;
            for (int k = i; k < n; ++k)
                s += at(li, k, i) * at(li, k, j);
            at(l, i, j) = s;
            at(l, j, i) = s;
        }
    free(li);
    return l;
}

void free_modal_data(t_modal_data* data)
{
    if (!data)
        return;
    free(data->mass);
    free(data->damping);
    free(data->stiffness);
    free(data->shapes);
    free(data->inverse_shapes);
    free(data->omega);
    free(data->points);
    free(data->geometry);
    free(data);
}

t_modal_data* modal_data_new(int n, int geometry_count, const char* source, const char* failure)
{
    // The builders' matrix work grows with n³: a build that asks for more
    // than its budget stops here, before the work.
    if (!build_charge_modal_cost(n))
        return nullptr;
    // Zeroed memory matters here: every pointer not yet assigned is null, so free_modal_data can
    // clean up after any failure below.
    auto* data = static_cast<t_modal_data*>(calloc(1, sizeof(t_modal_data)));
    if (data) {
        data->n = n;
        data->geometry_count = geometry_count;
        data->point_get = point_get;
        data->point_set = point_set;
        data->geometry = static_cast<float*>(calloc(static_cast<size_t>(geometry_count), sizeof(float)));
        data->points = static_cast<int*>(calloc(static_cast<size_t>(n), sizeof(int)));
    }
    if (!data || !data->geometry || !data->points) {
        // The text goes through "%s" so that a percent sign in it is printed and not read as a
        // format.
        KytReportError(nullptr, source, __LINE__, "%s", failure);
        free_modal_data(data);
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
        data->points[i] = i;
    data->shapes = create_matrix(n);
    data->omega = create_vector(n);
    // No report here, because the two create functions have already made their own.
    if (!data->shapes || !data->omega) {
        free_modal_data(data);
        return nullptr;
    }
    return data;
}

namespace {

// Xinv^T (D Xinv) for a diagonal D given by its entries: D Xinv scales the
// rows, exactly as the full product with a diagonal matrix would.
double* congruence_diagonal(const double* xinv_t, const double* xinv, const double* d, int n)
{
    // Scaling row i by d[i] costs n^2 steps, which leaves one full product where congruence needs
    // two.
    double* scaled = create_matrix(n);
    if (!scaled)
        return nullptr;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            scaled[static_cast<size_t>(i) * n + j] = d[i] * xinv[static_cast<size_t>(i) * n + j];
    double* r = matrix_multiply(xinv_t, scaled, n);
    free(scaled);
    return r;
}

// Xinv^T (A Xinv) for a full A.
double* congruence(const double* xinv_t, const double* a, const double* xinv, int n)
{
    double* inner = matrix_multiply(a, xinv, n);
    if (!inner)
        return nullptr;
    double* r = matrix_multiply(xinv_t, inner, n);
    free(inner);
    return r;
}

}  // namespace

// Each stage runs only if the earlier ones succeeded, and the frees at the end accept null. On
// false the holder keeps what was built, for the caller to release. Call it once per holder, as
// the result pointers are overwritten without a free. Example with n = 1, X = 0.5, density 2,
// decay 3, omega 10, mass not lumped: Xinv = 2, M = 8, KN = 2, C = 48 and K = 800, so K/M is
// omega^2.
bool modal_matrices_from_shapes(t_modal_data* data, float density, float decay, bool lumped_mass,
                                bool round_omega_squared)
{
    const int n = data->n;
    const double* x = data->shapes;
    double* xinv_t = nullptr;
    double* kn = nullptr;
    double* rho = create_vector(n);
    double* h = create_vector(n);
    bool ok = rho && h;
    if (ok) {
        // Xinv = ((X X^T)^-1 X)^T.
        double* gram = matrix_gram_lower(x, x, n);
        double* gram_inv = gram ? matrix_inverse_spd(gram, n) : nullptr;
        free(gram);
        // (X X^T)^-1 X is the transpose of X^-1, so the field holds the wrong orientation until
        // the in-place transpose in the next stage.
        data->inverse_shapes = gram_inv ? matrix_multiply(gram_inv, x, n) : nullptr;
        free(gram_inv);
        ok = data->inverse_shapes != nullptr;
    }
    if (ok) {
        matrix_transpose_in_place(data->inverse_shapes, n);
        xinv_t = matrix_transpose(data->inverse_shapes, n);
        for (int i = 0; i < n; ++i)
            rho[i] = density;
        // Lumped mass puts the density on each grid point. The other form is chosen so that X^T M
        // X comes back as the density times the identity, giving every mode the same modal mass.
        if (lumped_mass) {
            data->mass = create_matrix(n);
            if (data->mass)
                for (int i = 0; i < n; ++i)
                    data->mass[static_cast<size_t>(i) * n + i] = density;
        } else if (xinv_t) {
            data->mass = congruence_diagonal(xinv_t, data->inverse_shapes, rho, n);
        }
        ok = xinv_t && data->mass;
    }
    if (ok) {
        // Modal mass KN = X^T (M X).
        double* xt = matrix_transpose(x, n);
        double* mx = matrix_multiply(data->mass, x, n);
        kn = xt && mx ? matrix_multiply(xt, mx, n) : nullptr;
        free(xt);
        free(mx);
        ok = kn != nullptr;
    }
    if (ok) {
        // The damping has to be taken from KN now, because the loop below multiplies the same
        // diagonal by omega squared.
        for (int i = 0; i < n; ++i)
            h[i] = 2.0 * decay * kn[static_cast<size_t>(i) * n + i];
        data->damping = congruence_diagonal(xinv_t, data->inverse_shapes, h, n);
        for (int i = 0; i < n; ++i) {
            double w2 = data->omega[i] * data->omega[i];
            // The detour through float drops the square to single precision before it enters the
            // double matrix, so the flag changes the low digits of K.
            if (round_omega_squared)
                w2 = static_cast<float>(w2);
            kn[static_cast<size_t>(i) * n + i] *= w2;
        }
        data->stiffness = congruence(xinv_t, kn, data->inverse_shapes, n);
        ok = data->damping && data->stiffness;
    }
    free(xinv_t);
    free(kn);
    free(rho);
    free(h);
    return ok;
}
