#include "RigPlayer.h"

#include <algorithm>
#include <cmath>

#include "Lanes.h"
#include "PlayableBinaural.h"
#include "RigKernels.h"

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
    outputs = std::clamp(outputs, 0, kRigOutputs);
    if (n <= block) {  // the usual call: one piece, the host's buffers as they are
        if (n > 0)
            processPiece(in, out, n, outputs);
        return;
    }
    const float* inPiece[kRigInputs];
    float* outPiece[kRigOutputs];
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
    // The rotation turns the orders the decoders read, the one fading out's too.
    turn.limitOrder(std::max(playing != nullptr ? playing->order : 0,
                             fadingOut != nullptr ? fadingOut->order : 0));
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

inline void RigPlayer::addQuiet(int k, float* out, bool metered)
{
    // Hosts may hand one buffer to several such outputs in a row.
    OutputLists& l = outputLists;
    if (l.quietCount == 0 || l.quiet[l.quietCount - 1] != out)
        l.quiet[l.quietCount++] = out;
    if (metered)  // nothing to raise
        levels.meanSquare[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
}

inline bool RigPlayer::playSteadily(int k, const float* a, float* out, float gain, int n, bool metered)
{
    if (a == out && gain == 1.0f)  // in place at unity: already there
        return true;
    if (metered) {  // the gain and the meter in one pass
        meter(k, rigkernels::scaleWithLevel(a, gain, out, n), n);
        return false;
    }
    lanes::scale(a, gain, out, n);
    return true;
}

void RigPlayer::mixOutputs(float* const* out, int n, int outputs, float fadeFrom, float fadeStep,
                           const float* pinkBuffer, int sub)
{
    // The controls as they stand at the start of the block.
    OutputControls now;
    now.decoder = playing;
    now.muted = mute.load(std::memory_order_relaxed);
    now.soloed = solo.load(std::memory_order_relaxed);
    now.noisy = noise.load(std::memory_order_relaxed);
    now.level = master.load(std::memory_order_relaxed);
    now.outputs = outputs;
    now.inPlace = inPlace;
    now.metered = levels.wanted.load(std::memory_order_relaxed);
    const bool metered = now.metered;
    OutputLists& l = outputLists;
    // Nothing changed since a block in which every output played steadily:
    // each plays as it did then, at the gain it settled at, and the silent
    // ones' meters read silence already.
    if (l.steady && started && fadeStep == 0.0f && fadingOut == nullptr && sub < 0 && now == l.steadyFor) {
        playAsBefore(out, n, metered);
    } else {
        l.quietCount = l.writtenCount = 0;
        l.kept = false;
        mixEach(out, n, now, metered, fadeFrom, fadeStep, pinkBuffer, sub);
    }
    rigkernels::silence(l.quiet, l.quietCount, n);
    if (!metered)
        return;
    rigkernels::levels(l.written, l.writtenCount, n, l.measured);
    for (int i = 0; i < l.writtenCount; ++i)
        meter(l.writtenOutput[i], l.measured[i], n);
}

void RigPlayer::playAsBefore(float* const* out, int n, bool metered)
{
    OutputLists& l = outputLists;
    // The host's buffers those of the block before, and every output that
    // plays the decoder's own output at unity: the lists stand as they were.
    const int outputs = l.steadyFor.outputs;
    if (l.kept && std::equal(out, out + outputs, l.keptFor))
        return;
    std::copy(out, out + outputs, l.keptFor);
    // The counts in locals: the lists' stores could otherwise alias them.
    int quiet = 0;
    const float* last = nullptr;
    const int quietOutputs = l.quietOutputCount;
    for (int i = 0; i < quietOutputs; ++i) {
        float* o = out[l.quietOutputs[i]];
        if (o != last)  // one buffer for several in a row: silenced once
            l.quiet[quiet++] = o;
        last = o;
    }
    l.quietCount = quiet;
    int written = 0;
    bool untouched = true;
    const int steadyOutputs = l.steadyOutputCount;
    for (int i = 0; i < steadyOutputs; ++i) {
        const int k = l.steadyOutputs[i];
        float* o = out[k];
        const float* a = inPlace ? o : playing->feedPtrs[static_cast<std::size_t>(playing->route[static_cast<std::size_t>(k)])];
        untouched = untouched && a == o && gains[k] == 1.0f;
        if (playSteadily(k, a, o, gains[k], n, metered)) {
            l.writtenOutput[written] = k;
            l.written[written++] = o;
        }
    }
    l.writtenCount = written;
    l.kept = untouched;
}

void RigPlayer::mixEach(float* const* out, int n, const OutputControls& now, bool metered, float fadeFrom,
                        float fadeStep, const float* pinkBuffer, int sub)
{
    OutputLists& l = outputLists;
    l.quietOutputCount = l.steadyOutputCount = 0;
    bool steady = fadeStep == 0.0f && fadingOut == nullptr && sub < 0;
    for (int k = 0; k < now.outputs; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        const bool off = (now.muted & bit) != 0 || (now.soloed != 0 && (now.soloed & bit) == 0);
        const float g0 = started ? gains[k] : (off ? 0.0f : now.level);
        const float g1 = nextGain(k, off ? 0.0f : now.level, n);
        const int sNew = playing != nullptr ? playing->route[static_cast<std::size_t>(k)] : -1;
        const int sOld = fadingOut != nullptr ? fadingOut->route[static_cast<std::size_t>(k)] : -1;
        float* o = out[k];
        const float* a = sNew < 0  ? nullptr
                         : inPlace ? o
                                   : playing->feedPtrs[static_cast<std::size_t>(sNew)];
        const float* b = sOld >= 0 ? fadingOut->feedPtrs[static_cast<std::size_t>(sOld)] : nullptr;
        const float* p = (now.noisy & bit) != 0 ? pinkBuffer : nullptr;
        const float* extra = k == sub ? subFeed.get() : nullptr;
        steady = steady && g0 == g1;
        if ((a == nullptr && b == nullptr && p == nullptr && extra == nullptr) ||
            (g0 == 0.0f && g1 == 0.0f)) {
            l.quietOutputs[l.quietOutputCount++] = k;
            addQuiet(k, o, metered);
        } else if (fadeStep == 0.0f && p == nullptr && extra == nullptr && g0 == g1 && a != nullptr) {
            l.steadyOutputs[l.steadyOutputCount++] = k;
            if (playSteadily(k, a, o, g1, n, metered)) {
                l.writtenOutput[l.writtenCount] = k;
                l.written[l.writtenCount++] = o;
            }
        } else {
            steady = false;
            mixRamped(o, n, a, b, p, extra, g0, g1, fadeFrom, fadeStep);
            l.writtenOutput[l.writtenCount] = k;
            l.written[l.writtenCount++] = o;
        }
    }
    l.steady = steady;
    l.steadyFor = now;
}

void RigPlayer::mixRamped(float* out, int n, const float* a, const float* b, const float* p,
                          const float* extra, float g0, float g1, float fadeFrom, float fadeStep)
{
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
