// The rig module's costs: designing a third-order decoder for a 24-speaker
// dome, and decoding with it (16 AmbiX inputs, 24 speakers, dual band,
// near-field stage, fractional delays) per frame, beside libspatialaudio's
// decoder of the same order and speaker count. Run by hand:
//   build/bench/rig_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "Design.h"
#include "RigDecoder.h"
#include "SpeakerString.h"

#ifdef KIV_HAVE_SPATIALAUDIO
#include <spatialaudio/Ambisonics.h>
#endif

namespace {

// Rings of 12 at 0°, 8 at 30° and 4 at 60°, the speakers at 1.6 to 2.3 m,
// nothing below the horizon.
std::string dome()
{
    std::string s;
    auto ring = [&](int n, double offset, double el) {
        for (int k = 0; k < n; ++k) {
            const double dist = 1.6 + 0.7 * ((k * 7 + n) % 10) / 10.0;
            s += (s.empty() ? "" : ",") + std::to_string(offset + k * 360.0 / n) + "/" + std::to_string(el) + "@" +
                 std::to_string(dist);
        }
    };
    ring(12, 0.0, 0.0);
    ring(8, 22.5, 30.0);
    ring(4, 45.0, 60.0);
    return s;
}

kivrig::DesignRequest domeRequest()
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString(dome());
    r.order = 3;
    return r;
}

void RigDesignDome24Order3(benchmark::State& state)
{
    const kivrig::DesignRequest r = domeRequest();
    for (auto _ : state) {
        kivrig::Design d = kivrig::design(r);
        benchmark::DoNotOptimize(d.decoder.lf.data());
    }
    state.SetLabel(kivrig::methodName(kivrig::design(r).method));
}

struct Signals {
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> ip;
    std::vector<float*> op;
    Signals(int ins, int outs, int n)
        : in(static_cast<std::size_t>(ins), std::vector<float>(static_cast<std::size_t>(n))),
          out(static_cast<std::size_t>(outs), std::vector<float>(static_cast<std::size_t>(n)))
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (auto& c : in)
            for (float& v : c)
                v = u(rng);
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& c : out)
            op.push_back(c.data());
    }
};

void perFrame(benchmark::State& state, int n)
{
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RigDecodeOrder3In16Out24(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::DecoderDescription d = kivrig::design(domeRequest()).decoder;
    kivrig::RigDecoder dec;
    kivrig::RigDecoderSetup setup;
    setup.maxBlock = n;
    dec.prepare(d, setup);
    Signals s(16, dec.speakerCount(), n);
    for (auto _ : state) {
        dec.process(s.ip.data(), s.op.data(), n);
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

#ifdef KIV_HAVE_SPATIALAUDIO
// libspatialaudio: third order, full sphere, the same 24 directions, single band.
void SpatialAudioOrder3Out24(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::Layout layout = domeRequest().layout;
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
    Signals s(16, 24, n);
    for (auto _ : state) {
        for (unsigned c = 0; c < 16; ++c)
            bformat.InsertStream(s.in[c].data(), c, static_cast<unsigned>(n));
        decoder.Process(&bformat, static_cast<unsigned>(n), s.op.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}
BENCHMARK(SpatialAudioOrder3Out24)->Arg(64)->Arg(256)->Arg(1024);
#endif

BENCHMARK(RigDesignDome24Order3)->Unit(benchmark::kMillisecond);
BENCHMARK(RigDecodeOrder3In16Out24)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
