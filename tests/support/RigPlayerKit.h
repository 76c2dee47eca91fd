// Helpers for the rig edition's processor tests: decoders designed by the
// real program, a 16-channel stream, and a player run over it block by
// block as a host runs it.
#pragma once

#include <cmath>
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

}  // namespace rigplayertest
