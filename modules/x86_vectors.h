// The x86 vector intrinsics, for code that uses the AVX-512 ones: GCC 12's
// AVX-512 intrinsics start from registers left undefined on purpose, which
// its uninitialized-value warnings report at every use. The warnings are
// placed in the intrinsics' own header, so they are turned off around it;
// include this before anything that includes <immintrin.h>.
//
// It also names the instruction sets a stretch of code is compiled for:
// everything between CORVANE_TARGET_AVX2_BEGIN (or _AVX512_BEGIN: AVX-512
// F, DQ, BW and VL, the subsets lane_isa() checks for) and CORVANE_TARGET_END.
// Clang and GCC spell the same request differently.
#pragma once

#if defined(__x86_64__)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#if defined(__clang__)
#define CORVANE_TARGET_AVX2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
// (_Pragma takes one string literal, not a concatenation.)
#define CORVANE_TARGET_AVX512_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512dq,avx512bw,avx512vl\"))), apply_to = function)")
#define CORVANE_TARGET_END _Pragma("clang attribute pop")
#else
#define CORVANE_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define CORVANE_TARGET_AVX512_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512dq,avx512bw,avx512vl\")")
#define CORVANE_TARGET_END _Pragma("GCC pop_options")
#endif
