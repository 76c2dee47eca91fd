// The rig edition's processor beside the rig decoder it plays, on the same
// decoder and stream: the processor adds the routing to 64 outputs (those
// no speaker feeds written silent), the gains and the meters. Run by hand:
//   build/bench/rig_player_bench
#include <benchmark/benchmark.h>

#include <vector>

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

}  // namespace

BENCHMARK(Decoder)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(Player)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK_MAIN();
