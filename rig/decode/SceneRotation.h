// Turns a B-format stream's sound field by yaw, pitch and roll before it is
// decoded: the harmonics of each order mixed by that order's rotation
// matrix, in the stream's own channel order and normalisation. When the
// settings change, the matrix moves from the old rotation to the new one
// across the block, frame by frame, so nothing clicks; the block after a
// change ends on the new rotation. A stream that lacks components of
// an order it carries (a horizontal or mixed-order stream: FuMa W X Y U V,
// say) turns about the vertical only, by the yaw: pitch and roll would move
// sound into components it does not have.
//
// A decoder reads the orders up to its own: limitOrder() leaves the channels
// of the orders above alone, and the rotation costs what those orders need
// (each order's block of the matrix, (2l + 1)^2 multiplies a frame; the
// zeros between orders are never multiplied).
//
// prepare() may throw RigError; process() neither allocates, locks nor
// throws. The settings arrive through controls(), from any thread.
#pragma once

#include "Harmonics.h"
#include "RotationControls.h"

namespace kivrig {

class SceneRotation {
public:
    static constexpr int kMaxChannels = kMaxComponents;
    static constexpr int kPiece = 64;  // frames mixed at a time, from a copy on the stack

    // RigError when no stream of the convention has that many channels.
    void prepare(Convention convention, int channels);
    // Takes the current settings at once, with no ramp from the old ones.
    void reset();
    // in and out: channels() buffers of n frames; they may be the same. Only
    // the first turnedChannels() are read and written.
    void process(const float* const* in, float* const* out, int n);
    // The thread that runs process() (or any, before the first block): the
    // highest order to turn, from 0; the default turns every channel. An
    // order taken back up turns at once by the rotation the others reached.
    void limitOrder(int order);
    // The channels of the orders turned, the first ones of the stream.
    int turnedChannels() const { return upTo[limit]; }

    // Whether the next block would pass the stream as it is: no rotation,
    // and none set since (a caller may then leave the stream alone).
    bool settled() const { return identity && settings.read(applied) == applied; }

    RotationControls& controls() { return settings; }
    int channels() const { return count; }
    bool yawOnly() const { return horizontal; }

private:
    // m's blocks of the orders up to `order`.
    void build(const RotationSettings& s, float (*m)[kMaxChannels], int order) const;
    bool isIdentity(const RotationSettings& s) const;
    void mix(const float* const* in, float* const* out, int n, bool ramp);

    RotationControls settings;
    RotationSettings applied;  // what `current` was built from
    int count = 0, maxOrder = 0;
    bool horizontal = false, identity = true;
    int acn[kMaxChannels] = {};
    double weight[kMaxChannels] = {};  // the stream's value per SN3D value
    // Channels of the orders up to l (the stream's orders ascend), and the
    // first one of order l.
    int upTo[kMaxOrder + 1] = {};
    int firstOf[kMaxOrder + 1] = {};
    int limit = kMaxOrder;  // the orders turned
    int built = kMaxOrder;  // the orders `current` holds
    float current[kMaxChannels][kMaxChannels] = {};
    float step[kMaxChannels][kMaxChannels] = {};  // target - current while ramping
};

}  // namespace kivrig
