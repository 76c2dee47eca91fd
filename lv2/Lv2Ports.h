// The LV2 edition's names and ports: five B-format inputs, eight speaker
// feeds, then one control port per parameter in the parameter table's order,
// holding the physical value (a pattern, hertz, metres, or a choice's
// position). Every file of the bundle, the plug-in and its UI read these, and
// convert between a port's value and the normalised value that the engine
// takes here, so the two editions hand the engine the same numbers.
#pragma once

#include <cstdint>

#include "Identity.h"
#include "Parameters.h"

namespace lv2shell {

constexpr const char* kPluginUri = "urn:quelmar:KivAmbiDec2o";
constexpr const char* kUiUri = "urn:quelmar:KivAmbiDec2o#ui";
constexpr const char* kBundleName = "KivAmbiDec2o.lv2";
constexpr const char* kPluginBinary = "KivAmbiDec2o.so";
constexpr const char* kUiBinary = "KivAmbiDec2o_ui.so";
// The preset of program p is kPluginUri#program<p>.
constexpr const char* kPresetFragment = "#program";

constexpr uint32_t kFirstInputPort = 0;
constexpr uint32_t kFirstOutputPort = kFirstInputPort + product::kNumInputs;
constexpr uint32_t kFirstControlPort = kFirstOutputPort + product::kNumOutputs;
constexpr uint32_t kNumPorts = kFirstControlPort + product::kNumParams;

constexpr uint32_t controlPort(int parameter)
{
    return kFirstControlPort + static_cast<uint32_t>(parameter);
}
// The parameter a port carries, or -1 for an audio port or no port at all.
constexpr int parameterOfPort(uint32_t port)
{
    return port >= kFirstControlPort && port < kNumPorts
               ? static_cast<int>(port - kFirstControlPort)
               : -1;
}

// The normalised value that a port's value hands the engine: a choice's
// nearest position within range, any other value mapped by the table and
// then taken as the VST edition takes a host's value (product::acceptHostValue).
// False for a value that is not a number, which changes nothing.
bool normalisedOf(const product::ParameterInfo& p, float portValue, float& normalised);

// The port value that stands for a normalised one (the program values as
// ports, the editor's changes as the host records them).
inline float portValueOf(const product::ParameterInfo& p, float normalised)
{
    return p.physicalOf(normalised);
}

// What the engine answers back (its getter) once it has taken a port value
// that normalisedOf accepts: the value the editor shows.
float heldValueOf(const product::ParameterInfo& p, float portValue);

// The text of a port value in the description files: the shortest decimal
// that reads back as the same float, always with a point ("760.0").
void decimalText(float value, char* text, int size);

}  // namespace lv2shell
