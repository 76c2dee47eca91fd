#include "RigPlayer.h"

#include <algorithm>
#include <cmath>

#include "Lanes.h"
#include "PlayableBinaural.h"

namespace kivrig {

RigPlayer::RigPlayer(double sampleRate, int maxBlock)
    : rate(sampleRate), block(std::max(maxBlock, 1)),
      fadeFrames(std::max(1, static_cast<int>(std::lround(kFadeSeconds * sampleRate)))),
      usual(block),
      work(new float[static_cast<std::size_t>(kRigInputs) *
                     static_cast<std::size_t>(std::max(maxBlock, 1))]()),
      fadeDone(fadeFrames), subFeed(new float[static_cast<std::size_t>(std::max(maxBlock, 1))]())
{
    for (float& g : gains)
        g = 1.0f;
}

RigPlayer::~RigPlayer()
{
    delete playing;
    delete fadingOut;
    delete offered.load();
    delete retired.load();
}

std::string RigPlayer::load(const DecoderDescription& d, std::string content,
                            const std::string& origin)
{
    return hand([&] { return buildPlayable(d, std::move(content), rate, block); }, origin,
                nullptr);
}

std::string RigPlayer::load(const BinauralDecoder& d, std::string content,
                            const std::string& origin)
{
    return hand([&] { return buildPlayableBinaural(d, std::move(content), rate, block, usual); },
                origin, std::make_shared<const BinauralDecoder>(d));
}

std::string RigPlayer::hand(const std::function<std::unique_ptr<PlayableDecoder>()>& build,
                            const std::string& origin,
                            std::shared_ptr<const BinauralDecoder> binaural)
{
    collect();
    std::unique_ptr<PlayableDecoder> p;
    try {
        p = build();
    } catch (const std::exception& e) {
        const std::string why = origin.empty() ? e.what() : origin + ": " + e.what();
        refuse(why);
        return why;
    }
    {
        const std::lock_guard<std::mutex> hold(control);
        loaded = p->description;
        loadedContent = p->content;
        loadedBinaural = std::move(binaural);
        anyLoaded = true;
        refusal.clear();
    }
    // One the audio thread has not taken yet never plays: this one replaces it.
    delete offered.exchange(p.release(), std::memory_order_acq_rel);
    return "";
}

void RigPlayer::refuse(const std::string& why)
{
    const std::lock_guard<std::mutex> hold(control);
    refusal = why;
}

void RigPlayer::collect()
{
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    if (const int n = unsuitedBlock.exchange(0, std::memory_order_relaxed); n > 0)
        repartition(n);
}

void RigPlayer::repartition(int hostBlock)
{
    std::shared_ptr<const BinauralDecoder> d;
    std::string content;
    {
        const std::lock_guard<std::mutex> hold(control);
        d = loadedBinaural;
        content = loadedContent;
    }
    if (!d)
        return;  // a loudspeaker decoder is on its way in
    usual = hostBlock;
    try {
        // The same decoder as loaded: what it is and came from stays as it
        // was; it fades in once its filters' memory is full.
        auto p = buildPlayableBinaural(*d, std::move(content), rate, block, usual);
        p->preroll = d->length;
        delete offered.exchange(p.release(), std::memory_order_acq_rel);
    } catch (const std::exception&) {
        // Built once already: only memory could fail it; the decoder plays on as it is.
    }
}

bool RigPlayer::hasDecoder() const
{
    const std::lock_guard<std::mutex> hold(control);
    return anyLoaded;
}

DecoderDescription RigPlayer::description() const
{
    const std::lock_guard<std::mutex> hold(control);
    return loaded;
}

std::string RigPlayer::content() const
{
    const std::lock_guard<std::mutex> hold(control);
    return loadedContent;
}

std::string RigPlayer::lastError() const
{
    const std::lock_guard<std::mutex> hold(control);
    return refusal;
}

void RigPlayer::process(const float* const* in, float* const* out, int n, int outputs)
{
    const float* inPiece[kRigInputs];
    float* outPiece[kRigOutputs];
    outputs = std::clamp(outputs, 0, kRigOutputs);
    for (int done = 0; done < n; done += block) {
        const int m = std::min(block, n - done);
        for (int c = 0; c < kRigInputs; ++c)
            inPiece[c] = in[c] + done;
        for (int k = 0; k < outputs; ++k)
            outPiece[k] = out[k] + done;
        processPiece(inPiece, outPiece, m, outputs);
    }
}

void RigPlayer::takeOffered()
{
    // A new decoder starts its fade only once the one before has faded and
    // the slot for the one it replaces is free.
    if (fadeDone < fadeFrames || retired.load(std::memory_order_acquire) != nullptr)
        return;
    PlayableDecoder* next = offered.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    fadingOut = playing;
    playing = next;
    fadeDone = started ? -next->preroll : fadeFrames;
    latencyFrames.store(next->latency, std::memory_order_relaxed);
    levels.outputsInUse.store(next->outputsInUse, std::memory_order_relaxed);
}

void RigPlayer::processPiece(const float* const* in, float* const* out, int n, int outputs)
{
    takeOffered();
    if (playing != nullptr && playing->binaural && !playing->binaural->suits(n) &&
        offered.load(std::memory_order_relaxed) == nullptr)
        unsuitedBlock.store(n, std::memory_order_relaxed);
    float* converted[kRigInputs];
    for (int c = 0; c < kRigInputs; ++c)
        converted[c] = work.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(block);
    const float* ambix[kRigInputs];
    conversion.convert(convention.load(std::memory_order_relaxed), in, converted, ambix, n);
    turn.process(ambix, converted, n);
    // Every input is read before any output is written: hosts may hand the
    // same buffers in and out.
    const bool fading = fadeDone < fadeFrames;
    // Playing steadily without bass management, the decoder writes straight
    // into the outputs its speakers feed; otherwise into its feeds.
    inPlace = playing != nullptr && fadingOut == nullptr && !fading &&
              !bass.load(std::memory_order_relaxed) && playing->outputsInUse <= outputs;
    if (inPlace) {
        float* to[kRigOutputs];
        for (std::size_t s = 0; s < playing->outputOf.size(); ++s)
            to[s] = out[playing->outputOf[s]];
        playing->decode(ambix, to, n);
    } else {
        if (playing != nullptr)
            playing->decode(ambix, playing->feedPtrs.data(), n);
        if (fadingOut != nullptr)
            fadingOut->decode(ambix, fadingOut->feedPtrs.data(), n);
    }
    float* noiseBuffer = converted[0];
    if (noise.load(std::memory_order_relaxed) != 0)
        pink.generate(noiseBuffer, n);
    const float step = 1.0f / static_cast<float>(fadeFrames);
    const float from = fading ? static_cast<float>(fadeDone) * step : 1.0f;
    const int sub = bassStage(n, from, fading ? step : 0.0f);
    // Each output metered as soon as it is written, while it is in cache.
    const bool metered = levels.wanted.load(std::memory_order_relaxed);
    for (int k = 0; k < outputs; ++k) {
        const bool sounds = mixOutput(k, out[k], n, from, fading ? step : 0.0f, noiseBuffer,
                                      k == sub ? subFeed.get() : nullptr);
        if (!metered)
            continue;
        if (sounds)
            meter(k, out[k], n);
        else  // written as zeros: nothing to raise
            levels.meanSquare[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
    }
    if (fading) {
        fadeDone = std::min(fadeFrames, fadeDone + n);
        if (fadeDone == fadeFrames && fadingOut != nullptr) {
            retired.store(fadingOut, std::memory_order_release);
            fadingOut = nullptr;
        }
    }
    started = true;
}

int RigPlayer::bassStage(int n, float fadeFrom, float fadeStep)
{
    // The decoder whose speakers it manages: a binaural one's ears never.
    PlayableDecoder* managed = playing != nullptr && playing->bassManaged() ? playing : fadingOut;
    if (!bass.load(std::memory_order_relaxed) || managed == nullptr || !managed->bassManaged())
        return -1;
    const int asked = subChannel.load(std::memory_order_relaxed);
    const int channel = asked > 0 ? asked : managed->subChannel;
    if (channel < 1 || channel > kRigOutputs)
        return -1;
    // Not onto a channel a speaker feeds, nor onto an ear.
    for (PlayableDecoder* d : {playing, fadingOut})
        if (d != nullptr && (d == managed || !d->bassManaged()) &&
            d->route[static_cast<std::size_t>(channel - 1)] >= 0)
            return -1;
    const float hz = std::clamp(crossover.load(std::memory_order_relaxed), kMinBassCrossoverHz,
                                kMaxBassCrossoverHz);
    // The subwoofer's input: the omnidirectional component as the rig
    // reproduces it at the centre, the main feeds summed (across a fade,
    // each decoder's by its share).
    float* sub = subFeed.get();
    std::fill(sub, sub + n, 0.0f);
    for (PlayableDecoder* d : {playing, fadingOut}) {
        if (d == nullptr || !d->bassManaged())
            continue;
        const bool newer = d == playing;
        for (const float* feed : d->feedPtrs)
            for (int i = 0; i < n; ++i) {
                const float w = std::min(1.0f, fadeFrom + fadeStep * static_cast<float>(i + 1));
                sub[i] += feed[i] * (newer ? w : 1.0f - w);
            }
        if (d->highPassHz != hz) {
            for (LinkwitzRiley4& f : d->highPass)
                f.design(hz, rate, true);
            d->highPassHz = hz;
        }
        for (std::size_t s = 0; s < d->highPass.size(); ++s)
            d->highPass[s].process(d->feedPtrs[s], d->feedPtrs[s], n);
    }
    if (subLowHz != hz) {
        subLow.design(hz, rate, false);
        subLowHz = hz;
    }
    subLow.process(sub, sub, n);
    const float g = subGain.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        sub[i] *= g;
    levels.outputsInUse.store(std::max(playing->outputsInUse, channel), std::memory_order_relaxed);
    return channel - 1;
}

bool RigPlayer::mixOutput(int k, float* out, int n, float fadeFrom, float fadeStep,
                          const float* pinkBuffer, const float* extra)
{
    const std::uint64_t bit = std::uint64_t{1} << k;
    const std::uint64_t soloed = solo.load(std::memory_order_relaxed);
    const bool silenced =
        (mute.load(std::memory_order_relaxed) & bit) != 0 || (soloed != 0 && (soloed & bit) == 0);
    const float target = silenced ? 0.0f : master.load(std::memory_order_relaxed);
    // The gain moves to its target within a fade's length; the first block
    // (a session restored muted, at its gain) starts at it.
    const float g0 = started ? gains[k] : target;
    const float most = std::max({1.0f, std::fabs(target), std::fabs(g0)}) * static_cast<float>(n) /
                       static_cast<float>(fadeFrames);
    const float g1 = std::clamp(target, g0 - most, g0 + most);
    gains[k] = g1;
    const int sNew = playing != nullptr ? playing->route[static_cast<std::size_t>(k)] : -1;
    const int sOld = fadingOut != nullptr ? fadingOut->route[static_cast<std::size_t>(k)] : -1;
    const float* a = sNew < 0  ? nullptr
                     : inPlace ? out
                               : playing->feedPtrs[static_cast<std::size_t>(sNew)];
    const float* b = sOld >= 0 ? fadingOut->feedPtrs[static_cast<std::size_t>(sOld)] : nullptr;
    const float* p = (noise.load(std::memory_order_relaxed) & bit) != 0 ? pinkBuffer : nullptr;
    if ((a == nullptr && b == nullptr && p == nullptr && extra == nullptr) ||
        (g0 == 0.0f && g1 == 0.0f)) {
        std::fill(out, out + n, 0.0f);
        return false;
    }
    if (fadeStep == 0.0f && p == nullptr && extra == nullptr && g0 == g1 &&
        a != nullptr) {              // playing steadily
        if (a != out || g1 != 1.0f)  // in place at unity: already there
            lanes::scale(a, g1, out, n);
        return true;
    }
    const float dg = (g1 - g0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {  // w below 0 while the newer decoder plays unheard
        const float w =
            std::clamp(fadeFrom + fadeStep * static_cast<float>(i + 1), 0.0f, 1.0f);
        float v = (a != nullptr ? a[i] * w : 0.0f) + (b != nullptr ? b[i] * (1.0f - w) : 0.0f);
        if (p != nullptr)
            v += p[i];
        if (extra != nullptr)
            v += extra[i];
        out[i] = v * (g0 + dg * static_cast<float>(i + 1));
    }
    return true;
}

void RigPlayer::meter(int k, const float* x, int n)
{
    // Eight lanes side by side in two vectors: no chain of dependent additions.
    lanes::f4 top0{}, top1{}, sum0{}, sum1{};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const lanes::f4 a = lanes::load(x + i), b = lanes::load(x + i + 4);
        sum0 += a * a;
        sum1 += b * b;
        lanes::f4 ma, mb;
        lanes::magnitude(ma, a);
        lanes::magnitude(mb, b);
        top0 = ma > top0 ? ma : top0;
        top1 = mb > top1 ? mb : top1;
    }
    float top[8], sum[8];
    lanes::store(top, top0);
    lanes::store(top + 4, top1);
    lanes::store(sum, sum0);
    lanes::store(sum + 4, sum1);
    for (int j = 0; i < n; ++i, ++j) {
        top[j] = std::max(top[j], std::fabs(x[i]));
        sum[j] += x[i] * x[i];
    }
    const float highest = *std::max_element(top, top + 8);
    const float total =
        ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
    std::atomic<float>& peak = levels.peak[static_cast<std::size_t>(k)];
    float held = peak.load(std::memory_order_relaxed);
    while (highest > held &&
           !peak.compare_exchange_weak(held, highest, std::memory_order_relaxed)) {
    }
    levels.meanSquare[static_cast<std::size_t>(k)].store(total / static_cast<float>(n),
                                                         std::memory_order_relaxed);
}

}  // namespace kivrig
