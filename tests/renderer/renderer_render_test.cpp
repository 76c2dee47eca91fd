// bformat-decode render, end to end through the built program: the two
// channel conventions, the plug-in against the engine, outputs, formats and
// the closing summary.
#include "RendererTestKit.h"

#include "AmbiDecoderClass.h"
#include "DecoderCatalogue.h"

using namespace renderertest;

namespace {

const std::vector<Dir> kDirs = {{0, 0}, {75, 20}, {200, -35}, {300, 50}};

Outcome render(const TempDir& dir, const std::string& in, const std::string& out,
           std::vector<std::string> options = {})
{
    std::vector<std::string> args = {"render", dir / in, dir / out};
    args.insert(args.end(), options.begin(), options.end());
    return runRenderer(args);
}

}  // namespace

// The same scene written by each convention's own encoder decodes alike on
// layouts that read every kind of component.
TEST(RendererRender, FumaAndAmbixGiveTheSameFeeds)
{
    struct Case {
        const char* layout;
        std::string fumaLetters;  // channel order of the FuMa file; '-' holds a component no layout reads
        int ambixChannels;
    };
    for (const Case& c : {Case{"30", "WXYUV", 9}, Case{"7", "WXYZ", 4}, Case{"23", "WXYZRSTUV", 9},
                          Case{"18", "WXYUVPQ", 16}, Case{"27", "WXYZRSTUV-----PQ", 16},
                          Case{"0", "WXY", 4}}) {
        TempDir dir;
        writeAudio(dir / "fuma.wav", fumaScene(c.fumaLetters, kDirs, 4800), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "ambix.wav", ambixScene(c.ambixChannels, kDirs, 4800), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const Outcome f = render(dir, "fuma.wav", "f.wav", {"--layout", c.layout, "--bits", "32f", "--input", "fuma"});
        const Outcome a = render(dir, "ambix.wav", "a.wav", {"--layout", c.layout, "--bits", "32f", "--input", "ambix"});
        ASSERT_EQ(f.exitCode, 0) << c.layout << f.err;
        ASSERT_EQ(a.exitCode, 0) << c.layout << a.err;
        const Audio fa = readAudio(dir / "f.wav"), aa = readAudio(dir / "a.wav");
        EXPECT_GT(fa.channels, 0);
        EXPECT_LE(maxDifference(fa, aa), 1e-6) << "layout " << c.layout;
    }
}

// Layouts on the fourth-order horizontal set read the fourth-order pair of
// a 25-channel AmbiX file: the feeds are the matrix times the Furse-Malham
// components.
TEST(RendererRender, FourthOrderAmbixFeedsTheFourthOrderRows)
{
    TempDir dir;
    const std::vector<Dir> dirs = {{40, 0}};
    writeAudio(dir / "ambix.wav", ambixScene(25, dirs, 480), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r = render(dir, "ambix.wav", "o.wav", {"--layout", "19", "--input", "ambix", "--bits", "32f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio in = readAudio(dir / "ambix.wav"), out = readAudio(dir / "o.wav");
    KivDecoderCoefs store;
    setupLayout(store, kItu50MaxMeMv1);
    ASSERT_EQ(out.channels, 5);
    const int speakerOf[5] = {0, 1, 4, 2, 3};  // 5.0 file order: FL FR C SL SR
    const double a = rad(40);
    const double fm[9] = {1 / std::sqrt(2.0), std::cos(a), std::sin(a), std::cos(2 * a), std::sin(2 * a),
                          std::cos(3 * a), std::sin(3 * a), std::cos(4 * a), std::sin(4 * a)};
    for (long t = 0; t < in.frames(); t += 37)
        for (int s = 0; s < 5; ++s) {
            double expect = 0.0;
            for (int r9 = 0; r9 < 9; ++r9)
                expect += store.getCoef()[r9][speakerOf[s]] * fm[r9] * in.at(t, 0);  // ACN0 is the signal
            EXPECT_NEAR(out.at(t, s), expect, 1e-5) << "speaker " << s << " frame " << t;
        }
}

// Our plug-in, loaded through the host library, decodes bit for bit as the
// built-in engine, whatever the settings.
TEST(RendererRender, OurPluginEqualsTheEngineExactly)
{
    TempDir dir;
    writeAudio(dir / "in.wav", fumaScene("WXYUV", kDirs, 9000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::vector<std::string>> settings = {
        {},
        {"--program", "1"},
        {"--program", "2", "--lf-pattern", "1.4", "--hf-pattern", "0.6"},
        {"--eq", "crossover", "--crossover", "400", "--block", "300"},
        {"--eq", "shelf", "--speaker-distance", "2", "--nfc-distance", "3"},
        {"--layout", "itu50", "--param", "0=0.8", "--all-outputs"},
        {"--layout", "hex", "--param", "3=1"},
    };
    for (const auto& s : settings) {
        std::vector<std::string> plugin = s;
        plugin.insert(plugin.end(), {"--plugin", KIV_PLUGIN_PATH, "--bits", "32f"});
        std::vector<std::string> engine = s;
        engine.insert(engine.end(), {"--bits", "32f"});
        const Outcome e = render(dir, "in.wav", "engine.wav", engine);
        const Outcome p = render(dir, "in.wav", "plugin.wav", plugin);
        ASSERT_EQ(e.exitCode, 0) << e.err;
        ASSERT_EQ(p.exitCode, 0) << p.err;
        const Audio ea = readAudio(dir / "engine.wav"), pa = readAudio(dir / "plugin.wav");
        EXPECT_EQ(ea.channels, pa.channels);
        EXPECT_TRUE(ea.samples == pa.samples) << ::testing::PrintToString(s);
    }
}

// Channel order, labels and silence: a wave from a speaker's direction is
// loudest in that speaker's channel, and --all-outputs adds silent channels.
TEST(RendererRender, OutputsFollowTheLayout)
{
    struct Case {
        const char* layout;
        double azimuth;
        int loudest, loudestOfAll;  // 5.0 is written in its file order FL FR C SL SR,
        int speakers;                // all eight outputs in the plug-in's FL FR SL SR C
    };
    for (const Case& c : {Case{"hex-cf", 60, 1, 1, 6}, Case{"hex", 270, 4, 4, 6}, Case{"itu50", 110, 3, 2, 5},
                          Case{"itu50", 0, 0, 0, 5}}) {
        TempDir dir;
        writeAudio(dir / "in.wav", fumaScene("WXYUV", {{c.azimuth, 0}}, 2400), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        for (bool all : {false, true}) {
            std::vector<std::string> opts = {"--layout", c.layout};
            if (all)
                opts.push_back("--all-outputs");
            ASSERT_EQ(render(dir, "in.wav", "o.wav", opts).exitCode, 0);
            const Audio out = readAudio(dir / "o.wav");
            ASSERT_EQ(out.channels, all ? 8 : c.speakers) << c.layout;
            std::vector<double> energy(static_cast<std::size_t>(out.channels), 0.0);
            for (long t = 0; t < out.frames(); ++t)
                for (int s = 0; s < out.channels; ++s)
                    energy[static_cast<std::size_t>(s)] += out.at(t, s) * out.at(t, s);
            // ITU front pair: a wave from ahead is equally loud in FL and FR.
            const int loudest = static_cast<int>(std::max_element(energy.begin(), energy.end()) - energy.begin());
            if (c.azimuth == 0 && c.speakers == 5)
                EXPECT_NEAR(energy[0], energy[1], 1e-9 * energy[0]);
            else
                EXPECT_EQ(loudest, all ? c.loudestOfAll : c.loudest) << c.layout << " from " << c.azimuth;
            for (int s = c.speakers; s < out.channels; ++s)
                EXPECT_EQ(energy[static_cast<std::size_t>(s)], 0.0) << "output " << s;
        }
    }
}

// Sample rate kept; the sample type follows the input unless --bits says
// otherwise, or the container cannot hold it.
TEST(RendererRender, FormatFromExtensionAndBits)
{
    struct Case {
        int inputFormat;
        const char* out;
        std::vector<std::string> options;
        int expectFormat;
    };
    const std::vector<Case> cases = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "o.caf", {"--bits", "32f"}, SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.w64", {"--bits", "16"}, SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "o.rf64", {}, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.AIFF", {"--bits", "24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeAudio(dir / "in.x", fumaScene("WXYUV", kDirs, 1000, 44100), c.inputFormat);
        const Outcome r = render(dir, "in.x", c.out, c.options);
        ASSERT_EQ(r.exitCode, 0) << c.out << r.err;
        const Audio out = readAudio(dir / c.out);
        EXPECT_EQ(out.format, c.expectFormat) << c.out;
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.frames(), 1000);
    }
}

// --split: one mono file per written output, named after its label, equal
// to the channels of the interleaved file; OUT itself is not written.
TEST(RendererRender, SplitNamesAndCounts)
{
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> files;
    };
    const std::vector<Case> cases = {
        {{"--layout", "30"}, {"o_C.wav", "o_FL.wav", "o_BL.wav", "o_B.wav", "o_BR.wav", "o_FR.wav"}},
        {{"--layout", "itu50", "--all-outputs"},
         {"o_FL.wav", "o_FR.wav", "o_SL.wav", "o_SR.wav", "o_C.wav", "o_Unused_6.wav",
          "o_Unused_7.wav", "o_Unused_8.wav"}},
        {{"--layout", "1", "--all-outputs"},
         {"o_FL.wav", "o_FR.wav", "o_SL.wav", "o_SR.wav", "o_C_unused.wav", "o_Unused_6.wav",
          "o_Unused_7.wav", "o_Unused_8.wav"}},
        {{"--layout", "15"}, {"o_S1.wav", "o_S2.wav", "o_S3.wav", "o_S4.wav", "o_S5.wav", "o_S6.wav",
                              "o_S7.wav", "o_S8.wav", "o_S9.wav", "o_S10.wav", "o_S11.wav", "o_S12.wav"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeAudio(dir / "in.wav", fumaScene("WXYUV", kDirs, 2000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        std::vector<std::string> split = c.options;
        split.push_back("--split");
        ASSERT_EQ(render(dir, "in.wav", "whole.wav", c.options).exitCode, 0);
        const Outcome r = render(dir, "in.wav", "o.wav", split);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::set<std::string> expect = c.files;
        expect.insert({"in.wav", "whole.wav"});
        EXPECT_EQ(dir.files(), expect);
        const Audio whole = readAudio(dir / "whole.wav");
        int s = 0;
        // Files in output order: the summary lists them so.
        std::istringstream summary(r.out);
        for (std::string line; std::getline(summary, line);) {
            if (line.rfind("wrote: ", 0) != 0)
                continue;
            const Audio mono = readAudio(line.substr(7));
            ASSERT_EQ(mono.channels, 1);
            ASSERT_EQ(mono.frames(), whole.frames());
            for (long t = 0; t < whole.frames(); ++t)
                ASSERT_EQ(mono.at(t, 0), whole.at(t, s)) << line;
            ++s;
        }
        EXPECT_EQ(s, whole.channels);
    }
}

// The summary names every output with its level; a feed beyond full scale
// is reported on stderr, and an integer file holds it clipped, not wrapped.
TEST(RendererRender, SummaryAndClipWarning)
{
    TempDir dir;
    Audio loud = fumaScene("WXYUV", {{0, 0}}, 4800);
    for (float& x : loud.samples)
        x *= 4.0f;
    writeAudio(dir / "loud.wav", loud, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r = render(dir, "loud.wav", "o.wav", {"--bits", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* label : {"C", "FL", "BL", "B", "BR", "FR"})
        EXPECT_NE(r.out.find("  " + std::string(label) + " "), std::string::npos) << label;
    EXPECT_NE(r.out.find("x real time"), std::string::npos);
    EXPECT_NE(r.out.find("0.100 s of audio"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CLIP"), std::string::npos);
    EXPECT_NE(r.err.find("output 1 (C) exceeds full scale"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("output 4 (B)"), std::string::npos) << "the back speaker stays below full scale";
    const Audio out = readAudio(dir / "o.wav");
    float peak = 0.0f, low = 0.0f;
    for (long t = 0; t < out.frames(); ++t) {
        peak = std::max(peak, out.at(t, 0));
        low = std::min(low, out.at(t, 0));
    }
    EXPECT_GE(peak, 0.999f);
    EXPECT_LE(low, -0.999f);

    const Outcome quiet = render(dir, "loud.wav", "q.wav", {"--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find("exceeds full scale"), std::string::npos);
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << "no progress bar off a terminal";
}

// A WAVE-EX file flagged as Ambisonic B-format is recognised as FuMa.
TEST(RendererRender, WaveExBFormatIsRecognised)
{
    TempDir dir;
    const Audio scene = fumaScene("WXYUV", kDirs, 1200);
    writeAudio(dir / "flagged.amb", scene, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, true);
    writeAudio(dir / "plain.wav", scene, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, false);

    const Outcome flagged = render(dir, "flagged.amb", "f.wav");
    ASSERT_EQ(flagged.exitCode, 0) << flagged.err;
    EXPECT_NE(flagged.out.find("FuMa W X Y U V (flagged as Ambisonic B-format)"), std::string::npos)
        << flagged.out;
    const Outcome plain = render(dir, "plain.wav", "p.wav");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find("flagged"), std::string::npos);
    EXPECT_TRUE(readAudio(dir / "f.wav").samples == readAudio(dir / "p.wav").samples);

    const Outcome ambix = render(dir, "flagged.amb", "a.wav", {"--input", "ambix"});
    EXPECT_NE(ambix.exitCode, 0);
    EXPECT_NE(ambix.err.find("flagged as Ambisonic B-format"), std::string::npos) << ambix.err;
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
}
