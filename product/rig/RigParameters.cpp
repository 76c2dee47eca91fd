#include "RigParameters.h"

#include <algorithm>
#include <cmath>

namespace productrig {

namespace {

constexpr const char* kInputChoices[] = {"AmbiX", "ACN/N3D", "FuMa"};
static_assert(std::size(kInputChoices) == kivrig::kInputConventions);

void setInput(kivrig::RigPlayer& p, float position)
{
    p.setConvention(static_cast<kivrig::InputConvention>(static_cast<int>(position)));
}

void setGain(kivrig::RigPlayer& p, float db) { p.setMasterGain(gainFactor(db)); }

// clang-format off
constexpr RigParameterInfo kTable[kNumRigParams] = {
    {kParamInput, "Input", "input", "", 0.0f, 2.0f, 0.0f, 3, kInputChoices, setInput},
    {kParamGain, "Gain", "gain", "dB", -60.0f, 12.0f, 0.0f, 0, nullptr, setGain},
};
// clang-format on

}  // namespace

bool RigParameterInfo::accept(float& physical) const
{
    if (std::isnan(physical))
        return false;
    physical = std::clamp(physical, min, max);
    if (isChoice())
        physical = std::round(physical);
    return true;
}

std::span<const RigParameterInfo> rigParameters() { return kTable; }
const RigParameterInfo& rigParameter(int index) { return kTable[index]; }

float gainFactor(float db) { return db == 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f); }

}  // namespace productrig
