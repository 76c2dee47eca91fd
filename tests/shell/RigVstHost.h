// Our VST host running the rig edition's file for the tests of tests/shell:
// an instance made with a folder of installed decoders of the test's own,
// its chunk taken and given, a stream played through it in host blocks on
// an audio thread, and the session of an instance that picked a decoder
// file as its program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "RigPlayerKit.h"
#include "VstHost.h"

namespace rigvsttest {

using namespace rigplayertest;

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// The installed decoders are what the test puts in a folder of its own:
// nothing from the machine's data folders.
struct RigHost : ::testing::Test {
    void SetUp() override
    {
        std::filesystem::create_directories(folder());
        setenv("XDG_DATA_HOME", (data / "").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    }
    std::filesystem::path folder() const
    {
        return std::filesystem::path(data / "kivambidec-rig/decoders");
    }
    // block: the host's block length, told to the plug-in.
    std::unique_ptr<vsthost::Plugin> load(int block = kBlock)
    {
        vsthost::HostOptions options;
        options.sampleRate = kRate;
        options.blockSize = block;
        std::string error;
        auto p = vsthost::Plugin::load(KIV_RIG_PLUGIN_PATH, &error, options);
        EXPECT_TRUE(p) << error;
        if (p)
            p->start(kRate, block);
        return p;
    }
    TempDir dir;
    TempDir data;
};

inline std::vector<char> chunkOf(vsthost::Plugin& p)
{
    void* data = nullptr;
    const auto n = p.dispatch(effGetChunk, 0, 0, &data);
    return n > 0 && data ? std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + n)
                         : std::vector<char>();
}

inline bool setChunk(vsthost::Plugin& p, std::vector<char> bytes)
{
    return p.dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data()) != 0;
}

// The stream through the plug-in in host blocks, each on an audio thread,
// as a host runs it; between(frame) runs on the test's thread (the host's
// main thread) before each block, while no block runs. All 64 outputs.
template <typename Between>
Feeds run(vsthost::Plugin& p, const Feeds& in, int block, Between between)
{
    const std::size_t frames = in[0].size();
    Feeds out(kivrig::kRigOutputs, std::vector<float>(frames, 1.0f));
    std::vector<float*> ip(kivrig::kRigInputs), op(kivrig::kRigOutputs);
    for (std::size_t t = 0; t < frames; t += static_cast<std::size_t>(block)) {
        between(static_cast<long>(t));
        const auto n = static_cast<int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(block), frames - t));
        for (int c = 0; c < kivrig::kRigInputs; ++c)
            ip[static_cast<std::size_t>(c)] =
                const_cast<float*>(in[static_cast<std::size_t>(c)].data()) + t;
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[static_cast<std::size_t>(k)] = out[static_cast<std::size_t>(k)].data() + t;
        std::thread audio([&] { p.processReplacing(ip.data(), op.data(), n); });
        audio.join();
    }
    return out;
}

inline Feeds run(vsthost::Plugin& p, const Feeds& in, int block)
{
    return run(p, in, block, [](long) {});
}

// A session of another machine: the chunk of an instance that loaded the
// decoder file as its program, the file deleted since.
inline std::vector<char> sessionWith(RigHost& host, const std::string& path)
{
    const auto installed =
        host.folder() / ("session" + std::filesystem::path(path).extension().string());
    std::filesystem::copy_file(path, installed);
    auto p = host.load();
    p->setProgram(0);
    std::filesystem::remove(installed);
    return chunkOf(*p);
}

// Output k of the plug-in against channel k of the render (outputs beyond
// the render's silent), the plug-in's feeds late by latency: the frames
// that differ.
inline long differences(const Feeds& out, const Audio& rendered, int latency)
{
    long differing = 0;
    for (int k = 0; k < kivrig::kRigOutputs; ++k)
        for (long t = 0; t + latency < rendered.frames(); ++t) {
            const float want = k < rendered.channels ? rendered.at(t, k) : 0.0f;
            const auto& feed = out[static_cast<std::size_t>(k)];
            differing += feed[static_cast<std::size_t>(t + latency)] != want;
        }
    return differing;
}

}  // namespace rigvsttest
