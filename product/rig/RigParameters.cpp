/*
 * Carries each rig parameter's physical value to the player through a table of small setters.
 * accept() comes before a setter: it refuses NaN, clamps to the row's range and rounds where only
 * whole numbers count. The setters lean on that, as they cast or compare a position without
 * checking it. The decoder program and the two tracking parameters have no setter, so a caller
 * must test apply for null before using it.
 */
#include "RigParameters.h"

#include <algorithm>
#include <cmath>

namespace productrig {

namespace {

constexpr const char* kInputChoices[] = {"AmbiX", "ACN/N3D", "FuMa"};
constexpr const char* kSwitchChoices[] = {"Off", "On"};
constexpr const char* kOrderChoices[] = {"Yaw-pitch-roll", "Roll-pitch-yaw"};
// Only the count is checked. The names must also stand in the order of InputConvention's values,
// because setInput casts the position straight to that type.
static_assert(std::size(kInputChoices) == kivrig::kInputConventions);

void setInput(kivrig::RigPlayer& p, float position)
{
    // The cast to int cuts the fraction, so 1.9 would select position 1; accept() rounds it to 2
    // beforehand.
    p.setConvention(static_cast<kivrig::InputConvention>(static_cast<int>(position)));
}

// The player takes a factor, not decibels: the range of -60 to 12 dB arrives as 0.001 to about
// 3.98.
void setGain(kivrig::RigPlayer& p, float db) { p.setMasterGain(gainFactor(db)); }
// A switch is on from 1 upward, so an unrounded 0.9 would still count as off.
void setBass(kivrig::RigPlayer& p, float position) { p.setBass(position >= 1.0f); }
void setCrossover(kivrig::RigPlayer& p, float hz) { p.setBassCrossover(hz); }
void setSubGain(kivrig::RigPlayer& p, float db) { p.setSubGain(gainFactor(db)); }
void setSubChannel(kivrig::RigPlayer& p, float channel)
{
    p.setSubChannel(static_cast<int>(channel));
}

void setYaw(kivrig::RigPlayer& p, float degrees) { p.rotation().setYaw(degrees); }
void setPitch(kivrig::RigPlayer& p, float degrees) { p.rotation().setPitch(degrees); }
void setRoll(kivrig::RigPlayer& p, float degrees) { p.rotation().setRoll(degrees); }
void setInvertYaw(kivrig::RigPlayer& p, float position)
{
    p.rotation().setInverted(kivrig::RotationAxis::Yaw, position >= 1.0f);
}
void setInvertPitch(kivrig::RigPlayer& p, float position)
{
    p.rotation().setInverted(kivrig::RotationAxis::Pitch, position >= 1.0f);
}
void setInvertRoll(kivrig::RigPlayer& p, float position)
{
    p.rotation().setInverted(kivrig::RotationAxis::Roll, position >= 1.0f);
}
void setOrder(kivrig::RigPlayer& p, float position)
{
    // Position 0 must stay yaw-pitch-roll to agree with the order of kOrderChoices.
    p.rotation().setOrder(position >= 1.0f ? kivrig::RotationOrder::RollPitchYaw
                                           : kivrig::RotationOrder::YawPitchRoll);
}

// clang-format off
constexpr RigParameterInfo kTable[kNumRigParams] = {
    {kParamInput, "Input", "input", "", 0.0f, 2.0f, 0.0f, 3, kInputChoices, true, setInput},
    {kParamGain, "Gain", "gain", "dB", -60.0f, 12.0f, 0.0f, 0, nullptr, false, setGain},
    {kParamBass, "Bass management", "bass", "", 0.0f, 1.0f, 0.0f, 2, kSwitchChoices, true, setBass},
    {kParamCrossover, "Bass crossover", "crossover", "Hz", kivrig::kMinBassCrossoverHz, kivrig::kMaxBassCrossoverHz,
     kivrig::kDefaultBassCrossoverHz, 0, nullptr, false, setCrossover},
    {kParamSubGain, "Sub gain", "sub_gain", "dB", -20.0f, 10.0f, 0.0f, 0, nullptr, false, setSubGain},
    // 0: the channel the decoder names.
    {kParamSubChannel, "Sub channel", "sub_channel", "", 0.0f, 64.0f, 0.0f, 0, nullptr, true, setSubChannel},
    {kParamDecoder, "Decoder program", "decoder", "", 0.0f, static_cast<float>(kMaxDecoderProgram), 0.0f, 0, nullptr,
     true, nullptr},
    {kParamYaw, "Yaw", "yaw", "deg", -180.0f, 180.0f, 0.0f, 0, nullptr, false, setYaw},
    {kParamPitch, "Pitch", "pitch", "deg", -180.0f, 180.0f, 0.0f, 0, nullptr, false, setPitch},
    {kParamRoll, "Roll", "roll", "deg", -180.0f, 180.0f, 0.0f, 0, nullptr, false, setRoll},
    {kParamInvertYaw, "Invert yaw", "invert_yaw", "", 0.0f, 1.0f, 0.0f, 2, kSwitchChoices, true, setInvertYaw},
    {kParamInvertPitch, "Invert pitch", "invert_pitch", "", 0.0f, 1.0f, 0.0f, 2, kSwitchChoices, true,
     setInvertPitch},
    {kParamInvertRoll, "Invert roll", "invert_roll", "", 0.0f, 1.0f, 0.0f, 2, kSwitchChoices, true, setInvertRoll},
    {kParamRotationOrder, "Rotation order", "rotation_order", "", 0.0f, 1.0f, 0.0f, 2, kOrderChoices, true,
     setOrder},
    {kParamTracking, "Head tracking", "tracking", "", 0.0f, 1.0f, 0.0f, 2, kSwitchChoices, true, nullptr},
    {kParamTrackingPort, "Tracking port", "tracking_port", "", 1024.0f, 65535.0f,
     static_cast<float>(kDefaultTrackingPort), 0, nullptr, true, nullptr},
};
// clang-format on

}  // namespace

bool RigParameterInfo::accept(float& physical) const
{
    // NaN has to be caught before the clamp, which would pass it on unchanged; the caller's value
    // is then left as it was.
    if (std::isnan(physical))
        return false;
    // Rounding after the clamp cannot leave the range, because the whole-number rows have whole
    // ends. A sub channel of 70 becomes 64, and 2.5 becomes 3, since round takes halves away from
    // zero.
    physical = std::clamp(physical, min, max);
    if (integer)
        physical = std::round(physical);
    return true;
}

std::span<const RigParameterInfo> rigParameters() { return kTable; }
// The index must lie in 0 .. kNumRigParams - 1, as it is not clamped, and the rows must keep the
// order of RigParam for it to find the right one.
const RigParameterInfo& rigParameter(int index) { return kTable[index]; }

// 0 dB gives exactly 1 without relying on pow. Otherwise 20 dB is a factor of 10, so -20 dB gives
// 0.1; a finite level in the table's ranges does not reach 0, so the lowest gain is quiet but not
// silent.
float gainFactor(float db) { return db == 0.0f ? 1.0f : std::pow(10.0f, db / 20.0f); }

}  // namespace productrig
