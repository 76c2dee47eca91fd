// Four floats side by side in one register (the compilers' vector
// extension; SSE on every x86-64), loaded from and stored to any address.
// Each lane computes what the plain loop computes, operation for operation,
// so a loop over lanes gives the plain loop's results to the bit.
#pragma once

#include <cstring>

namespace kivrig {

using Lanes4 = float __attribute__((vector_size(16)));

inline Lanes4 load4(const float* p)
{
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Lanes4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace kivrig
