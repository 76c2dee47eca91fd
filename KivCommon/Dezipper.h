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

    float value() const { return state; }
    float getA() const { return a; }
    float getB() const { return b; }

private:
    float state = 0.0f;
    float a = 0.998f;
    float b = 1.0f - a;
};
