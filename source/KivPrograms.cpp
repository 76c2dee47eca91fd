/*
 * Holds the table of three decoder layouts and the three starting programs, which differ only in
 * name and layout.
 */
#include "KivPrograms.h"

#include "AmbiDecoderClass.h"

extern "C" __attribute__((visibility("default"))) const DecShape DecList[3] = {
    kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

namespace {

KivProgramPreset preset(const char* name, int layoutIndex)
{
    using D = KivAmbisonicDecoder;
    // The layout index is normalised by the last index, 2, so layout 1 is stored as 0.5.
    return {name,
            {D::GainToFloat(1.0f), D::GainToFloat(1.0f), D::HzToFloat(760.0f),
             static_cast<float>(layoutIndex) / 2.0f, D::DistToFloat(8.0f), D::DistToFloat(8.0f),
             0.0f}};
}

}  // namespace

const KivProgramPreset& initialProgram(int index)
{
    // The two hexagon names are shortened to fit the program-name field.
    static const KivProgramPreset kPrograms[kNumPrograms] = {
        preset("2o Hex w/ Centre Front", 0),
        preset("2o Hex w/o Centre Front", 1),
        preset("2o ITU (HFopt)", 2),
    };
    // An index below 0 gives the first program, one past the end the last.
    return kPrograms[index < 0 ? 0 : index >= kNumPrograms ? kNumPrograms - 1 : index];
}
