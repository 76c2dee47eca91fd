// The rig decoder's two loops over frames, in vectors as wide as the
// processor offers (4 floats everywhere, 8 with AVX, 16 with AVX-512; the
// compilers' vector extension, as the engine's Lanes.h): the matrix, and the
// fractional delay's kernel. Each sums in the order the plain loops do, one
// product after the other from the first, so that the results are those of
// the scalar code bit for bit. Beside them the rig edition's loops over its
// outputs: a gain with the level of what it writes, and silence. None
// allocates, locks nor throws.
#pragma once

#include <cstddef>
#include <vector>

namespace kivrig::rigkernels {

// out[s][t] = sum over j of gains[s * inputs + j] * in[j][t], for s below
// outputs and t below n; out may not overlap in.
void mix(const float* const* in, int inputs, const float* gains, float* const* out, int outputs, int n);

constexpr int kTaps = 14;
// out[i] = sum over k of h[k] * x[i - k], k below kTaps, i below n; x[1 - kTaps]
// and on readable.
void interpolate(const float* x, const float* h, float* out, int n);

// The level of a run of samples: the largest magnitude (a NaN passed over)
// and the sum of the squares, the squares summed in vector lanes side by
// side.
struct Level {
    float peak = 0.0f;
    float sumSquares = 0.0f;
};
Level level(const float* x, int n);
// The level of each of the count buffers x[i], n samples each, into
// into[i]: one call for all of a block's outputs.
void levels(const float* const* x, int count, int n, Level* into);
// out[t] = in[t] * gain for t below n (out may be in: each sample the one
// product the plain loop gives), and the level of out.
Level scaleWithLevel(const float* in, float gain, float* out, int n);
// The first n samples of each of the count buffers out[i] made +0.0f,
// written only where some sample in one of them is not already: reading
// costs less than writing, and leaves the cache clean.
void silence(float* const* out, int count, int n);

// Room for n floats (zeros) in storage, from its first float on a 64-byte
// boundary, where the kernels' vectors never straddle a cache line: that
// float. Allocates.
float* alignedRoom(std::vector<float>& storage, std::size_t n);

// The vector width in floats the kernels use: the widest this processor
// has, or what useWidth chose (4, 8 or 16, capped at the widest).
int width();
int widestWidth();
void useWidth(int floats);

}  // namespace kivrig::rigkernels
