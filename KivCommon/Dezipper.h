// One-pole smoother for one coefficient: a step of the target is covered to
// 1 - 0.998^k after k samples (63 % after about 500).
#pragma once

class DeZipper {
public:
    DeZipper() = default;

    void init(float value) { state = value; }

    float smooth(float target)
    {
        const float y = b * target + state * a;
        state = y + 1e-30f;  // keeps the state out of the denormal range
        return y;
    }

    // The value smooth(target) gives next, the state left as it is.
    float restingOn(float target) const { return b * target + state * a; }
    // Whether smooth(target) leaves the state as it is, so that it gives the
    // same value on every call from here on.
    bool settledOn(float target) const { return restingOn(target) + 1e-30f == state; }

    float value() const { return state; }
    float getA() const { return a; }
    float getB() const { return b; }

private:
    float state = 0.0f;
    float a = 0.998f;
    float b = 1.0f - a;
};
