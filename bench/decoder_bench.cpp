// The audio path measured side by side: the floor (read five, write eight),
// our plug-in through host/ for every method, near-field stage and layout,
// and peers on the same input and block sizes. Ratios are printed at the end
// of the same run, since absolute times on a shared machine are not stable.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "BenchSignals.h"
#include "VstHost.h"

#ifdef KIV_HAVE_SPATIALAUDIO
#include <spatialaudio/Ambisonics.h>
#endif

namespace {

constexpr float kRate = 48000.0f;
const char* kMethods[] = {"gains", "shelf", "crossover"};
const float kMethodValue[] = {0.0f, 1.0f, 0.5f};
const char* kLayouts[] = {"hex-cf", "hex", "itu50"};

void finish(benchmark::State& state, int frames)
{
    state.SetItemsProcessed(state.iterations() * frames);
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
    for (auto _ : state) {
        for (int t = 0; t < n; ++t) {
            const float x = in[0][t] + in[1][t] + in[2][t] + in[3][t] + in[4][t];
            out[0][t] = x;
            out[1][t] = x;
            out[2][t] = x;
            out[3][t] = x;
            out[4][t] = x;
            out[5][t] = x;
            out[6][t] = x;
            out[7][t] = x;
        }
        benchmark::DoNotOptimize(b.outPtrs[7][n - 1]);
        benchmark::ClobberMemory();
    }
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

// Ours: args are block size, method index, near-field on, layout index.
void Ours(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plugin = loadOrSkip(state, KIV_PLUGIN_PATH, n);
    if (!plugin)
        return;
    plugin->setProgram(static_cast<int32_t>(state.range(3)));
    plugin->setParameter(6, kMethodValue[state.range(1)]);
    if (state.range(2)) {
        plugin->setParameter(4, (2.0f - 0.5f) / 7.5f);  // speakers at 2 m
        plugin->setParameter(5, (1.0f - 0.5f) / 7.5f);  // encoded at 1 m
    }
    BenchBuffers b(5, 8, n);
    for (auto _ : state) {
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// Near silence after loud input: the cost must not grow (no denormals).
void OursNearSilence(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plugin = loadOrSkip(state, KIV_PLUGIN_PATH, n);
    if (!plugin)
        return;
    plugin->setParameter(6, kMethodValue[state.range(1)]);
    plugin->setParameter(4, (2.0f - 0.5f) / 7.5f);
    plugin->setParameter(5, (1.0f - 0.5f) / 7.5f);
    BenchBuffers b(5, 8, n, 1.0f);
    for (int i = 0; i < 100; ++i)
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
    b.fadeToSilence(0.0f);
    for (int i = 0; i < 2000; ++i)  // let every state decay towards the denormal range
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
    for (auto _ : state) {
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, n);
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
    for (int n : {32, 64, 256, 1024})
        b->Arg(n);
}

// Collects every run so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                nsPerFrame[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e9 /
                                                 benchmark::GetTimeUnitMultiplier(r.time_unit) /
                                                 framesOf(r.benchmark_name());
    }
    static double framesOf(const std::string& name)
    {
        const auto slash = name.find('/');
        return slash == std::string::npos ? 1.0 : std::stod(name.substr(slash + 1));
    }
    std::map<std::string, double> nsPerFrame;
};

std::string oursName(int block, int method, int nfc, int layout)
{
    return "Ours/" + std::to_string(block) + "/" + std::to_string(method) + "/" +
           std::to_string(nfc) + "/" + std::to_string(layout);
}

void printRatios(const RatioReporter& r)
{
    auto get = [&](const std::string& name) {
        auto it = r.nsPerFrame.find(name);
        return it == r.nsPerFrame.end() ? 0.0 : it->second;
    };
    std::printf("\n%-34s %9s %9s %11s %13s %9s\n", "ours (method, near-field, layout)", "block",
                "ns/frame", "x realtime", "vs floor", "vs IEM");
    for (int block : {32, 64, 256, 1024}) {
        const std::string blk = std::to_string(block);
        for (int m = 0; m < 3; ++m)
            for (int nfc = 0; nfc < 2; ++nfc)
                for (int l = 0; l < 3; ++l) {
                    const double ns = get(oursName(block, m, nfc, l));
                    if (ns <= 0.0)
                        continue;
                    const double floor = get("Floor/" + blk);
                    const double iem = get("IemSimpleDecoder/" + blk);
                    char what[64];
                    std::snprintf(what, sizeof what, "%s, %s, %s", kMethods[m], nfc ? "nfc" : "-",
                                  kLayouts[l]);
                    std::printf("%-34s %9d %9.2f %11.0f %12.2fx %8.1fx\n", what, block, ns,
                                1e9 / ns / kRate, floor > 0 ? ns / floor : 0.0,
                                iem > 0 ? iem / ns : 0.0);
                }
        const double gains = get(oursName(block, 0, 0, 0));
        const double sa = get("SpatialAudioHexagon/" + blk);
        if (gains > 0 && sa > 0)
            std::printf("  block %d: plain gains on the hexagon are %.1fx faster than libspatialaudio\n",
                        block, sa / gains);
        for (int m = 0; m < 3; ++m) {
            const double loud = get(oursName(block, m, 1, 0));
            const double quiet = get("OursNearSilence/" + blk + "/" + std::to_string(m));
            if (loud > 0 && quiet > 0)
                std::printf("  block %d: %s with near-field, near silence costs %+.1f%% of normal\n",
                            block, kMethods[m], 100.0 * (quiet / loud - 1.0));
        }
    }
    std::printf("\n(vs floor: our cost as a multiple of reading five channels and writing eight;\n"
                " vs IEM: how many times faster than the peer on the same block size)\n");
}

}  // namespace

BENCHMARK(Floor)->Apply(blockSizes);
BENCHMARK(Ours)->ArgsProduct({{32, 64, 256, 1024}, {0, 1, 2}, {0, 1}, {0, 1, 2}});
BENCHMARK(OursNearSilence)->ArgsProduct({{32, 64, 256, 1024}, {0, 1, 2}});
BENCHMARK(IemSimpleDecoder)->Apply(blockSizes);
#ifdef KIV_HAVE_SPATIALAUDIO
BENCHMARK(SpatialAudioHexagon)->Apply(blockSizes);
#endif

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
