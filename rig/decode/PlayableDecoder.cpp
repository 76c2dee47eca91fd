/*
 * Builds the playable form of a loudspeaker decoder and, at play time, chooses between it and a
 * binaural one. Building goes from refusal to allocation: the rate is checked first, then the
 * speakers are mapped to outputs, then the rig decoder is prepared, and its speaker count and
 * latency decide the buffers. A throw at any step releases the partly built object through its
 * unique_ptr, so a caller gets a complete decoder or none.
 */
#include "PlayableDecoder.h"

#include <algorithm>
#include <cstdio>

#include "PlayableBinaural.h"
#include "RigError.h"

namespace kivrig {

// Defined here because the header only forward-declares BinauralPlayback, and destroying the
// unique_ptr to it needs the complete type.
PlayableDecoder::PlayableDecoder() = default;
PlayableDecoder::~PlayableDecoder() = default;

void PlayableDecoder::decode(const float* const* ambix, float* const* to, int n)
{
    if (binaural)
        binaural->process(ambix, to, n);
    else
        decoder.process(ambix, to, n);
}

// Components 0, 3 and 8 give 2, since ACN 8 is the last of second order.
int highestOrder(const std::vector<int>& components)
{
    int order = 0;
    for (int acn : components)
        order = std::max(order, orderOf(acn));
    return order;
}

// The bound is strict: a crossover at 4000 Hz is refused at exactly 16000 Hz and accepted at
// 44100. A decoder with one band passes at any rate.
std::string rateProblem(const DecoderDescription& d, double sampleRate)
{
    // The crossover's all-pass has no design at a quarter of the rate or above.
    if (!d.dualBand || d.crossoverHz * 4.0 < sampleRate)
        return "";
    char text[160];
    std::snprintf(text, sizeof text, "its crossover at %g Hz needs a sample rate above %g Hz",
                  d.crossoverHz, d.crossoverHz * 4.0);
    return text;
}

std::unique_ptr<PlayableDecoder> buildPlayable(const DecoderDescription& d, std::string content,
                                               double sampleRate, int maxBlock)
{
    if (const std::string why = rateProblem(d, sampleRate); !why.empty())
        throw RigError(why + "; the stream has " + messageNumber(sampleRate) + " Hz");
    auto p = std::make_unique<PlayableDecoder>();
    p->route.fill(-1);
    // Feeds are numbered by position in this list, not by index in the layout, so s is the feed
    // and real[s] the speaker it belongs to.
    const std::vector<int> real = d.layout.realIndices();
    for (std::size_t s = 0; s < real.size(); ++s) {
        const Speaker& speaker = d.layout.speakers[static_cast<std::size_t>(real[s])];
        if (speaker.channel < 1 || speaker.channel > kRigOutputs)
            throw RigError(speaker.label(real[s]) + " on channel " +
                           std::to_string(speaker.channel) + ": the rig decoder has outputs 1 to " +
                           std::to_string(kRigOutputs));
        // Routing is kept both ways. Feed 0 on channel 5 sets route[4] to 0, outputOf[0] to 4 and
        // outputsInUse to at least 5. As the array starts at -1, a value of 0 or more means that
        // an earlier speaker has the channel.
        int& to = p->route[static_cast<std::size_t>(speaker.channel - 1)];
        if (to >= 0)
            throw RigError(speaker.label(real[s]) + ": output channel " +
                           std::to_string(speaker.channel) + " is taken");
        to = static_cast<int>(s);
        p->outputOf.push_back(speaker.channel - 1);
        p->outputsInUse = std::max(p->outputsInUse, speaker.channel);
    }
    // The channels kept silent in their place (an LFE, a subwoofer's) count
    // among the outputs in use.
    for (const SilentChannel& c : d.layout.silent) {
        // A silent channel gets no route entry, so its output stays at -1 and only the count of
        // outputs grows.
        if (c.channel < 1 || c.channel > kRigOutputs)
            throw RigError("silent channel \"" + c.name + "\" on channel " +
                           std::to_string(c.channel) + ": the rig decoder has outputs 1 to " +
                           std::to_string(kRigOutputs));
        p->outputsInUse = std::max(p->outputsInUse, c.channel);
    }
    RigDecoderSetup setup;
    setup.input = Convention::AmbiX;
    setup.inputChannels = kRigInputs;
    setup.sampleRate = sampleRate;
    setup.maxBlock = maxBlock;
    // Must come before the latency and speaker count are read below, as both are results of the
    // preparation.
    p->decoder.prepare(d, setup);
    p->maxBlock = maxBlock;
    p->latency = p->decoder.latency();
    const auto frames = static_cast<std::size_t>(maxBlock);
    // One allocation holds the feeds end to end, maxBlock frames each. It is sized before the
    // pointers into it are taken and must keep its size afterwards.
    p->feeds.assign(static_cast<std::size_t>(p->decoder.speakerCount()) * frames, 0.0f);
    for (int s = 0; s < p->decoder.speakerCount(); ++s)
        p->feedPtrs.push_back(p->feeds.data() + static_cast<std::size_t>(s) * frames);
    p->highPass.resize(static_cast<std::size_t>(p->decoder.speakerCount()));
    p->subChannel = decoderSubChannel(d);
    p->order = highestOrder(d.components);
    p->description = d;
    p->content = std::move(content);
    return p;
}

}  // namespace kivrig
