// host/ drives a plug-in that nobody here wrote, as it drives ours: the
// stereo encoder of Debian's iem-plugin-suite-vst.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "VstHost.h"

namespace {

const char* kForeignPlugin = "/usr/lib/vst/iem.at/libStereoEncoder.so";

}  // namespace

TEST(HostForeignPlugin, LoadsDescribesAndProcesses)
{
    // Checked before the load, so that a missing package gives the message about installing it and
    // not an error from the loader.
    ASSERT_TRUE(std::filesystem::exists(kForeignPlugin))
        << "install Debian's iem-plugin-suite-vst (the README's set-up does)";
    std::string error;
    auto plugin = vsthost::Plugin::load(kForeignPlugin, &error);
    ASSERT_TRUE(plugin) << error;
    const AEffect& e = plugin->record();
    EXPECT_EQ(e.magic, kEffectMagic);
    EXPECT_GT(e.numParams, 0);
    EXPECT_GT(e.numInputs, 0);
    EXPECT_GT(e.numOutputs, 0);
    EXPECT_TRUE(plugin->canReplacing());
    EXPECT_EQ(plugin->vendor(), "IEM");
    EXPECT_FALSE(plugin->paramName(0).empty());

    const int frames = 256;
    plugin->start(48000.0f, frames);
    // Both sets of buffers are sized by the counts the plug-in declares, since the call passes
    // bare pointer arrays and no number of channels.
    std::vector<std::vector<float>> in(static_cast<std::size_t>(e.numInputs),
                                       std::vector<float>(frames, 0.25f));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(e.numOutputs),
                                        std::vector<float>(frames, 0.0f));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(c.data());
    for (auto& c : out) op.push_back(c.data());
    for (int block = 0; block < 4; ++block)
        plugin->processReplacing(ip.data(), op.data(), frames);
    // The four calls write to the same output buffers, so the energy is that of the last block
    // alone, frames 768 to 1023. An output that starts up to three blocks late still passes.
    double energy = 0.0;
    for (const auto& c : out)
        for (float x : c)
            energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 0.0) << "the encoder produced no signal from a constant input";
    plugin->mains(false);
}
