// Drives the decoder engine as a host does: settings through the normalised
// setters, blocks through processReplacing; plus what the engine tests
// compare against.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "AmbiDecoderClass.h"
#include "SignalMeasure.h"

namespace enginerig {

using D = KivAmbisonicDecoder;
using Signals = std::vector<std::vector<float>>;

inline const DecShape kShapes[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};
constexpr int kIn = 5, kOut = 8;

// Physical settings, applied through the normalised setters as a program
// load does, then the sample rate and resume as a host does.
struct Patch {
    float lp = 1.0f, hp = 1.0f, fCut = 380.0f, distComp = 8.0f, nfc = 8.0f, seq = 1.0f;
    float fs = 48000.0f;
    int block = 256;
    int layout = 0;
};

inline std::unique_ptr<D> started(const Patch& s, bool resume = true)
{
    auto e = std::make_unique<D>(3, kShapes, kIn, kOut, s.block);
    e->setLPGain(D::GainToFloat(s.lp));
    e->setHPGain(D::GainToFloat(s.hp));
    e->setFCut(D::HzToFloat(s.fCut));
    e->chooseDec(s.layout);
    e->setDistComp(D::DistToFloat(s.distComp));
    e->setNFC(D::DistToFloat(s.nfc));
    e->setSEQ(s.seq);
    e->setFS(s.fs);
    if (resume)
        e->resume();
    return e;
}

inline Signals silence(int n, int channels = kIn)
{
    return Signals(static_cast<std::size_t>(channels),
                   std::vector<float>(static_cast<std::size_t>(n), 0.0f));
}

inline Signals noiseIn(int n, unsigned seed)
{
    Signals x;
    for (int i = 0; i < kIn; ++i)
        x.push_back(measure::noise(n, seed + static_cast<unsigned>(i)));
    return x;
}

// Runs in through the engine in blocks of the given lengths (repeated),
// returns all eight outputs. Outputs start filled with garbage.
inline Signals decode(D& e, const Signals& in, std::vector<int> blocks = {256})
{
    const int n = static_cast<int>(in[0].size());
    Signals out(kOut, std::vector<float>(static_cast<std::size_t>(n), 123.0f));
    float* ip[kIn];
    float* op[kOut];
    std::size_t b = 0;
    for (int done = 0; done < n;) {
        const int len = std::min(blocks[b++ % blocks.size()], n - done);
        for (int i = 0; i < kIn; ++i)
            ip[i] = const_cast<float*>(in[static_cast<std::size_t>(i)].data()) + done;
        for (int s = 0; s < kOut; ++s)
            op[s] = out[static_cast<std::size_t>(s)].data() + done;
        e.processReplacing(ip, op, len);
        done += len;
    }
    return out;
}

inline Signals impulseOn(int channel, int n)
{
    Signals x = silence(n);
    x[static_cast<std::size_t>(channel)][0] = 1.0f;
    return x;
}

// The matrix in float, as the engine applies it, onto first-stage outputs.
inline Signals matrix(const KivDecoderCoefs& c, const Signals& stage)
{
    const std::size_t n = stage[0].size();
    Signals out = silence(static_cast<int>(n), kOut);
    for (std::size_t t = 0; t < n; ++t)
        for (int s = 0; s < c.getOutChannels(); ++s) {
            float y = 0.0f;
            for (int i = 0; i < c.getInChannels(); ++i)
                y += static_cast<float>(c.getCoef()[i][s]) * stage[static_cast<std::size_t>(i)][t];
            out[static_cast<std::size_t>(s)][t] = y;
        }
    return out;
}

inline double worstDifference(const Signals& a, const Signals& b)
{
    double w = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t t = 0; t < a[c].size(); ++t)
            w = std::max(w, static_cast<double>(std::fabs(a[c][t] - b[c][t])));
    return w;
}

inline double peak(const Signals& x)
{
    double p = 0.0;
    for (const auto& c : x)
        p = std::max(p, measure::maxAbs(c));
    return p;
}

enum class Method { Plain, Crossover, Shelves };
constexpr float seqOf(Method m)
{
    return m == Method::Shelves ? 1.0f : m == Method::Crossover ? 0.5f : 0.0f;
}
inline const char* nameOf(Method m)
{
    return m == Method::Shelves ? "Sarn EQ" : m == Method::Crossover ? "Kiv EQ" : "No-Use LF";
}
inline constexpr Method kMethods[] = {Method::Plain, Method::Crossover, Method::Shelves};

// Near-field modes: off (loudspeakers at 8 m), full, poles only (encoded
// distance at 8 m).
struct NearField {
    float distComp, nfc;
};
inline constexpr NearField kNearFields[] = {{8.0f, 0.5f}, {2.0f, 1.0f}, {1.0f, 8.0f}};

inline double tanWarp(double hz, double fs) { return 2.0 * std::tan(std::numbers::pi * hz / fs); }

}  // namespace enginerig
