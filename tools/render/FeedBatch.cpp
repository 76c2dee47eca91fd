#include "FeedBatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Lanes.h"

namespace kivrender {

namespace {

using f4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));
using d4 = double __attribute__((vector_size(32)));

}  // namespace

// Lane j of the vectors sums the samples t with t % 4 == j, as four scalar
// sums would; the maximum is the same in any order.
void measure(OutputStats& st, const float* x, int n)
{
    f4 peak4 = {st.peak, st.peak, st.peak, st.peak};
    d4 sum4 = {0.0, 0.0, 0.0, 0.0};
    i4 clipped4 = {0, 0, 0, 0};
    const f4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const i4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        f4 v;
        std::memcpy(&v, x + t, sizeof v);
        const f4 a = (f4)((i4)v & magnitude);
        peak4 = peak4 < a ? a : peak4;
        const d4 d = __builtin_convertvector(a, d4);
        sum4 += d * d;
        clipped4 -= a > one;  // a set mask is -1
    }
    float peak = st.peak;
    double sum[4];
    long clipped = 0;
    for (int j = 0; j < 4; ++j) {
        peak = peak < peak4[j] ? peak4[j] : peak;
        sum[j] = sum4[j];
        clipped += clipped4[j];
    }
    for (; t < n; ++t) {
        const float a = std::fabs(x[t]);
        peak = std::max(peak, a);
        sum[0] += static_cast<double>(a) * a;
        clipped += a > 1.0f;
    }
    st.peak = peak;
    st.sumOfSquares += (sum[0] + sum[1]) + (sum[2] + sum[3]);
    st.clipped += clipped;
}

FeedBatch::FeedBatch(int outputs_, bool split_, int frames)
    : outputs(outputs_), split(split_), capacity(frames),
      data(static_cast<std::size_t>(outputs_) * static_cast<std::size_t>(frames), 0.0f)
{}

void FeedBatch::add(float* const* feed, int n, long at, std::vector<OutputStats>& stats)
{
    if (n <= 0)
        return;
    const auto cap = static_cast<std::size_t>(capacity);
    for (int s = 0; s < outputs; ++s) {
        OutputStats& st = stats[static_cast<std::size_t>(s)];
        float* x = feed[s];
        zeroNonFinite(x, n, at, st.nonFinite);
        measure(st, x, n);
        if (split) {
            std::memcpy(data.data() + static_cast<std::size_t>(s) * cap +
                            static_cast<std::size_t>(held),
                        x, static_cast<std::size_t>(n) * sizeof(float));
        }
    }
    if (!split)
        interleave(feed, n);
    held += n;
}

// Four feeds of four frames turned into four frames of four feeds at a time.
void FeedBatch::interleave(float* const* feed, int n)
{
    const auto stride = static_cast<std::size_t>(outputs);
    float* out = data.data() + static_cast<std::size_t>(held) * stride;
    int s = 0;
    for (; s + 4 <= outputs; s += 4) {
        int t = 0;
        for (; t + 4 <= n; t += 4) {
            lanes::f4 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = lanes::load(feed[s + j] + t);
            lanes::transpose(v[0], v[1], v[2], v[3]);
            for (int j = 0; j < 4; ++j)
                lanes::store(out + static_cast<std::size_t>(t + j) * stride +
                                 static_cast<std::size_t>(s),
                             v[j]);
        }
        for (; t < n; ++t)
            for (int j = 0; j < 4; ++j)
                out[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s + j)] =
                    feed[s + j][t];
    }
    for (; s < outputs; ++s)
        for (int t = 0; t < n; ++t)
            out[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s)] = feed[s][t];
}

bool FeedBatch::flush(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error)
{
    const int n = held;
    held = 0;
    if (n == 0)
        return true;
    if (!split)
        return files[0]->writeFrames(data.data(), n, error);
    const auto cap = static_cast<std::size_t>(capacity);
    for (int s = 0; s < outputs; ++s)
        if (!files[static_cast<std::size_t>(s)]->writeFrames(
                data.data() + static_cast<std::size_t>(s) * cap, n, error))
            return false;
    return true;
}

}  // namespace kivrender
