/*
 * Keeps the user's three angles and passes them to the scene rotation, which turns the audio
 * blocks. The setters store a value first and then call parametersToScene(), which forwards all
 * three angles unless tracking holds the scene. process() runs the rotation on the audio thread
 * and redirects the caller's channel pointers to the turned copies.
 */
#include "InputRotation.h"

#include <cmath>

namespace kivrig {

InputRotation::InputRotation() { scene.prepare(Convention::AmbiX, kRigInputs); }

void InputRotation::parametersToScene()
{
    if (!tracking())
        scene.controls().setAngles(yaw.load(std::memory_order_relaxed),
                                   pitch.load(std::memory_order_relaxed),
                                   roll.load(std::memory_order_relaxed));
}

void InputRotation::setYaw(float degrees)
{
    if (std::isfinite(degrees)) {
        yaw.store(degrees, std::memory_order_relaxed);
        parametersToScene();
    }
}

void InputRotation::setPitch(float degrees)
{
    if (std::isfinite(degrees)) {
        pitch.store(degrees, std::memory_order_relaxed);
        parametersToScene();
    }
}

void InputRotation::setRoll(float degrees)
{
    if (std::isfinite(degrees)) {
        roll.store(degrees, std::memory_order_relaxed);
        parametersToScene();
    }
}

void InputRotation::setInverted(RotationAxis axis, bool on)
{
    const unsigned bit = 1u << static_cast<unsigned>(axis);
    // fetch_or and fetch_and return the mask from before the change, so the bit is applied again
    // to get the new one: with 1 stored, setting bit 2 returns 1 and f becomes 3.
    const unsigned f = on ? inverted.fetch_or(bit, std::memory_order_acq_rel) | bit
                          : inverted.fetch_and(~bit, std::memory_order_acq_rel) & ~bit;
    auto has = [f](RotationAxis a) { return (f & (1u << static_cast<unsigned>(a))) != 0; };
    scene.controls().setInversion(has(RotationAxis::Yaw), has(RotationAxis::Pitch),
                                  has(RotationAxis::Roll));
}

void InputRotation::setTracking(bool on)
{
    // The flag must change first, because parametersToScene() reads it: switching off then
    // restores the stored angles, switching on sends nothing.
    tracked.store(on, std::memory_order_release);
    parametersToScene();
}

void InputRotation::process(const float** ambix, float* const* work, int n)
{
    if (!started) {
        scene.reset();
        started = true;
    }
    if (scene.settled())
        return;
    scene.process(ambix, work, n);
    for (int c = 0; c < scene.turnedChannels(); ++c)
        ambix[c] = work[c];
}

}  // namespace kivrig
