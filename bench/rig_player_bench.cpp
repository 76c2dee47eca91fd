// The rig edition's processor beside the rig decoder it plays, on the same
// decoder and stream: the processor adds the routing to 64 outputs (those
// no speaker feeds written silent), the gains and the meters. Decoder and
// Player each alone; Overhead the two in alternation (ratio: the player's
// time over the decoder's), with the meters read and with no reader;
// UnusedOutputs the player given 24 outputs then all 64 (ratio: what the 40
// silent ones cost), each in a buffer of its own or all in one (as hosts
// hand their unconnected outputs one scratch buffer). Each line's label
// holds its ratio against its target (processor within 5 % of the decoder,
// silent outputs under 2 %). Floor beside them: the decoder, the player and
// the player's added work done in the tightest loops (RigFloorWork.h), in
// one alternation, so that what the player adds over the decoder stands
// against its floor in the same run. Run by hand, pinned, with repetitions, for the
// medians:
//   taskset -c 3 build/bench/rig_player_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Alternation.h"
#include "RigFloorWork.h"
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

// The decoder and the player of the same decoder (mode as decoderOf's),
// side by side; the player's meters read by an editor or not.
struct Side {
    Side(int n, int mode, bool metered) : player(48000.0, n)
    {
        kivrig::RigDecoderSetup setup;
        setup.inputChannels = kivrig::kRigInputs;
        setup.maxBlock = n;
        decoder.prepare(decoderOf(mode), setup);
        player.load(decoderOf(mode), "", "bench");
        player.meters().wanted.store(metered);
    }
    kivrig::RigDecoder decoder;
    kivrig::RigPlayer player;
};

// Args: block, mode, meters (1: read by an editor, 0: no reader).
void Overhead(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Side side(n, static_cast<int>(state.range(1)), state.range(2) != 0);
    kivrig::RigDecoder& d = side.decoder;
    kivrig::RigPlayer& p = side.player;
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

// The decoder, the player and the floor of what the player adds, a batch of
// each in turn; counters: each one's median ns per frame, added_ns the
// median of the player's batch less the decoder's before it, and
// over_floor added_ns over the floor's.
template <class D, class P, class F>
void alternateThree(benchmark::State& state, int n, D decoder, P player, F floor)
{
    std::vector<double> d, p, f, added;
    for (auto* v : {&d, &p, &f, &added})
        v->reserve(1 << 18);
    using clock = std::chrono::steady_clock;
    const auto batch = [](auto& job) {
        const auto t0 = clock::now();
        for (int k = 0; k < benchjob::kPairedBatch; ++k) {
            job();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    };
    for (auto _ : state) {
        d.push_back(batch(decoder));
        p.push_back(batch(player));
        f.push_back(batch(floor));
        added.push_back(p.back() - d.back());
    }
    const auto median = [](std::vector<double>& v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double perBatch = static_cast<double>(benchjob::kPairedBatch) * n;
    state.counters["decoder_ns"] = median(d) / perBatch;
    state.counters["player_ns"] = median(p) / perBatch;
    state.counters["floor_ns"] = median(f) / perBatch;
    state.counters["added_ns"] = median(added) / perBatch;
    state.counters["over_floor"] = state.counters["added_ns"] / state.counters["floor_ns"];
    state.SetItemsProcessed(state.iterations() * 3 * benchjob::kPairedBatch * n);
}

// Args: block, mode, meters (1: read, 0: no reader), the silent outputs'
// buffers (0: one each, 1: one for all). The floor's work: the level of the
// 24 outputs the decoder wrote (where read; at unity gain no gain pass),
// and the silent check of the 40 others' buffers (one where shared).
void Floor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool metered = state.range(2) != 0, shared = state.range(3) != 0;
    Side side(n, static_cast<int>(state.range(1)), metered);
    kivrig::RigDecoder& d = side.decoder;
    kivrig::RigPlayer& p = side.player;
    Streams a(n), b(n), c(n);
    if (shared)
        for (std::size_t k = 25; k < b.op.size(); ++k)
            b.op[k] = b.op[24];
    std::vector<const float*> quiet(c.op.begin() + 24, c.op.begin() + (shared ? 25 : 64));
    benchjob::FloorLevel measured[24];
    bool clear = true;
    alternateThree(
        state, n, [&] { d.process(a.ip.data(), a.op.data(), n); },
        [&] { p.process(a.ip.data(), b.op.data(), n); },
        [&] {
            clear = benchjob::floorWork(a.op.data(), metered ? 24 : 0, 1.0f, measured, quiet.data(),
                                        static_cast<int>(quiet.size()), n) && clear;
        });
    benchmark::DoNotOptimize(measured);
    benchmark::DoNotOptimize(clear);
}

}  // namespace

BENCHMARK(Decoder)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(Player)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(Overhead)->ArgsProduct({{64, 256, 1024}, {0, 1}, {1, 0}})->MinTime(0.5);
BENCHMARK(UnusedOutputs)->ArgsProduct({{64, 256, 1024}, {0, 1}, {0, 1}})->MinTime(0.5);
BENCHMARK(Floor)->ArgsProduct({{64, 256, 1024}, {0, 1}, {1, 0}, {0, 1}})->MinTime(0.5);
BENCHMARK_MAIN();
