// HRTF sets read from SOFA files: Debian's default set in our convention,
// measurement delays applied, resampled to another rate, and hostile files (damaged, truncated,
// another convention, one measurement, a sample, position, rate or delay not a number) refused
// with the file and the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "RendererTestKit.h"
#include "RigError.h"
#include "files/SofaFile.h"

using namespace kivrig;
using renderertest::TempDir;

namespace {

// The path comes from a macro the build must define. File names are appended to it directly, so it
// has to end with a separator.
const std::string kFixtures = KIV_SOFA_FIXTURES;

// Sum of squares, gathered in double because an HRIR has hundreds of float samples and small tail
// terms would be rounded away in float. The sum grows with the sample rate, so a caller comparing
// two rates must divide by each rate first.
double energy(const float* x, int n)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += double(x[i]) * x[i];
    return e;
}

// Takes degrees, while the set holds radians. Rather than comparing angles, it compares the cosine
// of the angle between two directions on the sphere, which is largest for the closest pair. This
// needs no care at the ±180° seam, and at elevation 90° the azimuth drops out, since cos(el) is
// practically 0.
int nearest(const HrirSet& s, double azDeg, double elDeg)
{
    const double az = azDeg * std::numbers::pi / 180.0, el = elDeg * std::numbers::pi / 180.0;
    int best = 0;
    // Below the lowest possible cosine, -1, so the first direction is taken whatever it is. On a
    // tie the lower index stays.
    double bestCos = -2.0;
    for (int d = 0; d < s.directions(); ++d) {
        const double c = std::sin(el) * std::sin(s.elevation[d]) +
                         std::cos(el) * std::cos(s.elevation[d]) * std::cos(az - s.azimuth[d]);
        if (c > bestCos)
            bestCos = c, best = d;
    }
    return best;
}

// Time of the energy's centre, in samples.
double centroid(const float* x, int n)
{
    // Each index is weighted by its sample's energy: equal energy at samples 10 and 20 gives 15. A
    // silent response divides 0 by 0, and the resulting NaN fails EXPECT_NEAR.
    double t = 0.0;
    for (int i = 0; i < n; ++i)
        t += i * double(x[i]) * x[i];
    return t / energy(x, n);
}

// The strict comparison returns the earliest of equally large samples; the sign is ignored.
int peak(const float* x, int n)
{
    int p = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs(x[i]) > std::abs(x[p]))
            p = i;
    return p;
}

}  // namespace

TEST(RigSofa, DefaultSetReadsInOurConvention)
{
    if (!std::ifstream(kDefaultSofaPath))
        GTEST_SKIP() << "no " << kDefaultSofaPath << " (Debian package libmysofa1)";
    const HrirSet s = readSofa(kDefaultSofaPath);
    EXPECT_EQ(s.directions(), 710);
    EXPECT_EQ(s.rate, 44100.0);
    EXPECT_EQ(s.length, 512);
    EXPECT_EQ(s.name, "MIT KEMAR, normal pinna");
    EXPECT_EQ(s.credit, kMitKemarCredit);
    // Anticlockwise azimuth: a source at +90° is at the left ear, louder
    // there by far and earlier.
    for (auto [az, near, far] :
         {std::tuple{90.0, Ear::Left, Ear::Right}, {-90.0, Ear::Right, Ear::Left}}) {
        const int d = nearest(s, az, 0.0);
        // nearest() returns some index however far off it is, so this proves that a measurement
        // really lies there. It also pins the range of the azimuth: the right side must read -90°,
        // as 270° would fail.
        EXPECT_NEAR(s.azimuth[d] * 180.0 / std::numbers::pi, az, 1e-3);
        EXPECT_GT(energy(s.ir(d, near), s.length), 4.0 * energy(s.ir(d, far), s.length)) << az;
        EXPECT_LT(peak(s.ir(d, near), s.length), peak(s.ir(d, far), s.length)) << az;
    }
    // Straight up the azimuth has no meaning, so only the elevation is checked.
    const int up = nearest(s, 0.0, 90.0);
    EXPECT_NEAR(s.elevation[up], std::numbers::pi / 2, 1e-6);
}

TEST(RigSofa, MeasurementDelaysComeBeforeTheResponses)
{
    if (!std::ifstream(kDefaultSofaPath))
        GTEST_SKIP() << "no " << kDefaultSofaPath << " (Debian package libmysofa1)";
    const HrirSet plain = readSofa(kDefaultSofaPath);
    const HrirSet delayed =
        readSofa(kFixtures + "right-ear-delayed.sofa");  // right ear 10 samples late
    ASSERT_EQ(delayed.directions(), 3);
    // The set has one length for both ears, so delaying one ear lengthens both: with 512 samples
    // and a delay of 10, each response has 522. Asserted first because the loop below indexes by
    // this length.
    ASSERT_EQ(delayed.length, plain.length + 10);
    for (int d = 0; d < 3; ++d)
        for (int n = 0; n < delayed.length; ++n) {
            // The undelayed ear keeps its samples in place and is padded with zeros at the end,
            // here 512 to 521. Directions are matched by index, so the fixture's three must be the
            // default set's first three, in order.
            ASSERT_EQ(delayed.ir(d, Ear::Left)[n],
                      n < plain.length ? plain.ir(d, Ear::Left)[n] : 0.0f)
                << d << " " << n;
            // The delayed ear gets its zeros in front: sample 10 is the plain sample 0, and sample
            // 521 is the plain 511. Equality is exact because a whole-sample delay needs no
            // interpolation.
            ASSERT_EQ(delayed.ir(d, Ear::Right)[n], n < 10 ? 0.0f : plain.ir(d, Ear::Right)[n - 10])
                << d << " " << n;
        }
}

TEST(RigSofa, ResampledToTheSessionRate)
{
    if (!std::ifstream(kDefaultSofaPath))
        GTEST_SKIP() << "no " << kDefaultSofaPath << " (Debian package libmysofa1)";
    const HrirSet s = readSofa(kDefaultSofaPath);
    // At its own rate the set must come back bit for bit, not passed through a filter.
    EXPECT_EQ(resampleHrirs(s, 44100.0).samples, s.samples);
    const HrirSet r = resampleHrirs(s, 48000.0);
    EXPECT_EQ(r.rate, 48000.0);
    EXPECT_EQ(r.length, 558);  // 512 samples at 44.1 kHz, ceil(512 * 48000 / 44100)
    ASSERT_EQ(r.directions(), s.directions());
    // Front, left, and behind to the right below the horizon. The indices are found in the
    // original set and used in both, so resampling must keep the order of directions.
    for (int d : {nearest(s, 0, 0), nearest(s, 90, 0), nearest(s, -135, -30)})
        for (Ear e : {Ear::Left, Ear::Right}) {
            // The onset stays in time (the resampler's delay removed) and the
            // energy per second stays the same.
            EXPECT_NEAR(centroid(r.ir(d, e), r.length),
                        centroid(s.ir(d, e), s.length) * 48000.0 / 44100.0, 0.5);
            // The same waveform at 48 kHz has about 1.088 times as many samples and so a larger
            // sum of squares; dividing by the rate cancels this.
            EXPECT_NEAR(energy(r.ir(d, e), r.length) / 48000.0 /
                            (energy(s.ir(d, e), s.length) / 44100.0),
                        1.0, 0.02);
        }
    EXPECT_THROW(resampleHrirs(s, 1000.0), RigError);
}

TEST(RigSofa, HostileFilesRefusedWithTheFileAndTheReason)
{
    TempDir dir;
    std::ofstream(dir / "text.sofa") << "Conventions: SOFA\n";
    std::ofstream(dir / "empty.sofa");
    // The two damaged copies can be made only where the default set is installed; the loop below
    // passes over them otherwise.
    if (std::ifstream whole{kDefaultSofaPath, std::ios::binary}) {
        const std::string bytes{std::istreambuf_iterator<char>(whole), {}};
        std::ofstream(dir / "truncated.sofa", std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
        std::ofstream(dir / "head.sofa", std::ios::binary) << bytes.substr(0, 4096);
    }
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {dir / "missing.sofa", "cannot open: No such file or directory"},
        {dir / "text.sofa", "not a SOFA file, or a damaged one (truncated?)"},
        {dir / "empty.sofa", "not a SOFA file, or a damaged one (truncated?)"},
        {dir / "truncated.sofa", "not a SOFA file, or a damaged one (truncated?)"},
        {dir / "head.sofa", "not a SOFA file, or a damaged one (truncated?)"},
        {kFixtures + "general-fir.sofa",
         "holds \"GeneralFIR\" data, not SimpleFreeFieldHRIR (head-related impulse responses)"},
        {kFixtures + "one-measurement.sofa",
         "1 measurement; a decoder needs at least 3 directions"},
        {kFixtures + "delay-too-long.sofa", "delay 1e+06 samples is outside 0..4410"},
        {kFixtures + "not-a-number.sofa", "measurement 2 (azimuth 6.4°, elevation -40°), left ear: "
                                          "sample 6 is not a finite number"},
        {kFixtures + "other-conventions.sofa",
         "not a SOFA file (its Conventions attribute is \"CF-1.6\")"},
        {kFixtures + "position-not-a-number.sofa", "measurement 2 has no source direction"},
        {kFixtures + "rate-not-a-number.sofa", "its sample rate is not a finite number"},
        {kFixtures + "delay-not-a-number.sofa", "the left ear's delay is not a finite number"},
    };
    for (const Case& c : cases) {
        // The missing file is exempt from the skip, since being absent is what it tests.
        if (!std::ifstream(c.path) && c.path.find("missing") == std::string::npos)
            continue;  // no default set to damage
        // Only RigError counts as a refusal. Another exception type would escape the loop and fail
        // the test.
        try {
            readSofa(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const RigError& e) {
            // The whole message is compared, so rewording a reason in the reader means changing it
            // here too.
            EXPECT_EQ(std::string(e.what()), c.path + ": " + c.reason) << c.path;
        }
    }
}
