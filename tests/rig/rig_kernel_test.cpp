// The real-time rig decoder held to its scalar reference: the same feeds,
// bit for bit, for every order, speaker count, band split, near-field stage,
// delay, block length, buffer arrangement, non-finite input and vector
// width (the two run the same operations in the same order; the engine's
// near-field smoothers rest on their design); and the same Gerzon figures.
// The rig edition's output loops (levels, gain, silence) against plain ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

#include "SignalMeasure.h"
#include "decode/RigDecoder.h"
#include "decode/RigKernels.h"
#include "decode/ScalarRigDecoder.h"
#include "design/Design.h"
#include "design/GerzonMeasure.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

// A decoder of `speakers` speakers around the sphere (or the circle) at
// uneven distances, with matrices of random numbers: every path through the
// decoder is exercised, whatever a design would make of the rig.
DecoderDescription randomDecoder(int order, bool horizontal, int speakers, bool dual, bool nearField,
                                 bool uneven)
{
    std::mt19937 rng(static_cast<unsigned>(order * 1000 + speakers * 10 + dual));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    DecoderDescription d;
    d.order = order;
    d.horizontal = horizontal;
    d.components = componentSet(order, horizontal);
    for (int s = 0; s < speakers; ++s) {
        Speaker sp;
        sp.azimuth = -180.0 + 360.0 * s / speakers;
        sp.elevation = horizontal ? 0.0 : -60.0 + 120.0 * ((s * 7) % speakers) / speakers;
        sp.distance = uneven ? 1.5 + 1.3 * ((s * 5) % 11) / 11.0 : 2.0;
        d.layout.speakers.push_back(sp);
    }
    const auto k = static_cast<Eigen::Index>(d.components.size());
    d.lf = Eigen::MatrixXd::NullaryExpr(speakers, k, [&] { return 0.3 * u(rng); });
    d.hf = Eigen::MatrixXd::NullaryExpr(speakers, k, [&] { return 0.3 * u(rng); });
    d.lfWeights = d.hfWeights = std::vector<double>(static_cast<std::size_t>(order + 1), 1.0);
    d.dualBand = dual;
    if (!dual) {
        d.hf.resize(0, 0);
        d.hfWeights.clear();
    }
    d.crossoverHz = 500.0;
    d.nearField = nearField;
    applyCompensation(d);
    return d;
}

struct Case {
    const char* name;
    int order;
    bool horizontal;
    int speakers;
    bool dual, nearField, uneven;
    int maxBlock;
    std::vector<int> blocks;
    bool inPlace, poison;
    // Two-band split, near-field form and delays beside the defaults.
    CrossoverForm form = CrossoverForm::Quadrature;
    bool perSpeaker = false, wholeDelays = false;
};

// Feeds of one speaker per row, decoded block by block.
template <class Decoder>
std::vector<std::vector<float>> decode(const DecoderDescription& d, const Case& c, int frames)
{
    Decoder dec;
    RigDecoderSetup setup;
    setup.maxBlock = c.maxBlock;
    dec.prepare(d, setup);
    const int channels = dec.inputChannels(), speakers = dec.speakerCount();
    std::vector<std::vector<float>> io(static_cast<std::size_t>(std::max(channels, speakers)),
                                       std::vector<float>(static_cast<std::size_t>(frames)));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(speakers), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int ch = 0; ch < channels; ++ch) {
        const std::vector<float> x = measure::noise(frames, 3u + static_cast<unsigned>(ch));
        std::copy(x.begin(), x.end(), io[static_cast<std::size_t>(ch)].begin());
    }
    if (c.poison) {
        io[1][200] = std::numeric_limits<float>::quiet_NaN();
        io[0][900] = std::numeric_limits<float>::infinity();
    }
    std::vector<float*> feeds;
    for (int s = 0; s < speakers; ++s)
        feeds.push_back(c.inPlace ? io[static_cast<std::size_t>(s)].data() : out[static_cast<std::size_t>(s)].data());
    int done = 0;
    for (std::size_t b = 0; done < frames; ++b) {
        const int n = std::min(c.blocks[b % c.blocks.size()], frames - done);
        std::vector<const float*> ip;
        std::vector<float*> op;
        for (int ch = 0; ch < channels; ++ch)
            ip.push_back(io[static_cast<std::size_t>(ch)].data() + done);
        for (float* f : feeds)
            op.push_back(f + done);
        dec.process(ip.data(), op.data(), n);
        done += n;
    }
    std::vector<std::vector<float>> result;
    for (float* f : feeds)
        result.emplace_back(f, f + frames);
    return result;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class WidthGuard {
public:
    ~WidthGuard() { rigkernels::useWidth(rigkernels::widestWidth()); }
};

}  // namespace

// With non-finite input the blocks are no longer than the fast decoder's
// pieces, so that both restart a spoilt filter at the same frame.
TEST(RigKernel, MatchesTheScalarReferenceForEveryShapeBlockAndWidth)
{
    const std::vector<Case> cases = {
        {"first order, 4 speakers, single band", 1, true, 4, false, false, false, 256, {256}, false, false},
        {"second order circle, 6 speakers, single band, in place", 2, true, 6, false, false, true, 128, {128, 50}, true,
         false},
        {"second order, 5 speakers, two bands, delays", 2, true, 5, true, false, true, 512, {1, 7, 64, 513, 300}, false, false},
        {"third order sphere, 24 speakers, two bands, delays", 3, false, 24, true, false, true, 256, {256}, false, false},
        {"third order sphere, 64 speakers, two bands, delays", 3, false, 64, true, false, true, 128, {100, 128, 3}, false, false},
        {"third order circle, 9 speakers, in place", 3, true, 9, true, false, true, 64, {64, 17}, true, false},
        {"second order sphere, 12 speakers, NaN and infinity", 2, false, 12, true, false, true, 256, {128}, false, true},
        {"third order sphere, 24 speakers, near-field", 3, false, 24, true, true, true, 256, {256, 31}, false, false},
        {"first order sphere, 8 speakers, near-field, single band", 1, false, 8, false, true, false, 64, {64}, false, false},
        {"second order sphere, 16 speakers, near-field, in place, NaN", 2, false, 16, true, true, true, 128, {100, 28}, true, true},
        {"second order circle, 6 speakers, phase-aligned", 2, true, 6, true, false, false, 256, {256, 5}, false, false,
         CrossoverForm::PhaseAligned},
        {"third order sphere, 24 speakers, phase-aligned, near-field, NaN", 3, false, 24, true, true, true, 128, {128},
         false, true, CrossoverForm::PhaseAligned},
        {"third order sphere, 22 speakers, per-speaker near-field, whole delays", 3, false, 22, true, true, true, 256,
         {256, 1, 99}, false, false, CrossoverForm::PhaseAligned, true, true},
        {"second order sphere, 14 speakers, per-speaker near-field, in place, NaN", 2, false, 14, true, true, true, 64,
         {64, 13}, true, true, CrossoverForm::PhaseAligned, true},
        {"first order circle, 5 speakers, per-speaker near-field, single band", 1, true, 5, false, true, true, 128,
         {128, 7}, false, false, CrossoverForm::Quadrature, true},
    };
    WidthGuard restore;
    const int frames = 3000;
    for (int width : {4, 8, 16}) {
        if (width > rigkernels::widestWidth())
            continue;
        rigkernels::useWidth(width);
        for (const Case& c : cases) {
            DecoderDescription d = randomDecoder(c.order, c.horizontal, c.speakers, c.dual, c.nearField, c.uneven);
            d.crossoverForm = c.form;
            d.nearFieldPerSpeaker = c.perSpeaker;
            d.wholeSampleDelays = c.wholeDelays;
            const auto fast = decode<RigDecoder>(d, c, frames);
            const auto plain = decode<ScalarRigDecoder>(d, c, frames);
            int differing = 0, nonFinite = 0;
            for (std::size_t s = 0; s < fast.size(); ++s)
                for (int t = 0; t < frames; ++t) {
                    const float f = fast[s][static_cast<std::size_t>(t)], p = plain[s][static_cast<std::size_t>(t)];
                    nonFinite += !std::isfinite(p);
                    differing += std::isnan(p) ? !std::isnan(f) : !sameBits(f, p);
                }
            EXPECT_EQ(differing, 0) << c.name << ", width " << width;
            if (c.poison) {
                EXPECT_GT(nonFinite, 0) << c.name;
                for (const auto& feed : fast)
                    EXPECT_TRUE(std::isfinite(feed.back())) << c.name << ": the decoder recovers";
            }
        }
    }
}

// The figures that designs are judged by come out of the fast decoder as
// out of the reference, on the circle and the sphere, two bands or one.
TEST(RigKernel, GerzonFiguresAsTheReferenceMeasuresThem)
{
    struct Figures { const char* speakers; int order; bool dual; };
    for (const Figures k : {Figures{"30,-30,110,-110,0", 2, true},
                            Figures{"0,45,90,135,-135,-90,-45@1.7", 3, false},
                            Figures{"0,72,144,-144,-72,36/45@1.8,108/45,180/45,-108/45,-36/45,0/90@2.3", 2, true}}) {
        DesignRequest r;
        r.layout = parseSpeakerString(k.speakers);
        r.order = k.order;
        r.dualBand = k.dual;
        const DecoderDescription d = design(r).decoder;
        MeasureOptions m;
        m.stepDegrees = 15.0;
        const GerzonFigures fast = measureGerzon(d, m);
        m.scalarReference = true;
        const GerzonFigures plain = measureGerzon(d, m);
        ASSERT_EQ(fast.regions.size(), plain.regions.size());
        for (std::size_t i = 0; i < fast.regions.size(); ++i) {
            const RegionFigures& a = fast.regions[i];
            const RegionFigures& b = plain.regions[i];
            for (auto [x, y] : {std::pair{a.rVMin, b.rVMin}, std::pair{a.rVMean, b.rVMean}, std::pair{a.rVErrorMax, b.rVErrorMax},
                                std::pair{a.rEMin, b.rEMin}, std::pair{a.rEMean, b.rEMean}, std::pair{a.rEErrorMax, b.rEErrorMax},
                                std::pair{a.energySpreadDb, b.energySpreadDb}})
                EXPECT_NEAR(x, y, 1e-6) << k.speakers << " " << a.name;
        }
    }
}

// The rig edition's output loops at every width and length, the ends that
// fall outside whole vectors included: the peak exactly the largest
// magnitude (a NaN passed over), the sum of squares as the plain loop's to
// rounding, the scaled samples bit for bit the plain product; silence
// leaves every bit clear, and writes nothing where all are silent already
// (one on a page that cannot be written among them).
TEST(RigKernel, OutputLevelsAndSilenceAsThePlainLoopsForEveryLengthAndWidth)
{
    WidthGuard restore;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    float* const readOnlyZeros = static_cast<float*>(mapped);
    for (int width : {4, 8, 16}) {
        if (width > rigkernels::widestWidth())
            continue;
        rigkernels::useWidth(width);
        for (int n : {1, 3, 4, 8, 15, 16, 17, 33, 64, 77, 256, 1000}) {
            std::vector<float> x(static_cast<std::size_t>(n)), y(x.size());
            for (float& v : x)
                v = u(rng);
            x[static_cast<std::size_t>(n / 2)] = std::numeric_limits<float>::quiet_NaN();
            float peak = 0.0f;
            double sum = 0.0;
            for (float v : x)
                if (!std::isnan(v)) {
                    peak = std::max(peak, std::fabs(v * 0.5f));
                    sum += static_cast<double>(v * 0.5f) * (v * 0.5f);
                }
            const rigkernels::Level scaled = rigkernels::scaleWithLevel(x.data(), 0.5f, y.data(), n);
            int differing = 0;
            for (int t = 0; t < n; ++t)
                differing += !sameBits(y[static_cast<std::size_t>(t)], x[static_cast<std::size_t>(t)] * 0.5f);
            EXPECT_EQ(differing, 0) << n << ", width " << width;
            y[static_cast<std::size_t>(n / 2)] = 0.0f;  // the NaN taken out: the sum is finite
            const float* both[2] = {y.data(), x.data()};
            rigkernels::Level each[2];
            rigkernels::levels(both, 2, n, each);
            for (const rigkernels::Level& l : {scaled, each[0]})
                EXPECT_EQ(l.peak, peak) << n << ", width " << width;
            EXPECT_NEAR(each[0].sumSquares, sum, 1e-5 * sum) << n << ", width " << width;
            EXPECT_EQ(each[1].peak, 2.0f * peak) << n << ", width " << width;

            // Silence over every kind of sample left in a host's buffer.
            std::vector<float> zeros(static_cast<std::size_t>(n), 0.0f);
            float* silent[2] = {zeros.data(), readOnlyZeros};
            rigkernels::silence(silent, 2, n);  // nothing written: no fault
            for (float left : {-0.0f, 1e-40f, std::numeric_limits<float>::quiet_NaN(), 0.25f}) {
                std::vector<float> a(static_cast<std::size_t>(n), 0.0f), b(a);
                a.back() = left;                             // the last, past whole vectors where n is odd
                b[static_cast<std::size_t>(n / 3)] = left;   // one inside
                for (float* one : {a.data(), b.data()}) {
                    float* buffers[2] = {zeros.data(), one};
                    rigkernels::silence(buffers, 2, n);
                }
                int set = 0;
                for (const auto* buffer : {&a, &b, &zeros})
                    for (float v : *buffer)
                        set += !sameBits(v, 0.0f);
                EXPECT_EQ(set, 0) << n << ", width " << width << ", left " << left;
            }
        }
    }
    munmap(mapped, static_cast<std::size_t>(page));
}

// A block's outputs metered in one call (taken several side by side) read
// bit for bit what each reads metered alone, whatever their count and
// length: the meters show the same values however the outputs are grouped.
TEST(RigKernel, LevelsOfManyOutputsAtOnceAreEachOnesAlone)
{
    WidthGuard restore;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int width : {4, 8, 16}) {
        if (width > rigkernels::widestWidth())
            continue;
        rigkernels::useWidth(width);
        for (int n : {1, 17, 64, 77, 256}) {
            std::vector<std::vector<float>> x(7, std::vector<float>(static_cast<std::size_t>(n)));
            std::vector<const float*> p;
            for (auto& b : x) {
                for (float& v : b)
                    v = u(rng);
                p.push_back(b.data());
            }
            x[3][static_cast<std::size_t>(n / 2)] = std::numeric_limits<float>::quiet_NaN();
            rigkernels::Level all[7];
            rigkernels::levels(p.data(), 7, n, all);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const rigkernels::Level alone = rigkernels::level(p[i], n);
                EXPECT_TRUE(sameBits(all[i].peak, alone.peak) && sameBits(all[i].sumSquares, alone.sumSquares))
                    << "output " << i << " of 7, " << n << " frames, width " << width;
            }
        }
    }
}
