#include "RigParameters.h"

#include <algorithm>
#include <cmath>

namespace productrig {

namespace {

constexpr const char* kInputChoices[] = {"AmbiX", "ACN/N3D", "FuMa"};
constexpr const char* kBassChoices[] = {"Off", "On"};
static_assert(std::size(kInputChoices) == kivrig::kInputConventions);

void setInput(kivrig::RigPlayer& p, float position)
{
    p.setConvention(static_cast<kivrig::InputConvention>(static_cast<int>(position)));
}

void setGain(kivrig::RigPlayer& p, float db) { p.setMasterGain(gainFactor(db)); }
void setBass(kivrig::RigPlayer& p, float position) { p.setBass(position >= 1.0f); }
void setCrossover(kivrig::RigPlayer& p, float hz) { p.setBassCrossover(hz); }
void setSubGain(kivrig::RigPlayer& p, float db) { p.setSubGain(gainFactor(db)); }
void setSubChannel(kivrig::RigPlayer& p, float channel)
{
    p.setSubChannel(static_cast<int>(channel));
}

// clang-format off
constexpr RigParameterInfo kTable[kNumRigParams] = {
    {kParamInput, "Input", "input", "", 0.0f, 2.0f, 0.0f, 3, kInputChoices, true, setInput},
    {kParamGain, "Gain", "gain", "dB", -60.0f, 12.0f, 0.0f, 0, nullptr, false, setGain},
    {kParamBass, "Bass management", "bass", "", 0.0f, 1.0f, 0.0f, 2, kBassChoices, true, setBass},
    {kParamCrossover, "Bass crossover", "crossover", "Hz", kivrig::kMinBassCrossoverHz, kivrig::kMaxBassCrossoverHz,
     kivrig::kDefaultBassCrossoverHz, 0, nullptr, false, setCrossover},
    {kParamSubGain, "Sub gain", "sub_gain", "dB", -20.0f, 10.0f, 0.0f, 0, nullptr, false, setSubGain},
    // 0: the channel the decoder names.
    {kParamSubChannel, "Sub channel", "sub_channel", "", 0.0f, 64.0f, 0.0f, 0, nullptr, true, setSubChannel},
    {kParamDecoder, "Decoder program", "decoder", "", 0.0f, static_cast<float>(kMaxDecoderProgram), 0.0f, 0, nullptr,
     true, nullptr},
};
// clang-format on

}  // namespace

bool RigParameterInfo::accept(float& physical) const
{
    if (std::isnan(physical))
        return false;
    physical = std::clamp(physical, min, max);
    if (integer)
        physical = std::round(physical);
    return true;
}

std::span<const RigParameterInfo> rigParameters() { return kTable; }
const RigParameterInfo& rigParameter(int index) { return kTable[index]; }

float gainFactor(float db) { return db == 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f); }

}  // namespace productrig
