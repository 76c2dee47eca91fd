/*
 * Gathers the rendered feeds block by block in data and writes each batch in the background from
 * sending, so that one batch can fill while another is written. flush() waits for the write
 * before, swaps the two buffers and starts write() on a thread, which runs check(), then
 * interleave() unless the feeds are split, then the file writes. The caller adds no more than
 * room() allows, flushes in between and ends with finish(). Until then the writer may be changing
 * the stats and using the files. measure() and deinterleave() work on the caller's buffers alone.
 */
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

// Eight samples at a time, in two halves of four with their own sums, so
// that no one chain of additions holds the loop up; the maximum is the same
// in any order, and the sums agree with one running sum to far more digits
// than the summary gives. A sample whose exponent bits are all set is an
// infinity or a NaN: looked for in the same pass, and when there is one
// nothing is counted.
namespace {

// The one body behind measureWide and measureNarrow: forced inline, it is compiled again inside
// each for that function's own instruction set.
[[gnu::always_inline]] inline bool measureIn(OutputStats& st, const float* x, int n)
{
    // The peaks start from st.peak and so end as the new maximum, stored as it is, while sums and
    // counts start from zero and are added to st at the end.
    f4 peakA = {st.peak, st.peak, st.peak, st.peak}, peakB = peakA;
    d4 sumA = {0.0, 0.0, 0.0, 0.0}, sumB = sumA;
    i4 clipped4 = {0, 0, 0, 0}, bad = clipped4;
    const f4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const i4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const i4 exponent = {0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000};
    const auto half = [&](const float* p, f4& peak, d4& sum) {
        f4 v;
        std::memcpy(&v, p, sizeof v);
        const i4 bits = (i4)v & magnitude;
        // With the sign bit cleared, the bits compare as integers in the order of the magnitudes:
        // 1.0 is 0x3f800000 and passes, infinity equals the limit and a NaN lies above it.
        bad |= bits >= exponent;
        const f4 a = (f4)bits;
        peak = peak < a ? a : peak;
        // Widened before squaring: 1e30 squared is 1e60, far beyond a float's range but well
        // within a double's.
        const d4 d = __builtin_convertvector(a, d4);
        sum += d * d;
        clipped4 -= a > one;  // a set mask is -1
    };
    // For n = 14 the first loop takes samples 0 to 7, the single half 8 to 11, and the last loop
    // 12 and 13 one by one.
    int t = 0;
    for (; t + 8 <= n; t += 8) {
        half(x + t, peakA, sumA);
        half(x + t + 4, peakB, sumB);
    }
    if (t + 4 <= n) {
        half(x + t, peakA, sumA);
        t += 4;
    }
    float peak = st.peak;
    double sum = 0.0;
    long clipped = 0;
    bool finite = !(bad[0] | bad[1] | bad[2] | bad[3]);
    for (int j = 0; j < 4; ++j) {
        peak = peak < peakA[j] ? peakA[j] : peak;
        peak = peak < peakB[j] ? peakB[j] : peak;
        sum += sumA[j] + sumB[j];
        clipped += clipped4[j];
    }
    for (; t < n; ++t) {
        const float a = std::fabs(x[t]);
        finite = finite && std::isfinite(a);
        peak = std::max(peak, a);
        sum += static_cast<double>(a) * a;
        clipped += a > 1.0f;
    }
    // st has not been touched up to here, so check() can mend the samples and measure the same
    // stretch again without counting anything twice.
    if (!finite)
        return false;
    st.peak = peak;
    st.sumOfSquares += sum;
    st.clipped += clipped;
    return true;
}

// The same compiled for AVX, where the sums of four doubles are one vector.
LANES_WIDE bool measureWide(OutputStats& st, const float* x, int n) { return measureIn(st, x, n); }

bool measureNarrow(OutputStats& st, const float* x, int n) { return measureIn(st, x, n); }

// Asked once, when the program starts; measure() then only tests a flag for each stretch.
const bool kWide = lanes::hasWide();

}  // namespace

bool measure(OutputStats& st, const float* x, int n)
{
    return kWide ? measureWide(st, x, n) : measureNarrow(st, x, n);
}

void deinterleave(const float* frames, int channels, const ChannelSource* sources, int count,
                  float* const* dst, int n)
{
    const auto stride = static_cast<std::size_t>(channels);
    int c = 0;
    // Stops at the first group of four whose channels do not follow one another. For channels 0 1
    // 2 3 4 6 5 7 the first group goes as vectors and the other four sources one at a time below.
    for (; c + 4 <= count; c += 4) {
        const int first = sources[c].channel;
        bool inRow = true;
        for (int j = 1; j < 4; ++j)
            inRow = inRow && sources[c + j].channel == first + j;
        if (!inRow)
            break;
        const lanes::f4 factor = {sources[c].factor, sources[c + 1].factor,
                                  sources[c + 2].factor, sources[c + 3].factor};
        const float* from = frames + first;
        int t = 0;
        for (; t + 4 <= n; t += 4) {
            // v[j] is first frame t + j with its four channels, so one factor vector scales each
            // channel by its own factor; after the transpose v[j] is channel j over four frames.
            lanes::f4 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = lanes::load(from + static_cast<std::size_t>(t + j) * stride) * factor;
            lanes::transpose(v[0], v[1], v[2], v[3]);
            for (int j = 0; j < 4; ++j)
                lanes::store(dst[c + j] + t, v[j]);
        }
        for (; t < n; ++t)
            for (int j = 0; j < 4; ++j)
                dst[c + j][t] = from[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(j)] *
                                sources[c + j].factor;
    }
    for (; c < count; ++c) {
        const float* from = frames + sources[c].channel;
        const float factor = sources[c].factor;
        for (int t = 0; t < n; ++t)
            dst[c][t] = from[static_cast<std::size_t>(t) * stride] * factor;
    }
}

// sending is as large as data so that flush() can swap them; interleaved stays empty when split,
// as write() then never uses it.
FeedBatch::FeedBatch(int outputs_, bool split_, int frames)
    : outputs(outputs_), split(split_), capacity(frames),
      data(static_cast<std::size_t>(outputs_) * static_cast<std::size_t>(frames), 0.0f),
      sending(data.size(), 0.0f), interleaved(split_ ? 0 : data.size(), 0.0f)
{}

void FeedBatch::add(float* const* feed, int n, long at, std::vector<OutputStats>& stats)
{
    if (n <= 0)
        return;
    // Only the first block of a batch sets these, so the blocks that follow must continue its
    // frames without a gap and use the same stats.
    if (held == 0) {
        heldFrom = at;
        heldStats = &stats;
    }
    // Only copied here: the checks, the measurements and the interleaving
    // are the writer's, on the batch as a whole.
    const auto cap = static_cast<std::size_t>(capacity);
    // Needs n to be at most room(), or a feed would run into the next one's stretch. With a
    // capacity of 4096 and 1024 frames held, feed 2 is copied to 2 * 4096 + 1024 = 9216.
    for (int s = 0; s < outputs; ++s)
        std::memcpy(data.data() + static_cast<std::size_t>(s) * cap + static_cast<std::size_t>(held),
                    feed[s], static_cast<std::size_t>(n) * sizeof(float));
    held += n;
}

void FeedBatch::check(float* feeds, int n, long at, std::vector<OutputStats>& stats) const
{
    const auto cap = static_cast<std::size_t>(capacity);
    for (int s = 0; s < outputs; ++s) {
        OutputStats& st = stats[static_cast<std::size_t>(s)];
        float* x = feeds + static_cast<std::size_t>(s) * cap;
        if (!measure(st, x, n)) {
            zeroNonFinite(x, n, at, st.nonFinite);
            // The first pass counted nothing, so this one alone adds the feed's figures.
            measure(st, x, n);
        }
    }
}

// Four feeds of four frames turned into four frames of four feeds at a time.
void FeedBatch::interleave(const float* feeds, float* out, int n) const
{
    const auto stride = static_cast<std::size_t>(outputs);
    const auto cap = static_cast<std::size_t>(capacity);
    const auto feed = [&](int s) { return feeds + static_cast<std::size_t>(s) * cap; };
    int s = 0;
    // With 6 outputs, feeds 0 to 3 go through the transposes and feeds 4 and 5 through the plain
    // loop at the end.
    for (; s + 4 <= outputs; s += 4) {
        int t = 0;
        for (; t + 4 <= n; t += 4) {
            lanes::f4 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = lanes::load(feed(s + j) + t);
            lanes::transpose(v[0], v[1], v[2], v[3]);
            for (int j = 0; j < 4; ++j)
                lanes::store(out + static_cast<std::size_t>(t + j) * stride +
                                 static_cast<std::size_t>(s),
                             v[j]);
        }
        for (; t < n; ++t)
            for (int j = 0; j < 4; ++j)
                out[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s + j)] =
                    feed(s + j)[t];
    }
    for (; s < outputs; ++s)
        for (int t = 0; t < n; ++t)
            out[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s)] = feed(s)[t];
}

// The thread uses this object's buffers and writeError, which is declared after writing and so
// destroyed before it; the wait must therefore come before any member goes.
FeedBatch::~FeedBatch()
{
    if (writing.valid())
        writing.wait();
}

bool FeedBatch::write(std::vector<std::unique_ptr<PendingOutput>>& files, int n, long at,
                      std::vector<OutputStats>& stats, std::string* error)
{
    check(sending.data(), n, at, stats);
    if (!split) {
        interleave(sending.data(), interleaved.data(), n);
        return files[0]->writeFrames(interleaved.data(), n, error);
    }
    const auto cap = static_cast<std::size_t>(capacity);
    // Feeds start cap samples apart even when the batch holds fewer frames, so the offset is s *
    // cap and not s * n.
    for (std::size_t s = 0; s < files.size(); ++s)
        if (!files[s]->writeFrames(sending.data() + s * cap, n, error))
            return false;
    return true;
}

bool FeedBatch::written(std::string* error)
{
    // get() empties the future, so a failure is told once; it also makes the thread's writeError
    // ready to read, and would rethrow an exception from the thread.
    if (!writing.valid() || writing.get())
        return true;
    if (error)
        *error = writeError;
    return false;
}

bool FeedBatch::flush(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error)
{
    // Must come before the swap: until the write before has ended, sending is still being read.
    if (!written(error))
        return false;
    const int n = held;
    held = 0;
    if (n == 0)
        return true;
    sending.swap(data);  // both of the same size: no allocation
    // at and stats are copied into the task because add() sets heldFrom and heldStats anew for the
    // next batch. files is held by reference and must outlive the write.
    writing = std::async(std::launch::async, [this, &files, n, at = heldFrom, stats = heldStats] {
        return write(files, n, at, *stats, &writeError);
    });
    return true;
}

bool FeedBatch::finish(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error)
{
    // flush() fails only after the earlier write has ended and starts no new one, so no write is
    // under way on return in either case.
    return flush(files, error) && written(error);
}

}  // namespace kivrender
