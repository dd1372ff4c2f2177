// The blown pipes' jet drive: its coefficients, tables, per-sample step,
// parameters and state text.
#include "modules/wave_guide/jet_drive.h"

#include "framework/kyt_report.h"
#include "modules/module_support.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>

// The jet's own reports name the file the flute and the organ share.
static const char* const kSource = "modules/wave_guide/flute_common";

const t_flute_defaults kFluteDefaults = {
    .canal_length = 0.065512f, .canal_height = 0.001f, .flue_labium_dist = 0.003961f, .jet_width = 0.012961f,
    .jet_width_max = 0.05f, .delta_c = 0.00899f, .delta_m = 0.00674f, .labium_range = 0.001f,
    .jet_ampli_cst = 1.02f, .jet_ampli_range = 5.0f, .b_constant = 0.4f, .vortex_ampli = 0.98f,
    .vortex_range = 5.0f, .noise_ampli = 0.12f, .noise_range = 10.0f, .kappa = 0.98f,
};
const t_flute_defaults kOrganDefaults = {
    .canal_length = 0.098031f, .canal_height = 0.002f, .flue_labium_dist = 0.003331f, .jet_width = 0.012362f,
    .jet_width_max = 0.04f, .delta_c = 0.0089f, .delta_m = 0.00674f, .labium_range = 0.002f,
    .jet_ampli_cst = 0.8614f, .jet_ampli_range = 10.0f, .b_constant = 0.45f, .vortex_ampli = 0.47244f,
    .vortex_range = 2.5f, .noise_ampli = 1.181f, .noise_range = 120.0f, .kappa = 0.92f,
};

namespace {

constexpr float kTwoPi = 6.2831855f;

// The mouth coefficients of one jet (the instrument's or a note's).
struct t_mouth {
    float Sm, inv_Sm, YLp, M, Cm, Y, Cd, Sv, C4, C5, C6;
};

// From the jet width W, the flue-labium distance d, delta_d and the bore
// area A, with the instrument's period, end corrections and L'.
t_mouth mouth_of(const t_flute* f, float W, float d, float delta_d, float A)
{
    const float T = 1.0f / f->fs;
    t_mouth m{};
    m.Sm = W * d;
    m.inv_Sm = 1.0f / m.Sm;
    m.Y = 0.0024257242f * A;
    m.YLp = m.Y * f->Lp;
    m.M = (f->delta_c + f->delta_m) * 1.2f / m.Sm / T;
    m.Cm = static_cast<float>((static_cast<double>(f->delta_c) * 0.5 + static_cast<double>(f->delta_m)) *
                              1.2000000476837158 / static_cast<double>(m.Sm) / static_cast<double>(T));
    m.Cd = 1.2f * delta_d / (T * m.Sm);
    const double s = 1.639344262295082 / static_cast<double>(m.Sm);
    m.Sv = static_cast<float>(s * s * -0.6000000238418579);
    const float YM = m.Y * m.M;
    m.C4 = 1.0f / (1.0f + YM - m.YLp);
    m.C5 = YM - m.YLp - 1.0f;
    m.C6 = YM - 2.0f * m.YLp;
    return m;
}

int floor_to_int(float x)
{
    return float_to_int(std::floor(x));
}

// The jet delay at the minimum velocity for distance d.
int delay_at_min_velocity(const t_flute* f, float d)
{
    const float T = 1.0f / f->fs;
    return floor_to_int(d / (f->convection_factor * 1.0f * T));
}

// Cells of the jet line for the present convection factor.
int jet_cells(const t_flute* f)
{
    const float T = 1.0f / f->fs;
    // At very low sample rates the jet is shorter than one sample: it still
    // needs one cell, or the line has no first, middle or last.
    return std::max(1, std::min(floor_to_int(0.009f / (1.0f * f->convection_factor * T)), f->jet_capacity));
}

// x_max = (upper deflection limit) x 2 x 1/(h b), and the tanh count.
int tanh_count_for(float x_max)
{
    return float_to_int((x_max + x_max) * 999.99994f + 1.0f);
}

}  // namespace

// Coefficients ----------------------------------------------------------------

void flute_mouth_coefficients(t_flute* f)
{
    const float T = 1.0f / f->fs;
    f->Lp = (1.0f / (T * T)) * 0.0002779675f;
    const t_mouth m = mouth_of(f, f->jet_width, f->flue_labium_dist, f->delta_d, f->bore_area);
    f->Sm = m.Sm;
    f->inv_Sm = m.inv_Sm;
    f->YLp = m.YLp;
    f->M = m.M;
    f->Cm = m.Cm;
    f->Y = m.Y;
    f->Cd = m.Cd;
    f->Sv = m.Sv;
    f->C4 = m.C4;
    f->C5 = m.C5;
    f->C6 = m.C6;
    f->V = f->Sv * f->vortex_ampli;
}

void flute_bore_area(t_flute* f, float area)
{
    f->bore_area = area;
    f->Y = 0.0024257242f * area;
    f->YLp = f->Y * f->Lp;
    const float YM = f->Y * f->M;
    f->C4 = 1.0f / (1.0f + YM - f->YLp);
    f->C5 = YM - f->YLp - 1.0f;
    f->C6 = YM - 2.0f * f->YLp;
}

void flute_update_control(const t_flute* f, t_flute_control* c)
{
    const t_mouth m = mouth_of(f, c->jet_width, c->flue_labium_dist, c->delta_d, c->bore_area);
    c->inv_Sm = m.inv_Sm;
    c->hW = f->canal_height * c->jet_width;
    c->delay_at_min_velocity = delay_at_min_velocity(f, f->flue_labium_dist);
    c->hbW = f->canal_height * f->b_constant * c->jet_width;
    c->Y = m.Y;
    c->YLp = m.YLp;
    c->Cm = m.Cm;
    c->Cd = m.Cd;
    c->Sv = m.Sv;
    c->C4 = m.C4;
    c->C5 = m.C5;
    c->C6 = m.C6;
}

// The width-dependent values: h W, 1/(h b), x_max, h b W.
static void jet_shape(t_flute* f)
{
    f->hW = f->canal_height * f->jet_width;
    f->inv_hb = 1.0f / (f->canal_height * f->b_constant);
    f->x_max = f->upper_deflection * 2.0f * f->inv_hb;
    f->hbW = f->canal_height * f->b_constant * f->jet_width;
}

// Tables ----------------------------------------------------------------------

void flute_fill_jet_table(t_flute* f)
{
    const float T = 1.0f / f->fs;
    const double pi = 3.141592653589793;
    // Every row past the first holds the coefficients of 0.0041 m: the
    // voicings were tuned with this table. Rows 0 and 1 are computed; the
    // others are row 1's numbers, which flute_jet_coef reads for them
    // (without 7,900 tangents at every flute's creation).
    for (int r = 0; r < kJetStoredRows; ++r) {
        const float x = r == 0 ? 0.001f : 0.0041f;
        const float x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x;
        const float e = 0.1327693f - 4.493489f * x + 7136.104f * x2 - 1193635.5f * x3 + 8.9756848e7f * x4 -
                        3.251015424e9f * x5 + 4.59870208e10f * x6;
        const float e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e, e6 = e5 * e;
        const double g = 0.6651572295 + 6709.031322928 * e - 25252.2060838067 * e2 + 45099.346665405 * e3 -
                         44052.2107227077 * e4 + 21998.7665730302 * e5 - 4347.72295782346 * e6;
        const float c = static_cast<float>(1.0 - std::cosh(static_cast<double>(static_cast<float>(g)) * 0.004));
        const float e_scaled = e * f->inv_hb;
        t_jet_coef* row = f->jet_table + r * kJetColumns;
        for (int j = 0; j < kJetColumns; ++j) {
            const float w = e_scaled * static_cast<float>(j + 1);
            const double angle = static_cast<double>(0.15915494f * w) * static_cast<double>(T) * pi;
            const float k =
                static_cast<float>(std::tan(angle) * (2.0 * pi) * (1.0 / pi) / static_cast<double>(T)) * T;
            const float D = 2.0f * k + (4.0f + k * k);
            row[j].b0 = 2.0f * k / D * std::fabs(c / w);
            row[j].a1 = (2.0f * k * k - 8.0f) / D;
            row[j].a2 = (k * k - 2.0f * k + 4.0f) / D;
        }
    }
}

namespace {

// float(tanh(a)) in double, as the table always held it, at about half the
// cost (a flute's creation fills 20,000 entries). Away from 0, tanh |x| is
// 1 - 2 / (e^2|x| + 1): one exp, within a few units in the last place of
// double of the true value, as libm's tanh is. Where any value within 1e-12
// of that (a thousand times both errors) rounds to the same float, so does
// libm's tanh; where not (about once in 10^5 entries), and near 0 (where the
// subtraction would lose digits), libm's tanh is asked. libm's tanh is odd.
float float_tanh(float a)
{
    const double x = static_cast<double>(a);
    const double ax = std::fabs(x);
    if (!(ax >= 0.5))   // NaN too
        return static_cast<float>(std::tanh(x));
    const double y = 1.0 - 2.0 / (std::exp(ax + ax) + 1.0);
    const float low = static_cast<float>(y - 1e-12), high = static_cast<float>(y + 1e-12);
    if (low != high)
        return static_cast<float>(std::tanh(x));
    return x < 0.0 ? -low : low;
}

}  // namespace

void flute_fill_tanh_table(t_flute* f)
{
    f->tanh_count = std::min(tanh_count_for(f->x_max), f->tanh_capacity);
    float a = -f->x_max;
    for (int k = 0; k < f->tanh_count; ++k) {
        f->tanh_table[k] = float_tanh(a);
        a += 0.001f;
    }
}

void flute_reset_jet_line(t_flute* f)
{
    f->n_jet_cells = jet_cells(f);
    relink_chained_list_float(f->jet_line, f->n_jet_cells);
    f->delay_at_min_velocity = std::min(delay_at_min_velocity(f, f->flue_labium_dist), f->n_jet_cells);
    f->current_delay = f->delay_at_min_velocity;
    f->jet_write = f->jet_line->first;
    f->jet_read = f->jet_write;
    for (int k = 1; k < f->current_delay; ++k)
        f->jet_read = f->jet_read->next;
}

int flute_jet_row(const t_flute* f)
{
    const int row = floor_to_int((f->flue_labium_dist - 0.001f) / 0.0001f);
    return std::clamp(row, 0, kJetRows - 1);
}

// Construction ----------------------------------------------------------------

bool flute_init(t_flute* f, const t_flute_defaults& d, float fs, int block_size)
{
    const float T = 1.0f / fs;
    f->block_size = block_size;
    f->fs = fs;
    f->current_column = -1;
    f->noise_w = std::numeric_limits<float>::quiet_NaN();
    f->canal_length = d.canal_length;
    f->canal_length_range = 0.15f;
    f->canal_length_min = 0.01f;
    f->canal_height = d.canal_height;
    f->delta_d = 0.004f;
    f->delta_d_range = 0.01f;
    f->flue_labium_dist = d.flue_labium_dist;
    f->fld_min = kJetMinFlueLabiumDist;
    f->fld_max = kJetMaxFlueLabiumDist;
    f->fld_spacing = 0.0001f;
    f->jet_width = d.jet_width;
    f->jet_width_max = d.jet_width_max;
    f->jet_width_min = 0.001f;
    f->bore_area = 2.1e-4f;
    f->delta_c = d.delta_c;
    f->delta_m = d.delta_m;
    f->labium_position = 0.0f;
    f->labium_range = d.labium_range;
    f->min_jet_velocity = 1.0f;
    f->convection_factor = 0.4f;
    f->jet_ampli_cst = d.jet_ampli_cst;
    f->jet_ampli_range = d.jet_ampli_range;
    f->b_constant = d.b_constant;
    f->vortex_ampli = d.vortex_ampli;
    f->vortex_range = d.vortex_range;
    f->noise_ampli = d.noise_ampli;
    f->noise_range = d.noise_range;
    f->noise_scale = 0.036f;
    f->noise_gain = f->noise_ampli * 0.036f;
    f->rand_scale = 9.313225746154785e-10f;
    f->max_jet_velocity = 100.0f;
    f->first_column_velocity = 1.0f;
    f->St_max_noise = 0.1f;
    f->lower_deflection = -2.0f * f->canal_height;
    f->upper_deflection = 2.0f * f->canal_height;
    f->columns_per_velocity = 1.0f;
    f->tanh_scale = 999.99994f;
    f->delta_jet_filter = 1.0f;
    f->kappa = d.kappa;
    jet_shape(f);
    f->ku = T / (1.2f * f->canal_length);
    f->convection_delay_factor = f->flue_labium_dist / (T * f->convection_factor);
    f->noise_freq_factor = T * f->St_max_noise * kTwoPi / f->canal_height;
    flute_mouth_coefficients(f);

    // The tables and the line, sized for the limits state text may reach.
    f->tanh_capacity = tanh_count_for(f->upper_deflection * 2.0f / (kJetMinCanalHeight * kJetMinBConstant)) + 2;
    f->jet_capacity = floor_to_int(0.009f / (1.0f * kJetMinConvectionFactor * T)) + 1;
    f->jet_table = static_cast<t_jet_coef*>(wave_guide_calloc(kJetStoredRows * kJetColumns, sizeof(t_jet_coef)));
    if (!f->jet_table) {
        KytReportError(nullptr, kSource, __LINE__, "make_jet_coef_table(): Cannot allocate memory for W table\n");
        return false;
    }
    KytLog(kSource, __LINE__, "jet filter: Vj min jet coef =");
    KytLog(kSource, __LINE__, "jet filter: Vj max jet coef =");
    KytLog(kSource, __LINE__, "jet filter: Vj step jet coef =");
    flute_fill_jet_table(f);
    f->jet_line = create_chained_list_float(f->jet_capacity, jet_cells(f));
    if (!f->jet_line)
        return false;
    flute_reset_jet_line(f);
    f->tanh_table = static_cast<float*>(wave_guide_calloc(static_cast<size_t>(f->tanh_capacity), sizeof(float)));
    if (!f->tanh_table) {
        KytReportError(nullptr, kSource, __LINE__, "make_tanh_table(): Cannot allocate memory\n");
        return false;
    }
    flute_fill_tanh_table(f);
    f->controls = static_cast<t_flute_control*>(wave_guide_calloc(kWaveGuideNotes, sizeof(t_flute_control)));
    if (!f->controls) {
        KytReportError(nullptr, kSource, __LINE__,
                       "create_flute_control(): Can't allocate memory the flute_contol list\n");
        return false;
    }
    for (int k = 0; k < kWaveGuideNotes; ++k) {
        t_flute_control* c = &f->controls[k];
        c->note = k;
        c->delay_at_min_velocity = f->delay_at_min_velocity;
        c->delta_d = f->delta_d;
        c->pressure_scale = 500.0f;
        c->output_gain = 0.002f;
        c->jet_width = f->jet_width;
        c->flue_labium_dist = f->flue_labium_dist;
        c->hbW = f->hbW;
        c->inv_Sm = f->inv_Sm;
        c->hW = f->hW;
        c->bore_area = f->bore_area;
        c->YLp = f->YLp;
        c->Cm = f->Cm;
        c->Y = f->Y;
        c->Cd = f->Cd;
        c->Sv = f->Sv;
        c->C4 = f->C4;
        c->C5 = f->C5;
        c->C6 = f->C6;
    }
    f->current_row = flute_jet_row(f);
    return true;
}

void flute_destroy(t_module* m)
{
    auto* f = static_cast<t_flute*>(m);
    free(f->controls);
    f->controls = nullptr;
    free_chained_list_float(f->jet_line);
    f->jet_line = nullptr;
    free(f->jet_table);
    f->jet_table = nullptr;
    free(f->tanh_table);
    f->tanh_table = nullptr;
    if (f->inner)
        module_free_tree(f->inner);
    f->inner = nullptr;
    KytLog(kSource, __LINE__, "free_flute_resonator(): I was in free_flute()\n");
}

// The per-sample step -----------------------------------------------------------

// Reports a condition once per onset.
static void condition(t_flute* f, int bit, bool holds)
{
    if (holds)
        render_condition_met(f->conditions, bit, f->reports[bit]);
    else
        render_condition_ended(f->conditions, bit);
}

// The jet and mouth state back at rest.
void flute_jet_rest(t_flute* f)
{
    f->Uj = f->Uf = f->Pm = f->X = 0.0f;
    f->G = f->Gp = 0.0f;
    f->pm1 = f->pm2 = f->pp1 = f->pp2 = f->Q1 = f->Q2 = 0.0f;
    f->fx1 = f->fx2 = 0.0f;
    f->ny1 = f->ny2 = f->nx1 = f->nx2 = 0.0f;
}

float jet_drive_step(t_flute* f, float gate, float pressure, t_cell_float* bore_read, t_cell_float* bore_write,
                     bool may_lengthen, float Uj0, int32_t draw)
{
    // 1-2: the jet velocities driven by the blowing pressure.
    const float P = std::max(f->pressure_scale * pressure, 0.0f);
    f->Uj = (f->Uj * f->Uj * -0.6f - f->Pm + P) * f->ku + f->Uj;
    f->Uf = (P + f->Uf * f->Uf * -0.6f) * f->ku + f->Uf;
    const bool lost = std::isnan(f->Uj) || std::isnan(f->Uf);
    if (!(f->Uj >= 0.0f))
        f->Uj = 0.0f;
    condition(f, jet_too_fast, f->Uf > f->max_jet_velocity || std::isnan(f->Uf));
    if (lost)
        flute_jet_rest(f);

    // 3: the jet's deflection at the labium and the flow it brings in.
    const float eta = std::clamp(f->jet_read->value * f->jet_ampli_cst, f->lower_deflection, f->upper_deflection);
    const int i =
        std::clamp(float_to_int(((eta - f->labium_position) * f->inv_hb + f->x_max) * f->tanh_scale) + 1, 0,
                   f->tanh_count - 1);
    const float K = f->hbW * f->Uj;
    const float Gp = f->G;
    f->Gp = Gp;
    f->G = K * (1.0f + f->tanh_table[i]);

    // 4-5: the convection delay and filter column of the free jet velocity.
    int target, column;
    if (f->Uf <= f->first_column_velocity) {
        target = f->delay_at_min_velocity;
        column = 0;
    } else {
        target = floor_to_int(f->convection_delay_factor / f->Uf);
        column = std::clamp(floor_to_int((f->Uf - f->first_column_velocity) * f->columns_per_velocity), 0,
                            kJetColumns - 1);
    }
    if (column != f->current_column && gate != 0.0f) {
        const t_jet_coef& c = flute_jet_coef(f, f->current_row, column);
        f->b0 = c.b0;
        f->a1 = c.a1;
        f->a2 = c.a2;
        f->current_column = column;
    }

    // 6: one cell shorter per sample, or one longer when the module allows.
    if (f->current_delay > target) {
        f->jet_read = f->jet_read->previous;
        condition(f, jet_line_short, f->jet_read == f->jet_write);
        --f->current_delay;
    } else if (target >= f->current_delay + 2 && may_lengthen) {
        f->G = Gp;
        f->jet_read = f->jet_read->next;
        condition(f, jet_line_long, f->jet_read == f->jet_write);
        ++f->current_delay;
    }

    // 7: the jet filter, fed from the line's own history.
    const float x = ((f->G - K) * -0.38f + 0.63661975f * f->X) * f->inv_Sm;
    const float y1 = f->jet_write->next->value;
    const float y2 = f->jet_write->next->next->value;
    const float y = f->b0 * (x - f->fx2) - f->a1 * y1 - f->a2 * y2;
    f->fx2 = f->fx1;
    f->fx1 = x;
    f->jet_write->value = y;
    f->jet_write = f->jet_write->previous;
    f->jet_read = f->jet_read->previous;

    // 8: turbulence noise, band-limited around the jet's Strouhal frequency.
    const float r = static_cast<float>(draw) * f->rand_scale - 1.0f;
    const float w = Uj0 * f->noise_freq_factor;
    if (!(w == f->noise_w)) {
        f->noise_w = w;
        f->noise_D = 2.0f * w + (w * w + 4.0f);
        f->noise_c1 = (2.0f * w * w - 8.0f) / f->noise_D;
        f->noise_c2 = (w * w + 4.0f - 2.0f * w) / f->noise_D;
    }
    const float noise =
        f->noise_gain * f->Uj * 2.0f * f->Uj * w / f->noise_D * (r - f->nx2) - f->noise_c1 * f->ny1 - f->noise_c2 * f->ny2;
    f->ny2 = f->ny1;
    f->ny1 = noise;
    f->nx2 = f->nx1;
    f->nx1 = r;

    // 9-10: the mouth.
    const float pm = f->kappa * bore_read->value;
    const float Q = f->Uj * f->hW;
    const float X2 = f->X * f->X;
    const float v = f->X > 0.0f ? f->V * X2 : -f->V * X2;
    const float pp = f->C4 * (f->C6 * (f->pp1 - f->pm1) + f->C5 * pm + f->YLp * (f->pp2 - f->pm2) +
                              f->Cd * (f->G - f->Gp) + f->Cm * (Q - f->Q1) + f->Lp * (2.0f * f->Q1 - Q - f->Q2) + v +
                              noise);
    f->Pm = pp + pm;
    f->X = (pp - pm) * f->Y;
    f->Q2 = f->Q1;
    f->Q1 = Q;
    f->pm2 = f->pm1;
    f->pm1 = pm;
    f->pp2 = f->pp1;
    f->pp1 = pp;
    bore_write->value = pp;
    return f->output_gain * (pp + pm);
}

// Parameters ------------------------------------------------------------------

namespace {

t_flute* flute_of(t_module* m)
{
    return static_cast<t_flute*>(m);
}

float scaled(float range, double p)
{
    return static_cast<float>(static_cast<double>(range) * 0.007874 * p);
}

int answer(double v)
{
    return double_to_int(v);
}

// The distance-dependent values after a new flue-labium distance.
void distance_changed(t_flute* f)
{
    const float T = 1.0f / f->fs;
    f->convection_delay_factor = f->flue_labium_dist / (T * f->convection_factor);
    f->delay_at_min_velocity = std::min(delay_at_min_velocity(f, f->flue_labium_dist), f->n_jet_cells);
}

void apply_vortex(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->vortex_ampli = scaled(f->vortex_range, p.value);
    f->V = f->vortex_ampli * f->Sv;
}
int report_vortex(t_module* m)
{
    const t_flute* f = flute_of(m);
    return answer(static_cast<double>(f->vortex_ampli) / f->vortex_range * 127.0);
}

void apply_noise(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->noise_ampli = scaled(f->noise_range, p.value);
    f->noise_gain = f->noise_ampli * 0.036f;
}
int report_noise(t_module* m)
{
    const t_flute* f = flute_of(m);
    return answer(static_cast<double>(f->noise_ampli) / f->noise_range * 127.0);
}

void apply_canal_length(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->canal_length = static_cast<float>(0.15 * 0.007874 * (static_cast<double>(p.value) + 1.0) + 0.01);
    f->ku = 0.8333333f / (f->canal_length * f->fs);
}
int report_canal_length(t_module* m)
{
    return answer(static_cast<double>(flute_of(m)->canal_length) / 0.15 * 127.0);
}

void apply_labium(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->labium_position =
        static_cast<float>(static_cast<double>(f->labium_range) * 0.015625 * (static_cast<double>(p.value) - 64.0));
}
int report_labium(t_module* m)
{
    const t_flute* f = flute_of(m);
    return answer(static_cast<double>(f->labium_position) / f->labium_range * 64.0) + 63;
}

void apply_delta_d(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->delta_d = static_cast<float>(0.01 * 0.007874 * (static_cast<double>(p.value) + 1.0));
    f->Cd = static_cast<float>(1.2 * static_cast<double>(f->delta_d) * f->fs / f->Sm);
}
int report_delta_d(t_module* m)
{
    return answer(static_cast<double>(flute_of(m)->delta_d) / 0.01 * 127.0);
}

void apply_jet_width(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    if (p.value != 0.0f)
        f->jet_width = static_cast<float>(static_cast<double>(f->jet_width_max - f->jet_width_min) * 0.007874 *
                                              static_cast<double>(p.value) +
                                          f->jet_width_min);
    f->hW = f->canal_height * f->jet_width;
    f->hbW = f->canal_height * f->b_constant * f->jet_width;
    flute_mouth_coefficients(f);
}
int report_jet_width(t_module* m)
{
    const t_flute* f = flute_of(m);
    return answer(static_cast<double>(f->jet_width - f->jet_width_min) / (f->jet_width_max - f->jet_width_min) * 127.0);
}

void apply_jet_ampli(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->jet_ampli_cst = scaled(f->jet_ampli_range, static_cast<double>(p.value) + 1.0);
}
int report_jet_ampli(t_module* m)
{
    const t_flute* f = flute_of(m);
    return answer(static_cast<double>(f->jet_ampli_cst) / f->jet_ampli_range * 127.0);
}

void apply_distance(t_module* m, const t_position& p)
{
    t_flute* f = flute_of(m);
    f->flue_labium_dist = static_cast<float>((0.009 - 0.001) * 0.007874 * static_cast<double>(p.value) + 0.001);
    distance_changed(f);
    flute_mouth_coefficients(f);
}
int report_distance(t_module* m)
{
    return answer((static_cast<double>(flute_of(m)->flue_labium_dist) - 0.001) / (0.009 - 0.001) * 127.0);
}

int report_zero(t_module*)
{
    return 0;
}

// State text ------------------------------------------------------------------

// What a taken value sets off. The flags gather while a block is read and
// each runs once at its end (flute_after_read), after every value of the
// block is in: the result is the one of running them after the triggering
// line and every later one, and reading stays linear in the text (the tanh
// table alone is 160001 entries).
enum t_recompute : unsigned {
    again_ku = 1,
    again_tanh = 2,      // h W, 1/(h b), x_max, the tanh table, h b W, the jet filter table
    again_cd = 4,
    again_mouth = 8,     // 1/S_m, L' ... C_6, V
    again_distance = 16, // convection delay factor, delay at the minimum velocity
    again_line = 32,     // the jet filter table, the convection delay factor, the jet line
    again_jet_table = 64,  // the jet filter table (a new delta_jet_filter)
};

void recompute(t_flute* f)
{
    const unsigned again = f->state_dirty;
    const float T = 1.0f / f->fs;
    if (again & again_ku)
        f->ku = 0.8333333f / (f->fs * f->canal_length);
    if (again & again_tanh) {
        jet_shape(f);
        flute_fill_tanh_table(f);
        flute_fill_jet_table(f);
    }
    if (again & again_cd)
        f->Cd = 1.2f * f->delta_d / (T * f->Sm);
    if (again & again_mouth)
        flute_mouth_coefficients(f);
    if (again & again_distance)
        distance_changed(f);
    if (again & again_jet_table)
        flute_fill_jet_table(f);
    if (again & again_line) {
        flute_fill_jet_table(f);
        f->convection_delay_factor = f->flue_labium_dist / (T * f->convection_factor);
        flute_reset_jet_line(f);
    }
}

// A state value: taken when it is a finite number within [lo, hi], not 0,
// and more than a relative 1e-5 away from the stored one. The values whose
// parameter positions reach 0 (the vortex and noise amplitudes, the labium
// position) take a written 0 as well, so that a voicing saved with them at 0
// comes back so; a word that is no number is never taken.
bool take(const std::string& text, float stored, float lo, float hi, float* out, bool zero_taken = false)
{
    float v = 0.0f;
    if (!state_read_float(text, &v) || !(v >= lo && v <= hi))
        return false;
    if (v == 0.0f) {
        if (!zero_taken || stored == 0.0f)
            return false;
    } else if (std::fabs(static_cast<double>(stored) / static_cast<double>(v) - 1.0) <= 1e-5) {
        return false;
    }
    *out = v;
    return true;
}

constexpr float kAny = 3.4e38f;

// A state row's reader: the value, what taking it does at once, and the
// recomputations it sets off at the block's end.
template <float t_flute::*Field>
void read_value(t_module* m, const std::string& text, float lo, float hi, unsigned again, void (*also)(t_flute*),
                bool zero_taken = false)
{
    t_flute* f = flute_of(m);
    float v;
    if (take(text, f->*Field, lo, hi, &v, zero_taken)) {
        f->*Field = v;
        if (also)
            also(f);
        f->state_dirty |= again;
    }
}

void read_canal_length(t_module* m, const std::string& t)
{
    read_value<&t_flute::canal_length>(m, t, -kAny, kAny, again_ku, [](t_flute* f) {
        f->ku = 0.8333333f / (f->fs * f->canal_length);
    });
}
void read_canal_height(t_module* m, const std::string& t)
{
    read_value<&t_flute::canal_height>(m, t, kJetMinCanalHeight, kJetMaxCanalHeight, again_tanh, [](t_flute* f) {
        f->noise_freq_factor = f->St_max_noise * kTwoPi / (f->fs * f->canal_height);
        f->labium_range = f->canal_height * 0.5f;
    });
}
void read_delta_d(t_module* m, const std::string& t)
{
    read_value<&t_flute::delta_d>(m, t, -kAny, kAny, again_cd, nullptr);
}
void read_distance(t_module* m, const std::string& t)
{
    // A distance is limited to the rows of the jet filter table.
    t_flute* f = flute_of(m);
    float v;
    if (take(t, f->flue_labium_dist, -kAny, kAny, &v)) {
        f->flue_labium_dist = std::clamp(v, kJetMinFlueLabiumDist, kJetMaxFlueLabiumDist);
        f->Sm = f->jet_width * f->flue_labium_dist;
        f->state_dirty |= again_mouth | again_distance;
    }
}
void read_jet_width(t_module* m, const std::string& t)
{
    const t_flute* f = flute_of(m);
    read_value<&t_flute::jet_width>(m, t, f->jet_width_min, f->jet_width_max, again_tanh | again_mouth,
                                    [](t_flute* g) { g->Sm = g->jet_width * g->flue_labium_dist; });
}
void read_delta_c(t_module* m, const std::string& t)
{
    read_value<&t_flute::delta_c>(m, t, -kAny, kAny, again_mouth, nullptr);
}
void read_delta_m(t_module* m, const std::string& t)
{
    read_value<&t_flute::delta_m>(m, t, -kAny, kAny, 0, nullptr);
}
void read_labium(t_module* m, const std::string& t)
{
    const t_flute* f = flute_of(m);
    read_value<&t_flute::labium_position>(m, t, -f->labium_range, f->labium_range * 0.984375f, 0, nullptr, true);
}
void read_convection(t_module* m, const std::string& t)
{
    read_value<&t_flute::convection_factor>(m, t, kJetMinConvectionFactor, kJetMaxConvectionFactor, again_line,
                                            nullptr);
}
void read_jet_ampli(t_module* m, const std::string& t)
{
    read_value<&t_flute::jet_ampli_cst>(m, t, -kAny, kAny, 0, nullptr);
}
void read_b(t_module* m, const std::string& t)
{
    read_value<&t_flute::b_constant>(m, t, kJetMinBConstant, kJetMaxBConstant, again_tanh, nullptr);
}
void read_vortex(t_module* m, const std::string& t)
{
    read_value<&t_flute::vortex_ampli>(m, t, -kAny, kAny, 0, [](t_flute* f) { f->V = f->vortex_ampli * f->Sv; },
                                       true);
}
void read_noise(t_module* m, const std::string& t)
{
    read_value<&t_flute::noise_ampli>(m, t, -kAny, kAny, 0,
                                      [](t_flute* f) { f->noise_gain = f->noise_ampli * 0.036f; }, true);
}
void read_st(t_module* m, const std::string& t)
{
    read_value<&t_flute::St_max_noise>(m, t, -kAny, kAny, 0, [](t_flute* f) {
        f->noise_freq_factor = f->St_max_noise * kTwoPi / (f->fs * f->canal_height);
    });
}
void read_delta_jet_filter(t_module* m, const std::string& t)
{
    read_value<&t_flute::delta_jet_filter>(m, t, -kAny, kAny, again_jet_table, nullptr);
}

// The state rows in the order of the state text (reported quietly: the
// report rows follow in the order the panel is told after reading), then
// the report rows.
constexpr int kQuiet = row_quiet;

}  // namespace

const t_param_row kFluteRows[kFluteRowCount] = {
    {3, "canal_length", apply_canal_length, report_canal_length, write_float<&t_flute::canal_length>,
     read_canal_length, kQuiet},
    {kStateOnly, "canal_height", nullptr, nullptr, write_float<&t_flute::canal_height>, read_canal_height},
    {7, "delta_d", apply_delta_d, report_delta_d, write_float<&t_flute::delta_d>, read_delta_d, kQuiet},
    {12, "flue_labium_dist", apply_distance, report_distance, write_float<&t_flute::flue_labium_dist>, read_distance,
     kQuiet},
    {9, "jet_width", apply_jet_width, report_jet_width, write_float<&t_flute::jet_width>, read_jet_width, kQuiet},
    {kStateOnly, "constriction_end_correction", nullptr, nullptr, write_float<&t_flute::delta_c>, read_delta_c},
    {kStateOnly, "mouth_end_correction", nullptr, nullptr, write_float<&t_flute::delta_m>, read_delta_m},
    {4, "labium_position", apply_labium, report_labium, write_float<&t_flute::labium_position>, read_labium, kQuiet},
    {kStateOnly, "convection_factor", nullptr, nullptr, write_float<&t_flute::convection_factor>, read_convection},
    {11, "jet_ampli_cst", apply_jet_ampli, report_jet_ampli, write_float<&t_flute::jet_ampli_cst>, read_jet_ampli,
     kQuiet},
    {kStateOnly, "b_constant", nullptr, nullptr, write_float<&t_flute::b_constant>, read_b},
    {1, "vortex_ampli", apply_vortex, report_vortex, write_float<&t_flute::vortex_ampli>, read_vortex, kQuiet},
    {2, "noise_ampli", apply_noise, report_noise, write_float<&t_flute::noise_ampli>, read_noise, kQuiet},
    {kStateOnly, "St_max_noise", nullptr, nullptr, write_float<&t_flute::St_max_noise>, read_st},
    {kStateOnly, "delta_jet_filter", nullptr, nullptr, write_float<&t_flute::delta_jet_filter>,
     read_delta_jet_filter},
    {1, nullptr, nullptr, report_vortex, nullptr, nullptr},
    {2, nullptr, nullptr, report_noise, nullptr, nullptr},
    {3, nullptr, nullptr, report_canal_length, nullptr, nullptr},
    {4, nullptr, nullptr, report_labium, nullptr, nullptr},
    {7, nullptr, nullptr, report_delta_d, nullptr, nullptr},
    {11, nullptr, nullptr, report_jet_ampli, nullptr, nullptr},
    {13, nullptr, nullptr, report_zero, nullptr, nullptr},
    {14, nullptr, nullptr, report_zero, nullptr, nullptr},
    {12, nullptr, nullptr, report_distance, nullptr, nullptr},
    {9, nullptr, nullptr, report_jet_width, nullptr, nullptr},
};

void flute_after_read(t_module* m, int)
{
    t_flute* f = flute_of(m);
    recompute(f);
    f->state_dirty = 0;
    f->current_row = flute_jet_row(f);
}

// Creation ----------------------------------------------------------------------

t_flute* flute_create(const t_type_record& record, const char* text, const t_flute_defaults& defaults,
                      const char* source, const char* who, bool (*build)(t_resonator* r),
                      const t_render_condition* reports)
{
    const t_creation_fields args = creation_read(record, text);
    const float rate = args.rate;
    const int block = args.block;
    const char* const name = args.name;
    // The jet line is sized for the slowest convection at this rate: far above
    // any audio rate its cell count would not fit an int.
    constexpr float kFluteMaxRate = 1.0e6f;
    if (!valid_rate(rate) || rate > kFluteMaxRate || block < 1) {
        KytReportError(nullptr, source, __LINE__, "%s(): sample rate %g and block size %d refused\n", who,
                       static_cast<double>(rate), block);
        return nullptr;
    }
    auto* f = module_new<t_flute>(record, name, 3, 1);
    if (!f) {
        KytReportError(nullptr, source, __LINE__, "%s() : can't allocate memory for a float ** \n", who);
        return nullptr;
    }
    f->reports = reports;
    char inner_text[96];
    snprintf(inner_text, sizeof inner_text, "%f %d 1 1 %s", static_cast<double>(rate), block,
             type_record_module_name(record));
    if (!flute_init(f, defaults, rate, block) ||
        !(f->inner = static_cast<t_resonator_module*>(create_resonator(inner_text)))) {
        module_free_tree(f);
        return nullptr;
    }
    t_resonator* r = &f->inner->network;
    resonator_network_free(r);
    r->current_note = 0;
    if (!build(r) || r->n_inputs < 1 || !r->inputs[0].live) {
        module_free_tree(f);
        return nullptr;
    }
    flute_bore_area(f, 412.24802f / r->inputs[0].Z);
    return f;
}
