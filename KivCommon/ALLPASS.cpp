/*
 * Runs a first-order all-pass and sums its output with the input into two bands, each with its own
 * gain. The scalar entry points differ only in how they prepare gains and sign before calling
 * weigh, which fills the scratch through DoAllPass. The lane version uses neither, but reads the
 * same k and carries the same state z from block to block.
 */
#include "ALLPASS.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

AllPass::AllPass(int frames) : size(std::max(frames, 0))
{
    SetCutOff(700.0f, 44100.0f);
    // At least one frame even for size 0, matching the smallest piece weigh uses.
    scratch = std::make_unique<float[]>(static_cast<std::size_t>(std::max(size, 1)));
}

AllPass::~AllPass() = default;

void AllPass::SetCutOff(float fc, float fs)
{
    cutOff = fc;
    sampleRate = fs;
    const float ratio = fc / fs;
    const float w = ratio * 6.2831855f;
    const float c = static_cast<float>(std::cos(static_cast<double>(w)));
    // cc + 4 equals 4 sin² w, so the root below is 2|sin w|. For 700 Hz at 44100 Hz, w is about
    // 0.0997 and k about -0.905.
    const float cc = c * -4.0f * c;
    const float den = c * -2.0f;
    // (sin w - 1) / cos w; at a quarter of the rate it is 0/0 with limit 0.
    if (ratio == 0.25f || den == 0.0f)
        k = 0.0f;
    else
        k = static_cast<float>((2.0 - std::sqrt(static_cast<double>(cc) + 4.0)) /
                               static_cast<double>(den));
}

void AllPass::DoAllPass(const float* in, float* out, long n, float kk)
{
    float z0 = z;
    for (long i = 0; i < n; ++i) {
        // in[i] is read before out[i] is written, so both may be the same buffer.
        const float v = in[i] - z0 * kk;
        out[i] = z0 + kk * v;
        z0 = v + 1e-30f;  // keeps the state out of the denormal range
    }
    z = z0;
}

// sign +1: bands (in + ap)/2 and (in - ap)/2; sign -1: (ap + in)/2 and (ap - in)/2.
void AllPass::weigh(const float* in, float* out, float gLow, float gHigh, float sign, long n)
{
    const long piece = std::max(size, 1);
    for (long done = 0; done < n; done += piece) {
        const long m = std::min(piece, n - done);
        const float* x = in + done;
        float* y = out + done;
        // The all-pass goes to scratch so that x stays intact for the mix when out is in. As z
        // carries over, cutting 250 frames into 100, 100 and 50 changes nothing.
        DoAllPass(x, scratch.get(), m, k);
        const float* ap = scratch.get();
        if (sign > 0.0f) {
            for (long i = 0; i < m; ++i) {
                const float low = (x[i] + ap[i]) * 0.5f;
                const float high = (x[i] - ap[i]) * 0.5f;
                y[i] = low * gLow + high * gHigh;
            }
        } else {
            for (long i = 0; i < m; ++i) {
                const float low = (ap[i] + x[i]) * 0.5f;
                const float high = (ap[i] - x[i]) * 0.5f;
                y[i] = low * gLow + high * gHigh;
            }
        }
    }
}

void AllPass::ProcessAudio(const float* in, float* out, float glf, float ghf, long n)
{
    weigh(in, out, glf, ghf, 1.0f, n);
}

void AllPass::ProcessAudio(float* io, float glf, float ghf, long n)
{
    weigh(io, io, glf, ghf, 1.0f, n);
}

void AllPass::processLanes(AllPass* const* f, int count, const float* const* src,
                           float* const* dst, const float* glf, const float* ghf, int n)
{
    lanes::withGroups(lanes::groupsFor(count), [&]<int G>() {
        // Lanes past count stay null, so InLanes never reads their gains.
        AllPass* lane[4 * G] = {};
        std::copy(f, f + count, lane);
        InLanes<G> st(lane, glf, ghf);
        st = lanes::runFrames<G>(src, dst, n, st);
        // st works on copies; without this the next block would start from the old z.
        st.give(lane);
    });
}

static float dBToGain(float dB)
{
    // Amplitude decibels: 20 gives 10, -6 about 0.501.
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB / 20.0f)));
}

void AllPass::processDecibels(const float* in, float* out, float glfdB, float ghfdB, long n)
{
    weigh(in, out, dBToGain(glfdB), dBToGain(ghfdB), -1.0f, n);
}
