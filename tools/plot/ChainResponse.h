// Frequency responses of the whole decode chain, measured: a unit impulse on
// one B-format channel is run through the engine (equalisation method,
// near-field and distance stages, matrix), one speaker's feed is taken and
// divided by that speaker's matrix gain for the channel, and the impulse
// response is transformed at each frequency.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "DecodeSettings.h"

namespace kivrender {

struct ChannelResponse {
    std::string channel;   // "W", "X"
    std::string speaker;   // the speaker whose feed was measured
    double matrixGain = 0.0;
    std::vector<std::complex<double>> response;  // one per frequency

    std::vector<double> decibels() const;
};

struct ChainResponse {
    float sampleRate = 0.0f;
    int impulseLength = 0;
    std::vector<double> hz;
    ChannelResponse w, first;  // W and X
};

// Frequencies from `lowest` to `highest` Hz (the latter held below 0.49 of
// the rate), `perOctave` to the octave on a log scale.
std::vector<double> logFrequencies(double lowest, double highest, int perOctave, double sampleRate);

// The impulse response of one channel through the chain of `settings`, as a
// speaker feed over the speaker's matrix gain; *speaker and *gain tell which.
std::vector<double> channelImpulse(const DecodeSettings& settings, float sampleRate, int row,
                                   int length, std::string* speaker, double* gain);

// The DFT of h at hz.
std::complex<double> transformAt(const std::vector<double>& h, double hz, double sampleRate);

ChainResponse measureChain(const DecodeSettings& settings, float sampleRate = 48000.0f,
                           int perOctave = 24);

}  // namespace kivrender
