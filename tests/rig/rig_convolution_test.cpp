// The partitioned convolution held to direct convolution in double
// precision: filters shorter and longer than a partition, host blocks of
// one frame, odd lengths, a partition's length and more, blocks that change
// length from call to call, outputs written over the inputs; an impulse
// comes out at frame 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "RigError.h"
#include "decode/PartitionedConvolution.h"
#include "decode/RigKernels.h"

using namespace kivrig;

namespace {

constexpr int P = PartitionedConvolution::kMinPartition;

struct Job {
    int inputs, outputs, taps;
    std::vector<float> firs;                 // [o][i][tap]
    std::vector<std::vector<float>> signal;  // [i][frame]
};

Job makeJob(int inputs, int outputs, int taps, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Job j{inputs, outputs, taps, std::vector<float>(std::size_t(inputs * outputs * taps)), {}};
    for (std::size_t t = 0; t < j.firs.size(); ++t)  // decaying, as an impulse response does
        j.firs[t] = u(rng) * std::exp(-3.0f * float(t % std::size_t(taps)) / float(taps));
    for (int i = 0; i < inputs; ++i) {
        j.signal.emplace_back(std::size_t(frames));
        for (float& v : j.signal.back())
            v = u(rng);
    }
    return j;
}

std::vector<std::vector<double>> reference(const Job& j)
{
    const std::size_t frames = j.signal[0].size();
    std::vector<std::vector<double>> y(std::size_t(j.outputs), std::vector<double>(frames, 0.0));
    for (int o = 0; o < j.outputs; ++o)
        for (int i = 0; i < j.inputs; ++i) {
            const float* h = j.firs.data() + std::size_t(o * j.inputs + i) * std::size_t(j.taps);
            for (std::size_t n = 0; n < frames; ++n)
                for (int t = 0; t < j.taps && std::size_t(t) <= n; ++t)
                    y[std::size_t(o)][n] +=
                        double(h[t]) * j.signal[std::size_t(i)][n - std::size_t(t)];
        }
    return y;
}

// Runs the job in blocks of the lengths given, over and over; with
// `inPlace`, output o is written over input o.
std::vector<std::vector<float>> convolve(const Job& j, const std::vector<int>& blocks, bool inPlace,
                                         int partition = P)
{
    PartitionedConvolution conv;
    conv.prepare(j.inputs, j.outputs, j.firs.data(), j.taps, partition);
    const int frames = int(j.signal[0].size());
    std::vector<std::vector<float>> in = j.signal, out(std::size_t(j.outputs),
                                                       std::vector<float>(std::size_t(frames)));
    for (int done = 0, b = 0; done < frames; ++b) {
        const int n = std::min(blocks[std::size_t(b) % blocks.size()], frames - done);
        std::vector<const float*> ip;
        std::vector<float*> op;
        for (auto& c : in)
            ip.push_back(c.data() + done);
        for (int o = 0; o < j.outputs; ++o)
            op.push_back((inPlace ? in[std::size_t(o)] : out[std::size_t(o)]).data() + done);
        conv.process(ip.data(), op.data(), n);
        done += n;
    }
    if (inPlace)
        for (int o = 0; o < j.outputs; ++o)
            out[std::size_t(o)] = in[std::size_t(o)];
    return out;
}

// The largest difference relative to the largest reference value.
double relativeError(const std::vector<std::vector<float>>& got,
                     const std::vector<std::vector<double>>& want)
{
    double err = 0.0, peak = 0.0;
    for (std::size_t o = 0; o < want.size(); ++o)
        for (std::size_t n = 0; n < want[o].size(); ++n) {
            err = std::max(err, std::abs(got[o][n] - want[o][n]));
            peak = std::max(peak, std::abs(want[o][n]));
        }
    return err / peak;
}

}  // namespace

TEST(PartitionedConvolution, MatchesDirectConvolution)
{
    struct Case {
        int inputs, taps;
        std::vector<int> blocks;
        bool inPlace;
        int partition = P;
    };
    const std::vector<Case> cases = {
        {4, 1, {1}, false},
        {4, 17, {7}, false},
        {4, P, {P}, false},
        {4, P + 1, {1}, false},
        {4, 200, {1}, false},
        {4, 200, {333}, true},
        {16, 1000, {64}, false},
        {16, 1000, {1024}, false},
        {16, 1000, {100, 1, 13, 256}, true},
        {9, 512, {3, 61, 65}, false},
        {5, 3 * P, {2 * P}, true},
        {1, 1024, {1023}, false},
        {16, 1000, {256}, false, 256},
        {16, 1000, {1, 300, 512}, true, 256},
        {4, 100, {1024}, false, 1024},
        {4, 3000, {77, 1024}, false, 1024},
    };
    for (const Case& c : cases) {
        const Job job = makeJob(c.inputs, 2, c.taps, 3000, unsigned(c.taps * 31 + c.inputs));
        const double e =
            relativeError(convolve(job, c.blocks, c.inPlace, c.partition), reference(job));
        EXPECT_LT(e, 1e-5) << e << ": " << c.inputs << " inputs, " << c.taps
                           << " taps, first block " << c.blocks[0] << ", partition " << c.partition
                           << (c.inPlace ? ", in place" : "");
    }
}

// The same bits for any blocks of multiples of a partition (the renderer
// and every plug-in format agree however their hosts cut the stream so);
// cut otherwise, within rounding of that.
TEST(PartitionedConvolution, SameBitsForWholePartitions)
{
    const Job job = makeJob(16, 2, 700, 2500, 4);
    const auto whole = convolve(job, {2500}, false);
    for (const std::vector<int>& blocks :
         std::vector<std::vector<int>>{{P}, {2 * P, 16 * P, P}, {1024}})
        EXPECT_EQ(convolve(job, blocks, blocks.size() > 1), whole) << blocks[0];
    const auto ref = reference(job);
    for (const std::vector<int>& blocks :
         std::vector<std::vector<int>>{{1}, {63, 65, 1, 500}, {P + 1}}) {
        const auto cut = convolve(job, blocks, false);
        std::vector<std::vector<double>> w;
        for (const auto& c : whole)
            w.emplace_back(c.begin(), c.end());
        EXPECT_LT(relativeError(cut, w), 1e-5) << blocks[0];
    }
}

// An impulse on each input comes out at frame 0 as that input's filters,
// whatever the host's block: no frame of latency.
TEST(PartitionedConvolution, ImpulseComesOutAtFrameZero)
{
    for (int block : {1, 5, P, 480, 512}) {
        Job job = makeJob(3, 2, 300, 700, 9);
        for (auto& s : job.signal)
            std::fill(s.begin(), s.end(), 0.0f);
        job.signal[1][0] = 1.0f;
        const auto out = convolve(job, {block}, false, block == 512 ? 256 : P);
        for (int o = 0; o < 2; ++o) {
            const float* h = job.firs.data() + std::size_t(o * 3 + 1) * 300;
            EXPECT_EQ(out[std::size_t(o)][0], h[0]) << block;
            for (int t = 0; t < 300; ++t)
                ASSERT_NEAR(out[std::size_t(o)][std::size_t(t)], h[t], 1e-6)
                    << "block " << block << " tap " << t;
            for (std::size_t t = 300; t < 700; ++t)
                ASSERT_NEAR(out[std::size_t(o)][t], 0.0f, 1e-6)
                    << "block " << block << " frame " << t;
        }
    }
    PartitionedConvolution conv;
    const std::vector<float> h(2, 1.0f);
    conv.prepare(1, 2, h.data(), 1);
    EXPECT_EQ(conv.latency(), 0);
}

// The spectral sums run four lanes to a vector or eight: the same bits
// either way, for one output and for two, whole chunks and pieces alike; a
// lone output matches direct convolution as the pair does.
TEST(PartitionedConvolution, SameBitsAtEveryVectorWidth)
{
    struct Restore {
        ~Restore() { rigkernels::useWidth(rigkernels::widestWidth()); }
    } restore;
    for (int outputs : {1, 2}) {
        const Job job = makeJob(16, outputs, 700, 2000, unsigned(outputs));
        for (const std::vector<int>& blocks : std::vector<std::vector<int>>{{256}, {1, 100, 37}}) {
            rigkernels::useWidth(4);
            const auto narrow = convolve(job, blocks, false, blocks[0] == 256 ? 256 : P);
            rigkernels::useWidth(rigkernels::widestWidth());
            EXPECT_EQ(convolve(job, blocks, false, blocks[0] == 256 ? 256 : P), narrow)
                << outputs << " outputs, first block " << blocks[0];
            EXPECT_LT(relativeError(narrow, reference(job)), 1e-5) << outputs << " outputs";
        }
    }
}

// reset() forgets the past: a second run after it is the first again, to
// the bit; bad shapes are refused.
TEST(PartitionedConvolution, ResetForgetsAndBadShapesAreRefused)
{
    const Job job = makeJob(2, 2, 400, 500, 3);
    PartitionedConvolution conv;
    conv.prepare(2, 2, job.firs.data(), 400);
    std::vector<std::vector<float>> runs;
    for (int r = 0; r < 2; ++r) {
        std::vector<float> l(500), rr(500);
        const float* ip[2] = {job.signal[0].data(), job.signal[1].data()};
        float* op[2] = {l.data(), rr.data()};
        conv.process(ip, op, 500);
        runs.push_back(l);
        conv.reset();
    }
    EXPECT_EQ(runs[0], runs[1]);
    const std::vector<float> h(64, 0.0f);
    EXPECT_THROW(conv.prepare(0, 2, h.data(), 1), RigError);
    EXPECT_THROW(conv.prepare(17, 2, h.data(), 1), RigError);
    EXPECT_THROW(conv.prepare(1, 3, h.data(), 1), RigError);
    EXPECT_THROW(conv.prepare(1, 2, h.data(), 0), RigError);
    for (int partition : {32, 100, 2048})
        EXPECT_THROW(conv.prepare(1, 2, h.data(), 1, partition), RigError) << partition;
}
