// Binaural decoders designed from Debian's default HRTF set and measured
// against it on directions held out of the design: the targets of each
// method, the horizontal second order of W X Y U V, the diffuse-field
// constraint, the decoder file both ways and its refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

#include "RendererTestKit.h"
#include "RigError.h"
#include "design/BinauralDesign.h"
#include "design/BinauralEvaluation.h"
#include "design/HrtfBins.h"
#include "files/BinauralJson.h"
#include "files/SofaFile.h"

using namespace kivrig;
using renderertest::TempDir;

namespace {

// The set's 512 taps halved: enough for its responses (whose energy is in
// their first 200), and half the work.
constexpr int kTestTaps = 256;

// The set is read once, on first use, and shared by the tests. The pointer refers to a static
// object, so it stays valid between tests; it is null when the file cannot be opened.
const HrirSet* defaultSet()
{
    static const std::optional<HrirSet> set = []() -> std::optional<HrirSet> {
        if (!std::ifstream(kDefaultSofaPath))
            return std::nullopt;
        return readSofa(kDefaultSofaPath);
    }();
    return set ? &*set : nullptr;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. It also declares `set`, so it goes once into a test, before the first use
// of that name.
#define NEED_DEFAULT_SET()                                                                         \
    const HrirSet* set = defaultSet();                                                             \
    if (!set)                                                                                      \
        GTEST_SKIP() << "no " << kDefaultSofaPath << " (Debian package libmysofa1)";

// Designs a decoder from one part of the set's directions and measures it on the rest, so that the
// figures show how it does between the directions it was fitted to.
BinauralFigures heldOutFigures(const HrirSet& set, BinauralMethod m, int order, bool horizontal,
                               bool constrained = false)
{
    std::vector<int> train, test;
    // The split depends on the direction's index alone, so the methods and orders compared below
    // are judged on the same directions.
    for (int d = 0; d < set.directions(); ++d)
        (heldOut(d) ? test : train).push_back(d);
    BinauralRequest r;
    r.method = m;
    r.order = order;
    r.horizontal = horizontal;
    r.covarianceConstraint = constrained;
    r.length = kTestTaps;
    return evaluateBinaural(designBinaural(subset(set, train), r), subset(set, test));
}

}  // namespace

TEST(RigBinaural, MagLsMeetsItsTargetsOnHeldOutDirections)
{
    NEED_DEFAULT_SET();
    const BinauralFigures ls3 = heldOutFigures(*set, BinauralMethod::LeastSquares, 3, false);
    const BinauralFigures mag3 = heldOutFigures(*set, BinauralMethod::MagLS, 3, false);
    const BinauralFigures mag1 = heldOutFigures(*set, BinauralMethod::MagLS, 1, false);
    const BinauralFigures vls1 = heldOutFigures(*set, BinauralMethod::VirtualSpeakers, 1, false);
    // The share of directions within 50 µs, checked below, means little unless enough held-out
    // directions lie in the horizontal plane.
    EXPECT_GT(mag3.heldOutHorizontal, 10);
    // MagLS has to halve the least-squares error in the high range, not merely beat it.
    EXPECT_LT(mag3.magnitudeErrorHighDb, 0.5 * ls3.magnitudeErrorHighDb);
    EXPECT_GE(mag3.itdWithin50UsHorizontal, 0.9)
        << "90th percentile " << mag3.itdErrorHorizontalP90Us << " µs";
    EXPECT_LT(mag1.magnitudeErrorHighDb, vls1.magnitudeErrorHighDb);
    // Higher orders come nearer the set.
    EXPECT_LT(mag3.magnitudeErrorDb, mag1.magnitudeErrorDb);
}

TEST(RigBinaural, HorizontalSecondOrderTakesWXYUV)
{
    NEED_DEFAULT_SET();
    BinauralRequest r;
    r.order = 2;
    r.horizontal = true;
    r.length = kTestTaps;
    const BinauralDecoder d = designBinaural(*set, r);
    // In ACN, degree l and index m have the number l(l+1)+m, and the horizontal set keeps m = -l
    // and m = l. Degree 2 thus gives 6-2 = 4 and 6+2 = 8, while 2, 5, 6 and 7 drop out.
    EXPECT_EQ(d.components, (std::vector<int>{0, 1, 3, 4, 8}));  // W Y X V U
    // This is a second design, fitted without the held-out directions; the one above used the
    // whole set and serves only for its component list.
    const BinauralFigures f = heldOutFigures(*set, BinauralMethod::MagLS, 2, true);
    EXPECT_EQ(f.heldOut, f.heldOutHorizontal);  // measured in the plane it reproduces
    EXPECT_LT(f.magnitudeErrorHighDb,
              0.5 *
                  heldOutFigures(*set, BinauralMethod::LeastSquares, 2, true).magnitudeErrorHighDb);
    EXPECT_GE(f.itdWithin50UsHorizontal, 0.8);
}

namespace {

// Per third-octave band from 2.5 kHz up: each ear's energy in a diffuse
// field (the weighted mean over the set's directions) and the ears'
// coherence, of the decoder's responses (or the set's own, without one).
struct Diffuse {
    // Energies are indexed by ear, then by band; coherence uses the same band index.
    std::vector<double> energyDb[2], coherence;
};

// Sums each ear's power and the product of the two ears over the directions, bin by bin, then
// gathers the bins into bands. The decoder and the set go through the same directions, weights and
// bins, so their results can be compared band by band.
Diffuse diffuseField(const HrirSet& set, const BinauralDecoder* d)
{
    // Long enough for the set's 512 taps, with zeros after them. The copy of the set's responses
    // below has no bound of its own and needs set.length to be at most this size.
    const int size = 1024;
    RealFft fft(size);
    const Eigen::VectorXd w = sphereWeights(set);
    std::vector<double> e[2], cross(static_cast<std::size_t>(fft.bins()), 0.0), crossIm(cross);
    e[0] = e[1] = cross;
    std::vector<std::complex<double>> s[2];
    for (int q = 0; q < set.directions(); ++q) {
        for (int ear = 0; ear < 2; ++ear) {
            std::vector<double> x(static_cast<std::size_t>(size), 0.0);
            if (d) {
                double y[kMaxComponents];
                // Fills y by ACN number, whereas the filters are stored by position in the
                // component list. For W Y X V U, position 4 therefore takes its weight from y[8].
                sn3dAll(d->order, set.azimuth[q], set.elevation[q], y);
                for (int c = 0; c < d->componentCount(); ++c)
                    for (int n = 0; n < std::min(d->length, size); ++n)
                        x[n] += y[d->components[c]] * d->filter(static_cast<Ear>(ear), c)[n];
            } else {
                std::copy(set.ir(q, static_cast<Ear>(ear)),
                          set.ir(q, static_cast<Ear>(ear)) + set.length, x.begin());
            }
            s[ear].resize(static_cast<std::size_t>(fft.bins()));
            fft.forward(x.data(), size, s[ear].data());
        }
        // Power adds up without phase, but the product of the ears keeps its phase, so directions
        // with differing phases between the ears partly cancel. That cancellation is what lowers
        // the coherence.
        for (std::size_t k = 0; k < cross.size(); ++k) {
            e[0][k] += w(q) * std::norm(s[0][k]);
            e[1][k] += w(q) * std::norm(s[1][k]);
            const std::complex<double> c = s[0][k] * std::conj(s[1][k]);
            cross[k] += w(q) * c.real();
            crossIm[k] += w(q) * c.imag();
        }
    }
    Diffuse out;
    for (double centre : thirdOctaveCentres()) {
        if (centre < 2500.0)
            continue;
        double b[2] = {0, 0}, re = 0, im = 0;
        for (std::size_t k = 0; k < cross.size(); ++k) {
            const double f = static_cast<double>(k) * set.rate / size;
            // A band reaches a sixth of an octave to either side of its centre, with the upper
            // edge left out so that no bin at a shared edge counts twice. At 48 kHz the band at
            // 2500 Hz runs from about 2227 to 2806 Hz and takes bins 48 to 59.
            if (f < centre * std::pow(2.0, -1.0 / 6) || f >= centre * std::pow(2.0, 1.0 / 6))
                continue;
            b[0] += e[0][k], b[1] += e[1][k], re += cross[k], im += crossIm[k];
        }
        // The sum is not divided by the number of bins, so the level has an arbitrary offset; it
        // cancels when two results from the same set are compared.
        for (int ear = 0; ear < 2; ++ear)
            out.energyDb[ear].push_back(10 * std::log10(b[ear]));
        // The magnitude of the summed product over the geometric mean of the energies lies between
        // 0 and 1. With energies 4 and 1 and a product of 0 + 1i it is 1/2. Taking the imaginary
        // part in as well keeps a constant phase between the ears from counting as lost coherence.
        out.coherence.push_back(std::hypot(re, im) / std::sqrt(b[0] * b[1]));
    }
    return out;
}

}  // namespace

TEST(RigBinaural, CovarianceConstraintKeepsTheDiffuseFieldOfTheSet)
{
    NEED_DEFAULT_SET();
    BinauralRequest r;
    r.order = 1;
    r.length = kTestTaps;
    const Diffuse own = diffuseField(*set, nullptr);
    // The request is reused further down, so this design has to come before the constraint is
    // switched on.
    r.method = BinauralMethod::LeastSquares;
    const BinauralDecoder leastSquares = designBinaural(*set, r);
    const Diffuse ls = diffuseField(*set, &leastSquares);
    r.method = BinauralMethod::MagLS;
    r.covarianceConstraint = true;
    const BinauralDecoder constrained = designBinaural(*set, r);
    const Diffuse c = diffuseField(*set, &constrained);
    for (std::size_t b = 0; b < own.coherence.size(); ++b) {
        for (int ear = 0; ear < 2; ++ear) {
            EXPECT_NEAR(c.energyDb[ear][b], own.energyDb[ear][b], 1.0)
                << "band " << b << " ear " << ear;
            // Least squares at first order loses most of the energy up there.
            EXPECT_LT(ls.energyDb[ear][b], own.energyDb[ear][b] - 3.0)
                << "band " << b << " ear " << ear;
        }
        EXPECT_NEAR(c.coherence[b], own.coherence[b], 0.1) << "band " << b;
    }
}

TEST(RigBinaural, DecoderFileReadsBackAsWritten)
{
    NEED_DEFAULT_SET();
    BinauralRequest r;
    r.order = 2;
    r.length = 64;
    r.covarianceConstraint = true;
    BinauralDecoder d = designBinaural(*set, r);
    // Figures are attached so that the text is written with them present; the reader has to cope
    // with that part too.
    d.figures = BinauralFigures{};
    const std::string text = formatBinauralJson(d);
    EXPECT_TRUE(isBinauralJson(text));
    const BinauralDecoder back = parseBinauralJson(text, "d.json");
    EXPECT_EQ(back.filters, d.filters);  // to the bit
    EXPECT_EQ(back.components, d.components);
    EXPECT_EQ(back.length, 64);
    EXPECT_EQ(back.rate, set->rate);
    // The request names no method, so this also pins MagLS as the default.
    EXPECT_EQ(back.method, BinauralMethod::MagLS);
    EXPECT_TRUE(back.covarianceConstraint);
    EXPECT_EQ(back.hrtfName, set->name);
    EXPECT_EQ(back.hrtfCredit, kMitKemarCredit);
}

TEST(RigBinaural, DecoderFileRefusals)
{
    NEED_DEFAULT_SET();
    BinauralRequest r;
    r.order = 1;
    r.length = 16;
    const nlohmann::json good = nlohmann::json::parse(formatBinauralJson(designBinaural(*set, r)));
    struct Case {
        // Edits a copy of a valid decoder in place, one fault per case, so the reason can only
        // come from that edit.
        std::function<void(nlohmann::json&)> spoil;
        // The message without the file name, which the check below puts in front.
        std::string reason;
    };
    // The indices in the edits count from zero, but messages count taps from one: [2][3] is
    // reported as component 2, tap 4. Writing 0 over the second component leaves 0, 0, 2, 3, a
    // duplicate. Order 4 is refused for itself, before the component list is held against it. The
    // tap count 1e9 is stored as a floating-point number, which is why its message ends in ".0".
    const Case cases[] = {
        {[](auto& j) { j["Decoder"]["Kind"] = "rig"; },
         "Decoder: not a binaural decoder (its Kind is not \"binaural\")"},
        {[](auto& j) { j["Decoder"]["Filters"]["Left"][2][3] = nullptr; },
         "Decoder: Filters Left, component 2, tap 4: tap null is outside -100..100"},
        {[](auto& j) { j["Decoder"]["Filters"]["Right"][0][0] = 1e300; },
         "Decoder: Filters Right, component 0, tap 1: tap 1e+300 is outside -100..100"},
        {[](auto& j) { j["Decoder"]["Filters"]["Right"][1].erase(0); },
         "Decoder: Filters Right, component 1: not 16 taps"},
        {[](auto& j) { j["Decoder"]["Filters"].erase("Left"); },
         "Decoder: Filters Left: not a list of 4 filters, one per component"},
        {[](auto& j) { j["Decoder"]["Components"][1] = 0; },
         "Decoder: component 0 is listed twice"},
        {[](auto& j) { j["Decoder"]["Components"][3] = 4; },
         "Decoder: component 4 is not an ACN number of order 1 (0 to 3)"},
        {[](auto& j) { j["Decoder"]["Order"] = 4; },
         "Decoder: Order 4 is not a whole number from 1 to 3"},
        {[](auto& j) { j["Decoder"]["SampleRate"] = 0; },
         "Decoder: SampleRate: sample rate 0 Hz is outside 8000..384000 Hz"},
        {[](auto& j) { j["Decoder"]["Method"] = "allrad"; },
         "Decoder: Method \"allrad\" is none of ls, vls or magls"},
        {[](auto& j) { j["Decoder"]["Taps"] = 1e9; },
         "Decoder: Taps 1000000000.0 is not a whole number from 1 to 65536"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.spoil(j);
        try {
            parseBinauralJson(j.dump(), "d.json");
            // Reached only if the reader accepted the spoilt text; without this line a missing
            // refusal would pass unnoticed.
            ADD_FAILURE() << c.reason << ": read";
        } catch (const RigError& e) {
            EXPECT_EQ(std::string(e.what()), "d.json: " + c.reason);
        }
    }
}

TEST(RigBinaural, DesignCommandWritesTheDecoderOrRefusesTheSet)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    const auto ok = renderertest::runRenderer({"design", "--binaural", "--order", "1", "--taps",
                                               "128", "--rate", "48000", "-o", dir / "b.json"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    // The design ran at a rate other than the set's own, and the output has to say so.
    EXPECT_NE(ok.out.find("resampled to 48000 Hz"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find(kMitKemarCredit), std::string::npos) << ok.out;
    const BinauralDecoder d = readBinauralJson(dir / "b.json");
    EXPECT_EQ(d.rate, 48000.0);
    EXPECT_EQ(d.length, 128);
    EXPECT_EQ(d.componentCount(), 4);
    EXPECT_NE(renderertest::slurp(dir / "b.json").find("\"Figures\""), std::string::npos);

    // The file name is appended directly, so the fixture path must end with a separator.
    const std::string bad = std::string(KIV_SOFA_FIXTURES) + "one-measurement.sofa";
    const auto refused =
        renderertest::runRenderer({"design", "--binaural", "--sofa", bad, "-o", dir / "c.json"});
    // A set that cannot be used exits with 1, whereas options that contradict each other, as in
    // the run with --speakers below, exit with 2.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(bad + ": 1 measurement;"), std::string::npos) << refused.err;
    // The counterpart of the 32-tap run below: 128 taps must not bring up the warning about
    // filters that end too early.
    EXPECT_EQ(ok.err.find("warning"), std::string::npos) << ok.err;
    // Even with -q the warning goes to stderr, and the design still succeeds.
    const auto shortTaps =
        renderertest::runRenderer({"design", "-q", "--binaural", "--taps", "32"});
    EXPECT_EQ(shortTaps.exitCode, 0) << shortTaps.err;
    EXPECT_NE(
        shortTaps.err.find("warning: filters of 32 taps end before the HRTF set's responses do"),
        std::string::npos)
        << shortTaps.err;
    const auto mixed =
        renderertest::runRenderer({"design", "--binaural", "--speakers", "0,90,180,270"});
    EXPECT_EQ(mixed.exitCode, 2);
    // The refused run named c.json, so its absence shows that a refusal writes no file.
    EXPECT_EQ(dir.files(), (std::set<std::string>{"b.json"}));
}

TEST(RigBinaural, HeadphoneEqualisationFollowsTheDecoder)
{
    NEED_DEFAULT_SET();
    BinauralRequest r;
    r.order = 1;
    r.length = 32;
    const BinauralDecoder plain = designBinaural(*set, r);
    r.headphoneEq = {0.5f, 0.25f};
    r.headphoneEqName = "eq.wav";
    const BinauralDecoder eq = designBinaural(*set, r);
    // Convolving N taps with M gives N + M - 1: here 32 + 2 - 1 = 33.
    ASSERT_EQ(eq.length, plain.length + 1);
    EXPECT_EQ(eq.headphoneEq, "eq.wav");
    for (Ear e : {Ear::Left, Ear::Right})
        for (int c = 0; c < plain.componentCount(); ++c)
            for (int n = 0; n < eq.length; ++n) {
                const float* p = plain.filter(e, c);
                // The convolution written out for two taps, with both ends guarded against reading
                // outside the plain filter. Tap 0 is 0.5 p[0] alone, tap 1 is 0.5 p[1] + 0.25
                // p[0], and the added tap 32 is 0.25 p[31] alone.
                const double want =
                    (n < plain.length ? 0.5 * p[n] : 0.0) + (n > 0 ? 0.25 * p[n - 1] : 0.0);
                EXPECT_NEAR(eq.filter(e, c)[n], want, 1e-6) << c << " " << n;
            }

    // From a file: a mono WAV at the decoder's rate, or at another resampled to it.
    TempDir dir;
    for (int rate : {48000, 44100}) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f =
            sf_open((dir / ("eq" + std::to_string(rate) + ".wav")).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const float taps[2] = {0.5f, 0.25f};
        sf_writef_float(f, taps, 2);
        // Closing completes the file, which the command below opens from another process.
        sf_close(f);
    }
    const auto ok =
        renderertest::runRenderer({"design", "-q", "--binaural", "--order", "1", "--taps", "32",
                                   "--headphone-eq", dir / "eq48000.wav", "-o", dir / "b.json"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(readBinauralJson(dir / "b.json").length, 33);
    const auto resampled =
        renderertest::runRenderer({"design", "--binaural", "--order", "1", "--taps", "32",
                                   "--headphone-eq", dir / "eq44100.wav", "-o", dir / "c.json"});
    ASSERT_EQ(resampled.exitCode, 0) << resampled.err;
    // 2 × 48000 / 44100 is about 2.18, rounded up to 3 taps, and 32 + 3 - 1 = 34.
    EXPECT_EQ(readBinauralJson(dir / "c.json").length, 34);  // 2 taps at 44.1 kHz are 3 at 48
    EXPECT_NE(resampled.out.find("headphone equalisation: eq44100.wav, one response for both "
                                 "ears, at 44100 Hz resampled to 48000 Hz"),
              std::string::npos)
        << resampled.out;
}

TEST(RigBinaural, PlotDrawsTheDecoderAgainstItsSet)
{
    NEED_DEFAULT_SET();
    TempDir dir;
    BinauralRequest r;
    r.order = 2;
    r.length = kTestTaps;
    writeBinauralJson(designBinaural(*set, r), dir / "b.json");
    const auto ok = renderertest::runRenderer(
        {"plot", dir / "b.png", "--decoder", dir / "b.json", "--csv", dir / "b.csv"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    // The PNG signature starts with a byte that is not text, and the three letters follow it.
    EXPECT_EQ(renderertest::slurp(dir / "b.png").substr(1, 3), "PNG");
    // The set's licence asks its authors to be cited wherever its data is used.
    EXPECT_NE(ok.out.find(kMitKemarCredit), std::string::npos) << ok.out;
    // The credit stands on a line of its own behind "# ", so the row count below passes over it.
    EXPECT_NE(renderertest::slurp(dir / "b.csv").find("# " + std::string(kMitKemarCredit) + "\n"),
              std::string::npos);
    // One row per direction of the set; the source at the left (azimuth
    // 90°) reaches the left ear first and louder, in the decoder as in the set.
    std::istringstream csv(renderertest::slurp(dir / "b.csv"));
    std::string line;
    int rows = 0;
    bool left = false;
    while (std::getline(csv, line)) {
        // rfind with position 0 matches only at the start of the line, which picks the row for
        // azimuth 90 and elevation 0.
        if (line.rfind("90,0,", 0) == 0) {
            double v[4];
            // sscanf returns the number of values converted, so a row with fewer than four fails
            // here before v is used.
            ASSERT_EQ(std::sscanf(line.c_str(), "90,0,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]),
                      4)
                << line;
            EXPECT_GT(v[0], 6.0);  // ILD, dB
            EXPECT_GT(v[1], 6.0);
            EXPECT_NEAR(v[2], v[3], 50.0);  // ITD, µs
            // A positive difference means the left ear leads, so the sign is checked along with
            // the size.
            EXPECT_GT(v[2], 500.0);
            left = true;
        }
        // Data rows start with a digit or a minus sign, while comment and heading lines do not.
        // The cast is needed because isdigit is undefined for negative char values.
        rows += std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-';
    }
    EXPECT_EQ(rows, set->directions());
    // Without this, a table lacking the row at the left would skip the checks inside the loop and
    // still pass.
    EXPECT_TRUE(left);

    const std::string bad = std::string(KIV_SOFA_FIXTURES) + "general-fir.sofa";
    const auto refused = renderertest::runRenderer(
        {"plot", dir / "c.png", "--decoder", dir / "b.json", "--sofa", bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(bad + ": holds \"GeneralFIR\" data"), std::string::npos)
        << refused.err;
    // A plot given only a set and no decoder is a usage error, hence 2 and not the 1 of the
    // unusable set above.
    EXPECT_EQ(renderertest::runRenderer({"plot", dir / "d.png", "--sofa", bad}).exitCode, 2);
    // Neither c.png nor d.png may exist after the two failed runs.
    EXPECT_EQ(dir.files(), (std::set<std::string>{"b.json", "b.png", "b.csv"}));
}
