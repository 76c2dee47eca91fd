// Shared by every benchmark: the same five-channel B-format block, and the
// job that every decoder is given.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "Programs.h"

// The channels lie in one block of memory, 64-byte aligned, each 64 bytes
// further on in the 4 KiB pattern than the last, so that no benchmark's
// reads and writes happen to meet at the same offsets (which slows a
// processor down by chance of the heap, not by the code measured).
struct BenchBuffers {
    BenchBuffers(int inputs, int outputs, int frames, float level = 0.25f)
        : n(frames), stride((frames + 15) / 16 * 16 + 16),
          arena(static_cast<std::size_t>((inputs + outputs) * stride + 16))
    {
        float* base = arena.data();
        while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0)
            ++base;
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> noise(-level, level);
        for (int c = 0; c < inputs + outputs; ++c) {
            float* channel = base + static_cast<std::ptrdiff_t>(c) * stride;
            (c < inputs ? inPtrs : outPtrs).push_back(channel);
            for (int t = 0; t < n; ++t)
                channel[t] = c < std::min(inputs, 5) ? noise(rng) : 0.0f;
        }
    }
    // Loud input, then a near-silent tail where denormals would appear.
    void fadeToSilence(float tail)
    {
        for (float* c : inPtrs)
            for (int t = 0; t < n; ++t)
                c[t] *= tail;
    }
    int n, stride;
    std::vector<float> arena;
    std::vector<float*> inPtrs, outPtrs;
};

namespace benchjob {

constexpr float kRate = 48000.0f;
// The methods by their command-line ids, in the order the benchmarks run
// them; the layouts in the plug-in's order.
inline const char* const kMethods[] = {"gains", "shelf", "crossover"};
inline const char* const* const kLayouts = product::parameter(product::kParamLayout).choiceIds;
constexpr int kBlocks[] = {32, 64, 256, 1024};
// Frames decoded before timing starts, so that the near-field smoothers have
// come to rest on the job's distances (as they are for nearly all of a
// session).
constexpr int kWarmUpFrames = 48000;

// The plug-in's normalised parameter values for a job: both patterns and the
// crossover as the programs have them, the layout, the method, and the
// near-field stage with speakers at 2 m and material encoded at 1 m, or off
// (both at the largest distance).
inline std::array<float, product::kNumParams> parameters(int method, bool nearField, int layout)
{
    using namespace product;
    auto normalised = [](Param index, float physical) {
        return parameter(index).toNormalised(physical);
    };
    const ParameterInfo& eq = parameter(kParamSpatialEQ);
    const float off = parameter(kParamDistanceComp).max;
    const float* programmed = initialProgram(0).values;
    return {programmed[kParamLFPattern],
            programmed[kParamHFPattern],
            programmed[kParamCutOff],
            parameter(kParamLayout).choiceValue(layout),
            normalised(kParamDistanceComp, nearField ? 2.0f : off),
            normalised(kParamNFCDistance, nearField ? 1.0f : off),
            eq.choiceValue(choiceById(eq, kMethods[method]))};
}

}  // namespace benchjob
