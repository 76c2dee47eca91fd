// The rig edition's VST 2.4 effect measures its output levels only while its
// editor is open (the only reader of them), in a real X server (a private
// Xvfb), and goes on doing so when the host rebuilds its processor for new
// stream settings with the editor open.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "RigVstEffect.h"
#include "decode/RigPlayer.h"
#include "XvfbServer.h"
// Xlib's macros last: they clash with the names of the headers above.
#include <X11/Xlib.h>

namespace {

const char* kPreset = "/usr/share/ambdec/presets/cube.ambdec";

intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Blocks of full-scale noise through the effect; the largest peak the meters
// then hold over the decoder's outputs (taken, so that they start from 0).
float loudestMetered(vstrig::RigVstEffect& effect)
{
    std::vector<std::vector<float>> in(16, std::vector<float>(256)), out(64, std::vector<float>(256));
    unsigned s = 7u;
    for (auto& c : in)
        for (float& x : c) {
            s = s * 1664525u + 1013904223u;
            x = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
        }
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    kivrig::RigMeters& meters = effect.player().meters();
    for (auto& p : meters.peak)
        p.exchange(0.0f);
    for (int b = 0; b < 8; ++b)
        effect.processReplacing(ip.data(), op.data(), 256);
    float loudest = 0.0f;
    for (auto& p : meters.peak)
        loudest = std::max(loudest, p.exchange(0.0f));
    return loudest;
}

}  // namespace

TEST(RigVstMeters, MeasuredOnlyWhileTheEditorIsOpen)
{
    if (!std::filesystem::exists(kPreset))
        GTEST_SKIP() << kPreset << " is not installed (the ambdec package)";
    XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 960, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    void* const window = reinterpret_cast<void*>(static_cast<uintptr_t>(parent));

    vstrig::RigVstEffect effect(quietHost);
    effect.dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect.dispatcher(effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_EQ(effect.loadFile(kPreset), "");
    EXPECT_EQ(loudestMetered(effect), 0.0f) << "metered with no editor";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(effect.dispatcher(effEditOpen, 0, 0, window, 0.0f), 1);
        EXPECT_GT(loudestMetered(effect), 0.1f) << "not metered with the editor open";
        if (round == 1) {  // new stream settings while it shows
            effect.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            effect.dispatcher(effSetSampleRate, 0, 0, nullptr, 96000.0f);
            effect.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
            ASSERT_EQ(effect.player().sampleRate(), 96000.0);
            EXPECT_GT(loudestMetered(effect), 0.1f) << "not metered by the new processor";
        }
        effect.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(loudestMetered(effect), 0.0f) << "metered after the editor closed";
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
