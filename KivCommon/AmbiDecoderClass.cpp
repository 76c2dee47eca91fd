#include "AmbiDecoderClass.h"

#include <algorithm>
#include <climits>
#include <cmath>

KivAmbisonicDecoder::KivAmbisonicDecoder(int numDec, const DecShape* shapes, int numIn,
                                         int numOut, int frames)
    : nIn(std::clamp(numIn, 1, kMaxInputs)),
      nOut(std::max(numOut, 0)),
      nDec(std::clamp(numDec, 1, kMaxLayouts)),
      blockSize(frames)
{
    for (int j = 0; j < nDec; ++j) {
        decCoefs[j] = new KivDecoderCoefs();
        if (shapes && j < numDec)
            setupCoefs(shapes[j], j);
    }
    if (blockSize > 0)
        AllocInTemp(blockSize);
}

KivAmbisonicDecoder::~KivAmbisonicDecoder()
{
    releaseScratch();
    for (KivDecoderCoefs*& c : decCoefs) {
        delete c;
        c = nullptr;
    }
}

void KivAmbisonicDecoder::setupCoefs(DecShape shape, int index)
{
    if (index >= 0 && index < nDec && decCoefs[index])
        setupLayout(*decCoefs[index], shape);
}

void KivAmbisonicDecoder::releaseScratch()
{
    if (!inTemp)
        return;
    for (int i = 0; i < nIn; ++i)
        delete[] inTemp[i];
    delete[] inTemp;
    inTemp = nullptr;
    scratchFrames = 0;
}

void KivAmbisonicDecoder::AllocInTemp(int frames)
{
    releaseScratch();
    if (frames <= 0)
        return;
    auto** buffers = new float*[static_cast<std::size_t>(nIn)]();
    try {
        for (int i = 0; i < nIn; ++i)
            buffers[i] = new float[static_cast<std::size_t>(frames)];
    } catch (...) {
        for (int i = 0; i < nIn; ++i)
            delete[] buffers[i];
        delete[] buffers;
        throw;
    }
    inTemp = buffers;
    scratchFrames = frames;
}

void KivAmbisonicDecoder::setBlockSize(long frames)
{
    blockSize = static_cast<int>(std::clamp<long>(frames, INT_MIN, INT_MAX));
    AllocInTemp(blockSize);
}

void KivAmbisonicDecoder::setDec(float value)
{
    const float p = static_cast<float>(nDec - 1) * value;
    const double q = static_cast<double>(p) + 0.5;
    // Rounds halves up within 0..1; anything else (or not a number) is
    // clamped to a valid index.
    int index = 0;
    if (q >= static_cast<double>(nDec))
        index = nDec - 1;
    else if (q >= 0.0)
        index = static_cast<int>(q);
    chooseDec(index);
}

void KivAmbisonicDecoder::chooseDec(int index)
{
    if (index > nDec - 1)
        index = nDec - 1;
    if (index < 0)
        index = 0;
    iDec.store(index, std::memory_order_relaxed);
}

float KivAmbisonicDecoder::getDec() const
{
    return nDec > 1 ? static_cast<float>(getiDec()) / static_cast<float>(nDec - 1) : 0.0f;
}

const char* KivAmbisonicDecoder::getDecDisplay() const
{
    return decCoefs[getiDec()]->name.c_str();
}

void KivAmbisonicDecoder::setLPGain(float value) { store(lpGain, FloatToGain(value)); }
void KivAmbisonicDecoder::setHPGain(float value) { store(hpGain, FloatToGain(value)); }
void KivAmbisonicDecoder::setFCut(float value) { store(fCut, FloatToHz(value)); }
void KivAmbisonicDecoder::setDistComp(float value) { store(distComp, FloatToDist(value)); }
void KivAmbisonicDecoder::setNFC(float value) { store(nfcDist, FloatToDist(value)); }
void KivAmbisonicDecoder::setSEQ(float value) { store(seq, value); }
void KivAmbisonicDecoder::setFS(float rate) { fs = rate; }

const char* KivAmbisonicDecoder::getSEQDisplay() const
{
    const float s = load(seq);
    if (s >= 0.75f)
        return "Sarn EQ";
    if (s >= 0.25f)
        return "Kiv EQ";
    return "No-Use LF";
}

void KivAmbisonicDecoder::resume() {}

void KivAmbisonicDecoder::processReplacing(float** inputs, float** outputs, int sampleFrames)
{
    if (sampleFrames <= 0)
        return;
    const KivDecoderCoefs& layout = *decCoefs[getiDec()];
    const int k = std::min(layout.getInChannels(), nIn);
    const int m = std::min({layout.getOutChannels(), nOut, kMaxSpeakers});
    const float lp = load(lpGain);

    if (inTemp) {
        for (int offset = 0; offset < sampleFrames; offset += scratchFrames)
            processPiece(inputs, outputs, offset, std::min(scratchFrames, sampleFrames - offset),
                         lp, layout, k, m);
    }
    // Outputs without a speaker (all of them when there is no scratch to
    // decode through) are silent.
    for (int s = inTemp ? m : 0; s < nOut; ++s)
        std::fill(outputs[s], outputs[s] + sampleFrames, 0.0f);
}

void KivAmbisonicDecoder::processPiece(float** inputs, float** outputs, int offset, int n,
                                       float lp, const KivDecoderCoefs& layout, int k, int m)
{
    // First stage: the plain pattern gains, W mirrored.
    const float wGain = 2.0f - lp;
    {
        const float* in = inputs[0] + offset;
        float* tmp = inTemp[0];
        for (int t = 0; t < n; ++t)
            tmp[t] = in[t] * wGain;
    }
    for (int i = 1; i < k; ++i) {
        const float* in = inputs[i] + offset;
        float* tmp = inTemp[i];
        for (int t = 0; t < n; ++t)
            tmp[t] = in[t] * lp;
    }

    // Matrix: frames outer, speakers, then components; coefficients rounded
    // to float, products and the running sum in float, summed in the output.
    float coef[kMaxInputs][kMaxSpeakers];
    double** c = layout.getCoef();
    for (int i = 0; i < k; ++i)
        for (int s = 0; s < m; ++s)
            coef[i][s] = static_cast<float>(c[i][s]);
    float* out[kMaxSpeakers];
    for (int s = 0; s < m; ++s)
        out[s] = outputs[s] + offset;
    for (int t = 0; t < n; ++t) {
        for (int s = 0; s < m; ++s) {
            float& y = out[s][t];
            y = 0.0f;
            for (int i = 0; i < k; ++i)
                y += coef[i][s] * inTemp[i][t];
        }
    }
}
