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
    // Shelves and near-field filters stay undesigned (silent) until the first
    // setters; crossovers come with the scratch.
    for (int i = 0; i < nIn; ++i)
        shelf[i] = std::make_unique<sarnshelf>();
    for (int i = 0; i < nIn; ++i)
        nfFilt[i] = std::make_unique<NF_filt1>();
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
    if (inTemp) {
        for (int i = 0; i < nIn; ++i)
            delete[] inTemp[i];
        delete[] inTemp;
        inTemp = nullptr;
    }
    scratchFrames = 0;
    for (auto& x : allPass)
        x.reset();
}

// Scratch and crossovers exist together: the crossovers' own scratch has the
// same length, and they are replaced (state cleared) on every call.
void KivAmbisonicDecoder::AllocInTemp(int frames)
{
    releaseScratch();
    if (frames <= 0)
        return;
    const Settings set = settings();
    std::unique_ptr<AllPass> crossovers[kMaxInputs];
    auto** buffers = new float*[static_cast<std::size_t>(nIn)]();
    try {
        for (int i = 0; i < nIn; ++i)
            buffers[i] = new float[static_cast<std::size_t>(frames)];
        for (int i = 0; i < nIn; ++i) {
            crossovers[i] = std::make_unique<AllPass>(frames);
            crossovers[i]->SetCutOff(set.fCut, set.fs);
        }
    } catch (...) {
        for (int i = 0; i < nIn; ++i)
            delete[] buffers[i];
        delete[] buffers;
        throw;
    }
    inTemp = buffers;
    scratchFrames = frames;
    for (int i = 0; i < nIn; ++i)
        allPass[i] = std::move(crossovers[i]);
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

// Each setter stores its value before it marks the groups to re-design, so a
// block that takes the mark also reads the value (or a newer one).
void KivAmbisonicDecoder::setLPGain(float value)
{
    store(lpGain, FloatToGain(value));
    markDirty(kShelves);
}

void KivAmbisonicDecoder::setHPGain(float value)
{
    store(hpGain, FloatToGain(value));
    markDirty(kShelves);
}

void KivAmbisonicDecoder::setFCut(float value)
{
    store(fCut, FloatToHz(value));
    markDirty(kShelves | kCrossovers);
}

void KivAmbisonicDecoder::setDistComp(float value)
{
    store(distComp, FloatToDist(value));
    markDirty(kNearField);
}

void KivAmbisonicDecoder::setNFC(float value)
{
    store(nfcDist, FloatToDist(value));
    markDirty(kNearField);
}

// Switches the method only: nothing is re-designed or cleared.
void KivAmbisonicDecoder::setSEQ(float value) { store(seq, value); }

void KivAmbisonicDecoder::setFS(float rate)
{
    store(fs, rate);
    markDirty(kNearField | kShelves | kCrossovers);
}

namespace {

// v within lo..hi; a value that is not a number becomes nan.
float within(float v, float lo, float hi, float nan)
{
    if (std::isnan(v))
        return nan;
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

// What the audio side works with. Within the setters' ranges this is the
// stored values themselves; values that no host should send (normalised
// values outside 0..1, rates below 4800 Hz or not finite) are brought to the
// nearest usable one, so that every design stays stable and every gain
// finite. The stored values and the getters keep what was set.
KivAmbisonicDecoder::Settings KivAmbisonicDecoder::settings() const
{
    // A pattern that is not a number counts as an end: the shelves keep
    // their design, as they do for any pattern outside 0 < p < 2.
    return {within(load(lpGain), 0.0f, 2.0f, 0.0f),
            within(load(hpGain), 0.0f, 2.0f, 0.0f),
            within(load(fCut), 50.0f, 1200.0f, 380.0f),
            within(load(distComp), 0.5f, 8.0f, 8.0f),
            within(load(nfcDist), 0.5f, 8.0f, 8.0f),
            load(seq),
            within(load(fs), 4800.0f, 1.0e6f, 44100.0f)};
}

KivAmbisonicDecoder::Settings KivAmbisonicDecoder::takeDesigns()
{
    const unsigned groups = dirty.exchange(0, std::memory_order_acquire);
    const Settings s = settings();
    if (groups & kNearField)
        SetDistCoef(s.nfcDist, s.distComp, s.fs);
    if (groups & kShelves)
        updatesarn(s);
    if (groups & kCrossovers) {
        for (int i = 0; i < nIn; ++i)
            if (allPass[i])
                allPass[i]->SetCutOff(s.fCut, s.fs);
    }
    return s;
}

// Zeros from the encoded distance (none at its maximum), poles from the
// loudspeaker distance. No reset: the smoothers glide to the new design.
void KivAmbisonicDecoder::SetDistCoef(float nfc, float dc, float rate)
{
    const float w1 = nfc == 8.0f ? 0.0f : NF_filt1::dist2w(nfc, rate);
    const float w2 = NF_filt1::dist2w(dc, rate);
    for (int i = 0; i < nIn - 1; ++i)
        nfFilt[i]->init(w1, w2, 1.0f);
}

// A pattern at either end of its range leaves the shelves as they were.
void KivAmbisonicDecoder::updatesarn(const Settings& s)
{
    if (!(s.lp > 0.0f && s.hp > 0.0f && s.lp < 2.0f && s.hp < 2.0f))
        return;
    shelf[0]->init(s.fs, s.fCut, 2.0f - s.lp, 2.0f - s.hp);
    for (int i = 1; i < nIn; ++i)
        shelf[i]->init(s.fs, s.fCut, s.lp, s.hp);
}

const char* KivAmbisonicDecoder::getSEQDisplay() const
{
    const float s = load(seq);
    if (s >= 0.75f)
        return "Sarn EQ";
    if (s >= 0.25f)
        return "Kiv EQ";
    return "No-Use LF";
}

void KivAmbisonicDecoder::resume()
{
    takeDesigns();
    if (allPass[0])
        allPass[0]->Reset();
    shelf[0]->reset();
    for (int i = 1; i < nIn; ++i) {
        if (allPass[i])
            allPass[i]->Reset();
        shelf[i]->reset();
        nfFilt[i - 1]->reset();
    }
}

void KivAmbisonicDecoder::processReplacing(float** inputs, float** outputs, int sampleFrames)
{
    if (sampleFrames <= 0)
        return;
    const Settings set = takeDesigns();
    const KivDecoderCoefs& layout = *decCoefs[getiDec()];
    const int k = std::min(layout.getInChannels(), nIn);
    const int m = std::min({layout.getOutChannels(), nOut, kMaxSpeakers});

    if (inTemp) {
        for (int offset = 0; offset < sampleFrames; offset += scratchFrames)
            processPiece(inputs, outputs, offset, std::min(scratchFrames, sampleFrames - offset),
                         set, layout, k, m);
    }
    // Outputs without a speaker (all of them when there is no scratch to
    // decode through) are silent.
    for (int s = inTemp ? m : 0; s < nOut; ++s)
        std::fill(outputs[s], outputs[s] + sampleFrames, 0.0f);
}

// Every method reads inputs[0..k-1] and writes the same channels of the
// scratch; W gets the mirrored patterns. The methods not chosen keep their
// state untouched.
void KivAmbisonicDecoder::firstStage(float** inputs, int offset, int n, const Settings& s, int k)
{
    const float lp = s.lp, hp = s.hp;
    if (s.seq >= 0.75f) {
        for (int i = 0; i < k; ++i)
            shelf[i]->process(inputs[i] + offset, inTemp[i], n);
    } else if (s.seq >= 0.25f) {
        allPass[0]->ProcessAudio(inputs[0] + offset, inTemp[0], 2.0f - lp, 2.0f - hp, n);
        for (int i = 1; i < k; ++i)
            allPass[i]->ProcessAudio(inputs[i] + offset, inTemp[i], lp, hp, n);
    } else {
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
    }
}

// Directional channels only, each through the first-order filter; nothing
// at all while the loudspeaker distance is at its maximum.
void KivAmbisonicDecoder::nearFieldStage(int n, const Settings& s, int k)
{
    if (!(s.distComp < 8.0f))
        return;
    if (s.nfcDist < 8.0f) {
        for (int i = 0; i < k - 1; ++i)
            nfFilt[i]->process(n, inTemp[i + 1], inTemp[i + 1], 1);
    } else {
        for (int i = 0; i < k - 1; ++i)
            nfFilt[i]->process1(n, inTemp[i + 1], inTemp[i + 1], 1);
    }
}

void KivAmbisonicDecoder::processPiece(float** inputs, float** outputs, int offset, int n,
                                       const Settings& set, const KivDecoderCoefs& layout,
                                       int k, int m)
{
    firstStage(inputs, offset, n, set, k);
    nearFieldStage(n, set, k);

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
