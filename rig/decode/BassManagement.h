// Bass management for the rig edition: a subwoofer fed with the
// omnidirectional component through a 4th-order Linkwitz-Riley low-pass,
// every main speaker's feed through the matching high-pass, so that mains
// and subwoofer sum with a flat magnitude at the listener. The
// omnidirectional component is taken as the rig reproduces it at the centre:
// the main feeds summed, which is W times the decoder's pressure gain on a
// regular rig, and holds the directional components' share where the rig is
// not regular (5.1), so that the sum stays flat there too.
#pragma once

#include "DecoderDescription.h"
#include "KivSOS.h"

namespace kivrig {

// Hz: the crossover's range and default.
constexpr float kMinBassCrossoverHz = 40.0f, kMaxBassCrossoverHz = 200.0f,
                kDefaultBassCrossoverHz = 80.0f;

// Two equal Butterworth sections (Q = 1/sqrt 2): 24 dB an octave, -6 dB at
// the crossover, low- and high-pass in phase. design() keeps the state.
class LinkwitzRiley4 {
public:
    void design(double hz, double sampleRate, bool highPass);
    void reset();
    void process(const float* in, float* out, int n);  // in place allowed

private:
    KivSOS first, second;
};

// The subwoofer channel a decoder names: the file's subwoofer channel, else
// a silent channel named "LFE", "SW" or "SUB" (any case); 0 for none.
int decoderSubChannel(const DecoderDescription& d);

}  // namespace kivrig
