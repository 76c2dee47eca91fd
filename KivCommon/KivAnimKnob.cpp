/*
 * Turns a pointer position into a knob value in two steps: kivKnobAngle finds the angle around the
 * centre, then the base class's valueFromAngle maps it.
 */
#include "KivAnimKnob.h"

#include <cmath>

float kivKnobAngle(const CPoint& point, float radius, std::atomic<float>& lastAngle)
{
    // Screen y grows downwards, hence the flip: with radius 20, point (20, 0) gives dy = 20, dx =
    // 0, angle pi/2.
    const float dy = radius - static_cast<float>(point.y);
    const float dx = static_cast<float>(point.x) - radius;
    if (dx == 0.0f && dy == 0.0f)
        return lastAngle.load(std::memory_order_relaxed);
    float alpha = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    // Straight down, atan2 gives -pi/2, which becomes 3 pi/2.
    if (alpha < 0.0f)
        alpha += 6.2831855f;
    lastAngle.store(alpha, std::memory_order_relaxed);
    return alpha;
}

KivAnimKnob::KivAnimKnob(const CRect& rect, CControlListener* l, long t, long subPixmaps,
                         long heightOfOneImage, CBitmap* bitmap, CPoint& off)
    : CAnimKnob(rect, l, t, subPixmaps, heightOfOneImage, bitmap, off)
{
}

KivAnimKnob::~KivAnimKnob() = default;

float KivAnimKnob::valueFromPoint(CPoint& point) const
{
    // Shared by every knob of this class, open editors included.
    static std::atomic<float> lastAlpha{0.0f};
    return valueFromAngle(kivKnobAngle(point, getRadius(), lastAlpha));
}
