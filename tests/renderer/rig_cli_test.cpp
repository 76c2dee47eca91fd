// Decoders for any rig on the command line, the real program run on real
// files: `design` from each layout source, `render --decoder` measured
// against the rig decoder itself and against the sources' directions, the
// shipped AmbDec presets rendered, `plot --decoder`, refusals that name the
// file, the line or the speaker, and signals that stop a measurement; no
// run that fails leaves a file behind.
#include "RendererTestKit.h"

#include <cairo.h>

#include <algorithm>

#include "DecoderFile.h"
#include "Harmonics.h"
#include "PlotPanels.h"
#include "decode/RigDecoder.h"
#include "design/GerzonMeasure.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"

using namespace renderertest;

namespace {

// Where Debian's ambdec package puts its presets. When the folder is missing or holds none, the
// tests that need them skip instead of failing, so a machine without the package still gets a
// green run with the skips listed.
const char* kPresets = "/usr/share/ambdec/presets";

// 7.1.4 with the speakers at their own distances, so that delays (in
// fractions of a sample) and gains differ from speaker to speaker.
const char* kDome = "30@2.1,-30@2.1,0@2.3,90@1.8,-90@1.8,135@1.9,-135@1.9,"
                    "45/45@1.7,-45/45@1.7,135/45@1.6,-135/45@1.6";

std::vector<std::string> presets()
{
    // A missing folder gives an empty list rather than an exception: the is_directory test comes
    // first because directory_iterator throws on a path it cannot open. Callers read an empty list
    // as "package not installed".
    std::vector<std::string> out;
    if (fs::is_directory(kPresets))
        for (const auto& e : fs::directory_iterator(kPresets))
            if (e.path().extension() == ".ambdec")
                out.push_back(e.path().string());
    // directory_iterator gives entries in no set order; sorting makes the runs and their failure
    // messages come in the same order on each machine.
    std::sort(out.begin(), out.end());
    return out;
}

// "%" in args and messages stands for the test's folder.
std::string at(const std::string& text, const TempDir& dir)
{
    // Replaces each "%" in turn: with the folder /tmp/x, "%/itu.json" becomes "/tmp/x/itu.json".
    // The search starts again from the front after each replacement, so the folder's own path must
    // not contain "%", or the loop would not end.
    std::string s = text;
    for (std::size_t p; (p = s.find('%')) != std::string::npos;)
        s.replace(p, 1, dir.path.string());
    return s;
}

std::vector<std::string> at(const std::vector<std::string>& args, const TempDir& dir)
{
    // Expands a whole argument list, so a table of cases can be written once and used with a new
    // folder for each run.
    std::vector<std::string> out;
    for (const std::string& a : args)
        out.push_back(at(a, dir));
    return out;
}

// A unit plane wave from (az, el) as the channels of a stream.
std::vector<double> encode(kivrig::Convention c, int channels, Dir d)
{
    // All components up to the highest order are worked out once in SN3D, indexed by ACN; the loop
    // below then picks those the stream carries. The array is sized for kMaxOrder, so the order
    // passed to sn3dAll must not exceed it.
    double y[kivrig::kMaxComponents];
    kivrig::sn3dAll(kivrig::kMaxOrder, rad(d.az), rad(d.el), y);
    // FuMa streams carry their own component weights, AmbiX streams SN3D, so the conversion below
    // changes values for FuMa only.
    const auto norm = c == kivrig::Convention::FuMa ? kivrig::Normalisation::FuMa : kivrig::Normalisation::SN3D;
    std::vector<double> g;
    // streamComponents lists the ACN index of each channel in stream order, so the gains come out
    // in channel order whatever the convention's own ordering is.
    for (int acn : kivrig::streamComponents(c, channels))
        g.push_back(y[acn] * kivrig::fromSn3d(acn, norm));
    return g;
}

// Plane waves of noise from each direction in turn, as a stream.
Audio planeWaves(kivrig::Convention c, int channels, const std::vector<Dir>& dirs, long frames)
{
    // One row of channel gains for each direction, worked out before the scene is made so that the
    // callback has only to look them up and does not evaluate the harmonics again each time it is
    // called.
    std::vector<std::vector<double>> gains;
    for (const Dir& d : dirs)
        gains.push_back(encode(c, channels, d));
    // The callback is given a direction, not its index, and finds the row by exact comparison. The
    // search has no end test: it counts on being handed one of the directions in dirs, unchanged.
    // Where a direction stands twice the first row is used, which holds the same gains.
    return scene(channels, dirs, frames, [&](int ch, Dir w) {
        std::size_t k = 0;
        while (dirs[k].az != w.az || dirs[k].el != w.el)
            ++k;
        return gains[k][static_cast<std::size_t>(ch)];
    });
}

// The rig decoder's feeds for the file's samples, as the renderer sets it up.
std::vector<std::vector<float>> rigFeeds(const kivrig::DecoderDescription& d, kivrig::Convention c,
                                         const Audio& in)
{
    // The setup takes channel count and sample rate from the audio itself, so the reference
    // decoder runs at the rate of the file the program is given. A mismatch here would shift the
    // delays and break the bit-for-bit comparison.
    kivrig::RigDecoderSetup setup;
    setup.input = c;
    setup.inputChannels = in.channels;
    setup.sampleRate = in.rate;
    setup.maxBlock = 512;
    kivrig::RigDecoder dec;
    // prepare must come before latency() and speakerCount() are asked for, since the buffer sizes
    // below are built from both.
    dec.prepare(d, setup);
    // The feeds as a render writes them: the decoder's latency dropped from
    // their start, its tail run out with silence.
    const auto frames = static_cast<std::size_t>(in.frames());
    // With 100 input frames and a latency of 8, buffers of 108 are made, the last 8 input frames
    // stay zero to push the tail out, and the first 8 output frames are erased at the end. What is
    // left is 100 frames, lined up with the input.
    const auto late = static_cast<std::size_t>(dec.latency());
    std::vector<std::vector<float>> x(static_cast<std::size_t>(in.channels), std::vector<float>(frames + late));
    for (std::size_t t = 0; t < frames; ++t)
        for (int ch = 0; ch < in.channels; ++ch)
            x[static_cast<std::size_t>(ch)][t] = in.at(static_cast<long>(t), ch);
    // One buffer for each speaker the decoder feeds, in its own speaker order; the tests compare
    // them index by index with the feeds that renderedFeeds returns.
    std::vector<std::vector<float>> y(static_cast<std::size_t>(dec.speakerCount()), std::vector<float>(frames + late));
    // The decoder takes arrays of channel pointers. They are collected once the buffers have their
    // final size and are not used after process, as the erase below moves the samples.
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (auto& v : x)
        ip.push_back(v.data());
    for (auto& v : y)
        op.push_back(v.data());
    dec.process(ip.data(), op.data(), static_cast<int>(frames + late));
    for (auto& v : y)
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(late));
    return y;
}

double rms(const std::vector<float>& v, long from, long to)
{
    // The range is half open, from included and to left out, and must not be empty, since the sum
    // is divided by to - from. Squares are summed in double so that thousands of small float terms
    // do not lose precision.
    double sum = 0.0;
    for (long t = from; t < to; ++t)
        sum += static_cast<double>(v[static_cast<std::size_t>(t)]) * v[static_cast<std::size_t>(t)];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The feeds of out.wav (or, split, of out_LABEL.wav), one per real speaker:
// each speaker on its output channel, any channel between them silent.
std::vector<std::vector<float>> renderedFeeds(const TempDir& dir, const kivrig::DecoderDescription& d, bool split)
{
    // realIndices and speakerLabels run in parallel: labels[s] names the speaker at real[s].
    // Imaginary speakers are in the layout but have no output, hence the indirection whenever a
    // layout entry is looked up.
    const std::vector<int> real = d.layout.realIndices();
    const std::vector<std::string> labels = kivrender::speakerLabels(d);
    std::vector<std::vector<float>> feeds(labels.size());
    // Split output has one file per label and no channel numbers, so the check for unused channels
    // further down applies to the single file only.
    if (split) {
        for (std::size_t s = 0; s < labels.size(); ++s)
            feeds[s] = readAudio(dir / ("out_" + labels[s] + ".wav")).samples;
        return feeds;
    }
    const Audio out = readAudio(dir / "out.wav");
    std::vector<bool> used(static_cast<std::size_t>(out.channels), false);
    for (std::size_t s = 0; s < real.size(); ++s) {
        // Channels in a layout count from 1, those of the audio from 0.
        const int channel = d.layout.speakers[static_cast<std::size_t>(real[s])].channel - 1;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and an empty list returned. The callers assert the number of feeds straight after, which
        // ends the test before an index can go out of range.
        if (channel >= out.channels) {
            ADD_FAILURE() << "no output channel " << channel + 1 << " for " << labels[s];
            return {};
        }
        // Marks the channel as belonging to a speaker; those left unmarked are checked for silence
        // below.
        used[static_cast<std::size_t>(channel)] = true;
        for (long t = 0; t < out.frames(); ++t)
            feeds[s].push_back(out.at(t, channel));
    }
    // The studio layout uses channels 1, 2, 3, 5 and 6, so here channel 4 is the one scanned. The
    // test on used sits in the loop condition, which passes over the speakers' channels at once,
    // and the break keeps it to one failure per channel instead of one per frame.
    for (int ch = 0; ch < out.channels; ++ch)
        for (long t = 0; t < out.frames() && !used[static_cast<std::size_t>(ch)]; ++t)
            if (out.at(t, ch) != 0.0f) {
                ADD_FAILURE() << "channel " << ch + 1 << " feeds no speaker, yet is not silent";
                break;
            }
    return feeds;
}

// Degrees between real speaker k and the energy vector of the feeds over
// frames from..to at the listener (each feed carried over its distance);
// *loudest: the speaker with the most energy there.
double energyAngle(const kivrig::DecoderDescription& d, const std::vector<std::vector<float>>& feeds, long from,
                   long to, std::size_t k, std::size_t* loudest)
{
    const std::vector<int> real = d.layout.realIndices();
    // Sound from a speaker falls off as one over its distance, so a feed's level is scaled by far
    // / distance before it is squared into energy. With the farthest at 2.3 m, a speaker at 1.6 m
    // counts 2.3 / 1.6 = 1.44 times in level and about 2.07 times in energy. The common factor far
    // does not change the vector's direction.
    const double far = d.layout.farthest();
    Eigen::Vector3d e = Eigen::Vector3d::Zero();
    *loudest = 0;
    for (std::size_t s = 0; s < feeds.size(); ++s) {
        // The loudest is judged on the level of the feed itself, without the distance factor used
        // for the vector. On a tie the lower index stays.
        if (rms(feeds[s], from, to) > rms(feeds[*loudest], from, to))
            *loudest = s;
        const kivrig::Speaker& sp = d.layout.speakers[static_cast<std::size_t>(real[s])];
        e += std::pow(rms(feeds[s], from, to) * far / sp.distance, 2) * sp.direction();
    }
    const Eigen::Vector3d source = d.layout.speakers[static_cast<std::size_t>(real[k])].direction();
    // Rounding can take the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. If no feed has any signal the vector stays zero, the dot product is 0 and
    // the angle 90 degrees, which fails the callers' limit instead of passing by accident.
    return std::acos(std::clamp(e.normalized().dot(source), -1.0, 1.0)) * 180.0 / M_PI;
}

kivrig::DecoderDescription load(const std::string& path)
{
    // A file that does not load is recorded as a failure with the loader's own message, and an
    // empty description is returned so the test can go on without reading an empty result.
    std::string error;
    const auto d = kivrender::loadDecoder(path, &error);
    EXPECT_TRUE(d) << error;
    return d ? *d : kivrig::DecoderDescription{};
}

// ITU 5.0 at a studio's distances, trims on the surrounds, on the outputs
// of 5.1 (channel 4 is the LFE's).
const char* kLayoutJson = R"({
  "Name": "studio",
  "LoudspeakerLayout": {
    "Name": "ITU 5.0",
    "Loudspeakers": [
      {"Azimuth": 30, "Elevation": 0, "Radius": 2.0, "Name": "FL", "Channel": 1},
      {"Azimuth": -30, "Elevation": 0, "Radius": 2.0, "Name": "FR", "Channel": 2},
      {"Azimuth": 110, "Elevation": 0, "Radius": 1.7, "Name": "SL", "Channel": 5, "Gain": 0.9},
      {"Azimuth": -110, "Elevation": 0, "Radius": 1.7, "Name": "SR", "Channel": 6, "Gain": 0.9},
      {"Azimuth": 0, "Elevation": 0, "Radius": 2.2, "Name": "C", "Channel": 3}
    ]
  }
})";

}  // namespace

// Each layout source gives a decoder file that says what it is; the figures
// printed are those measured from the file written, read back.
TEST(RigCli, DesignFromEachLayoutSource)
{
    // Only the hexagon case reads a preset, but the whole test is skipped without the package.
    if (presets().empty())
        GTEST_SKIP() << "no AmbDec presets in " << kPresets << ": install Debian's ambdec package";
    // One run of design: its arguments, the file it writes, the texts its report must contain and
    // what the file holds when read back.
    struct Case {
        std::vector<std::string> args;  // after "design"
        std::string output;             // in the folder
        std::vector<std::string> says;  // in stdout
        std::vector<std::string> labels;
        int imaginary;                  // in the file's layout
    };
    // The SL line can be worked out by hand. The farthest speaker is at 2.2 m and SL at 1.70 m, so
    // its delay is 0.5 m / 342 m/s = 1.462 ms, and its gain is 1.70 / 2.2 times the trim 0.9, or
    // 0.695, which is -3.15 dB. For the dome, order 3 on the full sphere has (3 + 1) squared = 16
    // components, more than its 11 speakers, so the automatic choice falls on allrad.
    const std::vector<Case> cases = {
        {{"%/itu.json", "--order", "2"}, "itu-decoder.json",
         {"layout:  %/itu.json (layout file): \"ITU 5.0\", 5 speakers",
          "method:  allrad (automatic: mode matching's condition number 13.7 is above 2)",
          "        3  SL            110.0        0.0    1.70 m        5     1.462    -3.15",
          "wrote:   %/itu-decoder.json (decoder file)"},
         {"FL", "FR", "SL", "SR", "C"}, 0},
        {{std::string(kPresets) + "/hexagon-2h0v.ambdec", "--order", "2", "--single-band"}, "hex.ambdec",
         {"(AmbDec preset)", "method:  mode-matching (automatic: its condition number 1 is at most 2)",
          "one band", "wrote:   %/hex.ambdec (AmbDec preset)"},
         {"1", "2", "3", "4", "5", "6"}, 0},
        {{"--speakers", kDome, "--order", "3", "--step", "20"}, "dome.json",
         {"layout:  --speakers (command line)", "design:  order 3, full sphere (automatic: 4 speakers above",
          "allrad (automatic: mode matching needs 16 speakers for order 3 on the full sphere, the layout has 11)",
          "1 imaginary speaker added", "above ", "below "},
         {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S11"}, 1},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that the listing after the run holds only the fixture and
        // what this run wrote.
        TempDir dir;
        std::ofstream(dir / "itu.json") << kLayoutJson;
        std::vector<std::string> args = {"design"};
        for (const std::string& a : at(c.args, dir))
            args.push_back(a);
        args.insert(args.end(), {"-o", dir / c.output});
        const Outcome r = runRenderer(args);
        const std::string what = c.output;
        ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        for (const std::string& s : c.says)
            EXPECT_NE(r.out.find(at(s, dir)), std::string::npos) << what << ": " << s << "\n" << r.out;
        // itu.json is written for each case, used or not, so the expected listing is the same two
        // names throughout. A temporary file left behind would show up here.
        EXPECT_EQ(dir.files(), (std::set<std::string>{"itu.json", c.output})) << what;

        const kivrig::DecoderDescription d = load(dir / c.output);
        EXPECT_EQ(kivrender::speakerLabels(d), c.labels) << what;
        // Imaginary speakers are stored in the layout beside the real ones, so their number is the
        // difference of the two counts.
        EXPECT_EQ(static_cast<int>(d.layout.speakers.size()) - d.layout.realCount(), c.imaginary) << what;
        kivrig::MeasureOptions m;
        // The grid must be the one design measured on: the dome case passes --step 20, the others
        // leave the step alone. With another grid the averages would differ and the text below
        // would not match.
        m.stepDegrees = c.output == "dome.json" ? 20.0 : 0.0;
        // The figures are measured again from the loaded file and must appear in the report
        // character for character. This holds only if writing and reading the file keeps the
        // decoder precise enough to print the same digits.
        const std::string figures = kivrig::formatFigures(kivrig::measureGerzon(d, m));
        EXPECT_NE(r.out.find(figures), std::string::npos) << what << "\n" << r.out << "\nmeasured:\n" << figures;
    }
}

// A plane wave from each speaker's direction, rendered with a decoder file:
// the feeds are the rig decoder's bit for bit, and each wave is loudest in
// the speaker it comes from.
TEST(RigCli, RenderedFeedsAreTheRigDecodersAndPointAtTheSource)
{
    if (presets().empty())
        GTEST_SKIP() << "no AmbDec presets in " << kPresets << ": install Debian's ambdec package";
    // Either design holds arguments and the decoder is made first, or it is empty and the preset
    // is used as shipped.
    struct Case {
        std::vector<std::string> design;  // after "design" ("%/layout.json": kLayoutJson); empty: the preset
        std::string preset;
        kivrig::Convention convention;
        int channels;
        bool split;
        bool loudestAtSource;  // not on ITU 5.0, whose centre is quieter than FL and FR
    };
    using C = kivrig::Convention;
    // The channel counts cover horizontal second order in FuMa (5: W X Y U V), full second order
    // in AmbiX (9) and full third order (16). Among the rigs are one with equal distances, one
    // with split output, one with a gap in its channel numbers and one with an imaginary speaker.
    const std::vector<Case> cases = {
        {{"--speakers", "0,60,120,180,240,300", "--order", "2"}, "", C::FuMa, 5, false, true},
        {{"--speakers", "30,-30,110,-110,0", "--order", "2"}, "", C::AmbiX, 9, true, false},
        {{"%/layout.json", "--order", "2"}, "", C::FuMa, 5, false, false},
        {{"--speakers", kDome, "--order", "3", "--step", "30"}, "", C::FuMa, 16, false, true},
        {{}, std::string(kPresets) + "/hexagon-2h0v.ambdec", C::FuMa, 9, false, true},
    };
    // Frames given to each direction. The same number cuts the feeds into one stretch per wave
    // further down, so the two uses must stay in step.
    constexpr long kSegment = 4800;
    for (const Case& c : cases) {
        TempDir dir;
        std::string decoder = c.preset;
        if (decoder.empty()) {
            std::ofstream(dir / "layout.json") << kLayoutJson;
            decoder = dir / "rig.json";
            std::vector<std::string> args = {"design", "-q", "-o", decoder};
            for (const std::string& a : at(c.design, dir))
                args.push_back(a);
            ASSERT_EQ(runRenderer(args).exitCode, 0) << decoder;
        }
        // Read from the same file the program is given, so that both sides of the comparison start
        // from one description, with whatever rounding the file format brings.
        const kivrig::DecoderDescription d = load(decoder);
        const std::vector<int> real = d.layout.realIndices();
        // One wave per real speaker, in the order of realIndices. Wave k therefore comes from
        // real[k] and labels[k], which energyAngle and the checks at the end rely on.
        std::vector<Dir> dirs;
        for (int i : real)
            dirs.push_back({d.layout.speakers[static_cast<std::size_t>(i)].azimuth,
                            d.layout.speakers[static_cast<std::size_t>(i)].elevation});
        const long frames = kSegment * static_cast<long>(dirs.size());
        const Audio in = planeWaves(c.convention, c.channels, dirs, frames);
        // Float samples, so that the program reads exactly the values rigFeeds is given. An
        // integer format would round them and the feeds would no longer be equal bit for bit.
        writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        std::vector<std::string> args = {"render", dir / "in.wav", dir / "out.wav", "--decoder", decoder, "-q"};
        args.insert(args.end(), {"--input", c.convention == C::AmbiX ? "ambix" : "fuma"});
        if (c.split)
            args.push_back("--split");
        const Outcome r = runRenderer(args);
        ASSERT_EQ(r.exitCode, 0) << decoder << "\n" << r.err;

        // What the program wrote, set against the same decoder run inside the test. The number of
        // feeds and each length are asserted first, because std::equal below reads as many samples
        // from the expected feed as the rendered one has.
        const std::vector<std::vector<float>> feeds = renderedFeeds(dir, d, c.split);
        const auto expected = rigFeeds(d, c.convention, in);
        ASSERT_EQ(feeds.size(), expected.size()) << decoder;
        const std::vector<std::string> labels = kivrender::speakerLabels(d);
        for (std::size_t s = 0; s < labels.size(); ++s) {
            ASSERT_EQ(feeds[s].size(), expected[s].size()) << decoder << " " << labels[s];
            EXPECT_TRUE(std::equal(feeds[s].begin(), feeds[s].end(), expected[s].begin()))
                << decoder << ": " << labels[s] << " differs from the rig decoder's feed";
        }
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            std::size_t loudest = 0;
            // The first quarter of each stretch is left out, so that the delays and filters have
            // let go of the wave before. Wave 2 runs over frames 9600 to 14400 and is measured
            // from 10800.
            const double angle = energyAngle(d, feeds, static_cast<long>(k) * kSegment + kSegment / 4,
                                             (static_cast<long>(k) + 1) * kSegment, k, &loudest);
            const std::string wave = decoder + ": a wave from " + labels[k];
            EXPECT_LT(angle, 10.0) << wave;
            // The energy vector must point within 10 degrees of the source on each rig, but the
            // single loudest feed is compared only where the layout makes it the speaker at the
            // source.
            if (c.loudestAtSource) {
                EXPECT_EQ(labels[loudest], labels[k]) << wave;
            }
        }
    }
}

// An impulse rendered through a rig with speakers at unequal distances
// arrives at each speaker at exactly its compensation delay: to a tenth of
// a sample from our own decoder file, in whole samples (at 340 m/s, rounded
// to the nearest) from an .ambdec; the file holds the input's frames, the
// interpolator's latency gone from its start and its tail run out.
TEST(RigCli, ImpulseArrivesAtEachSpeakerAtItsDelay)
{
    // The first impulse stands well inside the first half of the file, the second 5 frames before
    // its end. The delay is measured on the first half alone, so the second impulse cannot disturb
    // it.
    constexpr long kFrames = 2400, kAt = 300;
    constexpr double kRate = 48000.0;
    for (const char* file : {"rig.json", "rig.ambdec"}) {
        TempDir dir;
        // With one band and no near-field filters each feed is the impulse with only a gain and a
        // delay. A crossover or a distance filter would turn the phase at 2 kHz, and the delay
        // could no longer be read from it.
        ASSERT_EQ(runRenderer({"design", "-q", "--speakers", "0@2.3,72@1.71,144@2.05,-144@1.93,-72@2.17",
                               "--single-band", "--no-near-field", "-o", dir / file})
                      .exitCode,
                  0);
        const kivrig::DecoderDescription d = load(dir / file);
        EXPECT_EQ(d.wholeSampleDelays, std::string(file) == "rig.ambdec");
        // Samples are interleaved over 4 channels and W is the first, so frame t of W is at index
        // t * 4. With W alone the impulse has no direction and reaches each of the speakers.
        Audio in{4, static_cast<int>(kRate), 0, std::vector<float>(4 * kFrames, 0.0f)};
        in.samples[kAt * 4] = 0.5f;                  // W, early
        in.samples[(kFrames - 5) * 4] = 0.5f;        // and just before the end
        writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", dir / file});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The two file kinds differ in the speed of sound as well as in rounding. The speaker at
        // 1.71 m is 0.59 m nearer than the farthest at 2.3 m: at 342 m/s that is 82.81 samples at
        // 48 kHz, at 340 m/s 83.29, which is rounded to 83.
        const bool ambdec = d.wholeSampleDelays;
        for (const std::string& says :
             {std::string(ambdec ? "speed of sound 340 m/s" : "speed of sound 342 m/s"),
              ambdec ? std::string("delays in whole samples; latency 0 frames at 48000 Hz")
                     : "delays to a tenth of a sample; latency " + std::to_string(kivrig::FractionalDelay::kLatency) +
                           " frames at 48000 Hz, taken out"})
            EXPECT_NE(r.out.find(says), std::string::npos) << file << ": " << says << "\n" << r.out;
        const std::vector<std::vector<float>> feeds = renderedFeeds(dir, d, false);
        ASSERT_EQ(feeds.size(), 5u);
        // 2 kHz in radians per sample, about 0.262. A full turn takes 24 samples, so a fraction of
        // a sample about the peak reads without ambiguity.
        const double w = 2.0 * std::numbers::pi * 2000.0 / kRate;
        for (std::size_t s = 0; s < feeds.size(); ++s) {
            const std::vector<float>& y = feeds[s];
            ASSERT_EQ(static_cast<long>(y.size()), kFrames) << file;
            const double expected = d.delays[s] * kRate;
            // The whole part from the peak, the fraction from the phase at
            // 2 kHz about it.
            const auto peak = static_cast<long>(
                std::max_element(y.begin(), y.begin() + kFrames / 2,
                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                y.begin());
            // One term of a Fourier transform, with time counted from the peak. A shift of x
            // samples past the peak turns its phase by -w * x, so x is -arg(h) / w. For a delay of
            // 82.81 the peak is at 83, the phase about +0.05 radians, and 83 - 0.05 / 0.262 gives
            // 82.81 again.
            std::complex<double> h = 0.0;
            for (long t = 0; t < kFrames / 2; ++t)
                h += static_cast<double>(y[static_cast<std::size_t>(t)]) *
                     std::polar(1.0, -w * static_cast<double>(t - peak));
            const double measured = static_cast<double>(peak - kAt) - std::arg(h) / w;
            // Whole-sample delays are held to the rounded figure, fractional ones to the exact
            // one. In both cases the peak must be at the nearest whole sample.
            const double target = d.wholeSampleDelays ? std::floor(expected + 0.5) : expected;
            EXPECT_EQ(peak - kAt, std::lround(target)) << file << " speaker " << s + 1;
            EXPECT_NEAR(measured, target, 0.1) << file << " speaker " << s + 1;
            if (target == 0.0) {  // the farthest: the last impulse is in the file, on time
                // The farthest speaker has no delay, so the impulse from frame 2395 of the input
                // must be at frame 2395 of the output. It would be missing if the tail were not
                // run out and misplaced if the latency were left in. On a speaker delayed by more
                // than 4 frames it falls past the end, which is why only this one is checked.
                EXPECT_GT(std::fabs(y[static_cast<std::size_t>(kFrames - 5)]), 0.1f) << file;
            }
        }
    }
}

// Every preset Debian ships renders a full third-order file: one output per
// speaker, labelled with the preset's names, none silent or not finite.
TEST(RigCli, ShippedAmbdecPresetsRender)
{
    const std::vector<std::string> all = presets();
    if (all.empty())
        GTEST_SKIP() << "no AmbDec presets in " << kPresets << ": install Debian's ambdec package";
    // One folder serves all the presets: each render writes over the out.wav of the one before,
    // and it is read back before the next starts.
    TempDir dir;
    // Two waves, one from above the horizon at the front and one from below it at the rear, so
    // that upper and lower speakers, front and back, are given something to play.
    writeAudio(dir / "in.wav", planeWaves(kivrig::Convention::FuMa, 16, {{20, 10}, {-100, -20}}, 2400),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const std::string& preset : all) {
        const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--decoder", preset});
        ASSERT_EQ(r.exitCode, 0) << preset << "\n" << r.err;
        const kivrig::DecoderDescription d = load(preset);
        const Audio out = readAudio(dir / "out.wav");
        EXPECT_EQ(out.channels, d.speakerCount()) << preset;
        EXPECT_NE(r.out.find("with:  decoder " + preset), std::string::npos) << preset;
        // The label is looked for with spaces on both sides, as a column of the printed table, so
        // that a short name is not found inside a longer one.
        for (const std::string& label : kivrender::speakerLabels(d))
            EXPECT_NE(r.out.find("  " + label + " "), std::string::npos) << preset << ": " << label;
        for (int s = 0; s < out.channels; ++s) {
            double peak = 0.0;
            for (long t = 0; t < out.frames(); ++t)
                peak = std::max(peak, std::fabs(static_cast<double>(out.at(t, s))));
            EXPECT_TRUE(std::isfinite(peak) && peak > 1e-4) << preset << ": output " << s + 1;
        }
    }
}

// The figures of a decoder file: a horizontal one over azimuth, a
// full-sphere one as maps; the CSV holds one row per direction measured.
TEST(RigCli, PlotDrawsADecodersFiguresAndTheirNumbers)
{
    TempDir dir;
    // The step here sets only the grid design measures on; plot measures the file afresh with the
    // step given to it.
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", "30,-30,110,-110,0", "--order", "2", "-o", dir / "itu.json"})
                  .exitCode, 0);
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", kDome, "--step", "45", "-o", dir / "dome.json"}).exitCode, 0);
    struct Case {
        std::string decoder, figure, step;
        std::size_t rows;    // directions
        std::size_t columns;
    };
    // At step 1 the horizontal decoder has 360 directions. At step 15 the sphere has 11 rings,
    // from -75 to 75 degrees, of 24 azimuths each, and the 2 poles: 266. The horizontal table has
    // two more columns for each of its 5 speakers beside the common 8; the full-sphere one has the
    // 8 alone.
    for (const Case& c : {Case{"itu.json", "itu.png", "1", 360, 8 + 2 * 5},
                          Case{"dome.json", "dome.png", "15", 2 + 11 * 24, 8}}) {
        const Outcome r = runRenderer({"plot", dir / c.figure, "--decoder", dir / c.decoder, "--step", c.step,
                                       "--csv", dir / (c.decoder + ".csv")});
        ASSERT_EQ(r.exitCode, 0) << c.decoder << "\n" << r.err;
        EXPECT_NE(r.out.find("Wrote " + dir / c.figure + " and " + dir / (c.decoder + ".csv")), std::string::npos);
        EXPECT_NE(r.out.find("region  dirs"), std::string::npos) << r.out;

        // Cairo returns a surface in an error state, not a null pointer, when the file is missing
        // or is no PNG, so the status is asserted before the size is read.
        cairo_surface_t* png = cairo_image_surface_create_from_png((dir / c.figure).c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << c.figure;
        EXPECT_EQ(cairo_image_surface_get_width(png), kivrender::kFigureWidth);
        EXPECT_EQ(cairo_image_surface_get_height(png), kivrender::kFigureHeight);
        cairo_surface_destroy(png);

        std::istringstream csv(slurp(dir / (c.decoder + ".csv")));
        // The first line is a remark that starts with "#", the second holds the column names, and
        // the rest is data. The columns are counted as commas plus one.
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line.rfind("# Decoder", 0), 0u) << line;
        std::getline(csv, line);
        EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1, c.columns) << line;
        std::size_t rows = 0;
        for (; std::getline(csv, line); ++rows) {
            std::istringstream fields(line);
            std::string field;
            // Each pass overwrites field, so after five the last one read, rE, is left in it.
            for (int column = 0; column <= 4; ++column)  // azimuth, elevation, rV, its angle, rE
                std::getline(fields, field, ',');
            // The energy vector is an average of unit vectors weighted by energies, which are not
            // negative, so its length cannot exceed 1. A length of 0 would mean a decoder that
            // points nowhere.
            EXPECT_TRUE(std::stod(field) > 0.0 && std::stod(field) <= 1.0) << line;
        }
        EXPECT_EQ(rows, c.rows) << c.decoder;
    }
}

// An optimised design beside the start it was optimised from: both written,
// printed side by side, and drawn together; what does not fit is refused.
TEST(RigCli, AnOptimisedDesignBesideItsStart)
{
    TempDir dir;
    // One run writes two files: the optimised design to -o and the design it started from to
    // --save-start. The method stored in each tells them apart.
    const Outcome design = runRenderer({"design", "--speakers", "30,-30,110,-110,0", "--order", "2", "--method",
                                        "optimise", "-o", dir / "opt.json", "--save-start", dir / "start.json"});
    ASSERT_EQ(design.exitCode, 0) << design.err;
    EXPECT_NE(design.out.find("what the optimiser bought, measured alike"), std::string::npos) << design.out;
    EXPECT_NE(design.out.find("each column allrad | optimise"), std::string::npos) << design.out;
    EXPECT_EQ(load(dir / "opt.json").method, "optimise");
    EXPECT_EQ(load(dir / "start.json").method, "allrad");

    // The column heads in the plot's report come from two files loaded anew, so this also shows
    // that the method names survive being written and read.
    const Outcome plot = runRenderer({"plot", dir / "both.png", "--decoder", dir / "opt.json", "--against",
                                      dir / "start.json", "--step", "5"});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    EXPECT_NE(plot.out.find("each column allrad | optimise"), std::string::npos) << plot.out;
    EXPECT_TRUE(fs::exists(dir / "both.png"));

    // The dome is another rig, so its figures have no place beside those of the five speakers. The
    // refusal must come before the figure is written.
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", kDome, "--step", "45", "-o", dir / "dome.json"}).exitCode, 0);
    const Outcome other = runRenderer({"plot", dir / "x.png", "--decoder", dir / "opt.json", "--against",
                                       dir / "dome.json"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("--against " + dir / "dome.json" + ": not a decoder of the rig of"), std::string::npos)
        << other.err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));

    // Without --method optimise there is no start to save. The run is refused as a whole: the
    // design given with -o, which could have been made by itself, is not written either.
    const Outcome plain = runRenderer({"design", "--speakers", "30,-30,110,-110,0", "--order", "2", "-o",
                                       dir / "p.json", "--save-start", dir / "ps.json"});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(plain.err.find("--save-start " + dir / "ps.json" + ": the design was not optimised"),
              std::string::npos)
        << plain.err;
    EXPECT_FALSE(fs::exists(dir / "p.json"));
    EXPECT_FALSE(fs::exists(dir / "ps.json"));
}

namespace {

// The files the refusals are made of: a layout, a decoder file and its
// faulty copies, faulty layouts, files of other kinds.
void writeFixtures(const TempDir& dir, const std::string& cube)
{
    // cube is the text of a decoder file that loads; keys.json and high.json are copies of it with
    // one spot changed, so that each is refused for that one reason.
    std::ofstream(dir / "itu.json") << kLayoutJson;
    std::ofstream(dir / "cube.json") << cube;
    std::string keys = cube;
    // 9 is the length of "Weights" with its quotes. If the decoder file stopped using this key,
    // find would give npos and replace would throw, so the fixture cannot quietly turn into a
    // faultless copy.
    keys.replace(keys.find("\"Weights\""), 9, "\"Wieghts\"");
    std::ofstream(dir / "keys.json") << keys;
    std::string high = cube;
    // The 27 characters run from the opening quote of the key to the end of 400.0, so the search
    // also depends on how design prints its crossover. At 2500 Hz the file still loads at ordinary
    // rates; it is refused at --rate 8000 because the rate must be above four times the crossover,
    // 10000 Hz.
    high.replace(high.find("\"CrossoverFrequency\": 400.0"), 27, "\"CrossoverFrequency\": 2500.0");
    std::ofstream(dir / "high.json") << high;
    std::ofstream(dir / "unknown.json") << R"({"LoudspeakerLayout": {"Loudspeakers": [{"Azimuth": 30, "Gian": 1}]}})";
    // The doubled comma is on the third line, the one the expected message names.
    std::ofstream(dir / "syntax.json") << "{\"LoudspeakerLayout\": {\n  \"Loudspeakers\": [\n    {\"Azimuth\": 30,,}]}}";
    // C2 stands 0.2 degrees from C: the check on doubled speakers must work with a tolerance and
    // not only find equal angles.
    std::ofstream(dir / "twice.json") << R"({"LoudspeakerLayout": {"Loudspeakers": [
        {"Azimuth": 30, "Name": "L"}, {"Azimuth": 0, "Name": "C"}, {"Azimuth": 0.2, "Name": "C2"}]}})";
    // The speaker line is the fourth of the file, which the expected "bad.ambdec:4" counts on.
    std::ofstream(dir / "bad.ambdec") << "/version 3\n/dec/chan_mask f\n/speakers/{\nadd_spkr 1 2 nan 0\n/}\n/end\n";
    // The contents of layout.txt and d.wav do not matter to the messages expected; both are
    // refused by their extension.
    std::ofstream(dir / "layout.txt") << "30,-30";
    std::ofstream(dir / "d.wav") << "RIFF";
    // Five FuMa channels are horizontal second order and have no Z, so this file cannot feed the
    // cube, which needs W X Y Z.
    writeAudio(dir / "five.wav", fumaScene("WXYUV", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

}  // namespace

// Bad input refused with exit 1 (2 for a bad command line) and a message
// that names the file, the line or the speaker and the reason; the folder
// as it was.
TEST(RigCli, RefusalsNameTheFaultAndLeaveNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;  // in stderr
    };
    // Each case is built to meet its own refusal first. x.so, for one, is not among the fixtures,
    // so the message about --plugin must come from the check of the options and not from an
    // attempt to load the file. A new check put earlier in the program can change which message is
    // printed.
    const std::vector<Case> cases = {
        // layouts
        {{"design", "%/unknown.json"}, "%/unknown.json: speaker 1: unknown key \"Gian\" (known: Azimuth,"},
        {{"design", "%/syntax.json"}, "%/syntax.json: not JSON: [json.exception.parse_error.101] parse error at line 3"},
        {{"design", "%/twice.json"}, "%/twice.json: speaker 3 \"C2\": stands in the direction of speaker 2 \"C\""},
        {{"design", "%/bad.ambdec"}, "%/bad.ambdec:4: azimuth \"nan\" is not finite"},
        {{"design", "--speakers", "0,90,inf"}, "--speakers: speaker 3 (\"inf\"): azimuth \"inf\" is not finite"},
        {{"design", "--speakers", "0,90,180/95"}, "--speakers: speaker 3 (\"180/95\"): elevation 95° is outside -90..90°"},
        {{"design", "%/layout.txt"}, "%/layout.txt: a layout is a .json layout file or the speakers of an .ambdec preset"},
        {{"design", "%/missing.json"}, "cannot read %/missing.json: no such file or directory"},
        {{"design"}, "no layout: give a LAYOUT file (.json or .ambdec) or --speakers"},
        {{"design", "%/itu.json", "--speakers", "0,90,180"}, "give the layout once: LAYOUT (%/itu.json) or --speakers, not both"},
        // designs that cannot be made, with the method that works
        {{"design", "--speakers", "0,90,180,270", "--order", "2", "--method", "mode-matching"},
         "--speakers: mode matching needs at least 5 speakers for a horizontal decoder of order 2 (5 components); "
         "the layout has 4: use the method allrad or a lower order"},
        {{"design", "%/itu.json", "--order", "2", "--method", "mode-matching"},
         "%/itu.json: mode matching is ill-conditioned on this layout at order 2 (condition number 13.7"},
        {{"design", "--speakers", "0,90,180,270", "--method", "best"}, "--method: \"best\" is none of auto, mode-matching, allrad"},
        {{"design", "--speakers", "0,90,180,270", "--order", "4"}, "--order: 4 is outside 1..3"},
        // outputs
        {{"design", "%/itu.json", "-o", "%/itu.txt"}, "-o %/itu.txt: the extension says what to write: .json"},
        {{"design", "%/itu.json", "-o", "%/itu.json"}, "-o %/itu.json is the layout file itself"},
        {{"design", "%/itu.json", "-o", "%/nowhere/d.json"}, "cannot create a temporary file in %/nowhere for %/nowhere/d.json"},
        // decoder files
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/cube.json"},
         "%/five.wav does not fit decoder %/cube.json, which needs W X Y Z: 5 channels of FuMa carry W X Y U V, without Z"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/itu.json"}, "%/itu.json: no \"Decoder\" object (a layout file?)"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/keys.json"}, "%/keys.json: Decoder: unknown key \"Wieghts\""},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/d.wav"}, "%/d.wav: a decoder is a .json decoder file or an .ambdec preset"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/cube.json", "--layout", "hex", "--crossover", "500"},
         "--layout and --crossover set the built-in engine or a plug-in and do not combine with it"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/cube.json", "--plugin", "%/x.so"}, "--plugin sets the built-in engine"},
        {{"plot", "%/o.png", "--decoder", "%/cube.json", "--lf-pattern", "1"}, "--lf-pattern sets the built-in engine"},
        {{"plot", "%/o.gif", "--decoder", "%/cube.json"}, "%/o.gif: the figure's extension must be .png, .svg or .pdf"},
        {{"plot", "%/o.png", "--decoder", "%/cube.json", "--csv", "%/o.png"}, "--csv names the figure's own file"},
        {{"plot", "%/o.png", "--decoder", "%/high.json", "--rate", "8000"},
         "decoder %/high.json: its crossover at 2500 Hz needs a sample rate above 10000 Hz; --rate is 8000 Hz"},
        {{"plot", "%/o.png", "--step", "5"}, "--step sets the grid of a decoder file's figures: give it with --decoder"},
        {{"render", "%/five.wav", "%/o.wav", "--yaw", "30"},
         "--yaw turns the scene before a decoder file's decode: give it with --decoder"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/cube.json", "--pitch", "200"},
         "--pitch: 200 is outside -180..180 degrees"},
        {{"render", "%/five.wav", "%/o.wav", "--rotation-order", "rpy"},
         "--rotation-order turns the scene before a decoder file's decode: give it with --decoder"},
        {{"render", "%/five.wav", "%/o.wav", "--invert-roll"},
         "--invert-roll turns the scene before a decoder file's decode: give it with --decoder"},
        {{"render", "%/five.wav", "%/o.wav", "--decoder", "%/cube.json", "--rotation-order", "pyr"},
         "--rotation-order: pyr not in {ypr,rpy}"},
    };
    // The cube is designed once and kept as text, then written into the folder of each case. It
    // has its own folder, so that the folders of the cases hold fixtures only.
    TempDir source;
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", "45,135,-135,-45,45/60,135/60,-135/60,-45/60", "--3d",
                           "-o", source / "cube.json"})
                  .exitCode, 0);
    const std::string cube = slurp(source / "cube.json");
    for (const Case& c : cases) {
        TempDir dir;
        writeFixtures(dir, cube);
        // Taken after the fixtures are written and before the run, so the comparison below shows
        // both files added and files removed.
        const auto before = dir.files();

        const Outcome r = runRenderer(at(c.args, dir));
        const std::string what = ::testing::PrintToString(c.args);
        // The table does not say which of the two codes a case should give; the message is what
        // tells the refusals apart.
        EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << what << " exit " << r.exitCode;
        EXPECT_NE(r.err.find(at(c.message, dir)), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(dir.files(), before) << what;
        // The listing compares names only. This line catches an overwritten layout, above all in
        // the case where -o names the layout file itself.
        EXPECT_EQ(slurp(dir / "itu.json"), kLayoutJson) << what;
    }
}

// Ctrl-C or SIGTERM while the figures are measured: 130 or 143, and neither
// the decoder file nor the figure nor any temporary file.
TEST(RigCli, SignalsStopTheMeasurement)
{
    // The decoder to plot is kept in a folder of its own, so that the folder of the run starts
    // empty and the first file seen in it comes from the program.
    TempDir source;
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", kDome, "--step", "45", "-o", source / "dome.json"}).exitCode, 0);
    // At step 1 a full sphere has 179 rings of 360 azimuths and 2 poles, 64442 directions, to keep
    // the measurement going long enough for the signal to arrive in the middle of it.
    const std::vector<std::vector<std::string>> jobs = {
        {"design", "--speakers", kDome, "--order", "3", "--step", "1", "-o", "%/d.json"},
        {"plot", "%/f.png", "--decoder", source / "dome.json", "--step", "1", "--csv", "%/f.csv"},
    };
    for (const auto& job : jobs)
        for (int signal : {SIGINT, SIGTERM}) {
            TempDir dir;
            const std::string what = job[0] + ", " + strsignal(signal);
            Running run(at(job, dir));
            // Measuring: the temporary files are made before the measurement.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Two things are awaited: a file in the folder and a handler for SIGINT. A signal sent
            // before the handler is in place would end the program by default, with no clean-up
            // and no message. The deadline keeps a program that never gets there from hanging the
            // test.
            while ((dir.files().empty() || !run.catches(SIGINT)) && std::chrono::steady_clock::now() < until)
                usleep(2000);
            ASSERT_FALSE(dir.files().empty()) << what;
            kill(run.pid(), signal);
            // The wait is bounded as well: the measurement has to notice the signal while it runs,
            // not only once it is done.
            const auto outcome = run.wait(5.0);
            ASSERT_TRUE(outcome) << what << ": still running 5 s after the signal";
            // The shell's custom for a program ended by a signal: 128 + 2 for SIGINT, 128 + 15 for
            // SIGTERM.
            EXPECT_EQ(outcome->exitCode, 128 + signal) << what << "\n" << outcome->err;
            EXPECT_NE(outcome->err.find("interrupted"), std::string::npos) << what << outcome->err;
            if (job[0] == "design") {  // said before the measurement began
                EXPECT_NE(outcome->err.find("warning: --step 1 measures"), std::string::npos) << outcome->err;
            }
            // The folder was seen to hold at least one file before the signal, so finding it empty
            // shows that the program removed what it had made.
            EXPECT_TRUE(dir.files().empty()) << what;
        }
}
