// The decoder chain written plainly: one channel and one frame at a time, in
// the order that the arithmetic is fixed (first stage, near-field stage,
// matrix with frames outer, speakers middle, components inner), single
// precision, no vectors and none of the engine's code. The benchmark's scalar
// comparison, and the reference that the engine must match bit for bit.
//
// Each setter stores its value and re-designs at once what it feeds, so the
// filters carry the designs of the setter calls applied one by one. Settings
// are taken as given (the callers stay in range).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "DecoderCatalogue.h"
#include "DecoderCoefsClass.h"

namespace plain {

// First-order shelf g (a + z^-1) / (1 + b z^-1). Its gain is glf at 0 Hz and -ghf at half the
// sample rate, so the top of the band is inverted. With glf = ghf, a equals b and an all-pass
// times glf remains.
struct Shelf {
    float a = 0.0f, b = 0.0f, g = 0.0f, z = 0.0f;

    void init(float fs, float f, float glf, float ghf)
    {
        const float w = (f * 6.2831855f) / fs;
        const float c = static_cast<float>(std::cos(static_cast<double>(w)));
        const float s = static_cast<float>(std::sin(static_cast<double>(w)));
        // Positive gains, which updatesarn ensures, keep r between -1 and 1 and the root below
        // real: 0.7 over 0.5 gives 1.4, then r = 0.167.
        float r = glf / ghf;
        r = (r - 1.0f) / (r + 1.0f);
        const float d = static_cast<float>(
            static_cast<double>(s) * std::sqrt(static_cast<double>(1.0f - r * r)) - 1.0);
        // A divisor within 0.001 of zero gives 0 instead of a huge or infinite coefficient.
        a = std::fabs(c - r) < 0.001f ? 0.0f : (c * r + d) / (c - r);
        b = std::fabs(c + r) < 0.001f ? 0.0f : (d - c * r) / (c + r);
        g = (b + 1.0f) * glf / (a + 1.0f);
    }
    float process(float x)
    {
        const float u = x - b * z;
        const float y = z + a * u;
        // The tiny offset keeps a decaying state out of the denormals. It belongs to the fixed
        // arithmetic, and differs from the 1e-30 of the other filters.
        z = u + 1e-20f;
        return g * y;
    }
};

// Splits the input with a first-order all-pass that leaves 0 Hz unchanged and inverts half the
// sample rate: half the sum is the low band, half the difference the high band. The two add up to
// the input, so equal gains merely scale it.
struct Crossover {
    float k = 0.0f, z = 0.0f;
    std::vector<float> scratch;

    Crossover(int frames, float fc, float fs) : scratch(static_cast<std::size_t>(frames))
    {
        setCutOff(fc, fs);
    }
    void setCutOff(float fc, float fs)
    {
        const float ratio = fc / fs;
        const float c = static_cast<float>(std::cos(static_cast<double>(ratio * 6.2831855f)));
        const float cc = c * -4.0f * c;
        const float den = c * -2.0f;
        // This is (sin w - 1) / cos w, about -0.951 for 380 Hz at 48 kHz. At a quarter of the rate
        // it nears 0 over 0, so its limit, 0, is set directly.
        k = ratio == 0.25f || den == 0.0f
                ? 0.0f
                : static_cast<float>((2.0 - std::sqrt(static_cast<double>(cc) + 4.0)) /
                                     static_cast<double>(den));
    }
    void process(const float* in, float* out, float glf, float ghf, int n)
    {
        // n may not exceed the constructor's frames, as scratch does not grow here.
        for (int i = 0; i < n; ++i) {
            const float v = in[i] - z * k;
            scratch[static_cast<std::size_t>(i)] = z + k * v;
            z = v + 1e-30f;
        }
        for (int i = 0; i < n; ++i) {
            const float ap = scratch[static_cast<std::size_t>(i)];
            const float low = (in[i] + ap) * 0.5f;
            const float high = (in[i] - ap) * 0.5f;
            out[i] = low * glf + high * ghf;
        }
    }
};

// Each sample closes 0.2 % of the gap to the target: from 0 towards 1 it gives 0.002, then about
// 0.004. b is computed from a, so a must be declared first.
struct Smoother {
    float state = 0.0f, a = 0.998f, b = 1.0f - a;

    float smooth(float target)
    {
        const float y = b * target + state * a;
        state = y + 1e-30f;
        return y;
    }
};

struct NearField {
    float g = 0.0f, d = 0.0f, c = 0.0f, z = 0.0f;
    Smoother sg, sd, sc;

    // Sets only the targets, so a running filter glides. Encoded at 1 m and played at 2 m, at 48
    // kHz, w1 = 0.007125 and w2 = 0.0035625 give d = 0.00710, c = 0.00356 and g = 1.0018; the gain
    // at 0 Hz, g d / c, is w1 / w2 = 2.
    void init(float w1, float w2, float gain)
    {
        const float t1 = w1 * 0.5f;
        const float n1 = t1 + 1.0f;
        d = (t1 * 2.0f) / n1;
        const float t2 = w2 * 0.5f;
        const float n2 = t2 + 1.0f;
        c = (t2 * 2.0f) / n2;
        g = gain * n1 / n2;
    }
    void reset()
    {
        z = 0.0f;
        sg.state = g;
        sd.state = d;
        sc.state = c;
    }
    void process(float* io, int n)
    {
        for (int t = 0; t < n; ++t) {
            const float x = sg.smooth(g) * io[t];
            const float u = (x - sc.smooth(c) * z) + 1e-30f;
            const float y = sd.smooth(d) * z + u;
            z = z + u;
            io[t] = y;
        }
    }
    // For w1 = 0, where d is 0 and the zero lies at 0 Hz. sd is not stepped and holds its value
    // until process runs again.
    void process1(float* io, int n)
    {
        for (int t = 0; t < n; ++t) {
            const float x = sg.smooth(g) * io[t];
            const float y = x - (sc.smooth(c) * z + 1e-30f);
            z = z + y;
            io[t] = y;
        }
    }
};

// The parameter setters change designs and targets but no filter memory; resume clears that. Each
// piece of a block goes through scratch: first stage in, near-field stage in place, matrix out.
class Decoder {
public:
    Decoder(int numDec, const DecShape* shapes, int numIn, int numOut, int frames)
        : nIn(numIn), nOut(numOut), shelf(static_cast<std::size_t>(numIn)),
          nf(static_cast<std::size_t>(numIn))
    {
        for (int j = 0; j < numDec; ++j) {
            layouts.push_back(std::make_unique<KivDecoderCoefs>());
            setupLayout(*layouts.back(), shapes[j]);
        }
        // Designs the crossovers from the member defaults. The shelves keep g = 0, hence silence,
        // until a setter designs them.
        setBlockSize(frames);
    }

    // Replaces scratch and crossovers (their state cleared); a size of 0 or
    // less gets 1024 frames.
    void setBlockSize(int frames)
    {
        if (frames <= 0)
            frames = 1024;
        scratch.clear();
        crossover.clear();
        for (int i = 0; i < nIn; ++i) {
            scratch.emplace_back(static_cast<std::size_t>(frames));
            crossover.emplace_back(frames, fCut, fs);
        }
        scratchFrames = frames;
    }

    void chooseDec(int index) { iDec = std::clamp(index, 0, static_cast<int>(layouts.size()) - 1); }
    void setLPGain(float v) { lp = 2.0f * v, updatesarn(); }
    void setHPGain(float v) { hp = 2.0f * v, updatesarn(); }
    void setFCut(float v) { fCut = v * 1150.0f + 50.0f, updatesarn(), setCutOffs(); }
    // v = 1 gives exactly 8 m, the value that the comparisons below take as off.
    void setDistComp(float v) { distComp = v * 7.5f + 0.5f, setDistCoef(); }
    void setNFC(float v) { nfcDist = v * 7.5f + 0.5f, setDistCoef(); }
    void setSEQ(float v) { seq = v; }
    void setFS(float rate) { fs = rate, setDistCoef(), updatesarn(), setCutOffs(); }

    void resume()
    {
        for (auto& x : crossover)
            x.z = 0.0f;
        for (int i = 0; i < nIn; ++i)
            shelf[static_cast<std::size_t>(i)].z = 0.0f;
        for (int i = 0; i < nIn - 1; ++i)
            nf[static_cast<std::size_t>(i)].reset();
    }

    void processReplacing(float** inputs, float** outputs, int n)
    {
        if (n <= 0)
            return;
        const KivDecoderCoefs& layout = *layouts[static_cast<std::size_t>(iDec)];
        const int k = std::min(layout.getInChannels(), nIn);
        const int m = std::min(layout.getOutChannels(), nOut);
        // Filter memory runs on from piece to piece, so the split leaves the output unchanged:
        // 2500 frames with 1024 of scratch run as 1024, 1024 and 452.
        for (int offset = 0; offset < n; offset += scratchFrames)
            piece(inputs, outputs, offset, std::min(scratchFrames, n - offset), layout, k, m);
        for (int s = m; s < nOut; ++s)
            for (int t = 0; t < n; ++t)
                outputs[s][t] = 0.0f;
    }

private:
    void setDistCoef()
    {
        // w2 needs no such case, because the whole stage is skipped when distComp is 8 m.
        const float w1 = nfcDist == 8.0f ? 0.0f : 342.0f / (nfcDist * fs);
        const float w2 = 342.0f / (distComp * fs);
        for (int i = 0; i < nIn - 1; ++i)
            nf[static_cast<std::size_t>(i)].init(w1, w2, 1.0f);
    }
    void updatesarn()
    {
        // A gain of 0 or 2 would put a zero into a shelf's ratio, directly or through 2 - lp. The
        // shelves then keep their last design, while the other two methods use the new value.
        if (!(lp > 0.0f && hp > 0.0f && lp < 2.0f && hp < 2.0f))
            return;
        shelf[0].init(fs, fCut, 2.0f - lp, 2.0f - hp);
        for (int i = 1; i < nIn; ++i)
            shelf[static_cast<std::size_t>(i)].init(fs, fCut, lp, hp);
    }
    void setCutOffs()
    {
        for (auto& x : crossover)
            x.setCutOff(fCut, fs);
    }

    void piece(float** inputs, float** outputs, int offset, int n, const KivDecoderCoefs& layout,
               int k, int m)
    {
        // The table's size is the limit on k: at most 16 channels.
        float* tmp[16] = {};
        for (int i = 0; i < k; ++i)
            tmp[i] = scratch[static_cast<std::size_t>(i)].data();
        // First stage.
        if (seq >= 0.75f) {
            for (int i = 0; i < k; ++i)
                for (int t = 0; t < n; ++t)
                    tmp[i][t] = shelf[static_cast<std::size_t>(i)].process(inputs[i][offset + t]);
        } else if (seq >= 0.25f && k > 0) {
            crossover[0].process(inputs[0] + offset, tmp[0], 2.0f - lp, 2.0f - hp, n);
            for (int i = 1; i < k; ++i)
                crossover[static_cast<std::size_t>(i)].process(inputs[i] + offset, tmp[i], lp, hp, n);
        } else {
            for (int t = 0; t < n; ++t)
                tmp[0][t] = inputs[0][offset + t] * (2.0f - lp);
            for (int i = 1; i < k; ++i)
                for (int t = 0; t < n; ++t)
                    tmp[i][t] = inputs[i][offset + t] * lp;
        }
        // Near-field stage on the directional channels.
        if (distComp < 8.0f) {
            // Filter i serves channel i + 1, and channel 0 passes as it is. While the stage is
            // off, state and smoothers stand still.
            for (int i = 0; i < k - 1; ++i) {
                NearField& f = nf[static_cast<std::size_t>(i)];
                if (nfcDist < 8.0f)
                    f.process(tmp[i + 1], n);
                else
                    f.process1(tmp[i + 1], n);
            }
        }
        // Matrix.
        double** c = layout.getCoef();
        // Each coefficient is rounded to single precision before its product, and the sum runs
        // from 0 in channel order; another order or precision could change the last bits.
        for (int t = 0; t < n; ++t)
            for (int s = 0; s < m; ++s) {
                float& y = outputs[s][offset + t];
                y = 0.0f;
                for (int i = 0; i < k; ++i)
                    y += static_cast<float>(c[i][s]) * tmp[i][t];
            }
    }

    int nIn, nOut;
    // Held as the setters scale them: lp = 1.3 is what setLPGain(0.65) stores.
    float lp = 1.3f, hp = 1.5f, fCut = 380.0f, distComp = 8.0f, nfcDist = 8.0f, seq = 1.0f;
    float fs = 44100.0f;
    int iDec = 0;
    std::vector<std::unique_ptr<KivDecoderCoefs>> layouts;
    std::vector<std::vector<float>> scratch;
    std::vector<Crossover> crossover;
    std::vector<Shelf> shelf;
    std::vector<NearField> nf;
    int scratchFrames = 0;
};

}  // namespace plain
