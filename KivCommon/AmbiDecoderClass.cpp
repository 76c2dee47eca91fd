#include "AmbiDecoderClass.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

#include "LaneChains.h"
#include "Lanes.h"

using namespace decodervalues;
using namespace lanechains;

KivAmbisonicDecoder::KivAmbisonicDecoder(int numDec, const DecShape* shapes, int numIn,
                                         int numOut, int frames)
    : nIn(std::clamp(numIn, 1, kMaxInputs)),
      nOut(std::max(numOut, 0)),
      nDec(std::clamp(numDec, 1, kMaxLayouts)),
      blockSize(frames)
{
    // Shelves and near-field filters stay undesigned (silent) until the first
    // setters; crossovers come with the scratch, designed for the settings
    // of construction.
    for (int i = 0; i < nIn; ++i)
        shelf[i] = std::make_unique<sarnshelf>();
    for (int i = 0; i < nIn; ++i)
        nfFilt[i] = std::make_unique<NF_filt1>();
    matrices = std::make_unique<decodermatrix::Matrix[]>(static_cast<std::size_t>(nDec));
    for (int j = 0; j < nDec; ++j) {
        decCoefs[j] = std::make_unique<KivDecoderCoefs>();
        if (shapes && j < numDec)
            setupCoefs(shapes[j], j);
        else
            prepareMatrix(j);
    }
    handover.publishDesigns(SettingsHandover::kCrossovers);
    AllocInTemp(blockSize);
    takeScratchAndDesigns();
}

KivAmbisonicDecoder::~KivAmbisonicDecoder() = default;

void KivAmbisonicDecoder::setupCoefs(DecShape shape, int index)
{
    if (index >= 0 && index < nDec && decCoefs[index]) {
        setupLayout(*decCoefs[index], shape);
        prepareMatrix(index);
    }
}

void KivAmbisonicDecoder::prepareMatrix(int index)
{
    const KivDecoderCoefs& c = *decCoefs[index];
    matrices[index].set(c.getCoef(), std::min(c.getInChannels(), nIn),
                        std::min(c.getOutChannels(), nOut));
}

// Scratch and crossovers come together: the crossovers' own scratch has the
// same length, and they are new (state cleared) on every call. They carry the
// latest crossover design from the start; should a setter be publishing one
// at this very moment, the audio thread designs them again when it takes them.
void KivAmbisonicDecoder::AllocInTemp(int frames)
{
    auto next = std::make_unique<BlockScratch>(nIn, frames > 0 ? frames : kDefaultScratchFrames);
    const CrossoverDesign::Values d = handover.crossoverForNew(next->crossoverDesign);
    for (int i = 0; i < nIn; ++i)
        next->crossover[i]->SetCutOff(d[0], d[1]);
    scratchFrames.store(next->frames, std::memory_order_relaxed);
    scratch.offer(std::move(next));
}

void KivAmbisonicDecoder::setBlockSize(long frames)
{
    blockSize = static_cast<int>(std::clamp<long>(frames, INT_MIN, INT_MAX));
    AllocInTemp(blockSize);
}

int KivAmbisonicDecoder::decIndexOf(float value, int count)
{
    const float p = static_cast<float>(count - 1) * value;
    const double q = static_cast<double>(p) + 0.5;
    if (q >= static_cast<double>(count))
        return count - 1;
    return q >= 0.0 ? static_cast<int>(q) : 0;
}

void KivAmbisonicDecoder::setDec(float value) { chooseDec(decIndexOf(value, nDec)); }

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

// Each setter stores its value, then records what it re-designs.
void KivAmbisonicDecoder::setLPGain(float value)
{
    handover.set(Setting::lpGain, FloatToGain(value), SettingsHandover::kShelves);
}

void KivAmbisonicDecoder::setHPGain(float value)
{
    handover.set(Setting::hpGain, FloatToGain(value), SettingsHandover::kShelves);
}

void KivAmbisonicDecoder::setFCut(float value)
{
    handover.set(Setting::fCut, FloatToHz(value),
                 SettingsHandover::kShelves | SettingsHandover::kCrossovers);
}

void KivAmbisonicDecoder::setDistComp(float value)
{
    handover.set(Setting::distComp, FloatToDist(value), SettingsHandover::kNearField);
}

void KivAmbisonicDecoder::setNFC(float value)
{
    handover.set(Setting::nfcDist, FloatToDist(value), SettingsHandover::kNearField);
}

// Switches the method only: nothing is re-designed or cleared.
void KivAmbisonicDecoder::setSEQ(float value) { handover.set(Setting::seq, value, 0u); }

void KivAmbisonicDecoder::setFS(float rate)
{
    handover.set(Setting::fs, rate,
                 SettingsHandover::kNearField | SettingsHandover::kShelves |
                     SettingsHandover::kCrossovers);
}

void KivAmbisonicDecoder::takeScratchAndDesigns()
{
    const bool newScratch = scratch.take();
    const SettingsHandover::Taken t =
        handover.take(newScratch, scratch.current()->crossoverDesign);
    if (t.shelves)
        updatesarn(t.shelf);
    if (t.crossovers)
        designCrossovers(t.crossover);
    if (t.nearField)
        SetDistCoef(t.near[0], t.near[1], t.near[2]);
}

// Accepted on the setter's side: both patterns inside their range.
void KivAmbisonicDecoder::updatesarn(const ShelfDesign::Values& d)
{
    const float rate = d[0], cut = d[1], lp = d[2], hp = d[3];
    shelf[0]->init(rate, cut, kPatternMax - lp, kPatternMax - hp);
    for (int i = 1; i < nIn; ++i)
        shelf[i]->init(rate, cut, lp, hp);
}

void KivAmbisonicDecoder::designCrossovers(const CrossoverDesign::Values& d)
{
    BlockScratch& b = *scratch.current();
    for (int i = 0; i < nIn; ++i)
        b.crossover[i]->SetCutOff(d[0], d[1]);
}

// Zeros from the encoded distance (none at its maximum), poles from the
// loudspeaker distance. No reset: the smoothers glide to the new design.
void KivAmbisonicDecoder::SetDistCoef(float nfc, float dc, float rate)
{
    const float w1 = nfc == kDistanceOff ? 0.0f : NF_filt1::dist2w(nfc, rate);
    const float w2 = NF_filt1::dist2w(dc, rate);
    for (int i = 0; i < nIn - 1; ++i)
        nfFilt[i]->init(w1, w2, 1.0f);
}

bool KivAmbisonicDecoder::nearFieldAtRest(bool zeros) const
{
    for (int i = 0; i + 1 < nIn; ++i)
        if (!nfFilt[i]->smoothersSettled(zeros))
            return false;
    return true;
}

const char* KivAmbisonicDecoder::getSEQDisplay() const
{
    return methodName(methodOf(get(Setting::seq)));
}

void KivAmbisonicDecoder::resume()
{
    takeScratchAndDesigns();
    scratch.collect();
    BlockScratch& b = *scratch.current();
    b.crossover[0]->Reset();
    shelf[0]->reset();
    for (int i = 1; i < nIn; ++i) {
        b.crossover[i]->Reset();
        shelf[i]->reset();
        nfFilt[i - 1]->reset();
    }
}

namespace {

// True when each of the first m outputs is one of the first k inputs or shares
// no memory with any of them: then the frames of a block can be decoded
// straight from the inputs, each frame's inputs read before its outputs are
// written.
bool apart(float* const* in, float* const* out, int k, int m, int n)
{
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    // Outputs clear of the span of all the inputs need no closer look: as a
    // host's buffers nearly always are, all of them at once, found without
    // a branch per channel.
    std::uintptr_t lo = UINTPTR_MAX, hi = 0, outLo = UINTPTR_MAX, outHi = 0;
    for (int i = 0; i < k; ++i) {
        const auto x = reinterpret_cast<std::uintptr_t>(in[i]);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    for (int s = 0; s < m; ++s) {
        const auto o = reinterpret_cast<std::uintptr_t>(out[s]);
        outLo = std::min(outLo, o);
        outHi = std::max(outHi, o);
    }
    hi += bytes;
    if (m == 0 || outHi + bytes <= lo || outLo >= hi)
        return true;
    for (int s = 0; s < m; ++s) {
        const auto o = reinterpret_cast<std::uintptr_t>(out[s]);
        if (o + bytes <= lo || o >= hi)
            continue;
        for (int i = 0; i < k; ++i) {
            const auto x = reinterpret_cast<std::uintptr_t>(in[i]);
            if (o != x && o < x + bytes && x < o + bytes)
                return false;
        }
    }
    return true;
}

constexpr int kLanePointers = lanes::groupsFor(KivAmbisonicDecoder::kMaxInputs) * 4;
static_assert(kLanePointers <= lanes::kMaxChannels);

}  // namespace

void KivAmbisonicDecoder::processReplacing(float** inputs, float** outputs, int sampleFrames)
{
    if (sampleFrames <= 0)
        return;
    // Most blocks find nothing new on offer, and the settings as they were.
    if (scratch.anyOffered() || handover.maybePublished())
        takeScratchAndDesigns();
    const Settings& set = handover.current();
    const decodermatrix::Matrix& matrix = matrices[getiDec()];
    const int k = matrix.components(), m = matrix.speakers();

    const bool plain = methodOf(set.seq) == EqMethod::Gains && !(set.distComp < kDistanceOff);
    if (plain && apart(inputs, outputs, k, m, sampleFrames)) {
        // Plain gains alone: one pass from the inputs, no scratch.
        float gain[kMaxInputs];
        gain[0] = kPatternMax - set.lp;
        std::fill(gain + 1, gain + kMaxInputs, set.lp);
        decodermatrix::apply(inputs, gain, matrix, outputs, sampleFrames);
    } else {
        const int piece = scratch.current()->frames;
        for (int offset = 0; offset < sampleFrames; offset += piece) {
            processPiece(inputs, outputs, offset, std::min(piece, sampleFrames - offset), set,
                         matrix);
            clearNonFiniteState(k);
        }
    }
    // Outputs without a speaker are silent.
    for (int s = m; s < nOut; ++s)
        std::fill(outputs[s], outputs[s] + sampleFrames, 0.0f);
}

// A NaN or an infinity in the input stays in a recursive filter for good;
// a filter whose state is no longer finite at the end of a piece starts
// again from rest, so only the piece that carried it is lost.
void KivAmbisonicDecoder::clearNonFiniteState(int k)
{
    BlockScratch& b = *scratch.current();
    for (int i = 0; i < k; ++i) {
        if (!shelf[i]->stateIsFinite())
            shelf[i]->reset();
        if (!b.crossover[i]->stateIsFinite())
            b.crossover[i]->Reset();
        if (i + 1 < k && !nfFilt[i]->stateIsFinite())
            nfFilt[i]->reset();
    }
}


// Every method reads inputs[0..k-1] and writes the same channels of the
// scratch; W gets the mirrored patterns. The methods not chosen keep their
// state untouched. The recursive filters run their channels side by side:
// two groups of four in one eight-wide vector where the matrix uses those.
void KivAmbisonicDecoder::firstStage(float** inputs, int offset, int n, const Settings& s, int k)
{
    const float lp = s.lp, hp = s.hp;
    BlockScratch& b = *scratch.current();
    const float* src[kLanePointers];
    float* dst[kLanePointers];
    for (int c = 0; c < kLanePointers; ++c) {
        src[c] = c < k ? inputs[c] + offset : b.zeros;
        dst[c] = c < k ? b.channel[c] : b.spare;
    }
    const EqMethod method = methodOf(s.seq);
    const bool packed = lanes::groupsFor(k) == 2 && decodermatrix::wideVectors();
    if (method == EqMethod::Shelves) {
        sarnshelf* f[kLanePointers] = {};
        for (int c = 0; c < k; ++c)
            f[c] = shelf[c].get();
        if (packed) {
            sarnshelf::InLanes<1, lanes::f8> st(f);
            runPacked(src, dst, n, st);
            st.give(f);
        } else {
            sarnshelf::processLanes(f, k, src, dst, n);
        }
    } else if (method == EqMethod::Crossover) {
        AllPass* f[kLanePointers] = {};
        float glf[kLanePointers] = {}, ghf[kLanePointers] = {};
        for (int c = 0; c < k; ++c) {
            f[c] = b.crossover[c].get();
            glf[c] = c == 0 ? kPatternMax - lp : lp;
            ghf[c] = c == 0 ? kPatternMax - hp : hp;
        }
        if (packed) {
            // Five channels: the fifth without transposes, 5 % cheaper at
            // block 256 (for the lighter shelves it saves nothing).
            AllPass::InLanes<1, lanes::f8> st(f, glf, ghf);
            if (k == 5)
                runFourAndOne(src, dst, n, st);
            else
                runPacked(src, dst, n, st);
            st.give(f);
        } else {
            AllPass::processLanes(f, k, src, dst, glf, ghf, n);
        }
    } else {
        for (int c = 0; c < k; ++c)
            lanes::scale(src[c], c == 0 ? kPatternMax - lp : lp, dst[c], n);
    }
}

namespace {

// The lanes of the near-field chain: the directional channels in the first
// groups, W in the lane after them, the rest empty (reading zeros, writing
// the spare); each lane's source, destination, filters and band gains.
struct NearFieldLanes {
    const float* src[kLanePointers];
    float* dst[kLanePointers];
    sarnshelf* shelves[kLanePointers];
    AllPass* crossovers[kLanePointers];
    NF_filt1* near[kLanePointers];
    float low[kLanePointers], high[kLanePointers];

    NearFieldLanes(float** inputs, int offset, int k, const SettingsHandover::Settings& s,
                   BlockScratch& b, const std::unique_ptr<sarnshelf>* shelf,
                   const std::unique_ptr<NF_filt1>* nfFilt)
    {
        const int dir = k - 1;
        int channel[kLanePointers];  // lane -> channel, -1 for an empty lane
        std::fill(channel, channel + kLanePointers, -1);
        for (int c = 0; c < dir; ++c)
            channel[c] = c + 1;
        channel[4 * lanes::groupsFor(dir)] = 0;
        for (int c = 0; c < kLanePointers; ++c) {
            const int ch = channel[c];
            src[c] = ch >= 0 ? inputs[ch] + offset : b.zeros;
            dst[c] = ch >= 0 ? b.channel[ch] : b.spare;
            shelves[c] = ch >= 0 ? shelf[ch].get() : nullptr;
            crossovers[c] = ch >= 0 ? b.crossover[ch].get() : nullptr;
            near[c] = c < dir ? nfFilt[c].get() : nullptr;
            low[c] = ch == 0 ? kPatternMax - s.lp : s.lp;
            high[c] = ch == 0 ? kPatternMax - s.hp : s.hp;
        }
    }
};

// Shelves or crossovers on four directional channels and W in one
// eight-wide vector, the near-field filters on its lower half.
void packedNearField(const NearFieldLanes& l, EqMethod method, bool zeros, bool settled, int n)
{
    withFlags(zeros, settled, [&]<bool Zeros, bool Settled>() {
        using Near = NF_filt1::InLanes<1, Zeros, Settled>;
        auto go = [&](auto first, auto give) {
            Chain<decltype(first), Near> chain{first, Near(l.near)};
            runFourAndOne(l.src, l.dst, n, chain);
            give(chain.first);
            chain.near.give(l.near);
        };
        if (method == EqMethod::Shelves)
            go(sarnshelf::InLanes<1, lanes::f8>(l.shelves),
               [&](const auto& f) { f.give(l.shelves); });
        else
            go(AllPass::InLanes<1, lanes::f8>(l.crossovers, l.low, l.high),
               [&](const auto& f) { f.give(l.crossovers); });
    });
}

}  // namespace

// With the near-field stage (directional channels only, each through the
// first-order filter) both stages run in one pass: the directional channels
// fill the first groups of lanes, W the group after them, and each frame goes
// through the first stage and straight on through the near-field filters.
// Once the near-field smoothers have come to rest they are left out (their
// value is the same every sample). With shelves or crossovers on four
// directional channels and eight-wide vectors, the first stage takes the
// directional channels and W in one vector and the near-field filters its
// lower half, W read and written without the transposes (runFourAndOne):
// about 13 % cheaper at blocks of 256 and 1024 than two vectors of four,
// fewer shuffles, loads and spills (decoder_bench, BeforeAndOurs).
// The near-field filters stay in vectors of four: across
// all eight lanes, W's blend costs what the halved arithmetic saves. While
// the loudspeaker distance is at its maximum there is no near-field stage
// at all.
void KivAmbisonicDecoder::filterStages(float** inputs, int offset, int n, const Settings& s,
                                       int k)
{
    if (!(s.distComp < kDistanceOff) || k < 2) {
        firstStage(inputs, offset, n, s, k);
        return;
    }
    const int dir = k - 1;
    const int groups = lanes::groupsFor(dir);
    const NearFieldLanes l(inputs, offset, k, s, *scratch.current(), shelf, nfFilt);
    const bool zeros = s.nfcDist < kDistanceOff;
    bool settled = true;
    for (int c = 0; c < dir; ++c)
        settled = settled && nfFilt[c]->smoothersSettled(zeros);
    const EqMethod method = methodOf(s.seq);
    if (groups == 1 && method != EqMethod::Gains && decodermatrix::wideVectors()) {
        packedNearField(l, method, zeros, settled, n);
        return;
    }
    // go(first stage, hand-back of its state) for the method, in G groups.
    auto withFirst = [&]<int G>(auto go) {
        if (method == EqMethod::Shelves) {
            go(sarnshelf::InLanes<G>(l.shelves), [&](const auto& f) { f.give(l.shelves); });
        } else if (method == EqMethod::Crossover) {
            go(AllPass::InLanes<G>(l.crossovers, l.low, l.high),
               [&](const auto& f) { f.give(l.crossovers); });
        } else {
            ScaleLanes<G> scale;
            lanes::gather(scale.g, 4 * G, [&](int c) { return l.low[c]; });
            go(scale, [](const auto&) {});
        }
    };
    lanes::withGroups(groups, [&]<int GD>() {
        if constexpr (GD < 3) {
            withFlags(zeros, settled, [&]<bool Zeros, bool Settled>() {
                using Near = NF_filt1::InLanes<GD, Zeros, Settled>;
                withFirst.template operator()<GD + 1>([&](const auto& first, auto give) {
                    Chain<std::decay_t<decltype(first)>, Near> chain{first, Near(l.near)};
                    chain = lanes::runFrames<GD + 1>(l.src, l.dst, n, chain);
                    give(chain.first);
                    chain.near.give(l.near);
                });
            });
        }
    });
}

void KivAmbisonicDecoder::processPiece(float** inputs, float** outputs, int offset, int n,
                                       const Settings& set, const decodermatrix::Matrix& matrix)
{
    const int k = matrix.components();
    filterStages(inputs, offset, n, set, k);
    float* out[kMaxSpeakers];
    for (int s = 0; s < matrix.speakers(); ++s)
        out[s] = outputs[s] + offset;
    decodermatrix::apply(scratch.current()->channel, nullptr, matrix, out, n);
}
