// The rig module's costs, side by side with peers in one run:
// - design time: AllRAD and the optimiser on rings of 16 at third order and
//   domes of 24 at second and third order;
// - decoding 16 AmbiX inputs to a 24-speaker dome at third order, per frame:
//   the optimised decoder with everything on (two bands, near-field stage,
//   fractional delays) through the real-time decoder and its scalar
//   reference; the same job as the peers do (one band, no near-field
//   stage, no delays); IEM's AllRADecoder at third order on the same 24
//   speakers (through host/, 64 buffers in and out as it has); and
//   libspatialaudio's decoder of the same order and speakers;
// - the decode's parts alone, against the floor of their own work: the
//   input filters, the interpolators and the matrix (RigPart);
// - the arithmetic floor: this core's rate of 8-wide multiply-add pairs
//   (a multiply and an add apart, as the decoder computes), times the pairs
//   a frame of each decode needs;
// - rendering: ten seconds of 16 channels decoded to 24 feeds in blocks of
//   1024, from and to memory as a renderer's buffers, as a multiple of real
//   time (the renderer's file I/O is measured on its own).
// A table of ratios follows the run; with repetitions each figure is the
// fastest one (the least disturbed by the machine). Run by hand, on one
// core so that every job sees the same one:
//   taskset -c 2 build/bench/rig_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "BenchMain.h"
#include "IemAllRadDecoder.h"
#include "decode/RigDecoder.h"
#include "decode/RigDecodePlan.h"
#include "decode/RigKernels.h"
#include "decode/ScalarRigDecoder.h"
#include "design/Design.h"
#include "files/SpeakerString.h"

#ifdef KIV_HAVE_SPATIALAUDIO
#include <spatialaudio/Ambisonics.h>
#endif

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlocks[] = {64, 256, 1024};

// Rings of `n` speakers at `el`, starting at `offset` degrees, at 1.6 to 2.3 m.
std::string ring(int n, double offset, double el)
{
    std::string s;
    for (int k = 0; k < n; ++k) {
        const double dist = 1.6 + 0.7 * ((k * 7 + n) % 10) / 10.0;
        s += (s.empty() ? "" : ",") + std::to_string(offset + k * 360.0 / n) + "/" + std::to_string(el) + "@" +
             std::to_string(dist);
    }
    return s;
}

// Rings of 12 at 0°, 8 at 30° and 4 at 60°, nothing below the horizon.
std::string dome() { return ring(12, 0.0, 0.0) + "," + ring(8, 22.5, 30.0) + "," + ring(4, 45.0, 60.0); }

kivrig::DesignRequest request(const std::string& speakers, int order, kivrig::Method method)
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString(speakers);
    r.order = order;
    r.method = method;
    return r;
}

// Args: rig (0 ring of 16, 1 dome of 24), order, method (0 AllRAD, 1 optimise).
void Design(benchmark::State& state)
{
    const std::string rig = state.range(0) == 0 ? ring(16, 0.0, 0.0) : dome();
    const auto method = state.range(2) == 0 ? kivrig::Method::AllRAD : kivrig::Method::Optimise;
    const kivrig::DesignRequest r = request(rig, static_cast<int>(state.range(1)), method);
    for (auto _ : state) {
        kivrig::Design d = kivrig::design(r);
        benchmark::DoNotOptimize(d.decoder.lf.data());
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "ring of 16" : "dome of 24") + ", " +
                   kivrig::methodName(method));
}

// The decoder of the decode benchmarks: the dome at third order,
// optimised; everything on, or the peers' job.
// mode 0: the peers' job (one band, no near-field stage, no compensation);
// 1: everything on (the phase-aligned split, the near-field stage on the
// inputs); 2: the same with the near-field stage per speaker after the
// matrix; 3: everything on with the quadrature split of older files.
const kivrig::DecoderDescription& domeDecoder(int mode)
{
    static const kivrig::DecoderDescription full = kivrig::design(request(dome(), 3, kivrig::Method::Optimise)).decoder;
    static const kivrig::DecoderDescription plain = [] {
        kivrig::DesignRequest r = request(dome(), 3, kivrig::Method::Optimise);
        r.dualBand = r.nearField = r.delayCompensation = r.levelCompensation = false;
        return kivrig::design(r).decoder;
    }();
    static const kivrig::DecoderDescription perSpeaker = [] {
        kivrig::DecoderDescription d = full;
        d.nearFieldPerSpeaker = true;
        return d;
    }();
    static const kivrig::DecoderDescription quadrature = [] {
        kivrig::DecoderDescription d = full;
        d.crossoverForm = kivrig::CrossoverForm::Quadrature;
        return d;
    }();
    return mode == 0 ? plain : mode == 2 ? perSpeaker : mode == 3 ? quadrature : full;
}

// Channels in one block of memory, each 64 bytes further on in the 4 KiB
// pattern than the last, so that no two meet at the same offsets by chance
// of the heap.
struct Buffers {
    Buffers(int ins, int outs, int frames)
        : stride((frames + 15) / 16 * 16 + 16), arena(static_cast<std::size_t>((ins + outs) * stride + 16))
    {
        float* base = arena.data();
        while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0)
            ++base;
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
        for (int c = 0; c < ins + outs; ++c) {
            float* channel = base + static_cast<std::ptrdiff_t>(c) * stride;
            (c < ins ? in : out).push_back(channel);
            for (int t = 0; t < frames; ++t)
                channel[t] = c < std::min(ins, 16) ? noise(rng) : 0.0f;
        }
    }
    int stride;
    std::vector<float> arena;
    std::vector<float*> in, out;
};

void perFrame(benchmark::State& state, int n)
{
    state.SetItemsProcessed(state.iterations() * n);
}

// The 8-wide multiply-add pairs of a frame's work (below), as a counter, so
// that a report of the run can hold the time against its floor.
double filterPairs(const kivrig::RigDecodePlan& p);
double pairsPerFrame(const kivrig::DecoderDescription& d);
// The interpolators' part: 24 feeds through every tap.
double interpolatorPairs() { return 24.0 * kivrig::rigkernels::kTaps / 8.0; }
// The matrix's part: both bands' 32 inputs into each of the 24 feeds.
double matrixPairs() { return 24.0 * 32.0 / 8.0; }
void reportFloorPairs(benchmark::State& state, double pairs)
{
    if (pairs > 0.0)
        state.counters["floor_pairs"] = pairs;
}

// Args: block, the decoder's mode (domeDecoder), scalar reference (1).
void RigDecode(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::DecoderDescription& d = domeDecoder(static_cast<int>(state.range(1)));
    kivrig::RigDecoderSetup setup;
    setup.maxBlock = n;
    kivrig::RigDecoder fast;
    kivrig::ScalarRigDecoder plain;
    const bool scalar = state.range(2) != 0;
    scalar ? plain.prepare(d, setup) : fast.prepare(d, setup);
    Buffers b(16, d.speakerCount(), n);
    for (auto _ : state) {
        if (scalar)
            plain.process(b.in.data(), b.out.data(), n);
        else
            fast.process(b.in.data(), b.out.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(scalar ? 1 : kivrig::rigkernels::width()) + "-wide");
    perFrame(state, n);
    reportFloorPairs(state, pairsPerFrame(d));
}

// The parts of the decode with everything on, alone: the input filters
// (16 components through the near-field stage and the phase-aligned split),
// the interpolators (24 feeds through the kernel of a fraction) and the
// matrix (both bands' 32 inputs into the 24 feeds, in the decoder's pieces
// of 128 frames).
// Args: block, part (0 filters, 1 interpolators, 2 matrix). Per frame of the whole.
void RigPart(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kivrig::RigDecoderSetup setup;
    setup.maxBlock = n;
    const kivrig::RigDecodePlan plan = kivrig::planRigDecode(domeDecoder(1), setup);
    Buffers b(16, 2 * 16, n + kivrig::rigkernels::kTaps);
    if (state.range(1) == 0) {
        kivrig::ComponentFilters filters;
        filters.prepare(plan);
        for (auto _ : state) {
            filters.process(b.in.data(), b.out.data(), b.out.data() + 16, n);
            benchmark::ClobberMemory();
        }
        reportFloorPairs(state, filterPairs(plan));
    } else if (state.range(1) == 2) {
        std::vector<float> gains;
        for (int r = 0; r < plan.rows(); ++r) {
            const auto row = plan.sum.begin() + r * plan.components;
            gains.insert(gains.end(), row, row + plan.components);
            gains.insert(gains.end(), plan.diff.begin() + r * plan.components,
                         plan.diff.begin() + (r + 1) * plan.components);
        }
        constexpr int kPiece = 128;
        Buffers m(2 * plan.components, plan.rows(), n);
        for (auto _ : state) {
            for (int done = 0; done < n; done += kPiece) {
                const float* in[32];
                float* out[24];
                for (std::size_t j = 0; j < m.in.size(); ++j)
                    in[j] = m.in[j] + done;
                for (std::size_t s = 0; s < m.out.size(); ++s)
                    out[s] = m.out[s] + done;
                kivrig::rigkernels::mix(in, static_cast<int>(m.in.size()), gains.data(), out,
                                        static_cast<int>(m.out.size()), std::min(kPiece, n - done));
            }
            benchmark::ClobberMemory();
        }
        reportFloorPairs(state, matrixPairs());
    } else {
        // Each feed reads from its own offset, as the rings' read positions
        // fall where the delays put them.
        const std::vector<float>& h = kivrig::FractionalDelay::kernelFor(3);
        constexpr int kTaps = kivrig::rigkernels::kTaps;
        for (auto _ : state) {
            for (std::size_t s = 0; s < 24; ++s)
                kivrig::rigkernels::interpolate(b.in[s % 16] + kTaps + s % 5, h.data(), b.out[s], n);
            benchmark::ClobberMemory();
        }
        reportFloorPairs(state, interpolatorPairs());
    }
    perFrame(state, n);
}

// One instance for every block length (blocks up to the longest, as hosts
// may send), set up once and kept to the end of the run: its decoder is
// calculated on its message thread, which an instance closed soon after may
// still be busy with.
vsthost::Plugin* allRad(std::string* error)
{
    static std::string why;
    static vsthost::Plugin* plugin =
        iempeer::thirdOrderAllRad(kivrig::parseSpeakerString(dome()), kRate, 1024, &why).release();
    *error = why;
    return plugin;
}

void IemAllRad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string error;
    vsthost::Plugin* plugin = allRad(&error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    Buffers b(plugin->record().numInputs, plugin->record().numOutputs, n);
    for (auto _ : state) {
        plugin->processReplacing(b.in.data(), b.out.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(plugin->record().numInputs) + " in, " +
                   std::to_string(plugin->record().numOutputs) + " out");
    perFrame(state, n);
}

#ifdef KIV_HAVE_SPATIALAUDIO
// libspatialaudio: third order, full sphere, the same 24 directions, one band.
void SpatialAudio(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::Layout layout = kivrig::parseSpeakerString(dome());
    CBFormat bformat;
    bformat.Configure(3, true, static_cast<unsigned>(n));
    CAmbisonicDecoder decoder;
    decoder.Configure(3, true, kAmblib_CustomSpeakerSetUp, 24);
    for (unsigned k = 0; k < 24; ++k) {
        const kivrig::Speaker& sp = layout.speakers[k];
        decoder.SetPosition(k, PolarPoint{static_cast<float>(sp.azimuth * M_PI / 180.0),
                                          static_cast<float>(sp.elevation * M_PI / 180.0), 1.0f});
    }
    decoder.Refresh();
    Buffers b(16, 24, n);
    for (auto _ : state) {
        for (unsigned c = 0; c < 16; ++c)
            bformat.InsertStream(b.in[c], c, static_cast<unsigned>(n));
        decoder.Process(&bformat, static_cast<unsigned>(n), b.out.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}
#endif

// Ten seconds of 16 channels to 24 feeds, blocks of 1024, everything on.
void RigRender(benchmark::State& state)
{
    constexpr int kBlock = 1024, kFrames = 10 * 48000;
    const kivrig::DecoderDescription& d = domeDecoder(1);
    kivrig::RigDecoderSetup setup;
    setup.maxBlock = kBlock;
    kivrig::RigDecoder dec;
    dec.prepare(d, setup);
    Buffers b(16, d.speakerCount(), kFrames);
    for (auto _ : state) {
        const float* in[16];
        float* out[kivrig::RigDecoder::kMaxSpeakers];
        for (int done = 0; done < kFrames; done += kBlock) {
            for (int c = 0; c < 16; ++c)
                in[c] = b.in[static_cast<std::size_t>(c)] + done;
            for (int s = 0; s < d.speakerCount(); ++s)
                out[s] = b.out[static_cast<std::size_t>(s)] + done;
            dec.process(in, out, std::min(kBlock, kFrames - done));
        }
        benchmark::ClobberMemory();
    }
    perFrame(state, kFrames);
}

// The arithmetic floor: independent 8-wide multiplies and adds in
// registers, eight chains side by side (more than the adders' latency
// needs), each with its own product of two multipliers changed opaquely
// every round, so that no product is shared or taken out of the loop. Per
// item: one pair, a multiply and an add.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void floorPairs(benchmark::State& state)
{
    using v8 = float __attribute__((vector_size(32)));
    constexpr int kChains = 8, kRounds = 1024;
    v8 acc[kChains], x[4];
    for (int c = 0; c < kChains; ++c)
        acc[c] = v8{} + 0.001f * static_cast<float>(c);
    for (int q = 0; q < 4; ++q)
        x[q] = v8{} + 1e-7f * static_cast<float>(q + 1);
    v8 g0 = v8{} + 0.5f, g1 = v8{} + 0.25f;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            asm volatile("" : "+x"(g0), "+x"(g1));
#pragma GCC unroll 8
            for (int c = 0; c < kChains; ++c)
                acc[c] = acc[c] + (c < 4 ? g0 : g1) * x[c % 4];
        }
        for (int c = 0; c < kChains; ++c)
            benchmark::DoNotOptimize(acc[c]);
    }
    state.SetItemsProcessed(state.iterations() * kRounds * kChains);
}
#endif

void RigFloor(benchmark::State& state)
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx")) {
        floorPairs(state);
        return;
    }
#endif
    state.SkipWithError("no 8-wide vectors on this processor");
}

// The input filters' share of the pairs below, in 8-wide vectors.
double filterPairs(const kivrig::RigDecodePlan& p)
{
    constexpr int kNearFieldAdds[] = {0, 3, 5, 8};
    double pairs = 0.0;
    for (int c = 0; c < p.components; ++c)
        pairs += (p.nearField ? kNearFieldAdds[p.order[static_cast<std::size_t>(c)]] : 0) + (p.dual ? 3 : 0) +
                 (p.phaseAligned ? 4 : 0);
    return pairs / 8.0;
}

// The multiply-add pairs, in 8-wide vectors, that a frame of a decode needs:
// the matrix's (its rows by its inputs), the interpolators' (their taps on
// every speaker with a fraction) and the input filters' (counted by their
// adds, which outnumber their multiplies: the near-field sections by order,
// the crossover's all-pass, once more and the split's sum where it is
// phase-aligned). 0 for the near-field stage per speaker (not counted).
double pairsPerFrame(const kivrig::DecoderDescription& d)
{
    kivrig::RigDecoderSetup setup;
    setup.inputChannels = 16;
    const kivrig::RigDecodePlan p = kivrig::planRigDecode(d, setup);
    if (p.speakerNearField)
        return 0.0;
    double pairs = static_cast<double>(p.rows()) * p.components * (p.dual ? 2 : 1);
    for (const kivrig::DelaySplit& delay : p.delays)
        pairs += static_cast<double>(delay.kernel.size());
    return pairs / 8.0 + filterPairs(p);
}

using RatioReporter = FastestPerFrame;

double ratio(double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; }

void printRatios(const RatioReporter& r)
{
    std::printf("\nthird order, 16 in, 24 out: ns per frame (times cheaper than IEM's AllRADecoder)\n");
    std::printf("%6s %22s %22s %22s %12s %16s\n", "block", "ours, everything on", "ours, the peers' job",
                "scalar, everything on", "IEM", "libspatialaudio");
    for (int block : kBlocks) {
        const std::string b = std::to_string(block);
        const double full = r.get("RigDecode/" + b + "/1/0"), job = r.get("RigDecode/" + b + "/0/0");
        const double scalar = r.get("RigDecode/" + b + "/1/1"), iem = r.get("IemAllRad/" + b);
        const double sa = r.get("SpatialAudio/" + b);
        if (full <= 0.0 && job <= 0.0)
            continue;
        std::printf("%6d %13.2f (%5.1fx) %13.2f (%5.1fx) %13.2f (%5.1fx) %12.2f %9.2f (%4.1fx)\n", block, full,
                    ratio(iem, full), job, ratio(iem, job), scalar, ratio(iem, scalar), iem, sa, ratio(iem, sa));
    }
    const double pair = r.get("RigFloor");
    if (pair > 0.0) {
        const double fullFloor = pairsPerFrame(domeDecoder(1)) * pair, jobFloor = pairsPerFrame(domeDecoder(0)) * pair;
        std::printf("\nthe arithmetic floor: %.4f ns an 8-wide multiply-add pair; a frame needs %.0f pairs with "
                    "everything on (%.2f ns), %.0f on the peers' job (%.2f ns)\n",
                    pair, pairsPerFrame(domeDecoder(1)), fullFloor, pairsPerFrame(domeDecoder(0)), jobFloor);
        std::printf("%6s %24s %24s\n", "block", "everything on: x floor", "the peers' job: x floor");
        for (int block : kBlocks) {
            const std::string b = std::to_string(block);
            std::printf("%6d %24.2f %24.2f\n", block, ratio(r.get("RigDecode/" + b + "/1/0"), fullFloor),
                        ratio(r.get("RigDecode/" + b + "/0/0"), jobFloor));
        }
    }
    if (pair > 0.0 && r.get("RigPart/64/0") > 0.0) {
        kivrig::RigDecoderSetup setup;
        setup.inputChannels = 16;
        const double filters = filterPairs(kivrig::planRigDecode(domeDecoder(1), setup)) * pair;
        const double taps = interpolatorPairs() * pair;
        const double matrix = matrixPairs() * pair;
        std::printf("\nthe parts, everything on: ns per frame (x their floor: %.2f ns the filters, %.2f ns the 24 "
                    "interpolators, %.2f ns the matrix)\n",
                    filters, taps, matrix);
        std::printf("%6s %22s %22s %22s\n", "block", "input filters", "interpolators", "matrix");
        for (int block : kBlocks) {
            const std::string b = std::to_string(block);
            const double f = r.get("RigPart/" + b + "/0"), i = r.get("RigPart/" + b + "/1");
            const double x = r.get("RigPart/" + b + "/2");
            std::printf("%6d %13.2f (%5.2fx) %13.2f (%5.2fx) %13.2f (%5.2fx)\n", block, f, ratio(f, filters), i,
                        ratio(i, taps), x, ratio(x, matrix));
        }
    }
    const double render = r.get("RigRender");
    if (render > 0.0)
        std::printf("rendering 16 channels to 24 feeds, everything on, blocks of 1024: %.2f ns per frame, "
                    "%.0fx real time at 48 kHz\n",
                    render, 1e9 / render / kRate);
}

}  // namespace

BENCHMARK(Design)
    ->ArgsProduct({{0}, {3}, {0, 1}})
    ->ArgsProduct({{1}, {2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RigDecode)->ArgsProduct({{64, 256, 1024}, {0, 1, 2, 3}, {0}})->ArgsProduct({{64, 256, 1024}, {1}, {1}});
BENCHMARK(RigPart)->ArgsProduct({{64, 256, 1024}, {0, 1, 2}});
BENCHMARK(IemAllRad)->Arg(64)->Arg(256)->Arg(1024);
#ifdef KIV_HAVE_SPATIALAUDIO
BENCHMARK(SpatialAudio)->Arg(64)->Arg(256)->Arg(1024);
#endif
BENCHMARK(RigRender)->Unit(benchmark::kMillisecond);
BENCHMARK(RigFloor);

int main(int argc, char** argv) { return runThenPrint<RatioReporter>(argc, argv, printRatios); }
