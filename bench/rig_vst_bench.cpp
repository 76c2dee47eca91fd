// The rig edition's VST 2.4 file (its processReplacing, called through our
// host as a host calls it) beside the rig processor it runs, alone, on the
// same decoder, stream and blocks: what the shell adds. The decoder is the
// shipped third-order 24-speaker dome, played as the plug-in's program;
// the processor is given its text as the plug-in is, its meters off as the
// plug-in's are while its editor is closed. Measured in alternation
// (ratio: the plug-in's time over the processor's). Run by hand, pinned:
//   taskset -c 3 build/bench/rig_vst_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "Alternation.h"
#include "BenchSignals.h"
#include "VstHost.h"
#include "decode/RigPlayer.h"
#include "files/DecoderText.h"

namespace {

constexpr double kRate = 48000.0;

const std::string& decoderPath()
{
    static const std::string path = std::string(KIV_RIG_DECODER_DIR) + "/dome24.json";
    return path;
}

// An installed-decoders folder of the run's own holding the dome alone, so
// that it is program 0.
void installDome()
{
    static const bool done = [] {
        const auto data = std::filesystem::temp_directory_path() /
                          ("rig-vst-bench-" + std::to_string(getpid()));
        const auto folder = data / "kivambidec-rig" / "decoders";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(decoderPath(), folder / "dome24.json",
                                   std::filesystem::copy_options::overwrite_existing);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);
        return true;
    }();
    (void)done;
}

// Whether the two played the same block, bit for bit.
bool sameOutputs(const BenchBuffers& x, const BenchBuffers& y)
{
    for (std::size_t k = 0; k < x.outPtrs.size(); ++k)
        if (!std::equal(x.outPtrs[k], x.outPtrs[k] + x.n, y.outPtrs[k]))
            return false;
    return true;
}

// Arg: block.
void ShellOverProcessor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    installDome();
    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->start(static_cast<float>(kRate), n);
    plugin->setProgram(0);
    kivrig::RigPlayer processor(kRate, n);
    std::string text;
    kivrig::readDecoderText(decoderPath(), &text);
    if (!kivrig::loadDecoderText(processor, text, decoderPath()).empty()) {
        state.SkipWithError("the dome does not load");
        return;
    }
    processor.meters().wanted.store(false);
    BenchBuffers a(kivrig::kRigInputs, kivrig::kRigOutputs, n),
        b(kivrig::kRigInputs, kivrig::kRigOutputs, n);
    for (int warm = 0; warm < 64; ++warm) {  // both past their first blocks
        plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n);
        processor.process(a.inPtrs.data(), a.outPtrs.data(), n);
    }
    if (!sameOutputs(a, b)) {
        state.SkipWithError("the plug-in does not play the dome as the processor does");
        return;
    }
    benchjob::alternate(
        state, n, [&] { processor.process(a.inPtrs.data(), a.outPtrs.data(), n); },
        [&] { plugin->processReplacing(b.inPtrs.data(), b.outPtrs.data(), n); }, "processor_ns",
        "plugin_ns");
}

}  // namespace

BENCHMARK(ShellOverProcessor)->Arg(64)->Arg(256)->Arg(1024)->MinTime(1.0);
BENCHMARK_MAIN();
