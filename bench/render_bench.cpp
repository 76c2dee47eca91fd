// A render's time and where it goes, in one run: sixteen AmbiX channels of a
// float WAV in /dev/shm (memory, as a file in the page cache) decoded by the
// rig decoder of a decoder file (a dome of 24 at third order, everything on:
// two bands, near-field stage, delays) into one float WAV of 24 feeds, in
// blocks of 1024; beside it, the parts on their own: the decoder on the same
// frames in memory, reading the file, writing the output. A render writes on
// a thread of its own while it decodes, so the parts may add up to more than
// the whole. Ratios follow the run. Run by hand (KIV_BENCH_DIR sets the
// folder):
//   build/bench/render_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"
#include "DecodeStage.h"
#include "Renderer.h"
#include "design/Design.h"
#include "files/DecoderJson.h"
#include "files/SpeakerString.h"

namespace {

constexpr int kRate = 48000, kIn = 16, kBlock = 1024, kFrames = 20 * kRate;

// Rings of 12 at 0°, 8 at 30° and 4 at 60°, at 1.6 to 2.3 m.
std::string dome()
{
    std::string s;
    auto ring = [&](int n, double offset, double el) {
        for (int k = 0; k < n; ++k)
            s += (s.empty() ? "" : ",") + std::to_string(offset + k * 360.0 / n) + "/" +
                 std::to_string(el) + "@" + std::to_string(1.6 + 0.7 * ((k * 7 + n) % 10) / 10.0);
    };
    ring(12, 0.0, 0.0);
    ring(8, 22.5, 30.0);
    ring(4, 45.0, 60.0);
    return s;
}

struct Files {
    std::filesystem::path dir, input, output, decoder;
    kivrig::DecoderDescription description;
    std::vector<float> frames;  // the input's, interleaved

    Files()
    {
        const char* base = std::getenv("KIV_BENCH_DIR");
        dir = std::filesystem::path(base ? base : "/dev/shm") /
              ("kiv-render-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        input = dir / "in.wav";
        output = dir / "out.wav";
        decoder = dir / "dome.json";
        kivrig::DesignRequest r;
        r.layout = kivrig::parseSpeakerString(dome());
        r.order = 3;
        r.method = kivrig::Method::AllRAD;
        description = kivrig::design(r).decoder;
        kivrig::writeDecoderJson(description, decoder.string());
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        frames.resize(static_cast<std::size_t>(kFrames) * kIn);
        for (float& x : frames)
            x = noise(rng);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kIn;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
        sf_writef_float(f, frames.data(), kFrames);
        sf_close(f);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& files()
{
    static Files f;
    return f;
}

void perFrame(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kFrames); }

// The whole render, as `bformat-decode render IN OUT --decoder FILE` does it.
void Render(benchmark::State& state)
{
    kivrender::RenderRequest r;
    r.input = files().input.string();
    r.output = files().output.string();
    r.decoder = files().decoder.string();
    r.block = kBlock;
    for (auto _ : state) {
        std::string error;
        if (!kivrender::render(r, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    perFrame(state);
}

// The decoder alone on the same frames, from and to memory, block by block.
void Decode(benchmark::State& state)
{
    const kivrig::DecoderDescription& d = files().description;
    std::vector<int> routing;
    for (int s = 0; s < d.speakerCount(); ++s)
        routing.push_back(s);
    auto stage = kivrender::rigStage(d, kivrig::Convention::AmbiX, kIn, kRate, kBlock, routing);
    std::vector<float> in(static_cast<std::size_t>(kIn) * kBlock),
        out(static_cast<std::size_t>(stage->outputs()) * kBlock);
    std::vector<float*> ip, op;
    for (int c = 0; c < stage->inputs(); ++c)
        ip.push_back(in.data() + static_cast<std::size_t>(c) * kBlock);
    for (int s = 0; s < stage->outputs(); ++s)
        op.push_back(out.data() + static_cast<std::size_t>(s) * kBlock);
    const std::vector<float>& x = files().frames;
    for (auto _ : state) {
        for (int done = 0; done < kFrames; done += kBlock) {
            for (int c = 0; c < kIn; ++c)  // the planar copy a renderer makes anyway
                for (int t = 0; t < kBlock; ++t)
                    ip[static_cast<std::size_t>(c)][t] =
                        x[static_cast<std::size_t>(done + t) * kIn + static_cast<std::size_t>(c)];
            stage->process(ip.data(), op.data(), kBlock);
        }
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// Reading the input through libsndfile, 8192 frames at a time.
void Read(benchmark::State& state)
{
    std::vector<float> buffer(static_cast<std::size_t>(8192) * kIn);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(files().input.c_str(), SFM_READ, &info);
        while (sf_readf_float(f, buffer.data(), 8192) > 0)
            benchmark::DoNotOptimize(buffer.data());
        sf_close(f);
    }
    perFrame(state);
}

// Writing 24 feeds of the same length through libsndfile, 8192 frames at a
// time; arg 1: with the PEAK chunk (libsndfile's default for float files,
// which measures every sample written for it), 0: without, as renders write.
void Write(benchmark::State& state)
{
    const bool peak = state.range(0) != 0;
    const int m = files().description.speakerCount();
    std::vector<float> buffer(static_cast<std::size_t>(8192) * static_cast<std::size_t>(m), 0.01f);
    const std::string path = (files().dir / "write.wav").string();
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = m;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, peak ? SF_TRUE : SF_FALSE);
        for (int done = 0; done < kFrames; done += 8192)
            sf_writef_float(f, buffer.data(), std::min(8192, kFrames - done));
        sf_close(f);
    }
    perFrame(state);
}

// Wall-clock time per frame: a render writes on a thread of its own, whose
// work the timing thread's processor time leaves out.
class WallPerFrame : public FastestPerFrame {
protected:
    double nsPerFrame(const Run& r) const override
    {
        return r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit) / kFrames;
    }
};

void printShares(const WallPerFrame& r)
{
    const double render = r.get("Render"), decode = r.get("Decode"), read = r.get("Read"),
                 write = r.get("Write/0"), peak = r.get("Write/1");
    if (render <= 0.0)
        return;
    std::printf("\nrender, 16 in, 24 out, everything on, blocks of %d: %.2f ns per frame (wall clock), "
                "%.0fx real time at 48 kHz\n",
                kBlock, render, 1e9 / render / kRate);
    const double rest = render - decode - read - write;
    std::printf("  share of the render: decoder %.0f%%, reading %.0f%%, writing %.0f%%, ",
                100.0 * decode / render, 100.0 * read / render, 100.0 * write / render);
    if (rest > 0.0)
        std::printf("the rest (the renderer's own loop, checks, measurements) %.0f%%\n",
                    100.0 * rest / render);
    else
        std::printf("more than the whole: the writing overlaps the decoding\n");
    if (write > 0.0 && peak > 0.0)
        std::printf("  writing with a PEAK chunk: %.2f ns per frame, %.2fx the writing without it "
                    "(%.2f ns)\n",
                    peak, peak / write, write);
}

}  // namespace

BENCHMARK(Render)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    files();
    return runThenPrint<WallPerFrame>(argc, argv, printShares);
}
