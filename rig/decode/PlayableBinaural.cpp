/*
 * Checks a binaural decoder against the stream, then wraps it so that it plays through the same
 * structure as a loudspeaker decoder. The constructor refuses what it cannot run before it copies
 * the component list and prepares the convolution, so playing only has to pick input pointers and
 * convolve. The builder sets the `binaural` pointer, which is what sends PlayableDecoder::decode()
 * here, and fixes the routing to two outputs. The description it attaches is for show: its matrix
 * is zero, since the filters do the decoding.
 */
#include "PlayableBinaural.h"

#include <cmath>

#include "RigError.h"

namespace kivrig {

BinauralPlayback::BinauralPlayback(const BinauralDecoder& d, double sampleRate, int usualBlock)
{
    // The tolerance is relative: filters for 48000 Hz accept a stream within 0.048 Hz of that,
    // which absorbs rounding in a host's rate but no real mismatch.
    if (std::abs(d.rate - sampleRate) > 1e-6 * d.rate)
        throw RigError("a binaural decoder with filters for " + messageNumber(d.rate) +
                       " Hz; the stream has " + messageNumber(sampleRate) +
                       " Hz (design it with --rate " + messageNumber(sampleRate) + ")");
    if (d.components.empty() || d.componentCount() > kRigInputs)
        throw RigError("a binaural decoder of " + std::to_string(d.componentCount()) +
                       " components; the rig edition takes 1 to " + std::to_string(kRigInputs));
    // Each number later indexes the 16 stream inputs directly in process(), so one out of range
    // would read past the pointer array.
    for (int acn : d.components)
        if (acn < 0 || acn >= kRigInputs)
            throw RigError("a binaural decoder's component " + std::to_string(acn) +
                           " is beyond the rig edition's third order");
    for (int c = 0; c < d.componentCount(); ++c)
        components[c] = d.components[static_cast<std::size_t>(c)];
    count = d.componentCount();
    taps = d.length;
    // A usual block of 512 can give partitions of up to 512 if the filters are long enough; 480
    // divides by no power of two above 32, so it falls back to 64.
    convolution.prepare(count, 2, d.filters.data(), d.length,
                        PartitionedConvolution::partitionFor(usualBlock, d.length));
}

void BinauralPlayback::process(const float* const* ambix, float* const* ears, int n)
{
    const float* in[kRigInputs];
    for (int c = 0; c < count; ++c)
        in[c] = ambix[components[c]];
    convolution.process(in, ears, n);
}

DecoderDescription binauralDescription(const BinauralDecoder& d)
{
    DecoderDescription s;
    s.name = d.name;
    s.description = "headphones: left and right ear, HRTF set \"" + d.hrtfName + "\"";
    s.method = std::string("binaural ") + binauralMethodName(d.method);
    s.order = d.order;
    s.horizontal = d.horizontal;
    s.components = d.components;
    s.layout.name = "headphones";
    Speaker left, right;
    left.name = "Left";
    left.azimuth = 90.0;
    left.channel = 1;
    right.name = "Right";
    right.azimuth = -90.0;
    right.channel = 2;
    s.layout.speakers = {left, right};
    s.dualBand = false;
    s.nearField = false;
    s.delayCompensation = false;
    s.levelCompensation = false;
    // Only the shape matters here: a row per ear, a column per component.
    s.lf = Eigen::MatrixXd::Zero(2, d.componentCount());
    s.lfWeights.assign(static_cast<std::size_t>(d.order + 1), 1.0);
    s.delays = {0.0, 0.0};
    s.gains = {1.0, 1.0};
    return s;
}

std::unique_ptr<PlayableDecoder> buildPlayableBinaural(const BinauralDecoder& d, std::string content,
                                                       double sampleRate, int maxBlock,
                                                       int usualBlock)
{
    auto p = std::make_unique<PlayableDecoder>();
    p->binaural = std::make_unique<BinauralPlayback>(d, sampleRate, usualBlock);
    p->route.fill(-1);
    p->route[0] = 0;
    p->route[1] = 1;
    p->outputOf = {0, 1};
    p->outputsInUse = 2;
    p->latency = 0;
    p->maxBlock = maxBlock;
    const auto frames = static_cast<std::size_t>(maxBlock);
    // Left ear's block first, right ear's after it. The pointers below lead into this vector, so
    // resizing it later would leave them dangling.
    p->feeds.assign(2 * frames, 0.0f);
    p->feedPtrs = {p->feeds.data(), p->feeds.data() + frames};
    p->order = highestOrder(d.components);
    p->description = binauralDescription(d);
    p->content = std::move(content);
    return p;
}

}  // namespace kivrig
