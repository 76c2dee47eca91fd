// The rig edition's VST 2.4 plug-in playing a third-order binaural decoder
// (MagLS from Debian's default HRTF set, resampled to 48 kHz: 558 taps per
// filter, 16 components, two ears) beside IEM's BinauralDecoder at third
// order (Debian's iem-plugin-suite-vst), both loaded through host/ as a
// host loads them and told the host's block, at blocks of 64, 256 and 1024
// frames: a batch of blocks of the one, then of the other, in alternation
// in one run (Alternation.h). Counters: each one's ns per frame and the
// median ratio IEM's / ours ("ratio": above 1, ours is cheaper). The rig
// edition writes its 64 outputs, the 62 silent ones included. Run by hand:
//   taskset -c 2 build/bench/rig_binaural_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Alternation.h"
#include "IemBinauralDecoder.h"
#include "VstHost.h"
#include "design/BinauralDesign.h"
#include "files/BinauralJson.h"
#include "files/SofaFile.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kComponents = 16;

// A folder of installed decoders holding the third-order decoder alone, so
// that it is the rig edition's program 0; "" where the set can't be read.
std::string installDecoder(std::string* error)
{
    static const std::string home = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("rig-binaural-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "kivambidec-rig/decoders");
        return dir.string();
    }();
    static std::string failure;
    static const bool made = [&] {
        try {
            kivrig::BinauralRequest r;
            r.order = 3;
            r.name = "third order";
            const kivrig::HrirSet set =
                kivrig::resampleHrirs(kivrig::readSofa(kivrig::kDefaultSofaPath), kRate);
            kivrig::writeBinauralJson(kivrig::designBinaural(set, r),
                                      home + "/kivambidec-rig/decoders/binaural3.json");
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
            return false;
        }
    }();
    *error = failure;
    return made ? home : "";
}

struct Buffers {
    Buffers(int ins, int outs, int block)
        : in(static_cast<std::size_t>(ins), std::vector<float>(static_cast<std::size_t>(block))),
          out(static_cast<std::size_t>(outs), std::vector<float>(static_cast<std::size_t>(block)))
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int c = 0; c < std::min(ins, kComponents); ++c)
            for (float& v : in[static_cast<std::size_t>(c)])
                v = u(rng);
        for (auto& c : in)
            inPtrs.push_back(c.data());
        for (auto& c : out)
            outPtrs.push_back(c.data());
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

void RigBinauralBesideIem(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    std::string error;
    const std::string home = installDecoder(&error);
    if (home.empty()) {
        state.SkipWithError(("no decoder: " + error).c_str());
        return;
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", (home + "/none").c_str(), 1);
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = block;
    auto ours = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error, options);
    if (!ours) {
        state.SkipWithError(error.c_str());
        return;
    }
    ours->start(kRate, block);
    ours->setProgram(0);
    auto iem = iempeer::thirdOrderBinaural(kRate, block, &error);
    if (!iem) {
        state.SkipWithError(error.c_str());
        return;
    }
    Buffers a(ours->record().numInputs, ours->record().numOutputs, block);
    Buffers b(iem->record().numInputs, iem->record().numOutputs, block);
    ours->processReplacing(a.inPtrs.data(), a.outPtrs.data(), block);
    if (ours->programName() != "binaural3" || a.out[0] == std::vector<float>(a.out[0].size(), 0.0f)) {
        state.SkipWithError("the rig edition plays no binaural decoder");
        return;
    }
    benchjob::alternate(
        state, block, [&] { ours->processReplacing(a.inPtrs.data(), a.outPtrs.data(), block); },
        [&] { iem->processReplacing(b.inPtrs.data(), b.outPtrs.data(), block); }, "ours_ns",
        "iem_ns");
}

}  // namespace

BENCHMARK(RigBinauralBesideIem)->Arg(64)->Arg(256)->Arg(1024)->MinTime(1.0);
BENCHMARK_MAIN();
