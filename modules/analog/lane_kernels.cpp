// The lane kernels: each kernel text (lowpass2_lanes_kernel.inc,
// edge_lanes_kernel.inc, guarded_product_kernel.inc, guarded_products_kernel.inc,
// guarded_sum_kernel.inc) compiled for SSE2 and,
// under target pragmas, for AVX2 and AVX-512 (16 lanes). Nothing here has
// external linkage but the entry points, so no function compiled for AVX2
// or AVX-512 can stand in for a baseline one at link time.
#include "modules/analog/lane_kernels.h"

#include "modules/x86_vectors.h"

// Runs the same audio kernels at three vector widths and gives each width its own set of entry
// points. Each namespace first defines a small vocabulary of vector operations under common names,
// then includes the kernel texts, which are written in those names, so an operation must mean the
// same in every set. The entry points only forward to their namespace, some choosing a template
// argument from the lane count. edge_table_fill prepares the table passed to the edge kernels,
// regrouping it by phase. On other processors, scalar loops serve the guarded products, and the
// remaining entry points do nothing or return 0.
void edge_table_fill(const float* table, t_edge_table* rows)
{
    for (int phase = 0; phase < 32; ++phase)
        for (int m = 0; m < 16; ++m) {
            // Entries of one phase lie 32 apart: phase 5, m 2 reads table[69] and, for next,
            // table[70]. The last read is table[384], at phase 31 and m 11, so the table needs 385
            // floats. Lanes 12 to 15 are filled with zeros without reading the table.
            const int i = phase + 32 * m;
            rows->at[phase][m] = m < 12 ? table[i] : 0.0f;
            rows->next[phase][m] = m < 12 ? table[i + 1] : 0.0f;
        }
}

#if defined(__x86_64__)
#include <cstdint>

namespace {
namespace lanes_sse {

#include "modules/analog/lane_ops_sse.inc"
inline V loadu(const float* p) { return _mm_loadu_ps(p); }
inline void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
// Works in place on four consecutive vectors, so r must hold exactly one 4 x 4 block: afterwards
// r[0] holds lane 0 of all four.
inline void transpose(V* r) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
// Rows of four words, one per 128-bit quarter: quarter j of quad_load(p, g,
// at) is the four words from p[g + 4j] + at; transpose4 transposes each
// quarter's 4 x 4 block of its four arguments; quad_store undoes quad_load.
inline V quad_load(float* const* p, int g, int at) { return _mm_loadu_ps(p[g] + at); }
inline void quad_store(float* const* p, int g, int at, V v) { _mm_storeu_ps(p[g] + at, v); }
// With one 128-bit quarter, this is the whole transpose; the wider sets repeat it in each quarter.
inline void transpose4(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
// m ? b : a, lane by lane (m all ones or all zeros per lane).
inline V blend(V a, V b, V m) { return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a)); }
// Built from and, andnot and or because SSE2 has no blend instruction. A mask lane that is only
// partly ones would mix the bits of a and b.
inline VI blend_i(VI a, VI b, VI m) { return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a)); }
inline VI eq_i(VI a, VI b) { return _mm_cmpeq_epi32(a, b); }
// The comparison is signed, so a lane with its top bit set counts as negative.
inline VI gt_i(VI a, VI b) { return _mm_cmpgt_epi32(a, b); }
inline VI and_i(VI a, VI b) { return _mm_and_si128(a, b); }
inline V and_f(V a, V b) { return _mm_and_ps(a, b); }
inline V or_f(V a, V b) { return _mm_or_ps(a, b); }
// Reinterprets the bits without converting the number, which is what lets an integer comparison
// serve as a mask for blend.
inline V as_float(VI v) { return _mm_castsi128_ps(v); }
inline VI as_int(V v) { return _mm_castps_si128(v); }
// Bit j is the top bit of lane j, so four lanes with only lanes 0 and 2 set give 5.
inline int mask_bits(V m) { return _mm_movemask_ps(m); }
// A NaN on either side makes the lane false, in this and in the two comparisons below, and the
// wider sets keep to that.
inline V ge(V a, V b) { return _mm_cmpge_ps(a, b); }
// mask_bits(ge(a, b)) in one step.
inline int ge_bits(V a, V b) { return _mm_movemask_ps(_mm_cmpge_ps(a, b)); }
inline V lt(V a, V b) { return _mm_cmplt_ps(a, b); }
inline V eq(V a, V b) { return _mm_cmpeq_ps(a, b); }
// The least of the lanes.
inline int least_i(VI v)
{
    // SSE2 has no signed 32-bit minimum, so it is made of a comparison and a blend: where a is
    // greater, b is taken.
    const auto min = [](VI a, VI b) { return blend_i(a, b, gt_i(a, b)); };
    // Swaps the halves, then the neighbours, so that lane 0 ends up having met every lane: 3, 9,
    // 1, 7 becomes 1, 7, 1, 7 and then 1, 1, 1, 1.
    v = min(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = min(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}
#include "modules/analog/vector_lane_masks.inc"

#include "modules/analog/lowpass2_lanes_kernel.inc"
#include "modules/analog/edge_lanes_kernel.inc"
#include "modules/analog/guarded_product_kernel.inc"
#include "modules/analog/guarded_products_kernel.inc"
#include "modules/analog/guarded_sum_kernel.inc"

}  // namespace lanes_sse
}  // namespace

// Everything from here to the matching end is compiled for AVX2.
CORVANE_TARGET_AVX2_BEGIN

namespace {
namespace lanes_avx2 {

#include "modules/analog/lane_ops_avx2.inc"
inline V loadu(const float* p) { return _mm256_loadu_ps(p); }
inline void storeu(float* p, V v) { _mm256_storeu_ps(p, v); }
// Transposes 8 rows of 8 in place. AVX unpack and shuffle work within each 128-bit half, so the
// first two stages build 4 x 4 blocks per half and the last stage moves halves between registers.
inline void transpose(V* r)
{
    const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    // After this stage u0 holds column 0 of rows 0 to 3 in its low half and column 4 in its high
    // half; u1 to u3 hold the columns that follow, and u4 to u7 the same for rows 4 to 7.
    const V u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const V u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const V u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const V u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    // 0x20 joins the two low halves, giving columns 0 to 3, and 0x31 further down joins the two
    // high halves, giving columns 4 to 7.
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

inline V quad_load(float* const* p, int g, int at)
{
    // With g = 1 the low half comes from p[1] and the high half from p[5], so after transpose4
    // over g = 0 to 3 the lanes follow the order of the eight pointers. Four floats must be
    // readable at each pointer plus at.
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p[g] + at)), _mm_loadu_ps(p[g + 4] + at), 1);
}
inline void quad_store(float* const* p, int g, int at, V v)
{
    _mm_storeu_ps(p[g] + at, _mm256_castps256_ps128(v));
    _mm_storeu_ps(p[g + 4] + at, _mm256_extractf128_ps(v, 1));
}
// Each 128-bit half is transposed by itself. Applying it twice restores the input, so the same
// call serves before quad_store as after quad_load.
inline void transpose4(V& a, V& b, V& c, V& d)
{
    const V t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
    const V t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
// Looks only at the top bit of each mask lane, unlike the SSE2 form, so only masks of all ones or
// all zeros give the same result in both.
inline V blend(V a, V b, V m) { return _mm256_blendv_ps(a, b, m); }
// Selects byte by byte from the top bit of each mask byte, so the mask must be uniform across each
// 32-bit lane.
inline VI blend_i(VI a, VI b, VI m) { return _mm256_blendv_epi8(a, b, m); }
inline VI eq_i(VI a, VI b) { return _mm256_cmpeq_epi32(a, b); }
inline VI gt_i(VI a, VI b) { return _mm256_cmpgt_epi32(a, b); }
inline VI and_i(VI a, VI b) { return _mm256_and_si256(a, b); }
inline V and_f(V a, V b) { return _mm256_and_ps(a, b); }
inline V or_f(V a, V b) { return _mm256_or_ps(a, b); }
inline V as_float(VI v) { return _mm256_castsi256_ps(v); }
inline VI as_int(V v) { return _mm256_castps_si256(v); }
inline int mask_bits(V m) { return _mm256_movemask_ps(m); }
// The OQ predicates are ordered: a NaN operand gives false, as with the SSE comparisons.
inline V ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
inline int ge_bits(V a, V b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_GE_OQ)); }
inline V lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline V eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline int least_i(VI v)
{
    // Folds the upper half onto the lower one first; the two shuffles then reduce four lanes to
    // one.
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
}
#include "modules/analog/vector_lane_masks.inc"

#include "modules/analog/lowpass2_lanes_kernel.inc"
#include "modules/analog/edge_lanes_kernel.inc"
#include "modules/analog/guarded_product_kernel.inc"
#include "modules/analog/guarded_products_kernel.inc"
#include "modules/analog/guarded_sum_kernel.inc"

}  // namespace lanes_avx2
}  // namespace

// These entry points lie inside the target region and run AVX2 instructions, so they may be called
// only on a processor that has them. Here a count of two vectors' worth of lanes takes run<2>, and
// any other count takes run<1>.
void lowpass2_lanes_avx2(t_lowpass2_lanes* lanes, int count, int n)
{
    if (count == 2 * kLowpass2Avx2Lanes)
        lanes_avx2::run<2>(lanes, n);
    else
        lanes_avx2::run<1>(lanes, n);
}

void edge_lanes_avx2(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control)
{
    lanes_avx2::edges(lanes, n, table, control);
}

void guarded_product_avx2(const float* a, const float* b, const float* g, float* out, int n)
{
    lanes_avx2::guarded_product(a, b, g, out, n);
}

void guarded_products_avx2(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    lanes_avx2::guarded_products(blocks, count, table, n);
}

int guarded_sum_avx2(const float* const* x, int inputs, const float* g, float* out, int count)
{
    return lanes_avx2::guarded_sum(x, inputs, g, out, count);
}

// Ends the AVX2 region before the next one opens, so the code that follows is not built with AVX2
// enabled.
CORVANE_TARGET_END

// Everything from here to the matching end is compiled for AVX-512.
CORVANE_TARGET_AVX512_BEGIN

namespace {
namespace lanes_avx512 {

// The same operations as the narrower sets. Comparisons give masks as
// vectors (all ones or all zeros per lane), as there; blends move them to a
// mask register and select with it.
#include "modules/analog/lane_ops_avx512.inc"
using M = __mmask16;
// Takes the top bit of each lane, which is enough because the masks kept in vectors are all ones
// or all zeros. from_mask is the way back.
inline M to_mask(__m512i m) { return _mm512_movepi32_mask(m); }
inline __m512i from_mask(M m) { return _mm512_movm_epi32(m); }
inline V loadu(const float* p) { return _mm512_loadu_ps(p); }
inline void storeu(float* p, V v) { _mm512_storeu_ps(p, v); }
// 16 rows of 16: pairs interleaved, then 4 x 4 blocks within each 128-bit
// quarter, then the quarters moved across rows four rows apart. In line
// (GCC would not, for its size), so that the rows stay in registers.
__attribute__((always_inline)) inline void transpose(V* r)
{
    V t[16], u[16];
#pragma GCC unroll 8
    // Reads all 16 rows into t before anything is written back, which is what makes the in-place
    // transpose possible.
    for (int k = 0; k < 16; k += 2) {
        t[k] = _mm512_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm512_unpackhi_ps(r[k], r[k + 1]);
    }
    // u[4g + c], quarter j: column 4j + c of rows 4g .. 4g + 3.
#pragma GCC unroll 4
    for (int g = 0; g < 16; g += 4) {
        u[g] = _mm512_shuffle_ps(t[g], t[g + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[g + 1] = _mm512_shuffle_ps(t[g], t[g + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[g + 2] = _mm512_shuffle_ps(t[g + 1], t[g + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[g + 3] = _mm512_shuffle_ps(t[g + 1], t[g + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    // Row 4j + c takes quarter j of u[c], u[4 + c], u[8 + c], u[12 + c].
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        // 0x88 picks quarters 0 and 2 of each operand and 0xDD picks quarters 1 and 3. even01 is
        // therefore quarters 0 and 2 of u[c], then quarters 0 and 2 of u[4 + c].
        const V even01 = _mm512_shuffle_f32x4(u[c], u[4 + c], 0x88), odd01 = _mm512_shuffle_f32x4(u[c], u[4 + c], 0xDD);
        const V even23 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], 0x88),
                odd23 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], 0xDD);
        // A second 0x88 keeps quarter 0 of all four sources, which makes row c. In the same way
        // the odd pair gives quarter 1 for row 4 + c, and 0xDD gives quarters 2 and 3 for rows 8 +
        // c and 12 + c.
        r[c] = _mm512_shuffle_f32x4(even01, even23, 0x88);
        r[4 + c] = _mm512_shuffle_f32x4(odd01, odd23, 0x88);
        r[8 + c] = _mm512_shuffle_f32x4(even01, even23, 0xDD);
        r[12 + c] = _mm512_shuffle_f32x4(odd01, odd23, 0xDD);
    }
}

inline V quad_load(float* const* p, int g, int at)
{
    // The cast leaves the upper three quarters undefined, so all three inserts are needed before
    // the vector can be used. Lanes 4j to 4j + 3 come from p[g + 4j].
    V v = _mm512_castps128_ps512(_mm_loadu_ps(p[g] + at));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p[g + 4] + at), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p[g + 8] + at), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(p[g + 12] + at), 3);
}
inline void quad_store(float* const* p, int g, int at, V v)
{
    // Quarter 0 needs no extract, as the cast simply reads the low 128 bits. The four destinations
    // receive four floats each.
    _mm_storeu_ps(p[g] + at, _mm512_castps512_ps128(v));
    _mm_storeu_ps(p[g + 4] + at, _mm512_extractf32x4_ps(v, 1));
    _mm_storeu_ps(p[g + 8] + at, _mm512_extractf32x4_ps(v, 2));
    _mm_storeu_ps(p[g + 12] + at, _mm512_extractf32x4_ps(v, 3));
}
inline void transpose4(V& a, V& b, V& c, V& d)
{
    // Both stages stay within a 128-bit quarter, so four independent 4 x 4 blocks are transposed
    // and nothing crosses between groups of four pointers.
    const V t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpackhi_ps(a, b);
    const V t2 = _mm512_unpacklo_ps(c, d), t3 = _mm512_unpackhi_ps(c, d);
    a = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The operations of the oscillator-edge text (the few it does not use are
// kept so that the op set is whole).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
inline V blend(V a, V b, V m) { return _mm512_mask_blend_ps(to_mask(_mm512_castps_si512(m)), a, b); }
inline VI blend_i(VI a, VI b, VI m) { return _mm512_mask_blend_epi32(to_mask(m), a, b); }
inline VI eq_i(VI a, VI b) { return from_mask(_mm512_cmpeq_epi32_mask(a, b)); }
inline VI gt_i(VI a, VI b) { return from_mask(_mm512_cmpgt_epi32_mask(a, b)); }
inline VI and_i(VI a, VI b) { return _mm512_and_si512(a, b); }
inline VI xor_i(VI a, VI b) { return _mm512_xor_si512(a, b); }
inline V and_f(V a, V b) { return _mm512_and_ps(a, b); }
inline V or_f(V a, V b) { return _mm512_or_ps(a, b); }
inline V as_float(VI v) { return _mm512_castsi512_ps(v); }
inline VI as_int(V v) { return _mm512_castps_si512(v); }
// M is unsigned and 16 bits wide, so the result is 0 to 65535 and never negative, even with lane
// 15 set.
inline int mask_bits(V m) { return to_mask(_mm512_castps_si512(m)); }
inline V ge(V a, V b) { return _mm512_castsi512_ps(from_mask(_mm512_cmp_ps_mask(a, b, _CMP_GE_OQ))); }
// The comparison's mask register itself, without the trip through a vector.
inline int ge_bits(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
// The edge kernel's lane masks (M) stay in mask registers.
inline M ge_m(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
inline M lt_m(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
inline M eq_m(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
inline M eq_im(VI a, VI b) { return _mm512_cmpeq_epi32_mask(a, b); }
// The operands are promoted to int by &, hence the cast back to 16 bits.
inline M and_m(M a, M b) { return static_cast<M>(a & b); }
// Takes b where the mask bit is set and a elsewhere, the same argument order as blend.
inline V blend_m(V a, V b, M m) { return _mm512_mask_blend_ps(m, a, b); }
inline VI blend_im(VI a, VI b, M m) { return _mm512_mask_blend_epi32(m, a, b); }
inline V lt(V a, V b) { return _mm512_castsi512_ps(from_mask(_mm512_cmp_ps_mask(a, b, _CMP_LT_OQ))); }
inline V eq(V a, V b) { return _mm512_castsi512_ps(from_mask(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ))); }
inline int least_i(VI v) { return _mm512_reduce_min_epi32(v); }
// The index counts floats, since the scale of 4 is the size of one. Each lane's index must fall
// inside the table, as nothing here checks it.
inline V gather(const float* table, VI index) { return _mm512_i32gather_ps(index, table, 4); }
#pragma GCC diagnostic pop

#include "modules/analog/lowpass2_lanes_kernel.inc"
#include "modules/analog/edge_lanes_kernel.inc"
#include "modules/analog/guarded_sum_kernel.inc"

// The multiply-add kernel's text, with the samples left over (up to 15) in
// one masked step rather than one by one: a lane outside the mask is neither
// read nor written.
[[gnu::always_inline]] inline void guarded_product_inline(const float* a, const float* b, const float* g, float* out,
                                                         int n)
{
    int i = 0;
    for (; i + W <= n; i += W)
        storeu(out + i, add(mul(loadu(a + i), loadu(b + i)), loadu(g + i)));
    // Between 1 and 15 samples are left here, so the shift stays in range and the mask is never
    // empty. With n = 19, i is 16 and the mask is (1 << 3) - 1 = 7, which covers lanes 0 to 2.
    if (i < n) {
        const M m = static_cast<M>((1u << (n - i)) - 1);
        const V x = add(mul(_mm512_maskz_loadu_ps(m, a + i), _mm512_maskz_loadu_ps(m, b + i)),
                        _mm512_maskz_loadu_ps(m, g + i));
        // A masked store leaves out[n] and beyond untouched, so the caller's buffer needs no
        // padding.
        _mm512_mask_storeu_ps(out + i, m, x);
    }
}

// Gives the masked version the name the entry point calls, in place of the kernel text included by
// the narrower sets.
void guarded_product(const float* a, const float* b, const float* g, float* out, int n)
{
    guarded_product_inline(a, b, g, out, n);
}

#include "modules/analog/guarded_products_kernel.inc"

}  // namespace lanes_avx512
}  // namespace

// The lane count is ignored: one run<1> pass is made whatever the caller passes.
void lowpass2_lanes_avx512(t_lowpass2_lanes* lanes, int, int n)
{
    lanes_avx512::run<1>(lanes, n);
}

void edge_lanes_avx512(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control)
{
    lanes_avx512::edges(lanes, n, table, control);
}

void guarded_product_avx512(const float* a, const float* b, const float* g, float* out, int n)
{
    lanes_avx512::guarded_product(a, b, g, out, n);
}

void guarded_products_avx512(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    lanes_avx512::guarded_products(blocks, count, table, n);
}

int guarded_sum_avx512(const float* const* x, int inputs, const float* g, float* out, int count)
{
    return lanes_avx512::guarded_sum(x, inputs, g, out, count);
}

CORVANE_TARGET_END

void lowpass2_lanes_baseline(t_lowpass2_lanes* lanes, int count, int n)
{
    // Four vectors' worth of lanes, then two, are matched exactly; any other count falls through
    // to run<1>.
    if (count == 4 * kLowpass2BaselineLanes)
        lanes_sse::run<4>(lanes, n);
    else if (count == 2 * kLowpass2BaselineLanes)
        lanes_sse::run<2>(lanes, n);
    else
        lanes_sse::run<1>(lanes, n);
}

void edge_lanes_baseline(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control)
{
    lanes_sse::edges(lanes, n, table, control);
}

void guarded_product_baseline(const float* a, const float* b, const float* g, float* out, int n)
{
    lanes_sse::guarded_product(a, b, g, out, n);
}

void guarded_products_baseline(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    lanes_sse::guarded_products(blocks, count, table, n);
}

int guarded_sum_baseline(const float* const* x, int inputs, const float* g, float* out, int count)
{
    return lanes_sse::guarded_sum(x, inputs, g, out, count);
}

#else

// Without x86 vectors the group pass never calls these (lane_isa is scalar).
void lowpass2_lanes_avx512(t_lowpass2_lanes*, int, int) {}
void lowpass2_lanes_avx2(t_lowpass2_lanes*, int, int) {}
void lowpass2_lanes_baseline(t_lowpass2_lanes*, int, int) {}
void edge_lanes_avx512(t_edge_lanes*, int, const t_edge_table*, t_edge_control) {}
void edge_lanes_avx2(t_edge_lanes*, int, const t_edge_table*, t_edge_control) {}
void edge_lanes_baseline(t_edge_lanes*, int, const t_edge_table*, t_edge_control) {}
int guarded_sum_avx512(const float* const*, int, const float*, float*, int)
{
    return 0;
}
int guarded_sum_avx2(const float* const*, int, const float*, float*, int)
{
    return 0;
}
int guarded_sum_baseline(const float* const*, int, const float*, float*, int)
{
    return 0;
}
// The two wider names forward to the scalar loop, so the result does not depend on which one is
// called.
void guarded_product_avx512(const float* a, const float* b, const float* g, float* out, int n)
{
    guarded_product_baseline(a, b, g, out, n);
}
void guarded_product_avx2(const float* a, const float* b, const float* g, float* out, int n)
{
    guarded_product_baseline(a, b, g, out, n);
}
void guarded_product_baseline(const float* a, const float* b, const float* g, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i] + g[i];
}
void guarded_products_baseline(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    for (int k = 0; k < count; ++k) {
        // Each block k has its own starting place in the table. The place is advanced in a local
        // copy and not written back to blocks.
        int32_t at = blocks.first[k];
        for (int i = 0; i < n;) {
            // Cuts the block into runs of at most kGuardedBlockRun samples, so one run reads at
            // most that many table entries from at onward.
            const int run = n - i < kGuardedBlockRun ? n - i : kGuardedBlockRun;
            guarded_product_baseline(blocks.a[k] + i, blocks.b[k] + i, table + at, blocks.out[k] + i, run);
            i += run;
            // The mask wraps at only if kGuardedBlockRun is a power of two. A full run brings at
            // back to where it was: from 3, every full run reads entries 3 to kGuardedBlockRun +
            // 2, so the table must extend past its first kGuardedBlockRun entries.
            at = (at + run) & (kGuardedBlockRun - 1);
        }
    }
}

void guarded_products_avx2(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    guarded_products_baseline(blocks, count, table, n);
}
void guarded_products_avx512(const t_guarded_blocks& blocks, int count, const float* table, int n)
{
    guarded_products_baseline(blocks, count, table, n);
}

#endif
