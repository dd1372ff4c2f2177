// A deliberately faulty target: it proves that the smoke and replay runs fail
// on an undefined-behaviour report instead of printing it and going on. Its
// seed makes a signed addition overflow; nothing of the product is linked.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || std::memcmp(data, "add", 3) != 0) return 0;
    volatile int base = INT_MAX - 100;
    int step = data[3] | (data[4] << 8);
    volatile int sum = base + step;  // overflows for a step above 100
    (void)sum;
    return 0;
}
