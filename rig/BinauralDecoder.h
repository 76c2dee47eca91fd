// A binaural decoder: two outputs (left and right ear), one FIR filter per
// input component and ear, for B-format in ACN order and SN3D; with the HRTF
// set it was made from, the method and its figures measured against the set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Harmonics.h"
#include "HrirSet.h"

namespace kivrig {

// Least squares on the set's directions; virtual loudspeakers (a regular
// decoder on a t-design, each speaker then the HRIR of its direction);
// magnitude least squares (least squares below a cutoff, magnitudes only
// above it).
enum class BinauralMethod { LeastSquares, VirtualSpeakers, MagLS };

const char* binauralMethodName(BinauralMethod m);  // "ls", "vls", "magls"
std::optional<BinauralMethod> parseBinauralMethod(const std::string& text);
std::string binauralMethodNames();  // "ls, vls or magls"

// Measured on directions of the set held out of a design made alike: the
// decoder's ear signals for a plane wave from each against the set's own.
struct BinauralFigures {
    int heldOut = 0;                       // directions measured
    int heldOutHorizontal = 0;             // of them in the horizontal plane
    double magnitudeErrorDb = 0.0;         // mean |error| over third-octave bands 100 Hz to 16 kHz
    double magnitudeErrorHighDb = 0.0;     // the bands from 2 kHz up
    double magnitudeErrorLowDb = 0.0;      // the bands below 2 kHz
    double ildErrorDb = 0.0;               // mean |error| of the broadband level difference
    double itdErrorUs = 0.0;               // mean |error| of the time difference below 1.5 kHz
    double itdErrorHorizontalP90Us = 0.0;  // 90th percentile of it in the horizontal plane
    double itdWithin50UsHorizontal = 0.0;  // share of horizontal directions within 50 µs
};

struct BinauralDecoder {
    std::string name;
    std::string hrtfName;     // the set's own name
    std::string hrtfCredit;   // the citation the set's licence asks for; may be empty
    std::string hrtfFile;     // the SOFA file it was made from, as given
    std::string headphoneEq;  // the equalisation's file name, empty where none
    double rate = 48000.0;    // Hz, of the filters
    BinauralMethod method = BinauralMethod::MagLS;
    bool covarianceConstraint = false;
    double cutoffHz = 0.0;  // MagLS: least squares below, magnitudes above
    int order = 1;
    bool horizontal = false;      // the sectoral components only
    std::vector<int> components;  // ACN, ascending
    int length = 0;               // taps per filter
    // The filter of ear e and the c-th of `components` at
    // (e * components.size() + c) * length.
    std::vector<float> filters;
    std::optional<BinauralFigures> figures;

    int componentCount() const { return static_cast<int>(components.size()); }
    const float* filter(Ear ear, int component) const
    {
        return filters.data() + (static_cast<std::size_t>(ear) * components.size() +
                                 static_cast<std::size_t>(component)) *
                                    static_cast<std::size_t>(length);
    }
    float* filter(Ear ear, int component)
    {
        return const_cast<float*>(
            static_cast<const BinauralDecoder*>(this)->filter(ear, component));
    }
};

}  // namespace kivrig
