#include "AmbdecFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Interruption.h"
#include "LayoutJson.h"
#include "RigError.h"
#include "RigLimits.h"
#include "RigText.h"

namespace kivrig {

namespace {

// FuMa order W X Y Z R S T U V K L M N O P Q as ACN, with each letter's
// horizontal and vertical order (the sets of versions 1 and 2).
constexpr int kFumaAcn[16] = {0, 3, 1, 2, 6, 7, 5, 8, 4, 12, 13, 11, 14, 10, 15, 9};

std::vector<int> versionTwoSet(int hor, int ver)
{
    std::vector<int> set;
    for (int acn : kFumaAcn) {
        const int l = orderOf(acn);
        if (isSectoral(acn) ? l <= hor : l <= ver)
            set.push_back(acn);
    }
    return set;  // in FuMa order, the order of the file's columns
}

struct Reader {
    std::string origin;
    int line = 0;
    [[noreturn]] void fail(const std::string& why) const
    {
        throw RigError(origin + ":" + std::to_string(line) + ": " + why);
    }
    double number(const std::string& t, const char* what) const
    {
        const auto v = decimalNumber(t);
        if (!v)
            fail(std::string(what) + " \"" + t + "\" is not " +
                 (t == "inf" || t == "-inf" || t == "nan" ? "finite" : "a decimal number"));
        return *v;
    }
    // A number in its range, shown as written.
    double number(const std::string& t, const Range& range) const
    {
        const double v = number(t, range.what);
        checkRange(range, v, t, origin + ":" + std::to_string(line));
        return v;
    }
    int count(const std::string& t, const char* what, int lo, int hi) const
    {
        return checkedCount(what, number(t, what), lo, hi, t, origin + ":" + std::to_string(line));
    }
    bool onOff(const std::string& t, const char* what) const
    {
        if (t != "on" && t != "off")
            fail(std::string(what) + " is \"" + t + "\", not on or off");
        return t == "on";
    }
    Normalisation scale(const std::string& t) const
    {
        if (t == "fmset")
            return Normalisation::FuMa;
        if (const auto n = parseNormalisation(t))
            return *n;
        fail("scale \"" + t + "\" is none of fuma, sn3d, n3d");
    }
};

struct Matrix {
    std::vector<double> gains;
    std::vector<std::vector<double>> rows;
    bool seen = false;
};

// A preset is text: a control character (a NUL, an escape) in a line is
// refused, so that no name or port carries one into a file we write.
void refuseControlCharacters(const Reader& r, const std::string& line)
{
    for (const char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(c));
            r.fail(std::string("the line holds a control character (byte ") + code + "), not text");
        }
}

// A value after those a key takes would be ignored: refused. (order_gain
// and add_row take a number per component, /description the whole line.)
void refuseExtraValues(const Reader& r, const std::vector<std::string>& w)
{
    const std::string& key = w[0];
    if (key == "order_gain" || key == "add_row" || key == "/description")
        return;
    const std::size_t most = key == "add_spkr"                                   ? 5
                             : key.back() == '{' || key == "/}" || key == "/end" ? 0
                                                                                 : 1;
    if (w.size() - 1 > most)
        r.fail(key + ": \"" + w[most + 1] + "\" is one value more than it takes (" +
               std::to_string(most) + ")");
}

// The numbers after a line's key: at most one per component.
std::vector<double> numbers(const Reader& r, const std::vector<std::string>& w, const Range& range)
{
    if (w.size() > kMaxComponents + 1)
        r.fail(w[0] + ": " + std::to_string(w.size() - 1) + " numbers; third order has " +
               std::to_string(kMaxComponents) + " components");
    std::vector<double> out;
    for (std::size_t i = 1; i < w.size(); ++i)
        out.push_back(r.number(w[i], range));
    return out;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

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
    Reader r{origin};
    DecoderDescription d;
    d.method = "ambdec";
    d.name = origin.substr(origin.find_last_of('/') + 1);
    int version = 0, bands = 0, speakerCount = -1, hor = -1, ver = -1;
    long mask = -1;
    bool ended = false;
    d.delayCompensation = d.levelCompensation = false;
    d.nearField = true;
    Normalisation coeffScale = Normalisation::FuMa;
    Matrix lf, hf, single;
    Matrix* open = nullptr;   // inside a matrix block
    bool inSpeakers = false;
    for (const std::string& raw : textLines(withoutByteOrderMark(text))) {
        ++r.line;
        stopIfInterrupted();
        refuseControlCharacters(r, raw);
        std::vector<std::string> w = words(raw.substr(0, raw.find('#')));
        if (w.empty())
            continue;
        if (ended)
            r.fail("text after /end");
        const std::string& key = w[0];
        auto arg = [&](std::size_t i) -> const std::string& {
            if (w.size() <= i)
                r.fail(key + ": a value is missing");
            return w[i];
        };
        refuseExtraValues(r, w);
        if (inSpeakers || open) {
            if (key == "/}") {
                inSpeakers = false;
                open = nullptr;
            } else if (inSpeakers && key == "add_spkr") {
                if (d.layout.speakers.size() >= static_cast<std::size_t>(kMaxRealSpeakers))
                    r.fail("more than " + std::to_string(kMaxRealSpeakers) +
                           " speakers, the most a decoder feeds");
                Speaker s;
                s.name = arg(1);
                s.distance = r.number(arg(2), kDistanceRange);
                s.azimuth = r.number(arg(3), kAzimuthRange);
                s.elevation = r.number(arg(4), kElevationRange);
                s.port = w.size() > 5 ? w[5] : "";
                d.layout.speakers.push_back(s);
            } else if (open && key == "order_gain") {
                open->gains = numbers(r, w, kOrderGainRange);
            } else if (open && key == "add_row") {
                if (open->rows.size() >= static_cast<std::size_t>(kMaxRealSpeakers))
                    r.fail("more than " + std::to_string(kMaxRealSpeakers) +
                           " rows, the most a decoder feeds");
                open->rows.push_back(numbers(r, w, kCoefficientRange));
            } else {
                r.fail("unknown line \"" + key + "\" in a " + (inSpeakers ? "speaker" : "matrix") + " block");
            }
            continue;
        }
        if (key == "/description") {
            const auto at = raw.find("/description") + 12;
            const auto first = raw.find_first_not_of(" \t", at);
            d.description = first == std::string::npos ? "" : raw.substr(first);
        } else if (key == "/version") {
            version = r.count(arg(1), "version", 1, 3);
        } else if (key == "/dec/chan_mask") {
            char* end = nullptr;
            mask = std::strtol(arg(1).c_str(), &end, 16);
            if (*end != '\0' || mask <= 0 || mask >= (1L << kMaxComponents))
                r.fail("channel mask \"" + arg(1) + "\" is not a mask of third order or less");
        } else if (key == "/dec/hor_order" || key == "/dec/ver_order") {
            const double v = r.number(arg(1), "order");
            if (v < 0 || v > 3 || v != std::floor(v))
                r.fail(key + " " + arg(1) + " is not 0 to 3");
            (key == "/dec/hor_order" ? hor : ver) = static_cast<int>(v);
        } else if (key == "/dec/freq_bands") {
            bands = r.count(arg(1), "bands", 1, 2);
        } else if (key == "/dec/speakers") {
            speakerCount = r.count(arg(1), "speakers", 1, kMaxRealSpeakers);
        } else if (key == "/dec/coeff_scale") {
            coeffScale = r.scale(arg(1));
        } else if (key == "/opt/input_scale") {
            d.inputNormalisation = r.scale(arg(1));
        } else if (key == "/opt/nfeff_comp") {
            if (arg(1) != "input" && arg(1) != "output" && arg(1) != "none")
                r.fail("near-field option \"" + arg(1) + "\" is none of input, output, none");
            d.nearField = arg(1) != "none";
            d.nearFieldPerSpeaker = arg(1) == "output";
        } else if (key == "/opt/delay_comp") {
            d.delayCompensation = r.onOff(arg(1), "delay_comp");
        } else if (key == "/opt/level_comp") {
            d.levelCompensation = r.onOff(arg(1), "level_comp");
        } else if (key == "/opt/xover_freq") {
            d.crossoverHz = r.number(arg(1), kCrossoverRange);
        } else if (key == "/opt/xover_ratio") {
            d.crossoverRatioDb = r.number(arg(1), kCrossoverRatioRange);
        } else if (key == "/speakers/{") {
            inSpeakers = true;
        } else if (key == "/lfmatrix/{" || key == "/hfmatrix/{" || key == "/matrix/{") {
            open = key == "/lfmatrix/{" ? &lf : key == "/hfmatrix/{" ? &hf : &single;
            if (open->seen)
                r.fail(key + " given twice");
            open->seen = true;
        } else if (key == "/end") {
            ended = true;
        } else {
            r.fail("unknown key \"" + key + "\"");
        }
    }
    ++r.line;
    if (inSpeakers || open)
        r.fail("a block is not closed with /}");
    if (version == 0)
        r.fail("no /version");

    // Components: the mask's bits in ACN order, or the orders' FuMa set.
    std::vector<int> columns;
    if (version == 3) {
        if (mask < 0)
            r.fail("a version 3 preset needs /dec/chan_mask");
        for (int acn = 0; acn < kMaxComponents; ++acn)
            if (mask & (1L << acn))
                columns.push_back(acn);
    } else {
        if (hor < 0 || ver < 0)
            r.fail("a version " + std::to_string(version) + " preset needs /dec/hor_order and /dec/ver_order");
        columns = versionTwoSet(hor, ver);
    }
    std::vector<int> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    d.components = sorted;
    d.order = orderOf(sorted.back());
    d.horizontal = std::all_of(sorted.begin(), sorted.end(), [](int acn) { return isSectoral(acn); });
    d.normalisation = coeffScale;

    const int n = static_cast<int>(d.layout.speakers.size());
    if (speakerCount >= 0 && speakerCount != n)
        r.fail("/dec/speakers says " + std::to_string(speakerCount) + ", the speaker block has " + std::to_string(n));
    d.dualBand = bands == 2 || (bands == 0 && !single.seen);
    auto load = [&](const Matrix& m, const char* name, Eigen::MatrixXd& out, std::vector<double>& weights) {
        if (!m.seen)
            r.fail(std::string("no ") + name + " block");
        if (static_cast<int>(m.rows.size()) != n)
            r.fail(std::string(name) + " has " + std::to_string(m.rows.size()) + " rows for " + std::to_string(n) + " speakers");
        if (static_cast<int>(m.gains.size()) < d.order + 1)
            r.fail(std::string(name) + " has " + std::to_string(m.gains.size()) + " order gains, order " +
                   std::to_string(d.order) + " needs " + std::to_string(d.order + 1));
        weights.assign(m.gains.begin(), m.gains.begin() + d.order + 1);
        out.resize(n, static_cast<Eigen::Index>(columns.size()));
        for (int s = 0; s < n; ++s) {
            const auto& row = m.rows[static_cast<std::size_t>(s)];
            if (row.size() != columns.size())
                r.fail(std::string(name) + " row " + std::to_string(s + 1) + " has " + std::to_string(row.size()) +
                       " coefficients, the channels are " + std::to_string(columns.size()));
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int acn = columns[c];
                const auto col = std::find(sorted.begin(), sorted.end(), acn) - sorted.begin();
                out(s, col) = row[c] * fromSn3d(acn, coeffScale);
            }
        }
    };
    if (d.dualBand) {
        load(lf, "/lfmatrix/", d.lf, d.lfWeights);
        load(hf, "/hfmatrix/", d.hf, d.hfWeights);
    } else {
        load(single.seen ? single : lf, "/matrix/", d.lf, d.lfWeights);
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
    char buf[512];
    auto put = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        out += buf;
    };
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
        const std::string id = s.name.empty() ? std::to_string(++index) : presetWord(s.name);
        out += "add_spkr  " + id;
        put("  %.17g  %.17g  %.17g  ", s.distance, s.azimuth, s.elevation);
        out += presetWord(s.port) + "\n";
    }
    out += "/}\n";
    auto block = [&](const char* name, const Eigen::MatrixXd& m, const std::vector<double>& w) {
        put("\n/%s/{\norder_gain", name);
        for (int l = 0; l <= kMaxOrder; ++l)
            put("  %.17g", l < static_cast<int>(w.size()) ? w[static_cast<std::size_t>(l)] : 1.0);
        out += "\n";
        for (Eigen::Index s = 0; s < m.rows(); ++s) {
            out += "add_row";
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
