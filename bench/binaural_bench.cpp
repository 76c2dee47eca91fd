// The real-time pieces of headphone playback at third order, per frame:
// the partitioned convolution of 16 components to two ears with filters of
// 256, 512 and 1024 taps, in partitions of 64 frames and of the host's
// block; and the scene rotation of 16 components, steady and gliding to a
// new angle in every block; at host blocks of 64, 256 and 1024. Beside
// them IEM's BinauralDecoder (Debian's iem-plugin-suite-vst) at third order
// through host/, its convolution with its own filters, in the same run. A
// table of nanoseconds per frame follows the run (of repetitions, the
// fastest). Run by hand:
//   build/bench/binaural_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "IemBinauralDecoder.h"
#include "VstHost.h"
#include "decode/PartitionedConvolution.h"
#include "decode/SceneRotation.h"

namespace {

constexpr int kInputs = 16, kEars = 2;
constexpr int kBlocks[] = {64, 256, 1024};
constexpr int kTaps[] = {256, 512, 1024};

std::vector<std::vector<float>> noise(int channels, int frames)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<std::vector<float>> s(static_cast<std::size_t>(channels),
                                      std::vector<float>(std::size_t(frames)));
    for (auto& c : s)
        for (float& v : c)
            v = u(rng);
    return s;
}

void Convolve(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0)), taps = static_cast<int>(state.range(1));
    const int partition = state.range(2) ? block : kivrig::PartitionedConvolution::kMinPartition;
    const auto firs = noise(1, kInputs * kEars * taps);
    kivrig::PartitionedConvolution conv;
    conv.prepare(kInputs, kEars, firs[0].data(), taps, partition);
    auto in = noise(kInputs, block);
    std::vector<std::vector<float>> out(kEars, std::vector<float>(std::size_t(block)));
    std::vector<const float*> ip;
    for (auto& c : in)
        ip.push_back(c.data());
    float* op[kEars] = {out[0].data(), out[1].data()};
    for (auto _ : state) {
        conv.process(ip.data(), op, block);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void Rotate(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool gliding = state.range(1) != 0;
    kivrig::SceneRotation rot;
    rot.prepare(kivrig::Convention::AmbiX, kInputs);
    rot.controls().setAngles(30, 10, -5);
    rot.reset();
    auto in = noise(kInputs, block), out = in;
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < kInputs; ++c) {
        ip.push_back(in[std::size_t(c)].data());
        op.push_back(out[std::size_t(c)].data());
    }
    double yaw = 30;
    for (auto _ : state) {
        if (gliding)
            rot.controls().setAngles(yaw += 0.1, 10, -5);
        rot.process(ip.data(), op.data(), block);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// IEM's BinauralDecoder: 64 inputs and outputs, third order and SN3D set,
// the first 16 inputs fed; reports zero latency.
void IemBinaural(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    std::string error;
    auto p = iempeer::thirdOrderBinaural(48000.0f, block, &error);
    if (!p) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int ins = p->record().numInputs, outs = p->record().numOutputs;
    auto in = noise(std::max(ins, kInputs), block);
    for (int c = kInputs; c < ins; ++c)
        std::fill(in[std::size_t(c)].begin(), in[std::size_t(c)].end(), 0.0f);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outs),
                                        std::vector<float>(std::size_t(block)));
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    for (auto _ : state) {
        p->processReplacing(ip.data(), op.data(), block);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// "Job/*/x" with the block in place of the star; "Job" gets "/block".
std::string withBlock(const std::string& job, int block)
{
    const auto star = job.find('*');
    return star == std::string::npos
               ? job + "/" + std::to_string(block)
               : job.substr(0, star) + std::to_string(block) + job.substr(star + 1);
}

void printTable(const FastestPerFrame& r)
{
    std::printf("\nns per frame, fastest run; third order, 16 components\n%-42s", "block");
    for (int b : kBlocks)
        std::printf("%10d", b);
    std::printf("\n");
    auto row = [&](const std::string& label, const std::string& job) {
        std::printf("%-42s", label.c_str());
        for (int b : kBlocks)
            std::printf("%10.1f", r.get(withBlock(job, b)));
        std::printf("\n");
    };
    auto convolve = [&](int block, int taps, int whole) {
        return r.get("Convolve/" + std::to_string(block) + "/" + std::to_string(taps) + "/" +
                     std::to_string(whole));
    };
    for (int whole : {0, 1})
        for (int taps : kTaps) {
            std::printf("%-42s", ("convolution, " + std::to_string(taps) + " taps" +
                                  (whole ? ", partition = block" : ""))
                                     .c_str());
            for (int b : kBlocks)
                std::printf("%10.1f", convolve(b, taps, whole));
            std::printf("\n");
        }
    row("IEM BinauralDecoder", "IemBinaural");
    for (int taps : kTaps) {
        std::printf("%-42s", ("  IEM's / ours (best), " + std::to_string(taps)).c_str());
        for (int b : kBlocks) {
            double ours = convolve(b, taps, 0);
            if (convolve(b, taps, 1) > 0.0)
                ours = std::min(ours, convolve(b, taps, 1));
            std::printf("%9.1fx",
                        ours > 0.0 ? r.get("IemBinaural/" + std::to_string(b)) / ours : 0.0);
        }
        std::printf("\n");
    }
    row("rotation, steady", "Rotate/*/0");
    row("rotation, gliding", "Rotate/*/1");
}

}  // namespace

// Args: block, taps, partition (0: 64 frames, 1: the block's length).
BENCHMARK(Convolve)->ArgsProduct({{64, 256, 1024}, {256, 512, 1024}, {0, 1}});
BENCHMARK(Rotate)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(IemBinaural)->Arg(64)->Arg(256)->Arg(1024);

int main(int argc, char** argv) { return runThenPrint<FastestPerFrame>(argc, argv, printTable); }
