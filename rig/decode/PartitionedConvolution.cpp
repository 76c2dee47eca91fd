#include "PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "FloatLanes4.h"
#include "RigError.h"
#include "BinSums.h"

namespace kivrig {

namespace {

constexpr int kMaxLength = 1 << 16;

// Bins of a spectrum of a transform of 2 * part, held split (real parts,
// then imaginary parts) and padded to whole vectors, so that the products
// run in vectors; the padding stays zero.
int strideOf(int part) { return (part + 1 + 7) / 8 * 8; }

// FFTW's transforms run on its own interleaved layout (real, imaginary,
// value after value): it has vector code for that one, and for split arrays
// only a slower path that gathers and scatters them. Two inputs' n values
// become one complex signal a + i b (b null: zeros), four at a time.
void interleave(const float* a, const float* b, float* z, int n)
{
    const Lanes4 zero{};
    for (int t = 0; t < n; t += 4) {
        const Lanes4 x = load4(a + t), y = b ? load4(b + t) : zero;
        store4(z + 2 * t, __builtin_shufflevector(x, y, 0, 4, 1, 5));
        store4(z + 2 * t + 4, __builtin_shufflevector(x, y, 2, 6, 3, 7));
    }
}

// The spectra of a and of b, split, from Z, the spectrum of a + i b over
// n = 2 * (bins - 1) values: A[k] = (Z[k] + conj Z[n - k]) / 2 and
// B[k] = (Z[k] - conj Z[n - k]) / 2i, for bins 0 to n / 2.
// Four bins at a time after bin 0 (n / 2 is a multiple of four), each lane
// as the one bin at a time would be.
template <class T>
[[gnu::always_inline]] inline void unpairBins(T zr, T zi, T wr, T wi, float* a, float* b,
                                              int stride, int k)
{
    const T half = zr * 0 + 0.5f;
    const auto put = [&](float* to, T v) {
        if constexpr (sizeof(T) == sizeof(float))
            *to = v;
        else
            store4(to, v);
    };
    put(a + k, half * (zr + wr));
    put(a + stride + k, half * (zi - wi));
    if (b) {
        put(b + k, half * (zi + wi));
        put(b + stride + k, half * (wr - zr));
    }
}

void unpair(const float* z, float* a, float* b, int bins, int stride)
{
    const int n = 2 * (bins - 1);
    unpairBins(z[0], z[1], z[0], z[1], a, b, stride, 0);
    for (int k = 1; k + 4 <= bins; k += 4) {
        const Lanes4 z0 = load4(z + 2 * k), z1 = load4(z + 2 * k + 4);
        const Lanes4 w0 = load4(z + 2 * (n - k - 3)), w1 = load4(z + 2 * (n - k - 3) + 4);
        unpairBins(__builtin_shufflevector(z0, z1, 0, 2, 4, 6),
                   __builtin_shufflevector(z0, z1, 1, 3, 5, 7),
                   __builtin_shufflevector(w0, w1, 6, 4, 2, 0),
                   __builtin_shufflevector(w0, w1, 7, 5, 3, 1), a, b, stride, k);
    }
}

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

struct FftwFloats {
    float* p = nullptr;
    explicit FftwFloats(std::size_t n) : p(fftwf_alloc_real(std::max<std::size_t>(n, 1)))
    {
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, sizeof(float) * std::max<std::size_t>(n, 1));
    }
    ~FftwFloats() { fftwf_free(p); }
    FftwFloats(const FftwFloats&) = delete;
    FftwFloats& operator=(const FftwFloats&) = delete;
};

}  // namespace

struct PartitionedConvolution::Buffers {
    Buffers(int ins, int outs, int parts, int part)
        : stride(strideOf(part)), head(std::size_t(outs * ins * part)),
          history(std::size_t(ins * 2 * part)),
          filters(std::size_t(outs * ins * parts * 2 * stride)),
          delay(std::size_t(ins * parts * 2 * stride)), acc(std::size_t(outs * 2 * stride)),
          time(std::size_t(2 * part)), tail(std::size_t(outs * part)),
          pairs(std::size_t(8 * part)), bins(part + 1),
          xTerms(new const float*[std::size_t(ins * parts)]),
          hTerms(new const float*[std::size_t(outs * ins * parts)])
    {}
    ~Buffers()
    {
        const std::lock_guard<std::mutex> hold(plannerLock());
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
    }
    // The split spectra of two inputs' 2 * part values (b may be null, for
    // zeros), from one complex transform of a + i b: FFTW's vector code, and
    // half the transforms of one per input.
    void transform(const float* a, const float* b, float* toA, float* toB) const
    {
        float* z = pairs.p;
        interleave(a, b, z, 2 * (bins - 1));
        fftwf_execute_dft(forward, reinterpret_cast<fftwf_complex*>(z),
                          reinterpret_cast<fftwf_complex*>(z + 4 * (bins - 1)));
        unpair(z + 4 * (bins - 1), toA, toB, bins, stride);
    }
    // c2r of output o's interleaved spectrum in `acc` into `time` (that
    // spectrum is lost).
    void inverseTransform(int o) const
    {
        fftwf_execute_dft_c2r(inverse, reinterpret_cast<fftwf_complex*>(acc.p + o * 2 * stride),
                              time.p);
    }

    // Every partition of every filter as a spectrum (its taps, then as many
    // zeros), and the first partition as taps. The spectra come from FFTW's
    // split-array transform, made and dropped here: once per decoder, and the
    // same bits as ever for the filters' spectra.
    void takeFilters(const float* firs, int inCount, int outCount, int taps, int count, int chunk)
    {
        const int width = 2 * chunk;
        float* scratch = time.p;
        fftwf_plan plan;
        {
            const std::lock_guard<std::mutex> hold(plannerLock());
            fftwf_iodim dim{width, 1, 1};
            plan = fftwf_plan_guru_split_dft_r2c(1, &dim, 0, nullptr, scratch, filters.p,
                                                 filters.p + stride, FFTW_ESTIMATE);
        }
        if (!plan)
            throw RigError("convolution: FFTW made no plan for a transform of " +
                           std::to_string(width));
        for (int o = 0; o < outCount; ++o)
            for (int i = 0; i < inCount; ++i) {
                const float* h = firs + std::size_t(o * inCount + i) * std::size_t(taps);
                std::copy(h, h + std::min(taps, chunk), head.p + (o * inCount + i) * chunk);
                for (int k = 0; k < count; ++k) {
                    std::fill(scratch, scratch + width, 0.0f);
                    const int from = k * chunk, to = std::min(taps, from + chunk);
                    for (int t = from; t < to; ++t)
                        scratch[t - from] = h[t] / float(width);
                    float* into = filters.p + ((o * inCount + i) * count + k) * 2 * stride;
                    fftwf_execute_split_dft_r2c(plan, scratch, into, into + stride);
                }
            }
        const std::lock_guard<std::mutex> hold(plannerLock());
        fftwf_destroy_plan(plan);
    }

    int stride;
    FftwFloats head;     // [o][i][tap], the first partition
    FftwFloats history;  // [i]: the previous chunk, then the current one
    FftwFloats filters;  // [o][i][k]: the partitions' spectra, scaled by 1 / (2 * part)
    FftwFloats delay;    // [i][slot]: the spectra of the latest chunks
    FftwFloats acc;      // [o]: the outputs' spectral sums, interleaved
    FftwFloats time;     // an output's inverse transform
    FftwFloats tail;     // [o]: the tail's share of the current chunk's outputs
    FftwFloats pairs;    // two inputs as one complex signal, then its spectrum
    int bins;
    // The terms of the spectral sums, input by input, partition by partition:
    // the chunks' spectra, then [o] the partitions'.
    std::unique_ptr<const float*[]> xTerms, hTerms;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

PartitionedConvolution::PartitionedConvolution() = default;
PartitionedConvolution::~PartitionedConvolution() = default;

int PartitionedConvolution::partitionFor(int block, int length)
{
    int best = kMinPartition;
    for (int p = kMinPartition * 2; p <= kMaxPartition && p / 2 < length; p *= 2)
        if (block % p == 0)
            best = p;
    return best;
}

void PartitionedConvolution::prepare(int inputs, int outputs, const float* firs, int taps,
                                     int partition)
{
    if (partition < kMinPartition || partition > kMaxPartition ||
        (partition & (partition - 1)) != 0)
        throw RigError("convolution: partitions of " + std::to_string(partition) +
                       " frames; they may have 64, 128, 256, 512 or 1024");
    if (inputs < 1 || inputs > kMaxInputs || outputs < 1 || outputs > kMaxOutputs)
        throw RigError("convolution: " + std::to_string(inputs) + " inputs and " +
                       std::to_string(outputs) + " outputs; it takes 1 to " +
                       std::to_string(kMaxInputs) + " and 1 to " + std::to_string(kMaxOutputs));
    if (taps < 1 || taps > kMaxLength)
        throw RigError("convolution: filters of " + std::to_string(taps) +
                       " taps; they may have 1 to " + std::to_string(kMaxLength));
    const int count = (taps + partition - 1) / partition, width = 2 * partition;
    const int spectrumWidth = 2 * strideOf(partition);
    auto b = std::make_unique<Buffers>(inputs, outputs, count, partition);
    {
        const std::lock_guard<std::mutex> hold(plannerLock());
        auto* bins = reinterpret_cast<fftwf_complex*>(b->acc.p);
        auto* z = reinterpret_cast<fftwf_complex*>(b->pairs.p);
        b->forward = fftwf_plan_dft_1d(width, z, z + width, FFTW_FORWARD, FFTW_ESTIMATE);
        b->inverse = fftwf_plan_dft_c2r_1d(width, bins, b->time.p, FFTW_ESTIMATE);
    }
    if (!b->forward || !b->inverse)
        throw RigError("convolution: FFTW made no plan for a transform of " +
                       std::to_string(width));
    b->takeFilters(firs, inputs, outputs, taps, count, partition);
    buf = std::move(b);
    ins = inputs;
    outs = outputs;
    length = taps;
    parts = count;
    part = partition;
    fftSize = width;
    stride = strideOf(partition);
    spectrum = spectrumWidth;
    reset();
}

void PartitionedConvolution::reset()
{
    if (!buf)
        return;
    std::memset(buf->history.p, 0, sizeof(float) * std::size_t(ins * fftSize));
    std::memset(buf->delay.p, 0, sizeof(float) * std::size_t(ins * parts * spectrum));
    std::memset(buf->tail.p, 0, sizeof(float) * std::size_t(outs * part));
    fill = 0;
    newest = 0;
}

void PartitionedConvolution::process(const float* const* in, float* const* out, int n)
{
    if (!buf)
        return;
    for (int done = 0; done < n;) {
        float* piece[kMaxOutputs];
        for (int o = 0; o < outs; ++o)
            piece[o] = out[o] + done;
        const int m = std::min(n - done, part - fill);
        for (int i = 0; i < ins; ++i)
            std::memcpy(buf->history.p + i * fftSize + part + fill, in[i] + done,
                        sizeof(float) * std::size_t(m));
        if (m == part) {
            wholeChunk(piece);
        } else {
            if (fill == 0)
                tailOfChunk();
            direct(fill, m, piece);
            fill += m;
            if (fill == part)
                chunkDone();
        }
        done += m;
    }
}

// Outputs [first, first + m) of the current chunk: the tail's share worked
// out before, plus the first partition of every filter on the history, input
// by input and tap by tap.
void PartitionedConvolution::direct(int first, int m, float* const* out) const
{
    const int taps = std::min(length, part);
    for (int o = 0; o < outs; ++o) {
        float* y = out[o];
        const float* t = buf->tail.p + o * part + first;
        const float* heads = buf->head.p + o * ins * part;
        const float* xs = buf->history.p + part + first;  // x[j - k]: k frames before frame j
        int j = 0;
        // Sixteen frames in four independent sums, so that the additions
        // overlap in the processor; then four, then one at a time.
        for (; j + 16 <= m; j += 16) {
            Lanes4 s0 = load4(t + j), s1 = load4(t + j + 4), s2 = load4(t + j + 8),
                   s3 = load4(t + j + 12);
            for (int i = 0; i < ins; ++i) {
                const float* h = heads + i * part;
                const float* x = xs + i * fftSize + j;
                for (int k = 0; k < taps; ++k) {
                    const float g = h[k];
                    s0 += g * load4(x - k);
                    s1 += g * load4(x + 4 - k);
                    s2 += g * load4(x + 8 - k);
                    s3 += g * load4(x + 12 - k);
                }
            }
            store4(y + j, s0);
            store4(y + j + 4, s1);
            store4(y + j + 8, s2);
            store4(y + j + 12, s3);
        }
        for (; j + 4 <= m; j += 4) {
            Lanes4 sum = load4(t + j);
            for (int i = 0; i < ins; ++i) {
                const float* h = heads + i * part;
                const float* x = xs + i * fftSize + j;
                for (int k = 0; k < taps; ++k)
                    sum += h[k] * load4(x - k);
            }
            store4(y + j, sum);
        }
        for (; j < m; ++j) {
            float sum = t[j];
            for (int i = 0; i < ins; ++i) {
                const float* h = heads + i * part;
                const float* x = xs + i * fftSize + j;
                for (int k = 0; k < taps; ++k)
                    sum += h[k] * x[-k];
            }
            y[j] = sum;
        }
    }
}

// For every output, the sum over inputs and partitions first..parts-1 of
// each partition's spectrum times the spectrum of the chunk it acts on
// (partition k on the chunk k before the one in slot `now`), in `acc`; then
// outputSum() takes one of them back in time.
void PartitionedConvolution::spectralSum(int first, int now) const
{
    const float** xs = buf->xTerms.get();
    const float** hs = buf->hTerms.get();
    int terms = 0;
    for (int i = 0; i < ins; ++i)
        for (int k = first; k < parts; ++k) {
            xs[terms] = buf->delay.p + (i * parts + (now - k + parts) % parts) * spectrum;
            ++terms;
        }
    for (int o = 0, t = 0; o < outs; ++o)
        for (int i = 0; i < ins; ++i)
            for (int k = first; k < parts; ++k)
                hs[t++] = buf->filters.p + ((o * ins + i) * parts + k) * spectrum;
    sumSpectra(SumTerms{xs, hs, terms, stride, buf->acc.p}, outs);
}

// Output o's sum back in time: its last `part` frames.
const float* PartitionedConvolution::outputSum(int o) const
{
    buf->inverseTransform(o);
    return buf->time.p + part;
}

// A chunk begins that comes in pieces: the share of partitions 1 and on,
// which act only on the chunks before it, is worked out now.
void PartitionedConvolution::tailOfChunk()
{
    if (parts == 1) {
        std::memset(buf->tail.p, 0, sizeof(float) * std::size_t(outs * part));
        return;
    }
    spectralSum(1, (newest + 1) % parts);
    for (int o = 0; o < outs; ++o)
        std::memcpy(buf->tail.p + o * part, outputSum(o), sizeof(float) * part);
}

// A chunk came whole: all of it in the frequency domain, partition 0
// included.
void PartitionedConvolution::wholeChunk(float* const* out)
{
    pushSpectrum();
    spectralSum(0, newest);
    for (int o = 0; o < outs; ++o)
        std::memcpy(out[o], outputSum(o), sizeof(float) * part);
    shiftHistory();
}

// A chunk that came in pieces is complete.
void PartitionedConvolution::chunkDone()
{
    pushSpectrum();
    shiftHistory();
    fill = 0;
}

// The spectrum of the previous chunk and the current one joins the delay
// line in place of the oldest.
void PartitionedConvolution::pushSpectrum()
{
    newest = (newest + 1) % parts;
    const auto slot = [&](int i) { return buf->delay.p + (i * parts + newest) * spectrum; };
    for (int i = 0; i < ins; i += 2) {
        const bool two = i + 1 < ins;
        buf->transform(buf->history.p + i * fftSize,
                       two ? buf->history.p + (i + 1) * fftSize : nullptr, slot(i),
                       two ? slot(i + 1) : nullptr);
    }
}

void PartitionedConvolution::shiftHistory()
{
    for (int i = 0; i < ins; ++i)
        std::memcpy(buf->history.p + i * fftSize, buf->history.p + i * fftSize + part,
                    sizeof(float) * part);
}

}  // namespace kivrig
