/*
 * Synthesises a test scene, writes it as a B-format file, then renders that file once per program
 * and prints a table of speaker levels. The renders go through the ordinary render() path with
 * files on disk, and each result is read back to measure the bursts. Scene and measurement take
 * their times from the same DemoScene, so the windows measured are those in which the bursts were
 * placed. The first failure ends the run with its reason in *error.
 */
#include "Demo.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include "AudioFiles.h"
#include "DecodeSettings.h"
#include "LayoutInfo.h"
#include "RenderSummary.h"
#include "Renderer.h"
#include "Wording.h"

namespace kivrender {

namespace {

constexpr int kComponents = 5;  // W X Y U V

// Furse-Malham encoding of one sample from azimuth a (radians).
void encode(float* frame, double s, double a)
{
    // W carries the factor 1/√2 of the Furse-Malham convention, the others have a peak gain of 1.
    // A source at 90 degrees gives X 0, Y s, U -s and V 0.
    frame[0] = static_cast<float>(s * 0.7071067811865476);
    frame[1] = static_cast<float>(s * std::cos(a));
    frame[2] = static_cast<float>(s * std::sin(a));
    frame[3] = static_cast<float>(s * std::cos(2.0 * a));
    frame[4] = static_cast<float>(s * std::sin(2.0 * a));
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Deterministic white noise in -1..1.
struct Noise {
    // The fixed seed makes each run produce the same scene.
    unsigned state = 12345u;
    double next()
    {
        // The unsigned arithmetic is meant to wrap around, which is well defined and keeps the
        // sequence going.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits of a 32-bit state: 0 maps to -1, 8388608 to 0 and the largest,
        // 16777215, to just below 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Per-speaker RMS of a decoded file within the frames [from, to).
std::vector<double> windowRms(const std::vector<float>& feeds, int channels, long from, long to)
{
    // Needs to > from, as the sums are divided by the window's length, and feeds must hold at
    // least to * channels samples.
    std::vector<double> sum(static_cast<std::size_t>(channels), 0.0);
    for (long t = from; t < to; ++t)
        for (int s = 0; s < channels; ++s) {
            const double x = feeds[static_cast<std::size_t>(t * channels + s)];
            sum[static_cast<std::size_t>(s)] += x * x;
        }
    for (double& v : sum)
        v = std::sqrt(v / static_cast<double>(to - from));
    return sum;
}

bool readAll(const std::string& path, std::vector<float>& samples, int& channels, std::string* error)
{
    auto file = InputFile::open(path, error);
    if (!file)
        return false;
    channels = file->channels();
    samples.assign(static_cast<std::size_t>(file->info().frames * channels), 0.0f);
    // A short read counts as a failure. Where the file gives no reason of its own, the message
    // says that it is shorter than it was written.
    if (sf_readf_float(file->handle(), samples.data(), file->info().frames) != file->info().frames) {
        bool device = false;
        const std::string why = file->readProblem(&device);
        if (error)
            *error = "cannot read " + path + ": " + (why.empty() ? "it is shorter than it was written" : why);
        return false;
    }
    return true;
}

bool writeScene(const std::string& path, const DemoScene& scene, std::string* error)
{
    const std::vector<float> samples = synthesiseScene(scene);
    auto out = PendingOutput::create(path, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, kComponents,
                                     scene.rate, error);
    if (!out)
        return false;
    // The command returns the flag now in force, so any other value means it was not accepted. The
    // flag belongs to the file's header and is set before the audio is written.
    if (sf_command(out->handle(), SFC_WAVEX_SET_AMBISONIC, nullptr, SF_AMBISONIC_B_FORMAT) !=
        SF_AMBISONIC_B_FORMAT) {
        if (error)
            *error = "cannot write " + path + ": libsndfile cannot flag it as Ambisonic B-format";
        return false;
    }
    // The rename runs only if the frames were written, so a failed write never puts the file under
    // its final name.
    return out->writeFrames(samples.data(), scene.frames(), error) && out->rename(error);
}

}  // namespace

long DemoScene::frames() const
{
    // The onset that one more burst would have marks the end: 4.0 + 12 * 0.3 = 7.6 s, or 364800
    // frames at 48000 Hz. The last burst ends at 7.5 s, which leaves 0.1 s of silence. Rounding
    // matters because 0.3 has no exact binary form.
    return static_cast<long>(std::lround(burstStart(bursts) * rate));
}

std::vector<float> synthesiseScene(const DemoScene& scene)
{
    // Starts as zeros, so the gaps between the bursts need no writing.
    std::vector<float> samples(static_cast<std::size_t>(scene.frames() * kComponents), 0.0f);
    const double rate = scene.rate;
    const long circle = std::lround(scene.circleSeconds * rate);
    const long fade = std::lround(0.05 * rate);
    for (long t = 0; t < circle; ++t) {
        // The smallest of the three gives a linear fade at both ends, which avoids clicks. At
        // 48000 Hz fade is 2400 frames, so frame 1200 has an envelope of 0.5.
        const double env = std::min({1.0, static_cast<double>(t) / fade,
                                     static_cast<double>(circle - t) / fade});
        const double s = 0.5 * env * std::sin(2.0 * std::numbers::pi * 440.0 * t / rate);
        // The azimuth makes one turn over the tone's length: with 192000 frames, frame 48000 lies
        // at 90 degrees.
        encode(&samples[static_cast<std::size_t>(t * kComponents)], s,
               2.0 * std::numbers::pi * t / circle);
    }
    // One generator runs on through all the bursts, so they carry different stretches of noise.
    Noise noise;
    const long length = std::lround(scene.burstSeconds * rate);
    for (int b = 0; b < scene.bursts; ++b) {
        const long start = std::lround(scene.burstStart(b) * rate);
        const double a = radians(scene.burstAzimuth(b));
        for (long t = 0; t < length; ++t) {
            // A raised cosine, 0 at the start and 1 in the middle: frame 4800 of 9600 gives 0.5 +
            // 0.5.
            const double env = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / length);
            encode(&samples[static_cast<std::size_t>((start + t) * kComponents)],
                   0.5 * env * noise.next(), a);
        }
    }
    return samples;
}

bool runDemo(const std::string& dir, std::ostream& out, std::string* error,
             const std::atomic<bool>* cancel)
{
    std::error_code ec;
    // A directory that already exists is not an error here, so the demo can be run again into the
    // same place.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error)
            *error = "cannot create the directory " + dir + ": " + systemReason(ec.value());
        return false;
    }
    const DemoScene scene;
    const std::string scenePath = (std::filesystem::path(dir) / "scene.amb").string();
    if (!writeScene(scenePath, scene, error))
        return false;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %.1f s of second-order B-format (FuMa W X Y U V, flagged as B-format), %d Hz\n"
                  "  0 to %.1f s: a 440 Hz tone circling once anticlockwise from ahead\n"
                  "  %.1f to %.1f s: noise bursts from 0, 30, ... 330 degrees, one every %.1f s\n",
                  scenePath.c_str(), static_cast<double>(scene.frames()) / scene.rate, scene.rate,
                  scene.circleSeconds, scene.circleSeconds, scene.burstStart(scene.bursts),
                  scene.burstSpacing);
    out << line;

    for (int p = 0; p < kNumPrograms; ++p) {
        RenderRequest request;
        request.input = scenePath;
        request.output = (std::filesystem::path(dir) / ("program" + std::to_string(p) + ".wav")).string();
        request.settings.program = p;
        auto report = render(request, error, {}, cancel);
        if (!report)
            return false;
        std::vector<float> feeds;
        int channels = 0;
        if (!readAll(request.output, feeds, channels, error))
            return false;

        // For each burst, the speakers within 0.05 dB of the loudest.
        std::vector<std::string> loudest(static_cast<std::size_t>(channels));
        for (int b = 0; b < scene.bursts; ++b) {
            // Rounded in the same way as in synthesiseScene, so the window starts on the burst's
            // first frame: burst 1 at 4.3 s is frame 206400.
            const long from = std::lround(scene.burstStart(b) * scene.rate);
            const long to = from + std::lround(scene.burstSeconds * scene.rate);
            const std::vector<double> rms = windowRms(feeds, channels, from, to);
            double top = 0.0;
            for (double v : rms)
                top = std::max(top, v);
            // 0.05 dB below the loudest is a factor of 10^(-0.05 / 20), about 0.99426. The
            // tolerance lets speakers that share a burst equally all be listed despite rounding.
            // In a silent window top is 0 and every speaker qualifies.
            for (int s = 0; s < channels; ++s)
                if (rms[static_cast<std::size_t>(s)] >= top * 0.99426)
                    loudest[static_cast<std::size_t>(s)] +=
                        (loudest[static_cast<std::size_t>(s)].empty() ? "" : " ") +
                        std::to_string(static_cast<int>(scene.burstAzimuth(b)));
        }
        out << "\n" << "program " << p << " \"" << initialProgram(p).name << "\" -> "
            << request.output << "\n  layout " << layoutTitle(layoutOf(request.settings))
            << "\n  speaker  peak dBFS  RMS dBFS  loudest for the bursts from (degrees)\n";
        for (int s = 0; s < channels; ++s) {
            const OutputStats& o = report->outputs[static_cast<std::size_t>(s)];
            // This RMS covers the entire file, tone and gaps included, unlike the burst windows
            // above.
            const double rms = std::sqrt(o.sumOfSquares / static_cast<double>(report->frames));
            std::snprintf(line, sizeof line, "  %-7s %9s %9s   %s\n", o.label.c_str(),
                          dbfs(o.peak).c_str(), dbfs(rms).c_str(),
                          loudest[static_cast<std::size_t>(s)].c_str());
            out << line;
        }
    }
    return true;
}

}  // namespace kivrender
