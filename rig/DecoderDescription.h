// A decoder for one rig, as designed or as read from a file: the matrices of
// its bands, the weights of each order, the crossover, and what it does per
// loudspeaker (delay, gain, near-field stage at the reference radius).
#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

#include "CrossoverForm.h"
#include "Harmonics.h"
#include "SpeakerLayout.h"

namespace kivrig {

// What becomes of the feeds of imaginary speakers.
enum class ImaginaryHandling { Drop, Share };

const char* imaginaryHandlingName(ImaginaryHandling h);  // "drop", "share"

// m/s: our own decoders' speed of sound, the engine's near-field filters'.
constexpr double kSpeedOfSound = 342.0;

struct DecoderDescription {
    std::string name;
    std::string description;
    std::string method;          // "mode-matching", "allrad", "ambdec", ...
    Layout layout;               // every speaker, imaginary ones included
    int order = 1;
    bool horizontal = false;     // the sectoral components only
    std::vector<int> components; // ACN of the matrix columns, ascending

    // Rows: the real speakers in layout order; columns: components. Held in
    // SN3D whatever the file said; `normalisation` is the one files are
    // written in. The gain of speaker s from component c in a band is
    // matrix(s, c) * weights[order of c].
    Eigen::MatrixXd lf, hf;
    std::vector<double> lfWeights, hfWeights;  // per order 0..order
    Normalisation normalisation = Normalisation::SN3D;
    Normalisation inputNormalisation = Normalisation::SN3D;  // of the streams it was made for

    bool dualBand = true;        // single band: lf and lfWeights only
    double crossoverHz = 400.0;
    double crossoverRatioDb = 0.0;  // the high band's level above the low band's
    CrossoverForm crossoverForm = CrossoverForm::Quadrature;  // how the bands split

    bool nearField = true;        // a near-field stage, in the form below
    // The stage's form: false, one stage on the inputs at referenceRadius;
    // true, after the matrix one stage per speaker at its own distance.
    bool nearFieldPerSpeaker = false;
    double referenceRadius = 2.0; // metres
    double speedOfSound = kSpeedOfSound;  // m/s, for the near-field stages and the delays
    bool wholeSampleDelays = false;  // delays rounded to whole samples at the stream's rate
    bool delayCompensation = true;
    bool levelCompensation = true;
    ImaginaryHandling imaginary = ImaginaryHandling::Drop;
    // The output channel (from 1) of a subwoofer that bass management feeds
    // from W, as a file names it; 0 for none.
    int subwooferChannel = 0;

    // Per real speaker: delay in seconds and gain factor (the compensation
    // for its distance times its trim), as applyCompensation sets them.
    std::vector<double> delays, gains;

    int speakerCount() const { return static_cast<int>(lf.rows()); }
    // The gains of one band with the weights applied: speakers x components.
    Eigen::MatrixXd weighted(bool high) const;
};

// gains with the weights applied to its columns by order (weights indexed
// by order, columns the ACN components in `components`).
Eigen::MatrixXd applyWeights(const Eigen::MatrixXd& gains, const std::vector<int>& components,
                             const std::vector<double>& weights);

// delays and gains from the real speakers' distances: delays align every
// speaker to the farthest (at speedOfSound), gains scale each by its
// distance over the farthest's, times its trim; each part only where its
// compensation is on. referenceRadius becomes the farthest distance.
void applyCompensation(DecoderDescription& d);

// The mean distance of the real speakers.
double meanDistance(const DecoderDescription& d);

// "none", "input" or "output" (per speaker, after the matrix).
const char* nearFieldFormName(const DecoderDescription& d);

// Why applyCompensation cannot align the real speakers (a delay beyond
// 100 ms): "speaker 1 "L" at 2 m would wait 726 ms for speaker 4 at 250 m
// ..."; empty where it can, or where delay compensation is off.
std::string distanceSpreadProblem(const DecoderDescription& d);

// RigError naming `origin` and the fault: sizes that disagree, a component
// outside the order, a number outside its range (RigLimits.h) or not
// finite; a speaker's delay or gain names the speaker.
void validateDescription(const DecoderDescription& d, const std::string& origin);

}  // namespace kivrig
