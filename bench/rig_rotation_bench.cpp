// What the scene rotation costs the rig edition's processor: two players of
// the same 24-speaker dome decoder on the same stream, one unturned (its
// rotation skipped), one turned by yaw 30, pitch 10 and roll 5 degrees (the
// inputs of the orders the decoder reads mixed order by order before the
// decode), measured in alternation (ratio: the turned player's time over
// the unturned one's). Mode 0 the plain decoder (one band, no near-field
// stage, no compensation), 1 everything on; order 1, 2 or 3 the decoder's.
// Run by hand, pinned, with repetitions:
//   taskset -c 3 build/bench/rig_rotation_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Alternation.h"
#include "decode/RigPlayer.h"
#include "design/Design.h"
#include "files/SpeakerString.h"

namespace {

kivrig::DecoderDescription dome(bool everything, int order)
{
    kivrig::DesignRequest r;
    r.layout = kivrig::parseSpeakerString(
        "0,30,60,90,120,150,180,-150,-120,-90,-60,-30,0/35@1.8,45/35,90/35@2.2,"
        "135/35,180/35,-135/35,-90/35,-45/35,0/65,120/65,-120/65,0/90@1.6");
    r.order = order;
    r.dualBand = r.nearField = r.delayCompensation = r.levelCompensation = everything;
    return kivrig::design(r).decoder;
}

// Args: block, mode, order.
void Rotation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kivrig::DecoderDescription d = dome(state.range(1) != 0, static_cast<int>(state.range(2)));
    kivrig::RigPlayer plain(48000.0, n), turned(48000.0, n);
    plain.load(d, "", "bench");
    turned.load(d, "", "bench");
    turned.rotation().setYaw(30.0f);
    turned.rotation().setPitch(10.0f);
    turned.rotation().setRoll(5.0f);
    std::vector<std::vector<float>> in(kivrig::kRigInputs, std::vector<float>(static_cast<std::size_t>(n)));
    std::vector<std::vector<float>> out(kivrig::kRigOutputs, std::vector<float>(static_cast<std::size_t>(n)));
    unsigned seed = 7;
    for (auto& c : in)
        for (float& v : c)
            v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 9) / 8388608.0f - 0.5f;
    std::vector<const float*> ip(in.size());
    std::vector<float*> op(out.size());
    std::transform(in.begin(), in.end(), ip.begin(), [](const auto& c) { return c.data(); });
    std::transform(out.begin(), out.end(), op.begin(), [](auto& c) { return c.data(); });
    // Past the first blocks: the decoders taken, the rotation settled.
    for (int k = 0; k < 4; ++k) {
        plain.process(ip.data(), op.data(), n);
        turned.process(ip.data(), op.data(), n);
    }
    benchjob::alternate(
        state, n, [&] { plain.process(ip.data(), op.data(), n); },
        [&] { turned.process(ip.data(), op.data(), n); }, "unturned_ns", "turned_ns");
}

}  // namespace

BENCHMARK(Rotation)
    ->ArgsProduct({{64, 256, 1024}, {0, 1}, {1, 2, 3}})
    ->ArgNames({"block", "mode", "order"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
