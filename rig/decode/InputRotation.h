// The rig edition's turn of its input: the scene rotation of the 16-channel
// AmbiX stream, ahead of every decoder. The yaw, pitch and roll parameters
// set it; while head tracking is on, the tracker's pose replaces those
// three angles (the parameters are kept, and turn the scene again once
// tracking is off). The inversions and the order of the turns apply to
// both, which is how a tracker whose axes point the other way is matched.
// Any thread sets it; the audio thread runs it, at no cost while there is
// no rotation to apply.
#pragma once

#include <atomic>

#include "PlayableDecoder.h"
#include "SceneRotation.h"

namespace kivrig {

enum class RotationAxis { Yaw, Pitch, Roll };

class InputRotation {
public:
    InputRotation();

    // Degrees; a value that is not finite changes nothing.
    void setYaw(float degrees);
    void setPitch(float degrees);
    void setRoll(float degrees);
    void setInverted(RotationAxis axis, bool inverted);
    void setOrder(RotationOrder order) { scene.controls().setOrder(order); }

    // Head tracking: on, the angles are the tracker's (it sets
    // trackerTarget()); off, the parameters' again. A control thread turns
    // it on before the tracker starts, off once it has stopped.
    void setTracking(bool on);
    bool tracking() const { return tracked.load(std::memory_order_acquire); }
    RotationControls& trackerTarget() { return scene.controls(); }

    // Audio thread: the highest order the decoders playing read (0 to 3);
    // process() turns those orders only.
    void limitOrder(int order) { scene.limitOrder(order); }
    // Audio thread: the stream ambix (kRigInputs channels) turned into
    // work, and ambix pointed there; with no rotation, nothing is touched.
    // The channels of orders above the limit stay as they are.
    // work may be the buffers ambix points at. The first block starts at
    // the rotation set (a session restored turned), later changes move to
    // theirs across a block.
    void process(const float** ambix, float* const* work, int n);

private:
    void parametersToScene();

    SceneRotation scene;
    std::atomic<float> yaw{0.0f}, pitch{0.0f}, roll{0.0f};  // the parameters
    std::atomic<unsigned> inverted{0};                      // bit: RotationAxis
    std::atomic<bool> tracked{false};
    bool started = false;  // audio thread
};

}  // namespace kivrig
