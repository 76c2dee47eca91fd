// The range of every number a layout, a decoder file or a command line can
// give a rig, in one place, and the check that refuses a number outside its
// range with the value as the user wrote it.
#pragma once

#include <string>

namespace kivrig {

struct Range {
    const char* what;  // "distance"
    double lo, hi;
    const char* unit;  // appended to numbers: "°", " m", " dB", ""
};

// Directions in degrees, anticlockwise from ahead and upward.
inline constexpr Range kAzimuthRange{"azimuth", -360.0, 360.0, "°"};
inline constexpr Range kElevationRange{"elevation", -90.0, 90.0, "°"};
// A speaker's distance from the listener, and a decoder's reference radius.
inline constexpr Range kDistanceRange{"distance", 0.1, 100.0, " m"};
inline constexpr Range kReferenceRadiusRange{"reference radius", 0.1, 100.0, " m"};
// A speaker's trim, a plain factor: -60..+20 dB, never 0 or inverted.
inline constexpr Range kTrimRange{"gain", 0.001, 10.0, ""};
// The most channels a sound file holds (libsndfile's limit).
inline constexpr int kMaxOutputChannels = 1024;
inline constexpr Range kChannelRange{"channel", 1.0, kMaxOutputChannels, ""};
// A decoder's gains: per order, per matrix entry, the high band over the
// low one, and per speaker (compensation and trim).
inline constexpr Range kOrderGainRange{"order gain", -10.0, 10.0, ""};
inline constexpr Range kCoefficientRange{"coefficient", -100.0, 100.0, ""};
inline constexpr Range kCrossoverRatioRange{"crossover ratio", -20.0, 20.0, " dB"};
inline constexpr Range kCrossoverRange{"crossover", 20.0, 20000.0, " Hz"};
inline constexpr Range kSpeakerGainRange{"gain", 1e-7, 10.0, ""};
inline constexpr Range kDelayMsRange{"delay", 0.0, 100.0, " ms"};
// The rates an HRTF set is read at or resampled to, and a binaural decoder runs at.
inline constexpr Range kHrirRateRange{"sample rate", 8000.0, 384000.0, " Hz"};

// The real speakers a decoder feeds (the rig decoder's limit), and every
// speaker of a layout, imaginary ones included.
inline constexpr int kMaxRealSpeakers = 64;
inline constexpr int kMaxLayoutSpeakers = 256;

// "0.1..100 m".
std::string rangeText(const Range& r);

// RigError "WHERE: WHAT WRITTEN UNIT is outside LO..HI UNIT" when v (the
// number as converted) is outside r or not finite; `written` is the text the
// user gave (a file's or the command line's, or the JSON value).
void checkRange(const Range& r, double v, const std::string& written, const std::string& where);

// A whole number in lo..hi ("speakers", "channel"), checked before any cast.
int checkedCount(const char* what, double v, int lo, int hi, const std::string& written,
                 const std::string& where);

}  // namespace kivrig
