#include "RigPlayer.h"

#include <algorithm>
#include <cmath>

#include "Lanes.h"
#include "RigKernels.h"

namespace kivrig {

RigPlayer::RigPlayer(double sampleRate, int maxBlock)
    : rate(sampleRate), block(std::max(maxBlock, 1)),
      fadeFrames(std::max(1, static_cast<int>(std::lround(kFadeSeconds * sampleRate)))),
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
    collect();
    std::unique_ptr<PlayableDecoder> p;
    try {
        p = buildPlayable(d, content, rate, block);
    } catch (const std::exception& e) {
        const std::string why = origin.empty() ? e.what() : origin + ": " + e.what();
        refuse(why);
        return why;
    }
    {
        const std::lock_guard<std::mutex> hold(control);
        loaded = d;
        loadedContent = std::move(content);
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

void RigPlayer::collect() { delete retired.exchange(nullptr, std::memory_order_acq_rel); }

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
    fadeDone = started ? 0 : fadeFrames;
    latencyFrames.store(next->latency, std::memory_order_relaxed);
    levels.outputsInUse.store(next->outputsInUse, std::memory_order_relaxed);
}

void RigPlayer::processPiece(const float* const* in, float* const* out, int n, int outputs)
{
    takeOffered();
    float* converted[kRigInputs];
    for (int c = 0; c < kRigInputs; ++c)
        converted[c] = work.get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(block);
    const float* ambix[kRigInputs];
    conversion.convert(convention.load(std::memory_order_relaxed), in, converted, ambix, n);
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
        playing->decoder.process(ambix, to, n);
    } else {
        if (playing != nullptr)
            playing->decoder.process(ambix, playing->feedPtrs.data(), n);
        if (fadingOut != nullptr)
            fadingOut->decoder.process(ambix, fadingOut->feedPtrs.data(), n);
    }
    float* noiseBuffer = converted[0];
    if (noise.load(std::memory_order_relaxed) != 0)
        pink.generate(noiseBuffer, n);
    const float step = 1.0f / static_cast<float>(fadeFrames);
    const float from = fading ? static_cast<float>(fadeDone) * step : 1.0f;
    const int sub = bassStage(n, from, fading ? step : 0.0f);
    mixOutputs(out, n, outputs, from, fading ? step : 0.0f, noiseBuffer, sub);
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
    if (!bass.load(std::memory_order_relaxed) || playing == nullptr)
        return -1;
    const int asked = subChannel.load(std::memory_order_relaxed);
    const int channel = asked > 0 ? asked : playing->subChannel;
    if (channel < 1 || channel > kRigOutputs ||
        playing->route[static_cast<std::size_t>(channel - 1)] >= 0)
        return -1;
    const float hz = std::clamp(crossover.load(std::memory_order_relaxed), kMinBassCrossoverHz,
                                kMaxBassCrossoverHz);
    // The subwoofer's input: the omnidirectional component as the rig
    // reproduces it at the centre, the main feeds summed (across a fade,
    // each decoder's by its share).
    float* sub = subFeed.get();
    std::fill(sub, sub + n, 0.0f);
    for (PlayableDecoder* d : {playing, fadingOut}) {
        if (d == nullptr)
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

inline float RigPlayer::nextGain(int k, float target, int n)
{
    // The gain moves to its target within a fade's length; the first block
    // (a session restored muted, at its gain) starts at it.
    const float g0 = started ? gains[k] : target;
    if (g0 == target)
        return gains[k] = target;
    const float most = std::max({1.0f, std::fabs(target), std::fabs(g0)}) * static_cast<float>(n) /
                       static_cast<float>(fadeFrames);
    return gains[k] = std::clamp(target, g0 - most, g0 + most);
}

void RigPlayer::mixOutputs(float* const* out, int n, int outputs, float fadeFrom, float fadeStep,
                           const float* pinkBuffer, int sub)
{
    // The controls as they stand at the start of the block.
    const std::uint64_t muted = mute.load(std::memory_order_relaxed);
    const std::uint64_t soloed = solo.load(std::memory_order_relaxed);
    const std::uint64_t noisy = noise.load(std::memory_order_relaxed);
    const float level = master.load(std::memory_order_relaxed);
    const bool metered = levels.wanted.load(std::memory_order_relaxed);
    // The outputs to make silent, and those to meter as they stand, each
    // taken by one call for them all; the rest are metered as written.
    float** quiet = outputLists.quiet;
    const float** written = outputLists.written;
    int* writtenOutput = outputLists.writtenOutput;
    int quietCount = 0, writtenCount = 0;
    for (int k = 0; k < outputs; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        const bool off = (muted & bit) != 0 || (soloed != 0 && (soloed & bit) == 0);
        const float g0 = started ? gains[k] : (off ? 0.0f : level);
        const float g1 = nextGain(k, off ? 0.0f : level, n);
        const int sNew = playing != nullptr ? playing->route[static_cast<std::size_t>(k)] : -1;
        const int sOld = fadingOut != nullptr ? fadingOut->route[static_cast<std::size_t>(k)] : -1;
        float* o = out[k];
        const float* a = sNew < 0  ? nullptr
                         : inPlace ? o
                                   : playing->feedPtrs[static_cast<std::size_t>(sNew)];
        const float* b = sOld >= 0 ? fadingOut->feedPtrs[static_cast<std::size_t>(sOld)] : nullptr;
        const float* p = (noisy & bit) != 0 ? pinkBuffer : nullptr;
        const float* extra = k == sub ? subFeed.get() : nullptr;
        if ((a == nullptr && b == nullptr && p == nullptr && extra == nullptr) ||
            (g0 == 0.0f && g1 == 0.0f)) {
            // Hosts may hand one buffer to several such outputs in a row.
            if (quietCount == 0 || quiet[quietCount - 1] != o)
                quiet[quietCount++] = o;
            if (metered)  // nothing to raise
                levels.meanSquare[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
            continue;
        }
        const bool steady = fadeStep == 0.0f && p == nullptr && extra == nullptr && g0 == g1 && a != nullptr;
        if (steady && a == o && g1 == 1.0f) {  // in place at unity: already there
        } else if (steady && metered) {  // the gain and the meter in one pass
            meter(k, rigkernels::scaleWithLevel(a, g1, o, n), n);
            continue;
        } else if (steady) {
            lanes::scale(a, g1, o, n);
        } else {
            mixRamped(o, n, a, b, p, extra, g0, g1, fadeFrom, fadeStep);
        }
        writtenOutput[writtenCount] = k;
        written[writtenCount++] = o;
    }
    rigkernels::silence(quiet, quietCount, n);
    if (!metered)
        return;
    rigkernels::levels(written, writtenCount, n, outputLists.measured);
    for (int i = 0; i < writtenCount; ++i)
        meter(writtenOutput[i], outputLists.measured[i], n);
}

void RigPlayer::mixRamped(float* out, int n, const float* a, const float* b, const float* p,
                          const float* extra, float g0, float g1, float fadeFrom, float fadeStep)
{
    const float dg = (g1 - g0) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float w = std::min(1.0f, fadeFrom + fadeStep * static_cast<float>(i + 1));
        float v = (a != nullptr ? a[i] * w : 0.0f) + (b != nullptr ? b[i] * (1.0f - w) : 0.0f);
        if (p != nullptr)
            v += p[i];
        if (extra != nullptr)
            v += extra[i];
        out[i] = v * (g0 + dg * static_cast<float>(i + 1));
    }
}

void RigPlayer::meter(int k, const rigkernels::Level& level, int n)
{
    std::atomic<float>& peak = levels.peak[static_cast<std::size_t>(k)];
    float held = peak.load(std::memory_order_relaxed);
    while (level.peak > held &&
           !peak.compare_exchange_weak(held, level.peak, std::memory_order_relaxed)) {
    }
    levels.meanSquare[static_cast<std::size_t>(k)].store(level.sumSquares / static_cast<float>(n),
                                                         std::memory_order_relaxed);
}

}  // namespace kivrig
