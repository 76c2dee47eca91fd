// The rig edition's processor beside the rig decoder it plays, on the same
// decoder and stream: the processor adds the routing to 64 outputs (those
// no speaker feeds written silent), the gains and the meters. Decoder and
// Player each alone; Overhead the two in alternation (ratio: the player's
// time over the decoder's), with the meters read and with no reader;
// UnusedOutputs the player given 24 outputs then all 64 (ratio: what the 40
// silent ones cost), each in a buffer of its own or all in one (as hosts
// hand their unconnected outputs one scratch buffer). Each line's label
// holds its ratio against its target (processor within 5 % of the decoder,
// silent outputs under 2 %). Run by hand, pinned, with repetitions, for the
// medians:
//   taskset -c 3 build/bench/rig_player_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Alternation.h"
#include "decode/RigDecoder.h"
#include "decode/RigPlayer.h"
#include "design/Design.h"
#include "files/SpeakerString.h"

namespace {

// A 24-speaker dome at third order; mode 0 the plain job (one band, no
// near-field stage, no compensation), 1 everything on.
const kivrig::DecoderDescription& decoderOf(int mode)
{
    static const auto make = [](bool all) {
        kivrig::DesignRequest r;
        r.layout = kivrig::parseSpeakerString(
            "0,30,60,90,120,150,180,-150,-120,-90,-60,-30,0/35@1.8,45/35,90/35@2.2,"
            "135/35,180/35,-135/35,-90/35,-45/35,0/65,120/65,-120/65,0/90@1.6");
        r.order = 3;
        if (!all)
            r.dualBand = r.nearField = r.delayCompensation = r.levelCompensation = false;
        return kivrig::design(r).decoder;
    };
    static const kivrig::DecoderDescription plain = make(false), full = make(true);
    return mode == 0 ? plain : full;
}

struct Streams {
    explicit Streams(int frames)
        : in(kivrig::kRigInputs, std::vector<float>(static_cast<std::size_t>(frames), 0.1f)),
          out(kivrig::kRigOutputs, std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& c : in)
            for (std::size_t t = 0; t < c.size(); ++t)
                c[t] = static_cast<float>((t * 7919 + c.size()) % 1000) / 4000.0f - 0.125f;
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& c : out)
            op.push_back(c.data());
    }
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> ip;
    std::vector<float*> op;
};

// The ratio the alternation measured against its target, in the label.
void judge(benchmark::State& state, double target)
{
    const double ratio = state.counters["ratio"];
    state.counters["target"] = target;
    char text[64];
    if (ratio <= target)
        std::snprintf(text, sizeof text, "target %.2f: met", target);
    else
        std::snprintf(text, sizeof text, "target %.2f: over by %.1f %%", target, 100.0 * (ratio - target));
    state.SetLabel(text);
}

// Args: block, mode.
void Decoder(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kivrig::RigDecoderSetup setup;
    setup.inputChannels = kivrig::kRigInputs;
    setup.maxBlock = n;
    kivrig::RigDecoder d;
    d.prepare(decoderOf(static_cast<int>(state.range(1))), setup);
    Streams s(n);
    for (auto _ : state) {
        d.process(s.ip.data(), s.op.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Player(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kivrig::RigPlayer p(48000.0, n);
    p.load(decoderOf(static_cast<int>(state.range(1))), "", "bench");
    Streams s(n);
    for (auto _ : state) {
        p.process(s.ip.data(), s.op.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Args: block, mode, meters (1: read by an editor, 0: no reader).
void Overhead(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::DecoderDescription& decoder = decoderOf(static_cast<int>(state.range(1)));
    kivrig::RigDecoderSetup setup;
    setup.inputChannels = kivrig::kRigInputs;
    setup.maxBlock = n;
    kivrig::RigDecoder d;
    d.prepare(decoder, setup);
    kivrig::RigPlayer p(48000.0, n);
    p.load(decoder, "", "bench");
    p.meters().wanted.store(state.range(2) != 0);
    Streams a(n), b(n);
    benchjob::alternate(
        state, n, [&] { d.process(a.ip.data(), a.op.data(), n); },
        [&] { p.process(a.ip.data(), b.op.data(), n); }, "decoder_ns", "player_ns");
    judge(state, 1.05);
}

// Args: block, mode, the silent outputs' buffers (0: one each, 1: one for
// all). The dome's 24 speakers on outputs 1 to 24.
void UnusedOutputs(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kivrig::RigPlayer few(48000.0, n), all(48000.0, n);
    few.load(decoderOf(static_cast<int>(state.range(1))), "", "bench");
    all.load(decoderOf(static_cast<int>(state.range(1))), "", "bench");
    Streams a(n), b(n);
    if (state.range(2) != 0)
        for (std::size_t k = 25; k < b.op.size(); ++k)
            b.op[k] = b.op[24];
    benchjob::alternate(
        state, n, [&] { few.process(a.ip.data(), a.op.data(), n, 24); },
        [&] { all.process(a.ip.data(), b.op.data(), n); }, "of24_ns", "of64_ns");
    judge(state, 1.02);
}

}  // namespace

BENCHMARK(Decoder)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(Player)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(Overhead)->ArgsProduct({{64, 256, 1024}, {0, 1}, {1, 0}})->MinTime(0.5);
BENCHMARK(UnusedOutputs)->ArgsProduct({{64, 256, 1024}, {0, 1}, {0, 1}})->MinTime(0.5);
BENCHMARK_MAIN();
