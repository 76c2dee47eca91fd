/*
 * Turns a decoder description and a stream's format into the numbers the real-time decoder runs
 * on. The plan is filled in order: the channel count and each component's place in the stream,
 * then the matrices, then the near-field frequencies and the delays. The matrix step relies on the
 * near-field flags, the top order and the speaker count being set already, because rows() is
 * computed from them. Asking for the latency alone makes a whole plan, so it can throw for the
 * same reasons.
 */
#include "RigDecodePlan.h"

#include <algorithm>
#include <cmath>

#include "RigError.h"

namespace kivrig {

namespace {

// Tries counts upwards, so the first that carries every needed component is the smallest. Counts
// for which the convention has no component list are skipped; 0 means that none up to the limit
// will do.
int fewestChannels(Convention c, const std::vector<int>& needed)
{
    for (int n = 1; n <= RigDecodePlan::kMaxInputs; ++n) {
        const std::vector<int> have = streamComponents(c, n);
        if (!have.empty() && std::all_of(needed.begin(), needed.end(), [&](int acn) {
                return std::find(have.begin(), have.end(), acn) != have.end();
            }))
            return n;
    }
    return 0;
}

}  // namespace

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
double wholeSamples(double samples) { return std::floor(samples + 0.5); }

int rigDecodeLatency(const DecoderDescription& d, double sampleRate)
{
    RigDecoderSetup setup;
    setup.sampleRate = sampleRate;
    // A full set up to the decoder's order, 16 channels for third order.
    setup.inputChannels = (d.order + 1) * (d.order + 1);
    return planRigDecode(d, setup).latency;
}

RigDecodePlan planRigDecode(const DecoderDescription& d, const RigDecoderSetup& setup)
{
    validateDescription(d, "decoder \"" + d.name + "\"");
    RigDecodePlan p;
    p.speakers = d.speakerCount();
    p.components = static_cast<int>(d.components.size());
    if (p.speakers > RigDecodePlan::kMaxSpeakers)
        throw RigError("the decoder has " + std::to_string(p.speakers) + " speakers, more than " +
                       std::to_string(RigDecodePlan::kMaxSpeakers));
    p.channels = setup.inputChannels > 0 ? setup.inputChannels : fewestChannels(setup.input, d.components);
    const std::vector<int> stream = streamComponents(setup.input, p.channels);
    if (stream.empty())
        throw RigError(std::string("a ") + conventionName(setup.input) + " stream has " +
                       streamChannelCounts(setup.input) + " channels, not " + std::to_string(p.channels));
    const Normalisation norm = setup.input == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D;
    std::vector<double> toSn3d;
    for (int acn : d.components) {
        const auto at = std::find(stream.begin(), stream.end(), acn);
        if (at == stream.end())
            throw RigError(std::string("the decoder needs component ") + fumaLetter(acn) + " (ACN " +
                           std::to_string(acn) + "), which a " + conventionName(setup.input) +
                           " stream of " + std::to_string(p.channels) + " channels does not carry");
        p.source.push_back(static_cast<int>(at - stream.begin()));
        p.order.push_back(orderOf(acn));
        // The inverse factor brings the stream's component back to SN3D. It is multiplied into the
        // matrix column below, so the audio path needs no separate conversion.
        toSn3d.push_back(1.0 / fromSn3d(acn, norm));
    }

    // Matrices of the whole decode: gains and input weights folded in; the
    // bands as (lf + hf) / 2 on the input and (lf - hf) / 2 on the all-pass.
    p.dual = d.dualBand;
    const Eigen::MatrixXd lf = d.weighted(false);
    // The ratio is a level in dB on the high band alone: 6 dB scales hf by about 1.995. With one
    // band hf equals lf, which leaves diff at zero and sum equal to lf.
    const Eigen::MatrixXd hf = p.dual ? Eigen::MatrixXd(d.weighted(true) * std::pow(10.0, d.crossoverRatioDb / 20.0))
                                      : lf;
    // At most one of the two near-field flags is set, so the stage never runs both before and
    // after the matrix.
    p.nearField = setup.nearField && d.nearField && !d.nearFieldPerSpeaker;
    p.speakerNearField = setup.nearField && d.nearField && d.nearFieldPerSpeaker;
    p.phaseAligned = p.dual && d.crossoverForm == CrossoverForm::PhaseAligned;
    p.maxOrder = d.order;
    // Rows for one speaker: maxOrder + 1 with the stage per speaker, else 1. The max() keeps the
    // division defined when there are no speakers.
    const int perSpeaker = p.rows() / std::max(p.speakers, 1);
    p.sum.assign(static_cast<std::size_t>(p.rows() * p.components), 0.0f);
    p.diff.assign(p.sum.size(), 0.0f);
    for (int s = 0; s < p.speakers; ++s)
        for (int c = 0; c < p.components; ++c) {
            const double g = (setup.compensation ? d.gains[static_cast<std::size_t>(s)] : 1.0) *
                             toSn3d[static_cast<std::size_t>(c)];
            // With four rows a speaker, a first-order component of speaker 2 lands in row 2 * 4 +
            // 1 = 9; its entries in that speaker's other rows stay zero.
            const int row = p.speakerNearField ? s * perSpeaker + p.order[static_cast<std::size_t>(c)] : s;
            const auto at = static_cast<std::size_t>(row * p.components + c);
            // With lf 0.8 and hf 0.4 at unit gain, sum is 0.6 and diff 0.2: where the all-pass
            // leaves the signal as it is they add to 0.8, where it inverts it they give 0.4.
            p.sum[at] = static_cast<float>(0.5 * (lf(s, c) + hf(s, c)) * g);
            p.diff[at] = static_cast<float>(0.5 * (lf(s, c) - hf(s, c)) * g);
        }
    p.maxBlock = std::max(setup.maxBlock, 1);
    p.crossoverHz = static_cast<float>(d.crossoverHz);
    p.sampleRate = static_cast<float>(setup.sampleRate);
    const auto c = static_cast<float>(d.speedOfSound);
    p.nearFieldW = c / (static_cast<float>(d.referenceRadius) * p.sampleRate);
    const std::vector<int> real = d.layout.realIndices();
    for (int s = 0; p.speakerNearField && s < p.speakers; ++s) {
        // The distance has to be looked up through the real indices, because s counts real
        // speakers only.
        const double r = d.layout.speakers[static_cast<std::size_t>(real[static_cast<std::size_t>(s)])].distance;
        p.speakerW.push_back(c / (static_cast<float>(r) * p.sampleRate));
    }

    // Delays in samples at the stream's rate: whole samples where the
    // decoder says so, else to a tenth, every feed then late by the
    // interpolator's latency.
    std::vector<double> samples;
    for (int s = 0; s < p.speakers; ++s) {
        const double t = setup.compensation ? d.delays[static_cast<std::size_t>(s)] * setup.sampleRate : 0.0;
        samples.push_back(d.wholeSampleDelays ? wholeSamples(t) : t);
    }
    // Judged to a tenth of a sample: 12.04 rounds to 120 tenths and counts as whole, 12.26 rounds
    // to 123 and does not. A single fractional delay sets the flag for all speakers, which keeps
    // the feeds aligned with one another.
    const bool fraction = std::any_of(samples.begin(), samples.end(), [](double t) {
        return std::lround(t * 10.0) % 10 != 0;
    });
    for (double t : samples)
        p.delays.push_back(FractionalDelay::split(t, fraction));
    p.latency = fraction ? FractionalDelay::kLatency : 0;
    return p;
}

}  // namespace kivrig
