/*
 * Computes and runs the crossover's two-section cascade, and finds which output channel is the
 * subwoofer's. design() gives both sections the same coefficients, which process() then applies
 * one section after the other. decoderSubChannel() uses no filter state, only the decoder's
 * description.
 */
#include "BassManagement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace kivrig {

void LinkwitzRiley4::design(double hz, double sampleRate, bool highPass)
{
    // The bilinear transform of a Butterworth pair, prewarped to hz.
    const double k = std::tan(std::numbers::pi * hz / sampleRate);
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
    // At 0 Hz the low-pass numerator sums to 4 * k * k * norm, as does 1 + a1 + a2, so the gain
    // there is 1.
    const double b0 = highPass ? norm : k * k * norm;
    for (KivSOS* s : {&first, &second}) {
        s->b0 = static_cast<float>(b0);
        s->b1 = static_cast<float>(highPass ? -2.0 * b0 : 2.0 * b0);
        s->b2 = static_cast<float>(b0);
        s->a1 = static_cast<float>(2.0 * (k * k - 1.0) * norm);
        s->a2 = static_cast<float>((1.0 - std::numbers::sqrt2 * k + k * k) * norm);
    }
}

void LinkwitzRiley4::reset()
{
    first.resume();
    second.resume();
}

void LinkwitzRiley4::process(const float* in, float* out, int n)
{
    first.processaudio(in, out, n);
    second.processaudio(out, n);
}

int decoderSubChannel(const DecoderDescription& d)
{
    if (d.subwooferChannel > 0)
        return d.subwooferChannel;
    auto named = [](std::string s) {
        // toupper() is undefined for negative char values, hence the cast through unsigned char.
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s == "LFE" || s == "SW" || s == "SUB";
    };
    for (const SilentChannel& c : d.layout.silent)
        if (named(c.name))
            return c.channel;
    return 0;
}

}  // namespace kivrig
