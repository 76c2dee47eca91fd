// Shared input for every benchmark: the same five-channel B-format block.
#pragma once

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
