/*
 * Runs audio through a scene rotation and then a wrapped decoder, in pieces no longer than a fixed
 * block. The constructor sets up the rotation and sizes the buffers, so process() only moves
 * pointers and runs the two stages. Channels the rotation leaves alone reach the decoder straight
 * from the caller's input.
 */
#include "RotatedStage.h"

#include <algorithm>

namespace kivrender {

kivrig::RotationAngles SceneTurn::effective() const
{
    kivrig::RotationSettings s;
    s.angles = {yaw, pitch, roll};
    s.invertYaw = invertYaw;
    s.invertPitch = invertPitch;
    s.invertRoll = invertRoll;
    return s.effective();
}

// The block is held to at least 1 because process() advances by it; a step of 0 would never end
// its loop.
RotatedStage::RotatedStage(std::unique_ptr<DecodeStage> decode, kivrig::Convention convention,
                           int channels, int order, int blockFrames, const SceneTurn& turn)
    : inner(std::move(decode)), block(std::max(blockFrames, 1))
{
    rotation.prepare(convention, channels);
    rotation.controls().setAngles(turn.yaw, turn.pitch, turn.roll);
    rotation.controls().setInversion(turn.invertYaw, turn.invertPitch, turn.invertRoll);
    rotation.controls().setOrder(turn.order);
    rotation.limitOrder(order);
    rotation.reset();
    // One allocation holds the channels end to end. turned points into it, so work must not be
    // resized afterwards.
    work.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(block), 0.0f);
    for (int c = 0; c < channels; ++c)
        turned.push_back(work.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(block));
    inPiece.resize(static_cast<std::size_t>(channels));
    decoded.resize(static_cast<std::size_t>(channels));
    outPiece.resize(static_cast<std::size_t>(inner->outputs()));
}

void RotatedStage::process(float** in, float** out, int frames)
{
    for (int done = 0; done < frames; done += block) {
        // The last piece may be short: 1000 frames with a block of 512 run as 512, then 488.
        const int n = std::min(block, frames - done);
        for (std::size_t c = 0; c < inPiece.size(); ++c)
            inPiece[c] = in[c] + done;
        for (std::size_t k = 0; k < outPiece.size(); ++k)
            outPiece[k] = out[k] + done;
        rotation.process(inPiece.data(), turned.data(), n);
        // The channels above the orders turned, as they came.
        for (std::size_t c = 0; c < decoded.size(); ++c)
            decoded[c] = static_cast<int>(c) < rotation.turnedChannels() ? turned[c] : inPiece[c];
        inner->process(decoded.data(), outPiece.data(), n);
    }
}

}  // namespace kivrender
