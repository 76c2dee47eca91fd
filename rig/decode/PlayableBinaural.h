// A binaural decoder made ready to play in the rig edition, beside the
// loudspeaker decoders: outputs 1 and 2 are the left and right ear, every
// other output silent. Its filters run through the partitioned convolution
// (no latency of its own), in partitions chosen for the host's usual block
// length as `render --decoder` chooses them for its --block, so that the
// two give the same bits. Built on the control thread (allocates, may
// refuse the decoder with the reason); playing allocates nothing.
#pragma once

#include <memory>
#include <string>

#include "BinauralDecoder.h"
#include "PartitionedConvolution.h"
#include "PlayableDecoder.h"

namespace kivrig {

class BinauralPlayback {
public:
    // RigError where the decoder cannot play: filters for another rate than
    // sampleRate, a component beyond the edition's 16 inputs, a convolution
    // the filters don't fit.
    BinauralPlayback(const BinauralDecoder& d, double sampleRate, int usualBlock);

    // ambix: the 16 AmbiX inputs; ears: left and right, n frames.
    void process(const float* const* ambix, float* const* ears, int n);
    int partition() const { return convolution.partition(); }
    // Whether blocks of n frames suit the partition: they are whole
    // multiples of it, or no shorter one would be (a chunk that comes in
    // pieces runs its first partition tap by tap, which costs the more the
    // longer it is). Any thread.
    bool suits(int n) const
    {
        return n % partition() == 0 || PartitionedConvolution::partitionFor(n, taps) >= partition();
    }

private:
    PartitionedConvolution convolution;
    int components[kRigInputs] = {};  // ACN of each filter's input
    int count = 0;
    int taps = 0;
};

// What the editor, the state and the player's description() show of a
// binaural decoder: its name, order and method, and two "speakers" at the
// ears (left at 90°, right at -90°) on channels 1 and 2, one band, no
// near-field stage.
DecoderDescription binauralDescription(const BinauralDecoder& d);

// The decoder ready to hand to the audio thread; bass management never
// touches its ears. usualBlock: the frames the host mostly passes at once
// (the convolution's partition is picked for them).
std::unique_ptr<PlayableDecoder> buildPlayableBinaural(const BinauralDecoder& d, std::string content,
                                                       double sampleRate, int maxBlock,
                                                       int usualBlock);

}  // namespace kivrig
