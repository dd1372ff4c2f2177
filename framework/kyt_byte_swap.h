// In-place byte swapping of arrays of 16- and 32-bit values (sound data whose
// byte order differs from the host's). The arrays need no alignment.
#pragma once
#include <cstddef>

// Any thread. Reverses the two bytes of each of count values at values.
void KytSwapBytes16(void* values, size_t count);
// Any thread. Reverses the four bytes of each of count values at values.
void KytSwapBytes32(void* values, size_t count);
