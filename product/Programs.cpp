/*
 * Keeps the list of offered layouts and derives from it the initial programs, the layout that a
 * normalised value selects and the display names. A layout's position in DecList is its index
 * throughout, so reordering the list changes what programs and stored layout values mean. Programs
 * and names are each built on first use and kept in a static, so the references and pointers
 * handed out stay valid.
 */
#include "Programs.h"

#include <algorithm>
#include <array>
#include <string>

#include "DecoderCoefsClass.h"
#include "DecoderValues.h"

extern "C" __attribute__((visibility("default"))) const DecShape DecList[3] = {
    kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

namespace product {

namespace {

// Every program decodes with both patterns at 1, the crossover at 760 Hz,
// no distance or near-field compensation and plain gains; program i with
// layout i.
ProgramPreset preset(const char* name, int layout)
{
    ProgramPreset p{name, {}};
    // Stands in parameter order; the entries for the two choices, layout and spatial EQ, are not
    // read.
    const float physical[kNumParams] = {1.0f, 1.0f, 760.0f, 0.0f, decodervalues::kDistanceOff,
                                        decodervalues::kDistanceOff, 0.0f};
    // Layout 1 of 3 is stored as 1 / 2 = 0.5, layout 2 as 1.
    for (const ParameterInfo& info : parameters())
        p.values[info.index] = info.index == kParamLayout ? info.choiceValue(layout)
                               : info.isChoice()          ? info.choiceValue(0)
                                                          : info.toNormalised(physical[info.index]);
    return p;
}

}  // namespace

const ProgramPreset& initialProgram(int index)
{
    // The two hexagon names are shortened to fit the program-name field.
    static const ProgramPreset kPrograms[kNumPrograms] = {
        preset("2o Hex w/ Centre Front", 0),
        preset("2o Hex w/o Centre Front", 1),
        preset("2o ITU (HFopt)", 2),
    };
    return kPrograms[index < 0 ? 0 : index >= kNumPrograms ? kNumPrograms - 1 : index];
}

DecShape offeredLayout(float normalised)
{
    return DecList[parameter(kParamLayout).choiceOf(normalised)];
}

int offeredIndex(DecShape shape)
{
    for (int i = 0; i < kNumOfferedLayouts; ++i)
        if (DecList[i] == shape)
            return i;
    return -1;
}

const char* offeredLayoutName(int index)
{
    static const auto names = [] {
        std::array<std::string, kNumOfferedLayouts> n;
        for (int i = 0; i < kNumOfferedLayouts; ++i) {
            KivDecoderCoefs store;
            setupLayout(store, DecList[i]);
            // Copied into a string that outlives store, which ends with this pass.
            n[static_cast<std::size_t>(i)] = store.name;
        }
        return n;
    }();
    return names[static_cast<std::size_t>(std::clamp(index, 0, kNumOfferedLayouts - 1))].c_str();
}

}  // namespace product
