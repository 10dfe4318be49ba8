#pragma once
// The process's memory as the system counts it.
#include <unistd.h>

#include <cstdio>

namespace BenchMemory {

// Resident bytes of this process now; 0 when they cannot be read.
inline long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

}
