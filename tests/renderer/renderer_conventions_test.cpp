// How render reads a B-format file whose convention it is not told: the
// file's own word, then the channel count where only one convention fits,
// else a refusal; and standard layouts written in their channel mask's
// order, the mask read back by libsndfile.
#include "RendererTestKit.h"

using namespace renderertest;

namespace {

// Energy of each output channel.
std::vector<double> energies(const Audio& a)
{
    std::vector<double> e(static_cast<std::size_t>(a.channels), 0.0);
    for (long t = 0; t < a.frames(); ++t)
        for (int c = 0; c < a.channels; ++c)
            e[static_cast<std::size_t>(c)] += static_cast<double>(a.at(t, c)) * a.at(t, c);
    return e;
}

}  // namespace

// Each kind of file, with and without --input: what it is read as (by the
// first line of the summary), or the refusal and its exit code.
TEST(RendererConventions, TheFileOrItsChannelCountSaysWhichOrItIsRefused)
{
    struct Case {
        const char* file;
        std::vector<std::string> options;
        int exit;
        std::string said;  // in the first line of stdout, or in stderr when refused
    };
    const std::string square = "guessed from ", fuma = "give --input fuma if it is FuMa";
    const std::vector<Case> cases = {
        {"scene.amb", {}, 0, "; FuMa W X Y U V (flagged as Ambisonic B-format)"},
        {"scene.amb",
         {"--input", "ambix"},
         1,
         "flagged as Ambisonic B-format, which is FuMa; --input ambix contradicts it"},
        {"plain5.amb", {}, 0, "; FuMa W X Y U V (an .amb file)"},
        {"ambix4.wav",
         {"--layout", "13"},
         0,
         "; AmbiX W Y Z X (guessed from 4 channels, AmbiX's (N+1)²; " + fuma + ")"},
        {"ambix4.wav", {"--layout", "13", "--input", "fuma"}, 0, "; FuMa W X Y Z\n"},
        {"ambix9.wav", {}, 0, "; AmbiX W Y Z X V T R S U (guessed from 9 channels"},
        {"ambix9.wav", {"--input", "ambix"}, 0, "; AmbiX W Y Z X V T R S U\n"},
        {"ambix16.wav", {}, 0, "(guessed from 16 channels, AmbiX's (N+1)²; " + fuma + ")"},
        {"fuma5.wav", {}, 0, "; FuMa W X Y U V (guessed from 5 channels: FuMa's W X Y U V"},
        {"fuma5.wav", {"--input", "ambix"}, 1, "5 channels fit no AmbiX file"},
        {"six.wav",
         {},
         1,
         "6 channels states no B-format convention, and only AmbiX's (N+1)² channels (4, 9, 16, "
         "25) "
         "and FuMa's 5 tell it by their count: give --input fuma if it is FuMa's W X Y Z U V"},
        {"six.wav", {"--input", "fuma"}, 0, "; FuMa W X Y Z U V\n"},
        {"quad.wav",
         {"--layout", "13"},
         1,
         "its header names loudspeaker positions for its 4 channels: speaker feeds"},
        {"quad.wav", {"--layout", "13", "--input", "ambix"}, 0, "; AmbiX W Y Z X\n"},
    };
    TempDir dir;
    const std::vector<Dir> from = {{30, 0}};
    writeAudio(dir / "scene.amb", fumaScene("WXYUV", from, 960), SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
               true);
    writeAudio(dir / "plain5.amb", fumaScene("WXYUV", from, 960),
               SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
    for (int n : {4, 9, 16})
        writeAudio(dir / ("ambix" + std::to_string(n) + ".wav"), ambixScene(n, from, 960),
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "fuma5.wav", fumaScene("WXYUV", from, 960), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "six.wav", fumaScene("WXYZUV", from, 960), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "quad.wav", ambixScene(4, from, 960),
               SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);  // mask FL FR BL BR
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", dir / c.file, dir / "out.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = runRenderer(args);
        const std::string what = c.file + (" " + ::testing::PrintToString(c.options));
        EXPECT_EQ(r.exitCode, c.exit) << what << "\n" << r.err;
        if (c.exit == 0) {
            const std::string first = r.out.substr(0, r.out.find('\n') + 1);
            EXPECT_EQ(first.rfind("in:    " + (dir / c.file) + ": ", 0), 0u)
                << what << ": " << first;
            EXPECT_NE(first.find(c.said), std::string::npos) << what << ": " << first;
        } else {
            EXPECT_EQ(r.err.rfind("bformat-decode: " + (dir / c.file), 0), 0u)
                << what << ": " << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << what << ": " << r.err;
        }
    }
}

// A first-order AmbiX source at 30° left, rendered to 5.1 with nothing said
// of its convention: loudest in L, then C and R, the surrounds quieter
// still; the file holds 5.1 in its mask's order with the mask, as
// libsndfile reads it back.
TEST(RendererConventions, FirstOrderAmbixTo51IsReadAsAmbixAndWrittenWithTheMask)
{
    TempDir dir;
    writeAudio(dir / "left30.wav", ambixScene(4, {{30, 0}}, 9600), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r =
        runRenderer({"render", dir / "left30.wav", dir / "51.wav", "--layout", "13", "--lfe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  output  label        peak dBFS   RMS dBFS\n       1  FL"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("note: written in 5.1 order (FL FR C LFE SL SR), with its channel mask"),
              std::string::npos)
        << r.out;
    const Audio out = readAudio(dir / "51.wav");
    ASSERT_EQ(out.channels, 6);
    const std::vector<double> e = energies(out);
    enum { L, R, C, LFE, Ls, Rs };
    EXPECT_GT(e[L], 2 * std::max(e[C], e[R]));
    EXPECT_GT(std::min(e[C], e[R]), std::max(e[Ls], e[Rs]));
    EXPECT_EQ(e[LFE], 0.0);
    EXPECT_EQ(channelMap(dir / "51.wav"),
              (std::vector<int>{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
                                SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
                                SF_CHANNEL_MAP_REAR_RIGHT}));
}

// Which layouts get a mask and in which order; hexagons and split files
// none, a decoder file's speakers only in the order they stand in.
TEST(RendererConventions, MasksOnlyForStandardLayouts)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<int> map;  // empty: no mask
    };
    const int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
              BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT;
    const std::vector<Case> cases = {
        {{"--layout", "itu50"}, {L, R, C, BL, BR}},
        {{"--layout", "1"}, {L, R, BL, BR}},
        {{"--layout", "hex"}, {}},
        {{"--layout", "itu50", "--all-outputs"}, {}},
    };
    TempDir dir;
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{110, 0}}, 960),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", dir / "in.wav", dir / "o.wav", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runRenderer(args).exitCode, 0) << ::testing::PrintToString(c.options);
        EXPECT_EQ(channelMap(dir / "o.wav"), c.map) << ::testing::PrintToString(c.options);
    }
    // A decoder file's 7.1.4 room with channel 4 left free gets its mask in
    // the order its channels give; with a gap elsewhere, none.
    const std::string room = R"({"LoudspeakerLayout": {"Loudspeakers": [
        {"Name": "L", "Azimuth": 30, "Channel": 1}, {"Name": "R", "Azimuth": -30, "Channel": 2},
        {"Name": "C", "Azimuth": 0, "Channel": 3}, {"Name": "Lrs", "Azimuth": 135, "Channel": 5},
        {"Name": "Rrs", "Azimuth": -135, "Channel": 6}, {"Name": "Lss", "Azimuth": 90, "Channel": 7},
        {"Name": "Rss", "Azimuth": -90, "Channel": 8},
        {"Name": "Ltf", "Azimuth": 45, "Elevation": 45, "Channel": 9},
        {"Name": "Rtf", "Azimuth": -45, "Elevation": 45, "Channel": 10},
        {"Name": "Ltr", "Azimuth": 135, "Elevation": 45, "Channel": 11},
        {"Name": "Rtr", "Azimuth": -135, "Elevation": 45, "Channel": LAST}]}})";
    const std::vector<int> m714 = {L, R, C, SF_CHANNEL_MAP_LFE, BL, BR, SF_CHANNEL_MAP_SIDE_LEFT,
                                   SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
                                   SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT,
                                   SF_CHANNEL_MAP_TOP_REAR_RIGHT};
    for (const std::string last : {"12", "13"}) {
        std::string layout = room;
        layout.replace(layout.find("LAST"), 4, last);
        std::ofstream(dir / "room.json") << layout;
        ASSERT_EQ(runRenderer({"design", dir / "room.json", "--order", "1", "--2d", "-q", "-o",
                               dir / "room-decoder.json"})
                      .exitCode,
                  0);
        const Outcome r = runRenderer(
            {"render", dir / "in.wav", dir / "o.wav", "-q", "--decoder", dir / "room-decoder.json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(channelMap(dir / "o.wav"), last == "12" ? m714 : std::vector<int>{}) << last;
    }
    // Speakers named S1 and S2 are no stereo pair.
    ASSERT_EQ(runRenderer({"design", "--speakers", "30,-30", "--order", "1", "-q", "-o", dir / "two.json"})
                  .exitCode,
              0);
    ASSERT_EQ(runRenderer({"render", dir / "in.wav", dir / "o.wav", "-q", "--decoder", dir / "two.json"})
                  .exitCode,
              0);
    EXPECT_EQ(channelMap(dir / "o.wav"), std::vector<int>{});

    const Outcome hex =
        runRenderer({"render", dir / "in.wav", dir / "o.wav", "--layout", "hex", "--lfe"});
    EXPECT_EQ(hex.exitCode, 1);
    EXPECT_NE(hex.err.find("--lfe adds an LFE channel"), std::string::npos) << hex.err;
}
