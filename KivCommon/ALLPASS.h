// Phase-matched two-band crossover for one channel. A first-order all-pass
// A(z) = (k + z^-1) / (1 + k z^-1) splits the signal into a low band
// (1 + A)/2, which is 1/sqrt(2) at the cut-off, and a high band (1 - A)/2;
// each band gets its own gain and the two are summed again.
#pragma once

#include <cmath>
#include <memory>

#include "Lanes.h"

class AllPass {
public:
    // size: frames of scratch, the longest block processed in one pass.
    explicit AllPass(int size);
    ~AllPass();
    AllPass(const AllPass&) = delete;
    AllPass& operator=(const AllPass&) = delete;

    // Re-designs for cut-off fc at rate fs (Hz); the state is kept.
    void SetCutOff(float fc, float fs);
    void Reset() { z = 0.0f; }
    // False once a non-finite input has reached the state.
    bool stateIsFinite() const { return std::isfinite(z); }

    // The all-pass alone with coefficient kk over n samples.
    void DoAllPass(const float* in, float* out, long n, float kk);

    // Plain gain factors for the low and the high band. Blocks longer than
    // the scratch are processed in pieces of its length.
    void ProcessAudio(const float* in, float* out, float glf, float ghf, long n);
    void ProcessAudio(float* io, float glf, float ghf, long n);
    // Gains in decibels; the high band is taken as all-pass minus input, so
    // 0 dB on both bands gives the all-pass output.
    void processDecibels(const float* in, float* out, float glfdB, float ghfdB, long n);
    // The same under the interface's names, which tell the decibel form by
    // a flag argument that selects nothing.
    void ProcessAudio(const float* in, float* out, float glfdB, float ghfdB, long n, bool)
    {
        processDecibels(in, out, glfdB, ghfdB, n);
    }
    void ProcessAudio(float* io, float glfdB, float ghfdB, long n, bool)
    {
        processDecibels(io, io, glfdB, ghfdB, n);
    }

    // f[c]->ProcessAudio(src[c], dst[c], glf[c], ghf[c], n) for every c below
    // count, the channels side by side in the lanes of a vector, with no
    // limit on n from the scratch; dst[c] may be src[c]. src and dst hold
    // lanes::groupsFor(count) * 4 pointers: the ones past count pad the last
    // group (n floats readable as zeros, n floats to spare).
    static void processLanes(AllPass* const* f, int count, const float* const* src,
                             float* const* dst, const float* glf, const float* ghf, int n);

    // The crossovers f[0 .. W G - 1] (null: an empty lane; W lanes to a
    // vector V) with band gains glf[c], ghf[c] as one step of
    // lanes::runFrames, the plain-gain ProcessAudio in every lane; give()
    // hands the state back.
    template <int G, class V = lanes::f4>
    struct InLanes {
        static constexpr int kLanes = lanes::widthOf<V> * G;
        V k[G], z[G], gl[G], gh[G];

        InLanes(AllPass* const* f, const float* glf, const float* ghf)
        {
            lanes::gather(k, kLanes, [&](int c) { return f[c] ? f[c]->k : 0.0f; });
            lanes::gather(z, kLanes, [&](int c) { return f[c] ? f[c]->z : 0.0f; });
            lanes::gather(gl, kLanes, [&](int c) { return f[c] ? glf[c] : 0.0f; });
            lanes::gather(gh, kLanes, [&](int c) { return f[c] ? ghf[c] : 0.0f; });
        }
        void give(AllPass* const* f) const
        {
            for (int c = 0; c < kLanes; ++c)
                if (f[c])
                    f[c]->z = lanes::lane(z, c);
        }
        [[gnu::always_inline]] void operator()(V* x)
        {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const V v = x[g] - z[g] * k[g];
                const V ap = z[g] + k[g] * v;
                z[g] = v + 1e-30f;
                const V low = (x[g] + ap) * 0.5f;
                const V high = (x[g] - ap) * 0.5f;
                x[g] = low * gl[g] + high * gh[g];
            }
        }
    };

    float getSampleRate() const { return sampleRate; }
    float getCutOff() const { return cutOff; }
    float getK() const { return k; }
    int getSize() const { return size; }

private:
    void weigh(const float* in, float* out, float gLow, float gHigh, float sign, long n);

    float sampleRate = 44100.0f;
    float cutOff = 700.0f;
    float k = 0.0f;
    std::unique_ptr<float[]> scratch;
    float z = 0.0f;
    int size;
};
