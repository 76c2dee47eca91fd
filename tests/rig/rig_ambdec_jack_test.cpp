// Our decoder beside AmbDec itself: ambdec_cli runs each of Debian's presets
// on the test's own JACK dummy server, a JACK client of the test's plays
// impulses and noise into it and records its speaker feeds, and the same
// signals decoded by a RigDecoder from the same preset file must agree with
// them per speaker and per octave from 63 Hz to 16 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "JackLoop.h"
#include "JackServer.h"
#include "decode/RigDecoder.h"
#include "files/AmbdecFile.h"

using namespace kivrig;

namespace {

const char* kPresets = "/usr/share/ambdec/presets";
constexpr int kSpacing = 2048;  // frames between one component's impulse and the next's
constexpr int kNoise = 8192;    // frames of noise after the impulses
constexpr int kOctaves = 9;     // 62.5 Hz to 16 kHz

// Presets covering orders 1 to 3, 2D, 3D and mixed, FuMa, SN3D and N3D
// matrices and inputs, equal and unequal distances, each near-field form.
const char* const kCases[] = {
    "hexagon-1h0v",  "cube",    "dodecahedron-2h2v", "extcube-2h2v", "dual-octagon-2h1v-35",
    "octagonF-3h0v", "22-3h3v", "icosahedron-3h3v",  "sevendotone",  "rings-168-3h3v"};

// The test signal per ACN component: an impulse per component one after the
// other, then independent noise in every component.
std::vector<std::vector<float>> testSignals(const std::vector<int>& components, int channels)
{
    const int frames = static_cast<int>(components.size()) * kSpacing + kNoise;
    std::vector<std::vector<float>> x(static_cast<std::size_t>(channels),
                                      std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::vector<float>& c = x[static_cast<std::size_t>(components[i])];
        c[i * kSpacing] = 0.5f;
        for (int t = frames - kNoise; t < frames; ++t)
            c[static_cast<std::size_t>(t)] = noise(rng);
    }
    return x;
}

void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step =
            std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Energy per octave (centres 62.5 Hz * 2^k) of x[from, from + n), n a power of 2.
std::array<double, kOctaves> octaveEnergy(const std::vector<double>& x, std::size_t from,
                                          std::size_t n, double fs)
{
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = x[from + i];
    fft(a);
    std::array<double, kOctaves> e{};
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double hz = static_cast<double>(k) * fs / static_cast<double>(n);
        const int band = static_cast<int>(std::floor(std::log2(hz / 62.5) + 0.5));
        if (band >= 0 && band < kOctaves)
            e[static_cast<std::size_t>(band)] += std::norm(a[k]);
    }
    return e;
}

struct Residual {
    double impulseDb = -400.0, noiseDb = -400.0;  // worst over speakers and octaves
    std::string where;
};

// Worst per-speaker, per-octave residual of ours against AmbDec's, over the
// impulses (their segments' energies added) and over the noise.
Residual compare(const std::vector<std::vector<float>>& ours,
                 const std::vector<std::vector<float>>& theirs,
                 const std::vector<std::string>& names, int impulses, double fs)
{
    Residual r;
    for (std::size_t s = 0; s < ours.size(); ++s) {
        std::vector<double> a(ours[s].begin(), ours[s].end()), e(a.size());
        for (std::size_t t = 0; t < a.size(); ++t)
            e[t] = a[t] - theirs[s][t];
        std::array<double, kOctaves> refI{}, resI{};
        for (int i = 0; i < impulses; ++i) {
            const auto from = static_cast<std::size_t>(i * kSpacing);
            const auto ra = octaveEnergy(std::vector<double>(theirs[s].begin(), theirs[s].end()),
                                         from, kSpacing, fs);
            const auto re = octaveEnergy(e, from, kSpacing, fs);
            for (int b = 0; b < kOctaves; ++b)
                refI[static_cast<std::size_t>(b)] += ra[static_cast<std::size_t>(b)],
                    resI[static_cast<std::size_t>(b)] += re[static_cast<std::size_t>(b)];
        }
        const auto from = static_cast<std::size_t>(impulses * kSpacing);
        const auto refN =
            octaveEnergy(std::vector<double>(theirs[s].begin(), theirs[s].end()), from, kNoise, fs);
        const auto resN = octaveEnergy(e, from, kNoise, fs);
        for (int b = 0; b < kOctaves; ++b) {
            const auto k = static_cast<std::size_t>(b);
            const double di = 10.0 * std::log10((resI[k] + 1e-300) / (refI[k] + 1e-300));
            const double dn = 10.0 * std::log10((resN[k] + 1e-300) / (refN[k] + 1e-300));
            if (std::max(di, dn) > std::max(r.impulseDb, r.noiseDb))
                r.where = names[s] + " at " +
                          std::to_string(static_cast<int>(62.5 * std::pow(2.0, b))) + " Hz";
            r.impulseDb = std::max(r.impulseDb, di);
            r.noiseDb = std::max(r.noiseDb, dn);
        }
    }
    return r;
}

std::vector<std::vector<float>> decodeOurs(const DecoderDescription& d,
                                           const std::vector<std::vector<float>>& x)
{
    RigDecoder dec;
    RigDecoderSetup setup;
    setup.input = Convention::AmbiX;
    setup.inputChannels = static_cast<int>(x.size());
    setup.sampleRate = 48000.0;
    setup.maxBlock = 256;
    dec.prepare(d, setup);
    const int frames = static_cast<int>(x[0].size());
    std::vector<std::vector<float>> y(static_cast<std::size_t>(dec.speakerCount()),
                                      std::vector<float>(static_cast<std::size_t>(frames)));
    std::vector<const float*> in;
    std::vector<float*> out;
    for (const auto& c : x)
        in.push_back(c.data());
    for (auto& c : y)
        out.push_back(c.data());
    dec.process(in.data(), out.data(), frames);
    return y;
}

}  // namespace

TEST(RigAmbdecJack, PresetsDecodeAsAmbdecDecodesThem)
{
    SKIP_FOREIGN_HOSTS_IF_SANITIZED();
    for (const char* tool : {"jackd", "jack_wait", "ambdec_cli"})
        if (!childprocess::onPath(tool))
            GTEST_SKIP() << tool << " is not installed (Debian packages jackd2 and ambdec)";
    if (!std::filesystem::is_directory(kPresets))
        GTEST_SKIP() << "no AmbDec presets in " << kPresets;
    JackServer jack;
    if (!jack.ready())
        GTEST_SKIP() << "no JACK dummy server: " << jack.error();
    std::string server;
    for (const auto& [k, v] : jack.env())
        if (k == "JACK_DEFAULT_SERVER")
            server = v;

    std::printf("%-22s %10s %10s  worst at\n", "preset", "impulse", "noise");
    for (const char* name : kCases) {
        const std::string path = std::string(kPresets) + "/" + name + ".ambdec";
        const DecoderDescription d = readAmbdec(path);
        const int channels = (d.order + 1) * (d.order + 1);
        const std::vector<std::vector<float>> x = testSignals(d.components, channels);

        std::vector<std::string> targets, sources, names;
        std::vector<std::vector<float>> played;
        for (int acn : d.components) {
            targets.push_back("Ambdec:in." + std::to_string(acn));
            std::vector<float> c = x[static_cast<std::size_t>(acn)];
            const auto k = static_cast<float>(fromSn3d(acn, d.inputNormalisation));
            for (float& v : c)
                v *= k;
            played.push_back(c);
        }
        for (const Speaker& s : d.layout.speakers) {
            sources.push_back("Ambdec:out_" + s.name);
            names.push_back(s.name);
        }
        const int frames = static_cast<int>(x[0].size());
        std::vector<std::vector<float>> recorded;
        int period = 0, rate = 0;
        auto answers = [](const std::vector<std::vector<float>>& r) {
            for (const auto& feed : r)
                for (float v : feed)
                    if (v != 0.0f)
                        return true;
            return false;
        };
        // A run the server did not keep up with (an xrun on a busy machine)
        // is run again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            recorded.clear();
            childprocess::Child ambdec({"ambdec_cli", path}, jack.env());
            JackLoop loop(server);
            ASSERT_TRUE(loop.ok()) << loop.error();
            ASSERT_TRUE(childprocess::waitFor(
                [&] { return loop.hasPort(sources.back()) || ambdec.ended(); }, 10))
                << name << ": " << ambdec.err();
            ASSERT_FALSE(ambdec.ended()) << name << ": " << ambdec.err();
            ASSERT_TRUE(loop.connect(targets, sources)) << name << ": " << loop.error();
            period = loop.period();
            rate = loop.rate();
            // Its ports come before its decoder is ready: short runs of the
            // signal's start until a feed answers.
            for (int probe = 0; probe < 50 && !answers(recorded); ++probe)
                ASSERT_TRUE(loop.run(played, 4 * period, recorded)) << name << ": " << loop.error();
            ASSERT_TRUE(answers(recorded)) << name << ": AmbDec's feeds stay silent";
            ASSERT_TRUE(loop.run(played, frames + 4 * period, recorded))
                << name << ": " << loop.error();
            const int xruns = loop.xruns();  // counted before AmbDec leaves the graph
            loop.close();
            ambdec.stop();
            if (xruns == 0)
                break;
            std::printf("%s: %d xruns, run again\n", name, xruns);
        }

        const std::vector<std::vector<float>> ours = decodeOurs(d, x);
        // AmbDec's latency is 0 and the loop's one period: aligned there, the
        // feeds agree; a period either side, they do not.
        auto residualAt = [&](int lag) {
            std::vector<std::vector<float>> theirs;
            for (const auto& r : recorded)
                theirs.emplace_back(r.begin() + lag, r.begin() + lag + frames);
            return compare(ours, theirs, names, static_cast<int>(d.components.size()), rate);
        };
        const Residual best = residualAt(period);
        std::printf("%-22s %8.1f dB %7.1f dB  %s\n", name, best.impulseDb, best.noiseDb,
                    best.where.c_str());
        for (int lag : {0, 2 * period})
            EXPECT_GT(residualAt(lag).noiseDb, -20.0)
                << name << ": aligned " << lag << " frames late";
        EXPECT_LT(best.impulseDb, -60.0) << name << ", worst at " << best.where;
        EXPECT_LT(best.noiseDb, -60.0) << name << ", worst at " << best.where;
    }
}
