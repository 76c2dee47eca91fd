/*
 * Turns the text of an AmbDec preset into a DecoderDescription, and a description back into such
 * text. Reading gathers the lines in an ambdec::Preset first, because the band count, the columns
 * and the matrices can be settled only once the whole text is known; the layout is then checked,
 * the AmbDec decoding rules are applied and the finished description is validated. Writing goes
 * through the description in one pass and takes the SN3D scaling out of each coefficient.
 */
#include "AmbdecFile.h"

#include <cstdio>

#include "AmbdecDirectives.h"
#include "LayoutJson.h"
#include "RigError.h"
#include "RigLimits.h"

namespace kivrig {

namespace {

// A name as one word of a preset line: blanks, '#' (a comment) and control
// characters become '_'.
std::string presetWord(const std::string& name)
{
    std::string word = name;
    for (char& c : word)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '#' || c == 0x7f)
            c = '_';
    return word;
}

}  // namespace

DecoderDescription parseAmbdec(const std::string& text, const std::string& origin)
{
    ambdec::Preset p;
    p.r.origin = origin;
    DecoderDescription& d = p.d;
    d.method = "ambdec";
    // With no slash in origin, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // origin becomes the name.
    d.name = origin.substr(origin.find_last_of('/') + 1);
    d.delayCompensation = d.levelCompensation = false;
    d.nearField = true;
    ambdec::readLines(p, text);
    const std::vector<int> columns = ambdec::presetColumns(p);
    const int n = static_cast<int>(d.layout.speakers.size());
    // speakerCount stays at -1 when no line gave a count, and then there is nothing to compare.
    if (p.speakerCount >= 0 && p.speakerCount != n)
        p.r.fail("/dec/speakers says " + std::to_string(p.speakerCount) +
                 ", the speaker block has " + std::to_string(n));
    // bands is 0 when the preset did not say: a single matrix block then means one band, its
    // absence two.
    d.dualBand = p.bands == 2 || (p.bands == 0 && !p.single.seen);
    if (d.dualBand) {
        ambdec::loadMatrix(p, p.lf, "/lfmatrix/", columns, d.lf, d.lfWeights);
        ambdec::loadMatrix(p, p.hf, "/hfmatrix/", columns, d.hf, d.hfWeights);
    } else {
        ambdec::loadMatrix(p, p.single.seen ? p.single : p.lf, "/matrix/", columns, d.lf,
                           d.lfWeights);
    }
    validateLayout(d.layout, origin, false);
    d.speedOfSound = kAmbdecSpeedOfSound;
    if (const std::string why = distanceSpreadProblem(d); !why.empty())
        throw RigError(origin + ": " + why);
    decodeAsAmbdec(d);
    validateDescription(d, origin);
    return d;
}
void decodeAsAmbdec(DecoderDescription& d)
{
    d.crossoverForm = CrossoverForm::PhaseAligned;
    d.speedOfSound = kAmbdecSpeedOfSound;
    d.wholeSampleDelays = true;
    applyCompensation(d);
    if (!d.nearFieldPerSpeaker)
        d.referenceRadius = meanDistance(d);
}

DecoderDescription readAmbdec(const std::string& path) { return parseAmbdec(readTextFile(path), path); }

std::string formatAmbdec(const DecoderDescription& d)
{
    std::string out;
    // put cuts its text at 511 characters, so strings of free length (description, speaker names,
    // ports) are appended to out directly.
    char buf[512];
    auto put = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        out += buf;
    };
    // One bit per ACN number: components 0, 1 and 3 give binary 1011, written as b.
    long mask = 0;
    for (int acn : d.components)
        mask |= 1L << acn;
    const char* scale = normalisationName(d.normalisation);
    // The description on one line, whatever its length.
    std::string description = d.description;
    for (char& c : description)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    out += "# AmbDec configuration\n\n/description      " + description +
           "\n\n/version          3\n\n";
    put("/dec/chan_mask    %lx\n/dec/freq_bands   %d\n/dec/speakers     %d\n/dec/coeff_scale  %s\n\n", mask,
        d.dualBand ? 2 : 1, d.speakerCount(), scale);
    put("/opt/input_scale  %s\n/opt/nfeff_comp   %s\n/opt/delay_comp   %s\n/opt/level_comp   %s\n",
        normalisationName(d.inputNormalisation), !d.nearField ? "none" : d.nearFieldPerSpeaker ? "output" : "input",
        d.delayCompensation ? "on" : "off", d.levelCompensation ? "on" : "off");
    put("/opt/xover_freq   %.17g\n/opt/xover_ratio  %.17g\n\n/speakers/{\n", d.crossoverHz, d.crossoverRatioDb);
    int index = 0;
    for (int i : d.layout.realIndices()) {
        const Speaker& s = d.layout.speakers[static_cast<std::size_t>(i)];
        // index moves only for speakers without a name, so these are numbered 1, 2, 3 among
        // themselves.
        const std::string id = s.name.empty() ? std::to_string(++index) : presetWord(s.name);
        out += "add_spkr  " + id;
        put("  %.17g  %.17g  %.17g  ", s.distance, s.azimuth, s.elevation);
        out += presetWord(s.port) + "\n";
    }
    out += "/}\n";
    auto block = [&](const char* name, const Eigen::MatrixXd& m, const std::vector<double>& w) {
        put("\n/%s/{\norder_gain", name);
        // A weight vector shorter than kMaxOrder + 1 is filled up with gains of 1.
        for (int l = 0; l <= kMaxOrder; ++l)
            put("  %.17g", l < static_cast<int>(w.size()) ? w[static_cast<std::size_t>(l)] : 1.0);
        out += "\n";
        for (Eigen::Index s = 0; s < m.rows(); ++s) {
            out += "add_row";
            // The columns follow d.components, while the mask tells a reader only which components
            // exist, so the two agree only when components ascend.
            for (Eigen::Index c = 0; c < m.cols(); ++c)
                put("  %.17g", m(s, c) / fromSn3d(d.components[static_cast<std::size_t>(c)], d.normalisation));
            out += "\n";
        }
        out += "/}\n";
    };
    if (d.dualBand) {
        block("lfmatrix", d.lf, d.lfWeights);
        block("hfmatrix", d.hf, d.hfWeights);
    } else {
        block("matrix", d.lf, d.lfWeights);
    }
    out += "\n/end\n";
    return out;
}

void writeAmbdec(const DecoderDescription& d, const std::string& path) { writeTextFile(path, formatAmbdec(d)); }

}  // namespace kivrig
