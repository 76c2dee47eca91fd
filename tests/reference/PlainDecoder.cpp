/*
 * Decodes audio to loudspeakers in three stages: frequency-dependent weighting, an optional
 * near-field filter on the channels after the first, and a matrix mix. processReplacing() cuts a
 * block into pieces, and piece() runs them through per-channel scratch buffers. Filter states
 * survive setter calls, so settings can change between blocks. The constructor leaves the shelf
 * and near-field coefficients at zero; setFS() designs them all, and resume() then starts the
 * filters from settled values.
 */
#include "PlainDecoder.h"

#include <algorithm>
#include <cmath>

#include "DecoderValues.h"

namespace plain {

using namespace decodervalues;

// g scales the filter so that its gain at 0 Hz, g (a + 1) / (1 + b), is glf. Equal gains make r =
// 0 and a = b: an all-pass scaled by glf, which still turns the phase. Both gains must be
// positive, to keep r inside ±1 for the square root.
void Shelf::init(float fs, float f, float glf, float ghf)
{
    const float w = (f * 6.2831855f) / fs;
    const float c = static_cast<float>(std::cos(static_cast<double>(w)));
    const float s = static_cast<float>(std::sin(static_cast<double>(w)));
    float r = glf / ghf;
    r = (r - 1.0f) / (r + 1.0f);
    const float d = static_cast<float>(
        static_cast<double>(s) * std::sqrt(static_cast<double>(1.0f - r * r)) - 1.0);
    // Where c comes close to r or -r the quotient would blow up, so the coefficient becomes 0.
    a = std::fabs(c - r) < 0.001f ? 0.0f : (c * r + d) / (c - r);
    b = std::fabs(c + r) < 0.001f ? 0.0f : (d - c * r) / (c + r);
    g = (b + 1.0f) * glf / (a + 1.0f);
}

// Realises g (a + z^-1) / (1 + b z^-1); y must read z before u replaces it. The tiny constant
// keeps the state from decaying into denormals during silence.
float Shelf::process(float x)
{
    const float u = x - b * z;
    const float y = z + a * u;
    z = u + 1e-20f;
    return g * y;
}

Crossover::Crossover(int frames, float fc, float fs) : scratch(static_cast<std::size_t>(frames))
{
    setCutOff(fc, fs);
}

// k works out as (sin - 1) / cos of the cut-off angle: 6000 Hz at 48000 gives about -0.414. At a
// quarter of the rate the cosine vanishes and k tends to 0, hence the separate case.
void Crossover::setCutOff(float fc, float fs)
{
    const float ratio = fc / fs;
    const float c = static_cast<float>(std::cos(static_cast<double>(ratio * 6.2831855f)));
    const float cc = c * -4.0f * c;
    const float den = c * -2.0f;
    k = ratio == 0.25f || den == 0.0f
            ? 0.0f
            : static_cast<float>((2.0 - std::sqrt(static_cast<double>(cc) + 4.0)) /
                                 static_cast<double>(den));
}

// n must not exceed the frames given to the constructor, the size of scratch.
void Crossover::process(const float* in, float* out, float glf, float ghf, int n)
{
    for (int i = 0; i < n; ++i) {
        const float v = in[i] - z * k;
        scratch[static_cast<std::size_t>(i)] = z + k * v;
        z = v + 1e-30f;
    }
    // The all-pass equals the input at 0 Hz and its negative at half the rate, so the half sum
    // keeps the lows and the half difference the highs. Equal gains return the input, merely
    // scaled.
    for (int i = 0; i < n; ++i) {
        const float ap = scratch[static_cast<std::size_t>(i)];
        const float low = (in[i] + ap) * 0.5f;
        const float high = (in[i] - ap) * 0.5f;
        out[i] = low * glf + high * ghf;
    }
}

// Glides towards the target: a step from 0 to 1 returns 0.002 first and about 0.63 after 500
// calls.
float Smoother::smooth(float target)
{
    const float y = b * target + state * a;
    state = y + 1e-30f;
    return y;
}

// Bilinear form of (s + w1) / (s + w2). Only targets are set here; the smoothers move to them
// during processing.
void NearField::init(float w1, float w2, float gain)
{
    const float t1 = w1 * 0.5f;
    const float n1 = t1 + 1.0f;
    d = (t1 * 2.0f) / n1;
    const float t2 = w2 * 0.5f;
    const float n2 = t2 + 1.0f;
    c = (t2 * 2.0f) / n2;
    g = gain * n1 / n2;
}

// Jumps the smoothers to their targets, so init() has to come first.
void NearField::reset()
{
    z = 0.0f;
    sg.state = g;
    sd.state = d;
    sc.state = c;
}

void NearField::process(float* io, int n)
{
    for (int t = 0; t < n; ++t) {
        const float x = sg.smooth(g) * io[t];
        const float u = (x - sc.smooth(c) * z) + 1e-30f;
        const float y = sd.smooth(d) * z + u;
        z = z + u;
        io[t] = y;
    }
}

// The case w1 = 0, where d is 0 and its term drops out. sd stands still meanwhile.
void NearField::process1(float* io, int n)
{
    for (int t = 0; t < n; ++t) {
        const float x = sg.smooth(g) * io[t];
        const float y = x - (sc.smooth(c) * z + 1e-30f);
        z = z + y;
        io[t] = y;
    }
}

Decoder::Decoder(int numDec, const DecShape* shapes, int numIn, int numOut, int frames)
    : nIn(numIn), nOut(numOut), shelf(static_cast<std::size_t>(numIn)),
      nf(static_cast<std::size_t>(numIn))
{
    for (int j = 0; j < numDec; ++j) {
        layouts.push_back(std::make_unique<KivDecoderCoefs>());
        setupLayout(*layouts.back(), shapes[j]);
    }
    setBlockSize(frames);
}

void Decoder::setBlockSize(int frames)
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

// Needs at least one layout; with two, index 5 selects 1.
void Decoder::chooseDec(int index) { iDec = std::clamp(index, 0, static_cast<int>(layouts.size()) - 1); }
void Decoder::setLPGain(float v) { lp = patternOf(v), updatesarn(); }
void Decoder::setHPGain(float v) { hp = patternOf(v), updatesarn(); }
void Decoder::setFCut(float v) { fCut = hertzOf(v), updatesarn(), setCutOffs(); }
void Decoder::setDistComp(float v) { distComp = metresOf(v), setDistCoef(); }
void Decoder::setNFC(float v) { nfcDist = metresOf(v), setDistCoef(); }
void Decoder::setSEQ(float v) { seq = v; }
void Decoder::setFS(float rate) { fs = rate, setDistCoef(), updatesarn(), setCutOffs(); }

void Decoder::resume()
{
    for (auto& x : crossover)
        x.z = 0.0f;
    for (int i = 0; i < nIn; ++i)
        shelf[static_cast<std::size_t>(i)].z = 0.0f;
    // nf[i] serves channel i + 1, so the last element stays unused.
    for (int i = 0; i < nIn - 1; ++i)
        nf[static_cast<std::size_t>(i)].reset();
}

// With 256 scratch frames, 600 frames run as 256, 256 and 88.
void Decoder::processReplacing(float** inputs, float** outputs, int n)
{
    if (n <= 0)
        return;
    const KivDecoderCoefs& layout = *layouts[static_cast<std::size_t>(iDec)];
    const int k = std::min(layout.getInChannels(), nIn);
    const int m = std::min(layout.getOutChannels(), nOut);
    for (int offset = 0; offset < n; offset += scratchFrames)
        piece(inputs, outputs, offset, std::min(scratchFrames, n - offset), layout, k, m);
    // Silences outputs the layout lacks, after all input has been read, in case buffers are
    // shared.
    for (int s = m; s < nOut; ++s)
        for (int t = 0; t < n; ++t)
            outputs[s][t] = 0.0f;
}

void Decoder::setDistCoef()
{
    // The gain at 0 Hz becomes w1 / w2 = distComp / nfcDist: 2 for 2 m and 1 m.
    const float w1 = nfcDist == kDistanceOff ? 0.0f : 342.0f / (nfcDist * fs);
    const float w2 = 342.0f / (distComp * fs);
    for (int i = 0; i < nIn - 1; ++i)
        nf[static_cast<std::size_t>(i)].init(w1, w2, 1.0f);
}

void Decoder::updatesarn()
{
    // Outside the open range a shelf gain would be zero or negative, so the previous designs stay,
    // even if fCut or fs changed.
    if (!(lp > 0.0f && hp > 0.0f && lp < kPatternMax && hp < kPatternMax))
        return;
    shelf[0].init(fs, fCut, kPatternMax - lp, kPatternMax - hp);
    for (int i = 1; i < nIn; ++i)
        shelf[static_cast<std::size_t>(i)].init(fs, fCut, lp, hp);
}

void Decoder::setCutOffs()
{
    for (auto& x : crossover)
        x.setCutOff(fCut, fs);
}

void Decoder::piece(float** inputs, float** outputs, int offset, int n,
                    const KivDecoderCoefs& layout, int k, int m)
{
    // Limits k to 16 channels.
    float* tmp[16] = {};
    for (int i = 0; i < k; ++i)
        tmp[i] = scratch[static_cast<std::size_t>(i)].data();
    // First stage.
    const EqMethod method = methodOf(seq);
    if (method == EqMethod::Shelves) {
        for (int i = 0; i < k; ++i)
            for (int t = 0; t < n; ++t)
                tmp[i][t] = shelf[static_cast<std::size_t>(i)].process(inputs[i][offset + t]);
    } else if (method == EqMethod::Crossover && k > 0) {
        crossover[0].process(inputs[0] + offset, tmp[0], kPatternMax - lp, kPatternMax - hp, n);
        for (int i = 1; i < k; ++i)
            crossover[static_cast<std::size_t>(i)].process(inputs[i] + offset, tmp[i], lp, hp, n);
    } else {
        // One gain for all frequencies; hp has no effect here.
        for (int t = 0; t < n; ++t)
            tmp[0][t] = inputs[0][offset + t] * (kPatternMax - lp);
        for (int i = 1; i < k; ++i)
            for (int t = 0; t < n; ++t)
                tmp[i][t] = inputs[i][offset + t] * lp;
    }
    // Near-field stage on the directional channels.
    if (distComp < kDistanceOff) {
        for (int i = 0; i < k - 1; ++i) {
            NearField& f = nf[static_cast<std::size_t>(i)];
            if (nfcDist < kDistanceOff)
                f.process(tmp[i + 1], n);
            else
                f.process1(tmp[i + 1], n);
        }
    }
    // Matrix.
    double** c = layout.getCoef();
    // Coefficients are indexed by channel, then speaker, and narrowed to float before multiplying;
    // changing that or the summing order changes the rounding.
    for (int t = 0; t < n; ++t)
        for (int s = 0; s < m; ++s) {
            float& y = outputs[s][offset + t];
            y = 0.0f;
            for (int i = 0; i < k; ++i)
                y += static_cast<float>(c[i][s]) * tmp[i][t];
        }
}

}  // namespace plain
