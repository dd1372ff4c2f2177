// Byte swapping through memcpy, so unaligned arrays are safe.
#include "framework/kyt_byte_swap.h"

#include <cstdint>
#include <cstring>

// Copies each value out, reverses its bytes and writes it back in place: 0x1234 becomes 0x3412,
// and 0x11223344 becomes 0x44332211. A second call restores the data, and a zero count touches
// nothing.
void KytSwapBytes16(void* values, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(values);
    for (size_t i = 0; i < count; ++i, p += 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        v = __builtin_bswap16(v);
        std::memcpy(p, &v, 2);
    }
}

void KytSwapBytes32(void* values, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(values);
    for (size_t i = 0; i < count; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
}
