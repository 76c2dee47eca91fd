// The lines of an AmbDec preset as the reader takes them: what each
// directive sets, where it may stand (outside the blocks, in the speaker
// block, in a matrix block), and the matrices it gathers; the file's reader
// (AmbdecFile.h) makes the decoder description of them.
#pragma once

#include <string>
#include <vector>

#include "DecoderDescription.h"
#include "RigError.h"
#include "RigLimits.h"
#include "RigText.h"

namespace kivrig::ambdec {

// The file and line being read, and the values of a line as it checks them:
// a RigError names both.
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

// A matrix block: its order gains and rows as written.
struct Matrix {
    std::vector<double> gains;
    std::vector<std::vector<double>> rows;
    bool seen = false;
};

// What a preset's lines have said so far.
struct Preset {
    Reader r;
    DecoderDescription d;
    int version = 0, bands = 0, speakerCount = -1, hor = -1, ver = -1;
    long mask = -1;
    bool ended = false;
    Normalisation coeffScale = Normalisation::FuMa;
    Matrix lf, hf, single;
    Matrix* open = nullptr;  // inside a matrix block
    bool inSpeakers = false;
};

// Reads every line of text into p, one handler per directive: RigError
// naming the line and the reason for a line no directive takes, a value
// missing, out of range or one too many, text after /end, a block not
// closed, no /version.
void readLines(Preset& p, const std::string& text);

// The file's columns: the mask's bits in ACN order, or the orders' FuMa
// set; sets the description's components (the same, sorted), order, kind
// and normalisation. RigError where the version lacks what names them.
std::vector<int> presetColumns(Preset& p);

// A matrix block as gains (speakers x the sorted components, SN3D) and its
// order gains. RigError where it is missing or its sizes disagree.
void loadMatrix(const Preset& p, const Matrix& m, const char* name, const std::vector<int>& columns,
                Eigen::MatrixXd& out, std::vector<double>& weights);

}  // namespace kivrig::ambdec
