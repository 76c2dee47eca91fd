// Shared by every benchmark: the same five-channel B-format block, and the
// job that every decoder is given.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

struct BenchBuffers {
    BenchBuffers(int inputs, int outputs, int frames, float level = 0.25f)
        : in(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(frames))),
          out(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> noise(-level, level);
        for (std::size_t c = 0; c < in.size(); ++c)
            for (float& x : in[c])
                x = c < 5 ? noise(rng) : 0.0f;
        for (auto& c : in) inPtrs.push_back(c.data());
        for (auto& c : out) outPtrs.push_back(c.data());
    }
    // Loud input, then a near-silent tail where denormals would appear.
    void fadeToSilence(float tail)
    {
        for (auto& c : in)
            for (float& x : c)
                x *= tail;
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

namespace benchjob {

constexpr float kRate = 48000.0f;
inline const char* const kMethods[] = {"gains", "shelf", "crossover"};
inline const char* const kLayouts[] = {"hex-cf", "hex", "itu50"};
constexpr int kBlocks[] = {32, 64, 256, 1024};
// Frames decoded before timing starts, so that the near-field smoothers have
// come to rest on the job's distances (as they are for nearly all of a
// session).
constexpr int kWarmUpFrames = 48000;

// The plug-in's normalised parameter values for a job: both patterns at 1,
// crossover at 760 Hz (as the programs have them), the layout, the method,
// and the near-field stage with speakers at 2 m and material encoded at 1 m,
// or off (both at 8 m).
inline std::array<float, 7> parameters(int method, bool nearField, int layout)
{
    constexpr float kMethodValue[] = {0.0f, 1.0f, 0.5f};
    return {0.5f,
            0.5f,
            (760.0f - 50.0f) / 1150.0f,
            static_cast<float>(layout) / 2.0f,
            nearField ? (2.0f - 0.5f) / 7.5f : 1.0f,
            nearField ? (1.0f - 0.5f) / 7.5f : 1.0f,
            kMethodValue[method]};
}

}  // namespace benchjob
