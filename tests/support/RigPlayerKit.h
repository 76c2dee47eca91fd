// Helpers for the rig edition's processor tests: decoders designed by the
// real program, a 16-channel stream, and a player run over it block by
// block as a host runs it.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RendererTestKit.h"
#include "decode/RigPlayer.h"
#include "files/DecoderText.h"

namespace rigplayertest {

using namespace renderertest;

// Channel-major frames: feeds[c][t].
using Feeds = std::vector<std::vector<float>>;

// 16 channels of independent noise, every component different.
inline Feeds diffuseStream(long frames, unsigned seed = 1u)
{
    Feeds in(kivrig::kRigInputs, std::vector<float>(static_cast<std::size_t>(frames)));
    unsigned s = seed;
    for (long t = 0; t < frames; ++t)
        for (auto& c : in) {
            s = s * 1664525u + 1013904223u;
            c[static_cast<std::size_t>(t)] =
                0.2f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        }
    return in;
}

// The same sound field in each convention: ACN/SN3D, ACN/N3D, FuMa order
// and weights.
inline Feeds inConvention(const Feeds& ambix, kivrig::InputConvention c)
{
    if (c == kivrig::InputConvention::AmbiX)
        return ambix;
    const std::vector<int> fumaOrder =
        kivrig::streamComponents(kivrig::Convention::FuMa, kivrig::kRigInputs);
    Feeds out = ambix;
    for (int ch = 0; ch < kivrig::kRigInputs; ++ch) {
        const int acn =
            c == kivrig::InputConvention::FuMa ? fumaOrder[static_cast<std::size_t>(ch)] : ch;
        const double f =
            kivrig::fromSn3d(acn, c == kivrig::InputConvention::FuMa ? kivrig::Normalisation::FuMa
                                                                     : kivrig::Normalisation::N3D);
        for (std::size_t t = 0; t < out[0].size(); ++t)
            out[static_cast<std::size_t>(ch)][t] =
                static_cast<float>(ambix[static_cast<std::size_t>(acn)][t] * f);
    }
    return out;
}

inline Audio interleaved(const Feeds& f, int rate = 48000)
{
    Audio a;
    a.channels = static_cast<int>(f.size());
    a.rate = rate;
    const std::size_t frames = f.empty() ? 0 : f[0].size();
    a.samples.resize(frames * f.size());
    for (std::size_t t = 0; t < frames; ++t)
        for (std::size_t c = 0; c < f.size(); ++c)
            a.samples[t * f.size() + c] = f[c][t];
    return a;
}

// A decoder file written by `bformat-decode design` with these arguments
// (the output added); its path.
inline std::string designed(const TempDir& dir, const std::string& name,
                            std::vector<std::string> args)
{
    const std::vector<std::string> head = {"design", "-q"};
    args.insert(args.begin(), head.begin(), head.end());
    args.push_back("-o");
    args.push_back(dir / name);
    const Outcome r = runRenderer(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return dir / name;
}

// The decoder of a file as the player takes it; "" or the reason.
inline std::string loadFile(kivrig::RigPlayer& player, const std::string& path)
{
    return kivrig::loadDecoderText(player, slurp(path), path);
}

// Runs the stream through the player in host blocks of `block` frames,
// calling between(frame) before each block; all 64 outputs.
template <typename Between>
Feeds play(kivrig::RigPlayer& player, const Feeds& in, int block, Between between)
{
    const std::size_t frames = in[0].size();
    Feeds out(kivrig::kRigOutputs, std::vector<float>(frames, 1.0f));
    const float* ip[kivrig::kRigInputs];
    float* op[kivrig::kRigOutputs];
    for (std::size_t t = 0; t < frames; t += static_cast<std::size_t>(block)) {
        between(static_cast<long>(t));
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - t));
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            ip[c] = in[static_cast<std::size_t>(c)].data() + t;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[k] = out[static_cast<std::size_t>(k)].data() + t;
        player.process(ip, op, n);
    }
    return out;
}

inline Feeds play(kivrig::RigPlayer& player, const Feeds& in, int block)
{
    return play(player, in, block, [](long) {});
}

// Frames of outputs that differ from the render's channels (the outputs
// beyond them held to silence), the outputs late by `latency`.
inline long differingFrames(const Feeds& out, const Audio& rendered, int latency)
{
    long differing = 0;
    for (std::size_t k = 0; k < out.size(); ++k)
        for (long t = 0; t + latency < rendered.frames(); ++t) {
            const float want = static_cast<int>(k) < rendered.channels
                                   ? rendered.at(t, static_cast<int>(k))
                                   : 0.0f;
            differing += out[k][static_cast<std::size_t>(t + latency)] != want;
        }
    return differing;
}

// `render --decoder` of dir/in.wav (AmbiX, 32-bit float out) in blocks of
// `block` frames, read back; no channels where it failed.
inline Audio renderedInBlocks(const TempDir& dir, const std::string& decoder, int block)
{
    const Outcome r = runRenderer({"render", "-q", dir / "in.wav", dir / "out.wav", "--input", "ambix",
                                   "--decoder", decoder, "--bits", "32f", "--block", std::to_string(block)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? readAudio(dir / "out.wav") : Audio{};
}

// Binaural decoders designed by the real program from Debian's default HRTF
// set at 48 kHz, for orders 1 to 3 full sphere and the horizontal second
// order (W X Y U V), with filters of the set's length and shorter, so that
// the convolution runs in one partition or several. Empty where the set is
// not installed (Debian package libmysofa-data).
struct BinauralCase {
    std::string what;
    std::string path;
};

inline const char* kDefaultHrtfSet = "/usr/share/libmysofa/default.sofa";

#define SKIP_WITHOUT_HRTF_SET(cases)                                                            \
    if ((cases).empty())                                                                        \
    GTEST_SKIP() << "no HRTF set at " << rigplayertest::kDefaultHrtfSet                         \
                 << " (Debian package libmysofa-data)"

inline std::vector<BinauralCase> binauralCases(const TempDir& dir)
{
    if (!std::filesystem::exists(kDefaultHrtfSet))
        return {};
    struct Order {
        const char* what;
        const char* file;
        std::vector<std::string> args;
    };
    const std::vector<Order> orders = {
        {"order 1 full sphere, 558 taps", "b1.json", {"--order", "1"}},
        {"order 2 full sphere, 256 taps", "b2.json", {"--order", "2", "--taps", "256"}},
        {"order 3 full sphere, 558 taps", "b3.json", {"--order", "3"}},
        {"order 2 horizontal, 300 taps", "b2h.json", {"--order", "2", "--2d", "--taps", "300"}},
    };
    std::vector<BinauralCase> cases;
    for (const Order& o : orders) {
        std::vector<std::string> args = {"--binaural", "--rate", "48000"};
        args.insert(args.end(), o.args.begin(), o.args.end());
        cases.push_back({o.what, designed(dir, o.file, args)});
    }
    return cases;
}

}  // namespace rigplayertest

namespace rigplayertest {

// f(case, block, stream, render) for each binaural decoder at host blocks
// of 512 and 77 frames: a stream of whole blocks (also in dir/in.wav) and
// the render of it in those blocks.
template <typename F>
void eachBinauralRender(const TempDir& dir, const std::vector<BinauralCase>& cases, F f)
{
    for (int block : {512, 77}) {
        const Feeds in = diffuseStream(block * (5000 / block));
        writeAudio(dir / "in.wav", interleaved(in), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        for (const BinauralCase& c : cases) {
            SCOPED_TRACE(c.what + ", blocks of " + std::to_string(block));
            const Audio want = renderedInBlocks(dir, c.path, block);
            EXPECT_EQ(want.channels, 2);
            if (want.channels == 2)
                f(c, block, in, want);
        }
    }
}

}  // namespace rigplayertest
