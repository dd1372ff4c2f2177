// The x86 vector intrinsics, for code that uses the AVX-512 ones: GCC 12's
// AVX-512 intrinsics start from registers left undefined on purpose, which
// its uninitialized-value warnings report at every use. The warnings are
// placed in the intrinsics' own header, so they are turned off around it;
// include this before anything that includes <immintrin.h>.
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
