/*
 * Brings input channels to ACN order and SN3D scaling through tables of source channel and gain,
 * one entry per ACN component. The constructor fills both tables, and convert() picks one per
 * call, or passes the input pointers through for AmbiX.
 */
#include "InputConversion.h"

#include <vector>

namespace kivrig {

const char* inputConventionName(InputConvention c)
{
    switch (c) {
    case InputConvention::AcnN3D: return "ACN/N3D";
    case InputConvention::FuMa: return "FuMa";
    case InputConvention::AmbiX: break;
    }
    return "AmbiX";
}

InputConversion::InputConversion()
{
    const std::vector<int> fumaOrder = streamComponents(Convention::FuMa, kRigInputs);
    for (int ch = 0; ch < kRigInputs; ++ch) {
        const int acn = fumaOrder[static_cast<std::size_t>(ch)];
        // Indexed by the component, not the input channel, so that convert() can walk the outputs
        // in ACN order.
        fuma[static_cast<std::size_t>(acn)] = {
            ch, static_cast<float>(1.0 / fromSn3d(acn, Normalisation::FuMa))};
        n3d[static_cast<std::size_t>(ch)] = {
            ch, static_cast<float>(1.0 / fromSn3d(ch, Normalisation::N3D))};
    }
}

void InputConversion::convert(InputConvention c, const float* const* in, float* const* work,
                              const float** ambix, int n) const
{
    if (c == InputConvention::AmbiX) {
        for (int acn = 0; acn < kRigInputs; ++acn)
            ambix[acn] = in[acn];
        return;
    }
    const std::array<Entry, kRigInputs>& table = c == InputConvention::FuMa ? fuma : n3d;
    for (int acn = 0; acn < kRigInputs; ++acn) {
        const Entry e = table[static_cast<std::size_t>(acn)];
        const float* from = in[e.source];
        // For FuMa, work must not share buffers with in: a channel written here may still be
        // needed as a later component's source.
        float* to = work[acn];
        for (int i = 0; i < n; ++i)
            to[i] = from[i] * e.scale;
        ambix[acn] = to;
    }
}

}  // namespace kivrig
