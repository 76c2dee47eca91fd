/*
 * Wraps libsoxr's one-shot conversion for a single channel. resampledLength fixes the size of the
 * output, resampleImpulse fills it, and resampleFilter does both for a vector and then rescales
 * the taps.
 */
#include "ImpulseResampling.h"

#include <soxr.h>

#include <cmath>

#include "RigError.h"

namespace kivrig {

// 512 samples from 44100 to 48000 Hz come to 557.3, so 558.
std::size_t resampledLength(std::size_t n, double from, double to)
{
    return static_cast<std::size_t>(std::ceil(static_cast<double>(n) * to / from));
}

void resampleImpulse(const float* in, std::size_t n, double from, double to, float* out,
                     const std::string& what)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    std::size_t done = 0;
    if (soxr_error_t err = soxr_oneshot(from, to, 1, in, n, nullptr, out,
                                        resampledLength(n, from, to), &done, &io, &quality, nullptr))
        throw RigError(what + ": resampling to " + messageNumber(to) + " Hz failed: " + err);
}

std::vector<float> resampleFilter(const std::vector<float>& taps, double from, double to,
                                  const std::string& what)
{
    // Zero-filled, so samples libsoxr does not write stay 0.
    std::vector<float> out(resampledLength(taps.size(), from, to), 0.0f);
    resampleImpulse(taps.data(), taps.size(), from, to, out.data(), what);
    // 0.5 from 48000 to 96000 Hz, where twice as many taps add up.
    const auto gain = static_cast<float>(from / to);
    for (float& x : out)
        x *= gain;
    return out;
}

}  // namespace kivrig
