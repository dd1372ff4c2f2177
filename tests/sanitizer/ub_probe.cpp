// A deliberately faulty program: it adds its argument to INT_MAX - 100. The
// sanitizer build must stop it at the overflow with a report, not print the
// report and go on; the test beside it passes only when that happens.
#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    volatile int base = INT_MAX - 100;
    const int step = argc > 1 ? atoi(argv[1]) : 0;
    const int sum = base + step;
    printf("went on after the overflow: %d\n", sum);
    return 0;
}
