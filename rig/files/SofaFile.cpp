/*
 * Reads a SOFA file into an HrirSet and converts such a set to another sample rate. Loading goes
 * from the strict checks of format and convention to the shape check, and only then are the arrays
 * indexed. Directions are read before samples, because an error in a sample quotes its direction.
 * The samples end up in one flat array ordered by measurement, ear and time, in which every
 * response has the same length. Any failure leaves as a RigError that begins with the path, and
 * the library's handle is freed on the way out.
 */
#include "SofaFile.h"

#include <mysofa.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ImpulseResampling.h"
#include "RigError.h"

namespace kivrig {

namespace {

// The longest delay a measurement may carry before its impulse response.
constexpr double kMaxDelaySeconds = 0.1;
// Checked against N before readSamples casts it to int; the delay padding comes on top of this
// length.
constexpr int kMaxHrirLength = 1 << 16;

// Lets unique_ptr free the library's handle on every exit, including the throws in load and the
// readers after it.
struct SofaDeleter {
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};
using Sofa = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

// The reasons are fragments without a capital, since load puts the path and a colon in front of
// them.
std::string loadReason(int err)
{
    switch (err) {
    case MYSOFA_INVALID_FORMAT:
    case MYSOFA_READ_ERROR: return "not a SOFA file, or a damaged one (truncated?)";
    case MYSOFA_UNSUPPORTED_FORMAT:
        return "a SOFA (HDF5) file in a form the SOFA reader does not support";
    case MYSOFA_NO_MEMORY: return "too large to read into memory";
    default: return "not a readable SOFA file (libmysofa error " + std::to_string(err) + ")";
    }
}

// Codes that mean the same to a user share one reason; one without a case here keeps its number in
// the message, so that it can still be looked up.
std::string checkReason(int err)
{
    switch (err) {
    case MYSOFA_INVALID_ATTRIBUTES:
        return "its attributes are not those of a SimpleFreeFieldHRIR set";
    case MYSOFA_INVALID_DIMENSIONS:
    case MYSOFA_INVALID_DIMENSION_LIST: return "its dimensions do not agree with its data";
    case MYSOFA_INVALID_COORDINATE_TYPE: return "a position is neither cartesian nor spherical";
    case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED: return "more than one emitter position";
    case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED:
        return "its delays are neither one per ear nor one per measurement and ear";
    case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED: return "more than one sample rate";
    case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
    case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
    case MYSOFA_INVALID_RECEIVER_POSITIONS:
        return "its ear positions are not two receivers on the interaural axis";
    case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED:
        return "its source positions are not one per measurement";
    default:
        return "not a valid SimpleFreeFieldHRIR set (libmysofa error " + std::to_string(err) + ")";
    }
}

// Walks the linked list to the first attribute of that name. A missing attribute and one without a
// value both give "", so callers cannot tell them apart.
std::string attribute(MYSOFA_ATTRIBUTE* list, const char* name)
{
    for (MYSOFA_ATTRIBUTE* a = list; a; a = a->next)
        if (a->name && std::strcmp(a->name, name) == 0)
            return a->value ? a->value : "";
    return "";
}

Sofa load(const std::string& path)
{
    // Opened once beforehand only to get the system's reason, such as a missing file or no
    // permission, which the library's error codes would not spell out.
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        throw RigError(path + ": cannot open: " + std::strerror(errno));
    int err = 0;
    Sofa h(mysofa_load(path.c_str(), &err));
    // Both are tested: a handle that comes with an error code is refused too, and h frees it as
    // the exception unwinds.
    if (!h || err != MYSOFA_OK)
        throw RigError(path + ": " + loadReason(err));
    const std::string conventions = attribute(h->attributes, "Conventions");
    if (conventions != "SOFA")
        throw RigError(path + ": not a SOFA file (its Conventions attribute is \"" + conventions +
                       "\")");
    // Tested ahead of mysofa_check, so that a file of another convention is named by its kind
    // instead of failing with a general remark about attributes.
    const std::string kind = attribute(h->attributes, "SOFAConventions");
    if (kind != "SimpleFreeFieldHRIR")
        throw RigError(path + ": holds \"" + kind +
                       "\" data, not SimpleFreeFieldHRIR (head-related impulse responses)");
    if (const int c = mysofa_check(h.get()); c != MYSOFA_OK)
        throw RigError(path + ": " + checkReason(c));
    return h;
}

// Guards the index arithmetic of readDirections, delayOf and readSamples, which trust M, R and N
// without looking again; it has to run before them.
void checkShape(const MYSOFA_HRTF& h, const std::string& path)
{
    if (h.R != 2)
        throw RigError(path + ": " + std::to_string(h.R) +
                       " receivers; a binaural set has two ears");
    if (h.M < static_cast<unsigned>(kMinHrirDirections))
        throw RigError(
            path + ": " + std::to_string(h.M) + (h.M == 1 ? " measurement" : " measurements") +
            "; a decoder needs at least " + std::to_string(kMinHrirDirections) + " directions");
    if (h.N < 1 || h.N > static_cast<unsigned>(kMaxHrirLength))
        throw RigError(path + ": impulse responses of " + std::to_string(h.N) +
                       " samples; from 1 to " + std::to_string(kMaxHrirLength) + " are taken");
    // The arrays are read through raw pointers, so their element counts must match the dimensions
    // exactly.
    if (h.DataIR.elements != h.M * h.R * h.N || h.SourcePosition.elements != h.M * h.C ||
        h.DataSamplingRate.elements < 1)
        throw RigError(path + ": its dimensions do not agree with its data");
    // Only the first rate is used, for the whole set. NaN and infinity get a message of their own
    // before the range is checked.
    const double rate = h.DataSamplingRate.values[0];
    if (!std::isfinite(rate))
        throw RigError(path + ": its sample rate is not a finite number");
    checkRange(kHrirRateRange, rate, messageNumber(rate), path);
}

// The set's title; else its database and listener ("MIT KEMAR, normal
// pinna"); else the file's name.
std::string setName(MYSOFA_HRTF* h, const std::string& path)
{
    if (std::string title = attribute(h->attributes, "Title"); !title.empty())
        return title;
    std::string name = attribute(h->attributes, "DatabaseName");
    // The space goes in only when a database name precedes it, so a listener alone gives no
    // leading blank.
    if (std::string listener = attribute(h->attributes, "ListenerShortName"); !listener.empty())
        name += (name.empty() ? "" : " ") + listener;
    return name.empty() ? std::filesystem::path(path).filename().string() : name;
}

// Whole-sample delay of measurement m, ear e, from Data.Delay (one per ear,
// or one per measurement and ear).
int delayOf(const MYSOFA_HRTF& h, unsigned m, unsigned e, double rate, const std::string& path)
{
    // A file without delay data counts as having no delay at all.
    if (h.DataDelay.elements == 0)
        return 0;
    // With two ears, two elements mean one delay per ear and the index is e. Otherwise the third
    // measurement's right ear (m = 2, e = 1) reads element 2 * 2 + 1 = 5. For a single measurement
    // both forms give the same index.
    const unsigned i = h.DataDelay.elements == h.R ? e : m * h.R + e;
    if (i >= h.DataDelay.elements)
        throw RigError(path +
                       ": its delays are neither one per ear nor one per measurement and ear");
    const double d = h.DataDelay.values[i];
    // Has to come before the range test: NaN compares false with both limits and would reach
    // lround.
    if (!std::isfinite(d))
        throw RigError(path + ": " +
                       (h.DataDelay.elements == h.R ? std::string("the ")
                                                    : "measurement " + std::to_string(m + 1) + ", ") +
                       (e == 0 ? "left" : "right") + " ear's delay is not a finite number");
    // The limit grows with the rate: at 48000 Hz it is 0.1 * 48000 = 4800 samples.
    if (d < 0.0 || d > kMaxDelaySeconds * rate)
        throw RigError(path + ": delay " + messageNumber(d) + " samples is outside 0.." +
                       messageNumber(kMaxDelaySeconds * rate));
    // Rounded to the nearest sample, halves away from zero: 10.4 becomes 10 and 10.5 becomes 11.
    return static_cast<int>(std::lround(d));
}

// Expects cartesian positions, so mysofa_tocartesian must have run. Appends one azimuth and one
// elevation per measurement, in file order, which keeps their index equal to the measurement's.
void readDirections(const MYSOFA_HRTF& h, HrirSet& set, const std::string& path)
{
    for (unsigned m = 0; m < h.M; ++m) {
        const float* p = h.SourcePosition.values + 3 * m;
        const double x = p[0], y = p[1], z = p[2];
        const double r = std::sqrt(x * x + y * y + z * z);
        // A source at the origin has no direction, and r is the divisor below.
        if (!std::isfinite(r) || r <= 0.0)
            throw RigError(path + ": measurement " + std::to_string(m + 1) +
                           " has no source direction");
        // Angles are in radians and the distance is dropped. A source at (0, 1, 0), straight to
        // the left, gets azimuth pi/2 and elevation 0.
        set.azimuth.push_back(std::atan2(y, x));
        set.elevation.push_back(std::asin(z / r));
    }
}

// Works in two passes: the first finds the longest delay, which fixes the common length, and the
// second copies each response to its delayed place. Needs set.rate for the delay limit and the
// directions for its messages.
void readSamples(const MYSOFA_HRTF& h, HrirSet& set, const std::string& path)
{
    int longest = 0;
    for (unsigned m = 0; m < h.M; ++m)
        for (unsigned e = 0; e < 2; ++e)
            longest = std::max(longest, delayOf(h, m, e, set.rate, path));
    // Room for the most delayed response: 512 samples and a longest delay of 20 give every ear
    // 532.
    set.length = static_cast<int>(h.N) + longest;
    // The zeros stay as the silence before a delayed response and after one that ends early.
    set.samples.assign(static_cast<std::size_t>(h.M) * 2 * static_cast<std::size_t>(set.length),
                       0.0f);
    for (unsigned m = 0; m < h.M; ++m)
        for (unsigned e = 0; e < 2; ++e) {
            const float* in = h.DataIR.values + (static_cast<std::size_t>(m) * h.R + e) * h.N;
            // The ear's slot plus its delay. With length 532, the second measurement's right ear
            // delayed by 5 starts at (2 * 1 + 1) * 532 + 5 = 1601.
            float* out = set.samples.data() + (2 * static_cast<std::size_t>(m) + e) * set.length +
                         delayOf(h, m, e, set.rate, path);
            for (unsigned n = 0; n < h.N; ++n) {
                if (!std::isfinite(in[n]))
                    throw RigError(path + ": measurement " + std::to_string(m + 1) + " (" +
                                   directionText(set.azimuth[m], set.elevation[m]) + "), " +
                                   (e == 0 ? "left" : "right") + " ear: sample " +
                                   std::to_string(n + 1) + " is not a finite number");
                out[n] = in[n];
            }
        }
}

}  // namespace

HrirSet readSofa(const std::string& path)
{
    Sofa h = load(path);
    // Spherical positions become cartesian ones; x ahead, y left, z up are ours.
    mysofa_tocartesian(h.get());
    checkShape(*h, path);
    HrirSet set;
    set.origin = path;
    set.name = setName(h.get(), path);
    // Set before readSamples, which measures the delays against it.
    set.rate = h->DataSamplingRate.values[0];
    // Either sign is enough: the database named exactly "MIT", or "KEMAR" anywhere in the title.
    if (attribute(h->attributes, "DatabaseName") == "MIT" ||
        attribute(h->attributes, "Title").find("KEMAR") != std::string::npos)
        set.credit = kMitKemarCredit;
    readDirections(*h, set, path);
    readSamples(*h, set, path);
    return set;
}

HrirSet resampleHrirs(const HrirSet& set, double rate)
{
    checkRange(kHrirRateRange, rate, messageNumber(rate), "resampling " + set.origin);
    // An exact comparison: equal rates return a plain copy that never passes through the
    // resampler.
    if (rate == set.rate)
        return set;
    const auto from = static_cast<std::size_t>(set.length);
    const std::size_t to = resampledLength(from, set.rate, rate);
    // The copy carries over directions, names and credit; only rate, length and samples are
    // replaced below.
    HrirSet out = set;
    out.rate = rate;
    out.length = static_cast<int>(to);
    out.samples.assign(static_cast<std::size_t>(set.directions()) * 2 * to, 0.0f);
    // Each response is resampled on its own and written at the new stride: slot 2 * d + e, times
    // the new length.
    for (int d = 0; d < set.directions(); ++d)
        for (Ear e : {Ear::Left, Ear::Right})
            resampleImpulse(set.ir(d, e), from, set.rate, rate,
                            out.samples.data() +
                                (2 * static_cast<std::size_t>(d) + static_cast<std::size_t>(e)) * to,
                            set.origin);
    return out;
}

}  // namespace kivrig
