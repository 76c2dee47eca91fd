// Our plug-in as a host meets it: loaded from the built file through host/.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ResidentPlugin.h"
#include "VstHost.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
inline void* const kResidentPlugin = residentWhenSanitized(KIV_PLUGIN_PATH);

inline std::unique_ptr<vsthost::Plugin> loadOurPlugin(const vsthost::HostOptions& options = {})
{
    std::string error;
    auto plugin = vsthost::Plugin::load(KIV_PLUGIN_PATH, &error, options);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Channel buffers with the pointer arrays that processReplacing takes.
struct Channels {
    Channels(int channels, int frames, float fill = 0.0f)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), fill))
    {
        for (auto& c : data)
            ptrs.push_back(c.data());
    }
    float** get() { return ptrs.data(); }
    std::vector<float>& operator[](int c) { return data[static_cast<std::size_t>(c)]; }
    int frames() const { return data.empty() ? 0 : static_cast<int>(data[0].size()); }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

// A plane wave from azimuth a (radians, anticlockwise from ahead) in
// horizontal second-order B-format with Furse-Malham weights.
inline std::vector<float> planeWave(double a, double amplitude = 1.0)
{
    return {static_cast<float>(amplitude * 0.7071067811865476),
            static_cast<float>(amplitude * std::cos(a)), static_cast<float>(amplitude * std::sin(a)),
            static_cast<float>(amplitude * std::cos(2 * a)),
            static_cast<float>(amplitude * std::sin(2 * a))};
}

// n frames of a constant five-channel B-format signal.
inline Channels constantInput(const std::vector<float>& components, int frames)
{
    Channels in(static_cast<int>(components.size()), frames);
    for (int c = 0; c < static_cast<int>(components.size()); ++c)
        in[c].assign(static_cast<std::size_t>(frames), components[static_cast<std::size_t>(c)]);
    return in;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = loadOurPlugin();
        ASSERT_TRUE(plugin);
    }
    std::unique_ptr<vsthost::Plugin> plugin;
};
