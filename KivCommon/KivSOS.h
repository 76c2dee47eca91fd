// A general second-order section (biquad, direct form I) for one channel.
// The owner writes the coefficients directly; a new section passes its input
// unchanged.
//
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
//
// Not used by the decoder engine: kept as the filter library's general
// section, part of the library's published interface.
#pragma once

class KivSOS {
public:
    KivSOS() { resume(); }

    // Clears the history; the coefficients stay.
    void resume();

    void processaudio(const float* in, float* out, int n);
    void processaudio(float* io, int n) { processaudio(io, io, n); }
    // In place, each output formed before its input enters the history: the
    // same filter one sample later, z^-1 H(z).
    void processDelayed(float* io, int n);
    // The same under the interface's name, which tells the delayed form by a
    // flag argument that selects nothing.
    void processaudio(float* io, int n, bool) { processDelayed(io, n); }

    float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;  // inputs, x0 the newest
    float y1 = 0.0f, y2 = 0.0f;             // outputs, y1 the newest
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a0 = 1.0f;  // taken as 1, not used in the recursion
    float a1 = 0.0f, a2 = 0.0f;

private:
    template <bool kDelayed>
    void run(const float* in, float* out, int n);
};
