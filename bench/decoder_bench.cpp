// The audio path measured side by side: the floor (read five, write eight),
// the floor of the plain-gain job's work (the same, and its arithmetic),
// our plug-in through host/ for every method, near-field stage and layout,
// the same chain written plainly (plain_bench.cpp), and peers on the same
// input and block sizes. Ratios are printed at the end of the same run, since
// absolute times on a shared machine are not stable; with repetitions, each
// figure is the fastest repetition (the one least disturbed by the machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Alternation.h"
#include "BenchMain.h"
#include "BenchSignals.h"
#include "DecoderCatalogue.h"
#include "DecoderMatrix.h"
#include "Lanes.h"
#include "PlainWorkFloor.h"
#include "VstHost.h"

#ifdef KIV_HAVE_SPATIALAUDIO
#include <spatialaudio/Ambisonics.h>
#endif

namespace {

using namespace benchjob;

void finish(benchmark::State& state, int frames)
{
    state.SetItemsProcessed(state.iterations() * frames);
}

// Reads the five inputs and writes the eight outputs with nothing computed
// but one sum per frame, in vectors as wide as our decoder's matrix uses
// (decodermatrix::wideVectors()), so that the two move memory alike.
template <class V>
[[gnu::always_inline]] inline void floorPass(const float* const* in, float* const* out, int n)
{
    constexpr int w = sizeof(V) / sizeof(float);
    for (int t = 0; t + w <= n; t += w) {
        V x, y;
        lanes::load(x, in[0] + t);
        for (int c = 1; c < 5; ++c) {
            lanes::load(y, in[c] + t);
            x = x + y;
        }
        for (int s = 0; s < 8; ++s)
            lanes::store(out[s] + t, x);
    }
}

void floorNarrow(const float* const* in, float* const* out, int n)
{
    floorPass<lanes::f4>(in, out, n);
}

LANES_WIDE void floorWide(const float* const* in, float* const* out, int n)
{
    floorPass<lanes::f8>(in, out, n);
}

void Floor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BenchBuffers b(5, 8, n);
    const float* in[5];
    float* out[8];
    for (int c = 0; c < 5; ++c)
        in[c] = b.inPtrs[static_cast<std::size_t>(c)];
    for (int s = 0; s < 8; ++s)
        out[s] = b.outPtrs[static_cast<std::size_t>(s)];
    const bool wide = decodermatrix::wideVectors();
    for (auto _ : state) {
        if (wide)
            floorWide(in, out, n);
        else
            floorNarrow(in, out, n);
        benchmark::DoNotOptimize(b.outPtrs[7][n - 1]);
        benchmark::ClobberMemory();
    }
    state.SetLabel(wide ? "8-wide" : "4-wide");
    finish(state, n);
}

// The matrix alone, straight from the catalogue: the plug-in's three layouts
// and a few of the renderer's, each as the catalogue has it and as another
// maths library might have made it: with the rounding residues of 0 (the
// coefficients below a billionth of the largest) as exact zeros, or with
// those and the exact zeros as residues of other sizes and signs. The
// decoding must cost the same whichever it is. Args: block size, layout
// (catalogue number), coefficients (kCatalogue, kResiduesAsZeros,
// kOtherResidues); no gains, as for the plug-in's plain gains.
enum Coefficients { kCatalogue = 0, kResiduesAsZeros = 1, kOtherResidues = 2 };
constexpr const char* kCoefficientNames[] = {"catalogue", "residues as 0", "other residues"};
// The plug-in's three layouts first, in its order.
constexpr int kMatrixLayouts[] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv, kCube,
                                  kTwentyFour3D, kRings8x4x3, kOctagon3oWithCF};
constexpr double kResidueBelow = 1e-9;

void reshapeResidues(KivDecoderCoefs& store, Coefficients how)
{
    const int k = store.getInChannels(), m = store.getOutChannels();
    double largest = 0.0;
    for (int i = 0; i < k; ++i)
        for (int s = 0; s < m; ++s)
            largest = std::max(largest, std::fabs(store.getCoef()[i][s]));
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> size(0.5, 8.0);
    for (int i = 0; i < k; ++i)
        for (int s = 0; s < m; ++s) {
            double& c = store.getCoef()[i][s];
            if (!(std::fabs(c) < kResidueBelow * largest))
                continue;
            if (how == kResiduesAsZeros)
                c = 0.0;
            else if (how == kOtherResidues)
                c = (rng() % 2 ? 1e-17 : -1e-17) * size(rng);
        }
}

void MatrixDecode(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    KivDecoderCoefs store;
    setupLayout(store, static_cast<DecShape>(state.range(1)));
    reshapeResidues(store, static_cast<Coefficients>(state.range(2)));
    const int k = store.getInChannels(), m = store.getOutChannels();
    auto matrix = std::make_unique<decodermatrix::Matrix>();
    matrix->set(store.getCoef(), k, m);
    BenchBuffers b(k, m, n);
    std::mt19937 rng(2027);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (float* c : b.inPtrs)
        for (int t = 0; t < n; ++t)
            c[t] = noise(rng);
    for (auto _ : state) {
        decodermatrix::apply(b.inPtrs.data(), nullptr, *matrix, b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetLabel(store.name);
    finish(state, n);
}

std::unique_ptr<vsthost::Plugin> loadOrSkip(benchmark::State& state, const char* path, int block)
{
    std::string error;
    auto plugin = vsthost::Plugin::load(path, &error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    plugin->start(kRate, block);
    return plugin;
}

void setJob(vsthost::Plugin& plugin, int method, bool nearField, int layout)
{
    const auto p = parameters(method, nearField, layout);
    for (int32_t i = 0; i < 7; ++i)
        plugin.setParameter(i, p[static_cast<std::size_t>(i)]);
}

void decode(vsthost::Plugin& plugin, BenchBuffers& b, int n, int frames)
{
    for (int done = 0; done < frames; done += n)
        plugin.processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
}

// Ours: args are block size, method index, near-field on, layout index.
void Ours(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plugin = loadOrSkip(state, KIV_PLUGIN_PATH, n);
    if (!plugin)
        return;
    setJob(*plugin, static_cast<int>(state.range(1)), state.range(2) != 0,
           static_cast<int>(state.range(3)));
    BenchBuffers b(5, 8, n);
    decode(*plugin, b, n, kWarmUpFrames);
    for (auto _ : state) {
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// Near silence after loud input, with the near-field stage on the hexagon:
// the cost must not grow (no denormals). Args: block size, method index.
void OursNearSilence(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plugin = loadOrSkip(state, KIV_PLUGIN_PATH, n);
    if (!plugin)
        return;
    setJob(*plugin, static_cast<int>(state.range(1)), true, 0);
    BenchBuffers b(5, 8, n, 1.0f);
    decode(*plugin, b, n, kWarmUpFrames);
    b.fadeToSilence(0.0f);
    decode(*plugin, b, n, 20 * kWarmUpFrames);  // every state decays towards the denormal range
    for (auto _ : state) {
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// A floor job and our plain-gain decode measured in alternation
// (Alternation.h). Args: block size, layout index.
void floorAndOurs(benchmark::State& state,
                  FloorJob (*floorJob)(benchmark::State&, const decodermatrix::Matrix&))
{
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    KivDecoderCoefs store;
    setupLayout(store, static_cast<DecShape>(kMatrixLayouts[layout]));
    auto matrix = std::make_unique<decodermatrix::Matrix>();
    matrix->set(store.getCoef(), store.getInChannels(), store.getOutChannels());
    const FloorJob job = floorJob(state, *matrix);
    if (!job) {
        state.SkipWithError("no floor job of this layout's work");
        return;
    }
    auto plugin = loadOrSkip(state, KIV_PLUGIN_PATH, n);
    if (!plugin)
        return;
    setJob(*plugin, 0, false, layout);
    BenchBuffers b(5, 8, n);
    decode(*plugin, b, n, kWarmUpFrames);
    const float* in[5];
    for (int c = 0; c < 5; ++c)
        in[c] = b.inPtrs[static_cast<std::size_t>(c)];
    alternate(
        state, n, [&] { job(in, b.outPtrs.data(), n); },
        [&] { plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n); }, "floor_ns", "ours_ns");
}

// The floor job (reads and writes alone) against ours.
void FloorAndOurs(benchmark::State& state)
{
    floorAndOurs(state, [](benchmark::State&, const decodermatrix::Matrix&) -> FloorJob {
        return decodermatrix::wideVectors() ? floorWide : floorNarrow;
    });
}

// The floor of the layout's work (the same reads and writes, and as many
// multiplies and adds as ours) against ours.
void WorkFloorAndOurs(benchmark::State& state)
{
    floorAndOurs(state, [](benchmark::State& st, const decodermatrix::Matrix& m) {
        const PlainWork work = plainWork(m, false);
        st.SetLabel(std::to_string(work.mul) + " multiplies, " + std::to_string(work.add) +
                    " adds a vector");
        return workFloorFor(work, decodermatrix::wideVectors(),
                            std::make_index_sequence<std::size(kPlainWorks)>{});
    });
}

// Another build of our plug-in (KIV_BENCH_BEFORE: the path of its file, such
// as a copy of this build's made before a change) and ours, on the same job,
// measured in alternation (Alternation.h), so that a change's before and after
// come from one run. Args: block size, method index, near-field on, layout
// index; skipped without KIV_BENCH_BEFORE.
void BeforeAndOurs(benchmark::State& state)
{
    const char* before = std::getenv("KIV_BENCH_BEFORE");
    if (!before || !*before) {
        state.SkipWithError("KIV_BENCH_BEFORE names no plug-in file to compare with");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    auto old = loadOrSkip(state, before, n);
    auto ours = old ? loadOrSkip(state, KIV_PLUGIN_PATH, n) : nullptr;
    if (!ours)
        return;
    BenchBuffers b(5, 8, n);
    for (auto* p : {old.get(), ours.get()}) {
        setJob(*p, static_cast<int>(state.range(1)), state.range(2) != 0,
               static_cast<int>(state.range(3)));
        decode(*p, b, n, kWarmUpFrames);
    }
    alternate(
        state, n, [&] { old->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n); },
        [&] { ours->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n); }, "before_ns",
        "ours_ns");
}

// A peer plug-in from Debian: the stereo-to-surround decoder of the IEM suite,
// its "5.1" program (six outputs), second order, SN3D.
void IemSimpleDecoder(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plugin = loadOrSkip(state, "/usr/lib/vst/iem.at/libSimpleDecoder.so", n);
    if (!plugin)
        return;
    plugin->setProgram(5);        // "5.1": a decoder to six loudspeaker outputs
    plugin->setParameter(0, 0.4f);  // "Ambisonic Order": 2nd
    const int32_t ins = plugin->record().numInputs;
    const int32_t outs = plugin->record().numOutputs;
    BenchBuffers b(ins, outs, n);
    for (auto _ : state) {
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

#ifdef KIV_HAVE_SPATIALAUDIO
// libspatialaudio's decoder: second order, horizontal, regular hexagon.
void SpatialAudioHexagon(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CBFormat bformat;
    bformat.Configure(2, false, static_cast<unsigned>(n));
    CAmbisonicDecoder decoder;
    decoder.Configure(2, false, kAmblib_Hexagon);
    BenchBuffers b(5, 8, n);
    for (auto _ : state) {
        for (unsigned c = 0; c < 5; ++c)
            bformat.InsertStream(b.inPtrs[c], c, static_cast<unsigned>(n));
        decoder.Process(&bformat, static_cast<unsigned>(n), b.outPtrs.data());
        benchmark::ClobberMemory();
    }
    finish(state, n);
}
#endif

void blockSizes(benchmark::internal::Benchmark* b)
{
    for (int n : kBlocks)
        b->Arg(n);
}

// Collects every run so the ratios can be printed after the table; of
// repetitions, the fastest.
class RatioReporter : public FastestPerFrame {
protected:
    double nsPerFrame(const Run& r) const override { return wallNsPerFrame(r); }
    void keep(const Run& r) override
    {
        const auto c = r.counters.find("ratio");
        if (c == r.counters.end())
            return;
        const bool floor = r.counters.count("floor_ns") != 0;
        (floor ? paired : beforeAndOurs)[r.run_name.str()].push_back(
            {c->second.value, r.counters.at(floor ? "floor_ns" : "before_ns").value,
             r.counters.at("ours_ns").value});
    }

public:
    // Of the measurements in alternation: ratio, the first job (the floor, or
    // the build measured before) and ours (ns/frame), one entry per
    // repetition.
    struct Paired {
        double ratio, floor, ours;
    };
    std::map<std::string, std::vector<Paired>> paired, beforeAndOurs;
};

// The median repetition of a job measured in alternation, by its ratio.
RatioReporter::Paired medianOf(std::vector<RatioReporter::Paired> v)
{
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.ratio < b.ratio; });
    return v[v.size() / 2];
}

std::string jobName(const char* what, int block, int method, int nfc, int layout)
{
    return std::string(what) + "/" + std::to_string(block) + "/" + std::to_string(method) + "/" +
           std::to_string(nfc) + "/" + std::to_string(layout);
}

double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

// The matrix alone: each layout's figure with the catalogue's coefficients,
// and with the other two sets of coefficients against it.
void printMatrix(const RatioReporter& r)
{
    bool header = false;
    for (int block : kBlocks)
        for (int layout : kMatrixLayouts) {
            double ns[3];
            for (int v = 0; v < 3; ++v)
                ns[v] = r.get("MatrixDecode/" + std::to_string(block) + "/" +
                              std::to_string(layout) + "/" + std::to_string(v));
            if (ns[0] <= 0.0)
                continue;
            if (!header) {
                std::printf("\nmatrix alone (ns/frame)        block %10s %14s %15s\n",
                            kCoefficientNames[0], kCoefficientNames[1], kCoefficientNames[2]);
                header = true;
            }
            std::printf("  layout %-2d                  %6d %10.3f %8.3f %+4.0f%% %9.3f %+4.0f%%\n",
                        layout, block, ns[0], ns[1], 100.0 * (ns[1] / ns[0] - 1.0), ns[2],
                        100.0 * (ns[2] / ns[0] - 1.0));
        }
}

void printRatios(const RatioReporter& r)
{
    std::printf("\n%-30s %6s %9s %10s %9s %10s %8s\n", "ours (method, near-field, layout)",
                "block", "ns/frame", "x realtime", "vs floor", "vs scalar", "vs IEM");
    for (int block : kBlocks) {
        const std::string blk = std::to_string(block);
        const double floor = r.get("Floor/" + blk);
        const double iem = r.get("IemSimpleDecoder/" + blk);
        double worstScalar = 0.0, worstIem = 0.0;
        auto worst = [](double& w, double x) {
            if (x > 0.0 && (w == 0.0 || x < w))
                w = x;
        };
        int jobs = 0;
        for (int m = 0; m < 3; ++m)
            for (int nfc = 0; nfc < 2; ++nfc)
                for (int l = 0; l < 3; ++l) {
                    const double ns = r.get(jobName("Ours", block, m, nfc, l));
                    if (ns <= 0.0)
                        continue;
                    const double scalar = ratio(r.get(jobName("Plain", block, m, nfc, l)), ns);
                    worst(worstScalar, scalar);
                    worst(worstIem, ratio(iem, ns));
                    ++jobs;
                    char what[64];
                    std::snprintf(what, sizeof what, "%s, %s, %s", kMethods[m], nfc ? "nfc" : "-",
                                  kLayouts[l]);
                    std::printf("%-30s %6d %9.2f %10.0f %8.2fx %9.1fx %7.1fx\n", what, block, ns,
                                1e9 / ns / kRate, ratio(ns, floor), scalar, ratio(iem, ns));
                }
        if (jobs == 0)
            continue;  // this block size was filtered out
        const double gains = r.get(jobName("Ours", block, 0, 0, 0));
        const double sa = r.get("SpatialAudioHexagon/" + blk);
        std::printf("  block %d: ns/frame: floor %.2f, IEM %.2f, libspatialaudio %.2f\n", block,
                    floor, iem, sa);
        std::printf("  block %d: plain gains on the hexagon cost %.2fx the floor and are %.1fx "
                    "faster than libspatialaudio\n",
                    block, ratio(gains, floor), ratio(sa, gains));
        std::printf("  block %d: every job at least %.1fx faster than the plain chain and %.1fx "
                    "faster than IEM\n",
                    block, worstScalar, worstIem);
        for (int m = 0; m < 3; ++m) {
            const double loud = r.get(jobName("Ours", block, m, 1, 0));
            const double quiet = r.get("OursNearSilence/" + blk + "/" + std::to_string(m));
            if (loud > 0 && quiet > 0)
                std::printf("  block %d: %s with near-field, near silence costs %+.1f%% of normal\n",
                            block, kMethods[m], 100.0 * (quiet / loud - 1.0));
        }
    }
    for (const auto& [name, runs] : r.paired) {
        const auto mid = medianOf(runs);
        const auto [lowest, highest] = std::minmax_element(
            runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.ratio < b.ratio; });
        const int layout = std::stoi(name.substr(name.rfind('/') + 1));
        const bool work = name.rfind("WorkFloor", 0) == 0;
        std::printf("  block %d, in alternation: plain gains on %s cost %.2fx the %s "
                    "(%.2f against %.2f ns/frame; median of %zu repetitions, which ranged "
                    "%.2fx to %.2fx)\n",
                    static_cast<int>(RatioReporter::framesOf(name)), kLayouts[layout], mid.ratio,
                    work ? "floor of its work" : "floor job", mid.ours, mid.floor, runs.size(), lowest->ratio, highest->ratio);
    }
    for (const auto& [name, runs] : r.beforeAndOurs) {
        const auto mid = medianOf(runs);
        std::printf("  %s, in alternation with KIV_BENCH_BEFORE: ours %.2f against %.2f "
                    "ns/frame, %.3fx (median of %zu repetitions)\n",
                    name.c_str(), mid.ours, mid.floor, mid.ratio, runs.size());
    }
    std::printf("\n(vs floor: our cost as a multiple of reading five channels and writing eight;\n"
                " vs scalar, vs IEM: how many times faster than the plain chain and than the peer\n"
                " on the same job and block size)\n");
}

}  // namespace

BENCHMARK(Floor)->Apply(blockSizes);
BENCHMARK(Ours)->ArgsProduct({{32, 64, 256, 1024}, {0, 1, 2}, {0, 1}, {0, 1, 2}});
BENCHMARK(MatrixDecode)
    ->ArgsProduct({{32, 256, 1024},
                   {std::begin(kMatrixLayouts), std::end(kMatrixLayouts)},
                   {kCatalogue, kResiduesAsZeros, kOtherResidues}});
BENCHMARK(FloorAndOurs)->ArgsProduct({{256, 1024}, {0, 1, 2}});
BENCHMARK(WorkFloorAndOurs)->ArgsProduct({{256, 1024}, {0, 1, 2}});
BENCHMARK(BeforeAndOurs)->ArgsProduct({{32, 256, 1024}, {0}, {0}, {0, 1}});
BENCHMARK(BeforeAndOurs)->ArgsProduct({{32, 256, 1024}, {2}, {1}, {0}});
BENCHMARK(BeforeAndOurs)->ArgsProduct({{256}, {1, 2}, {0}, {0}});
BENCHMARK(OursNearSilence)->ArgsProduct({{32, 64, 256, 1024}, {0, 1, 2}});
BENCHMARK(IemSimpleDecoder)->Apply(blockSizes);
#ifdef KIV_HAVE_SPATIALAUDIO
BENCHMARK(SpatialAudioHexagon)->Apply(blockSizes);
#endif

int main(int argc, char** argv)
{
    return runThenPrint<RatioReporter>(argc, argv, [](const RatioReporter& r) {
        printRatios(r);
        printMatrix(r);
    });
}
