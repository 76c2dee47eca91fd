#include "PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "RigError.h"

namespace kivrig {

namespace {

constexpr int P = PartitionedConvolution::kPartition;
constexpr int kFft = 2 * P;
// Bins of a spectrum, padded so that every spectrum starts as aligned as
// the first (FFTW executes a plan only on arrays aligned as its own).
constexpr int kBins = P + 1;
constexpr int kStride = (kBins + 3) / 4 * 4;
constexpr int kMaxLength = 1 << 16;

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

template <class T>
struct FftwArray {
    T* p = nullptr;
    explicit FftwArray(std::size_t n)
        : p(static_cast<T*>(fftwf_malloc(sizeof(T) * std::max<std::size_t>(n, 1))))
    {
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, sizeof(T) * std::max<std::size_t>(n, 1));
    }
    ~FftwArray() { fftwf_free(p); }
    FftwArray(const FftwArray&) = delete;
    FftwArray& operator=(const FftwArray&) = delete;
};

}  // namespace

struct PartitionedConvolution::Buffers {
    Buffers(int ins, int outs, int parts)
        : head(std::size_t(outs * ins * P)), history(std::size_t(ins * kFft)),
          filters(std::size_t(outs * ins * std::max(parts, 1) * kStride)),
          delay(std::size_t(ins * std::max(parts, 1) * kStride)), acc(kStride), time(kFft),
          tail(std::size_t(outs * P))
    {}
    ~Buffers()
    {
        const std::lock_guard<std::mutex> hold(plannerLock());
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
    }
    FftwArray<float> head;             // [o][i][tap], the first P taps
    FftwArray<float> history;          // [i]: the previous chunk, then the current one
    FftwArray<fftwf_complex> filters;  // [o][i][part]: the tail's partitions, scaled by 1 / kFft
    FftwArray<fftwf_complex> delay;    // [i][slot]: the spectra of the latest chunks
    FftwArray<fftwf_complex> acc;      // one output's spectrum
    FftwArray<float> time;             // its inverse transform
    FftwArray<float> tail;             // [o]: the tail's share of the current chunk's outputs
    fftwf_plan forward = nullptr, inverse = nullptr;
};

PartitionedConvolution::PartitionedConvolution() = default;
PartitionedConvolution::~PartitionedConvolution() = default;

void PartitionedConvolution::prepare(int inputs, int outputs, const float* firs, int taps)
{
    if (inputs < 1 || inputs > kMaxInputs || outputs < 1 || outputs > kMaxOutputs)
        throw RigError("convolution: " + std::to_string(inputs) + " inputs and " +
                       std::to_string(outputs) + " outputs; it takes 1 to " +
                       std::to_string(kMaxInputs) + " and 1 to " + std::to_string(kMaxOutputs));
    if (taps < 1 || taps > kMaxLength)
        throw RigError("convolution: filters of " + std::to_string(taps) +
                       " taps; they may have 1 to " + std::to_string(kMaxLength));
    const int tailParts = (std::max(taps - P, 0) + P - 1) / P;
    auto b = std::make_unique<Buffers>(inputs, outputs, tailParts);
    {
        const std::lock_guard<std::mutex> hold(plannerLock());
        b->forward = fftwf_plan_dft_r2c_1d(kFft, b->history.p, b->delay.p, FFTW_ESTIMATE);
        b->inverse = fftwf_plan_dft_c2r_1d(kFft, b->acc.p, b->time.p, FFTW_ESTIMATE);
    }
    if (!b->forward || !b->inverse)
        throw RigError("convolution: FFTW made no plan for a transform of " + std::to_string(kFft));
    // The tail's partitions as spectra: each partition's P taps then P zeros.
    float* scratch = b->time.p;
    for (int o = 0; o < outputs; ++o)
        for (int i = 0; i < inputs; ++i) {
            const float* h = firs + std::size_t(o * inputs + i) * std::size_t(taps);
            std::copy(h, h + std::min(taps, P), b->head.p + (o * inputs + i) * P);
            for (int k = 0; k < tailParts; ++k) {
                std::fill(scratch, scratch + kFft, 0.0f);
                const int from = (k + 1) * P, to = std::min(taps, from + P);
                for (int t = from; t < to; ++t)
                    scratch[t - from] = h[t] / float(kFft);
                fftwf_execute_dft_r2c(b->forward, scratch,
                                      b->filters.p + ((o * inputs + i) * tailParts + k) * kStride);
            }
        }
    buf = std::move(b);
    ins = inputs;
    outs = outputs;
    length = taps;
    parts = tailParts;
    reset();
}

void PartitionedConvolution::reset()
{
    if (!buf)
        return;
    std::memset(buf->history.p, 0, sizeof(float) * std::size_t(ins * kFft));
    std::memset(buf->delay.p, 0,
                sizeof(fftwf_complex) * std::size_t(ins * std::max(parts, 1) * kStride));
    std::memset(buf->tail.p, 0, sizeof(float) * std::size_t(outs * P));
    fill = 0;
    newest = 0;
}

void PartitionedConvolution::process(const float* const* in, float* const* out, int n)
{
    if (!buf)
        return;
    for (int done = 0; done < n;) {
        const int m = std::min(n - done, P - fill);
        for (int i = 0; i < ins; ++i)
            std::memcpy(buf->history.p + i * kFft + P + fill, in[i] + done,
                        sizeof(float) * std::size_t(m));
        float* piece[kMaxOutputs];
        for (int o = 0; o < outs; ++o)
            piece[o] = out[o] + done;
        direct(fill, m, piece);
        fill += m;
        done += m;
        if (fill == P)
            chunkDone();
    }
}

// Outputs [first, first + m) of the current chunk: the first P taps of every
// filter on the history, plus the tail's share worked out before.
void PartitionedConvolution::direct(int first, int m, float* const* out) const
{
    const int taps = std::min(length, P);
    for (int o = 0; o < outs; ++o) {
        float* y = out[o];
        const float* t = buf->tail.p + o * P + first;
        for (int j = 0; j < m; ++j)
            y[j] = t[j];
        for (int i = 0; i < ins; ++i) {
            const float* h = buf->head.p + (o * ins + i) * P;
            const float* x =
                buf->history.p + i * kFft + P + first;  // x[j - k]: k frames before frame j
            for (int k = 0; k < taps; ++k) {
                const float g = h[k];
                const float* xk = x - k;
                for (int j = 0; j < m; ++j)
                    y[j] += g * xk[j];
            }
        }
    }
}

// A chunk is complete: its spectrum joins the delay line, the tail's share
// of the next chunk's outputs is computed, and the chunk becomes the
// previous one.
void PartitionedConvolution::chunkDone()
{
    if (parts > 0) {
        newest = (newest + 1) % parts;
        for (int i = 0; i < ins; ++i)
            fftwf_execute_dft_r2c(buf->forward, buf->history.p + i * kFft,
                                  buf->delay.p + (i * parts + newest) * kStride);
        for (int o = 0; o < outs; ++o) {
            fftwf_complex* acc = buf->acc.p;
            std::memset(acc, 0, sizeof(fftwf_complex) * kStride);
            for (int i = 0; i < ins; ++i)
                for (int k = 0; k < parts; ++k) {
                    // Partition k + 1 acts on the chunk k chunks before the newest.
                    const fftwf_complex* x =
                        buf->delay.p + (i * parts + (newest - k + parts) % parts) * kStride;
                    const fftwf_complex* h = buf->filters.p + ((o * ins + i) * parts + k) * kStride;
                    for (int b = 0; b < kBins; ++b) {
                        acc[b][0] += x[b][0] * h[b][0] - x[b][1] * h[b][1];
                        acc[b][1] += x[b][0] * h[b][1] + x[b][1] * h[b][0];
                    }
                }
            fftwf_execute_dft_c2r(buf->inverse, acc, buf->time.p);
            std::memcpy(buf->tail.p + o * P, buf->time.p + P, sizeof(float) * P);
        }
    }
    for (int i = 0; i < ins; ++i)
        std::memcpy(buf->history.p + i * kFft, buf->history.p + i * kFft + P, sizeof(float) * P);
    fill = 0;
}

}  // namespace kivrig
