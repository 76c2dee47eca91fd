// The headphone equalisation of `design --binaural`: a file at another rate
// than the decoder's resampled to the same response as one made at the
// decoder's rate, a stereo file equalising each ear, filters too short for
// the set warned of however long the equalisation makes them, and hostile
// files refused with the file and the reason, nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "BinauralJob.h"
#include "RendererTestKit.h"
#include "design/BinauralEvaluation.h"
#include "design/HrtfBins.h"

using kivdesign::BinauralJob;
using kivdesign::BinauralReport;
using renderertest::Audio;
using renderertest::TempDir;

namespace {

constexpr double kDesignRate = 44100.0;  // the default set's own: no HRIRs resampled

#define NEED_DEFAULT_SET()                                                                         \
    if (!std::ifstream(kivrig::kDefaultSofaPath))                                                  \
        GTEST_SKIP() << "no " << kivrig::kDefaultSofaPath << " (Debian package libmysofa1)";

void writeWav(const std::string& path, int rate, int channels, std::vector<float> samples)
{
    renderertest::writeAudio(path, Audio{channels, rate, 0, std::move(samples)},
                             SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// One equalisation, made alike at any rate from its continuous form: a
// pass-through 10 ms late (on a sample at 48 and 44.1 kHz), plus a
// Gaussian burst of 3 kHz there that doubles the level at 3 kHz (+6 dB)
// and has nothing left near either rate's Nyquist frequency.
std::vector<float> peakingEq(int rate)
{
    constexpr double delay = 0.010, tau = 0.0003, f0 = 3000.0;
    const double a = 2.0 / (tau * std::sqrt(std::numbers::pi));
    std::vector<float> taps(static_cast<std::size_t>(std::lround(2 * delay * rate)));
    for (std::size_t n = 0; n < taps.size(); ++n) {
        const double t = static_cast<double>(n) / rate - delay;
        taps[n] = static_cast<float>(a / rate * std::exp(-(t / tau) * (t / tau)) *
                                     std::cos(2 * std::numbers::pi * f0 * t));
    }
    taps[static_cast<std::size_t>(std::lround(delay * rate))] += 1.0f;
    return taps;
}

BinauralReport design(const std::string& eqFile, int taps = 128)
{
    BinauralJob job;
    job.rate = kDesignRate;
    job.request.order = 1;
    job.request.length = taps;
    job.headphoneEqFile = eqFile;
    std::string error;
    const auto report = kivdesign::runBinauralDesign(job, &error);
    EXPECT_TRUE(report) << error;
    return report ? *report : BinauralReport{};
}

// Third-octave band levels (dB), 100 Hz to 16 kHz, of one filter.
std::vector<double> bandLevels(const kivrig::BinauralDecoder& d, kivrig::Ear e, int c)
{
    constexpr int size = 8192;
    kivrig::RealFft fft(size);
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(fft.bins()));
    fft.forward(d.filter(e, c), d.length, bins.data());
    std::vector<double> levels;
    for (double centre : kivrig::thirdOctaveCentres()) {
        const double lo = centre * std::pow(2.0, -1.0 / 6), hi = centre * std::pow(2.0, 1.0 / 6);
        double energy = 0.0;
        for (std::size_t k = 0; k < bins.size(); ++k)
            if (const double f = static_cast<double>(k) * d.rate / size; f >= lo && f < hi)
                energy += std::norm(bins[k]);
        levels.push_back(10.0 * std::log10(energy + 1e-30));
    }
    return levels;
}

}  // namespace

// The tolerance: 0.01 dB in every third-octave band from 100 Hz to 16 kHz,
// for every filter, between a file resampled by libsoxr and one made at the
// decoder's rate (about 1e-4 dB apart here; a resampled filter whose gain
// were not corrected would be 0.74 dB off).
TEST(RigHeadphoneEq, ResampledFileGivesTheResponseOfOneMadeAtTheDecodersRate)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    writeWav(dir / "eq48.wav", 48000, 1, peakingEq(48000));
    writeWav(dir / "eq44.wav", 44100, 1, peakingEq(44100));
    const BinauralReport resampled = design(dir / "eq48.wav"), made = design(dir / "eq44.wav"),
                         plain = design("");
    ASSERT_EQ(resampled.decoder.length, made.decoder.length);
    EXPECT_EQ(resampled.headphoneEqRate, 48000.0);
    std::ostringstream summary;
    kivdesign::printBinauralSummary(summary, resampled, "");
    EXPECT_NE(summary.str().find("headphone equalisation: eq48.wav, one response for both ears, "
                                 "at 48000 Hz resampled to 44100 Hz\n"),
              std::string::npos)
        << summary.str();
    const std::vector<double> centres = kivrig::thirdOctaveCentres();
    const auto at3k = static_cast<std::size_t>(
        std::min_element(centres.begin(), centres.end(),
                         [](double a, double b) { return std::abs(a - 3150) < std::abs(b - 3150); }) -
        centres.begin());
    double worst = 0.0;
    for (kivrig::Ear e : {kivrig::Ear::Left, kivrig::Ear::Right})
        for (int c = 0; c < made.decoder.componentCount(); ++c) {
            const auto a = bandLevels(resampled.decoder, e, c), b = bandLevels(made.decoder, e, c),
                       p = bandLevels(plain.decoder, e, c);
            for (std::size_t k = 0; k < a.size(); ++k)
                worst = std::max(worst, std::abs(a[k] - b[k]));
            // The equalisation is there: its peak lifts the 3.15 kHz band.
            EXPECT_GT(a[at3k] - p[at3k], 3.0) << c;
        }
    EXPECT_LT(worst, 0.01);
}

TEST(RigHeadphoneEq, StereoFileEqualisesEachEar)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    writeWav(dir / "ears.wav", 44100, 2, {1.0f, 0.5f, 0.0f, 0.25f});  // left: 1 0; right: .5 .25
    const BinauralReport eq = design(dir / "ears.wav"), plain = design("");
    ASSERT_EQ(eq.decoder.length, plain.decoder.length + 1);
    EXPECT_EQ(eq.headphoneEqChannels, 2);
    for (int c = 0; c < plain.decoder.componentCount(); ++c)
        for (int n = 0; n < eq.decoder.length; ++n) {
            const float* l = plain.decoder.filter(kivrig::Ear::Left, c);
            const float* r = plain.decoder.filter(kivrig::Ear::Right, c);
            const bool in = n < plain.decoder.length;
            ASSERT_NEAR(eq.decoder.filter(kivrig::Ear::Left, c)[n], in ? l[n] : 0.0, 1e-6) << n;
            ASSERT_NEAR(eq.decoder.filter(kivrig::Ear::Right, c)[n],
                        (in ? 0.5 * r[n] : 0.0) + (n > 0 ? 0.25 * r[n - 1] : 0.0), 1e-6)
                << n;
        }
}

// The set's responses hold 99 % of their energy within 107 taps: 64 are
// too few, however long the equalisation makes the filters.
TEST(RigHeadphoneEq, ShortFiltersAreWarnedOfThoughTheEqualisationLengthensThem)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    writeWav(dir / "eq44.wav", 44100, 1, peakingEq(44100));
    const BinauralReport r = design(dir / "eq44.wav", 64);
    EXPECT_EQ(r.decoder.length, 64 + 882 - 1);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].rfind("filters of 64 taps end before the HRTF set's responses do", 0),
              0u)
        << r.warnings[0];
}

TEST(RigHeadphoneEq, HostileFilesRefusedWithTheFileAndTheReason)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    std::ofstream(dir / "empty.wav");
    std::ofstream(dir / "text.wav") << "RIFF, but no more than that\n";
    writeWav(dir / "no-samples.wav", 44100, 1, {});
    writeWav(dir / "nan.wav", 44100, 1, {1.0f, 0.5f, std::nanf("")});
    writeWav(dir / "inf-right.wav", 44100, 2, {1.0f, 1.0f, 0.0f, INFINITY});
    writeWav(dir / "three.wav", 44100, 3, {1.0f, 1.0f, 1.0f});
    writeWav(dir / "silent.wav", 44100, 1, std::vector<float>(64, 0.0f));
    writeWav(dir / "slow.wav", 4000, 1, {1.0f});
    writeWav(dir / "long.wav", 44100, 1, std::vector<float>(16385, 0.01f));
    writeWav(dir / "long-after.wav", 22050, 1, std::vector<float>(8193, 0.01f));
    const std::pair<std::string, std::string> cases[] = {
        {"missing.wav", "cannot open: No such file or directory"},
        {"empty.wav", "not a sound file libsndfile reads"},
        {"text.wav", "not a sound file libsndfile reads"},
        {"no-samples.wav", "holds no samples"},
        {"nan.wav", "sample 3 is not a finite number"},
        {"inf-right.wav", "right channel, sample 2 is not a finite number"},
        {"three.wav", "3 channels; a headphone equalisation is one impulse response for both ears "
                      "(mono) or one per ear (stereo: left, right)"},
        {"silent.wav", "holds only silence; as a headphone equalisation it would mute the decoder"},
        {"slow.wav", "sample rate 4000 Hz is outside 8000..384000 Hz"},
        {"long.wav", "16385 samples; from 1 to 16384 are taken"},
        {"long-after.wav", "8193 samples (16386 at 44100 Hz); from 1 to 16384 are taken"},
    };
    for (const auto& [name, reason] : cases) {
        BinauralJob job;
        job.rate = kDesignRate;
        job.request.order = 1;
        job.request.length = 32;
        job.headphoneEqFile = dir / name;
        job.output = dir / "out.json";
        std::string error;
        EXPECT_FALSE(kivdesign::runBinauralDesign(job, &error)) << name;
        EXPECT_EQ(error.rfind(dir / name + ": " + reason, 0), 0u) << error;
        EXPECT_FALSE(std::filesystem::exists(job.output)) << name;
    }
}
