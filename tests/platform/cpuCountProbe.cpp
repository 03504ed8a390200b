// Prints platform::usableCpuCount(), so that a test can run it under taskset.
#include "cpuCount.h"

#include <cstdio>

int main() {
    std::printf("%u\n", platform::usableCpuCount());
    return 0;
}
