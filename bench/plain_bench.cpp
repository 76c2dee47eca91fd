// The plain decoder chain on the same job and blocks as ours. This file is
// compiled without the vectoriser (bench/CMakeLists.txt), so it stays scalar.
#include <benchmark/benchmark.h>

#include "BenchSignals.h"
#include "PlainDecoder.h"

namespace {

const DecShape kShapes[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

// Args: block size, method index, near-field on, layout index.
void Plain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(3));
    const auto p = benchjob::parameters(static_cast<int>(state.range(1)), state.range(2) != 0,
                                        layout);
    plain::Decoder d(3, kShapes, 5, 8, n);
    d.setLPGain(p[0]);
    d.setHPGain(p[1]);
    d.setFCut(p[2]);
    d.chooseDec(layout);
    d.setDistComp(p[4]);
    d.setNFC(p[5]);
    d.setSEQ(p[6]);
    d.setFS(benchjob::kRate);
    d.resume();
    BenchBuffers b(5, 8, n);
    for (int done = 0; done < benchjob::kWarmUpFrames; done += n)
        d.processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
    for (auto _ : state) {
        d.processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(Plain)->ArgsProduct({{32, 64, 256, 1024}, {0, 1, 2}, {0, 1}, {0, 1, 2}});
