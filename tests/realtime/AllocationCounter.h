// Counts heap allocations, frees and mutex acquisitions made by the calling
// thread while counting is switched on. The definitions interpose the C
// library's functions for the whole process, the plug-in included.
#pragma once

#include <cstddef>

namespace rtcount {

struct Counts {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
    std::size_t total() const { return allocations + frees + locks; }
};

void start();   // this thread starts counting from 0
Counts stop();  // this thread stops; what it did meanwhile

}  // namespace rtcount
