// bformat-decode as a command: every refusal exits non-zero with a clear
// message and leaves no file behind; info, layouts and demo.
#include "RendererTestKit.h"

using namespace renderertest;

namespace {

// InfoDescribesPlugins asserts that this file exists, while the refusal case that uses it does not
// check.
const char* kIemPlugin = "/usr/lib/vst/iem.at/libSimpleDecoder.so";

}  // namespace

// Each case gets a fresh folder with the same inputs, runs render once, and compares the folder
// with its state before the run.
TEST(RendererCli, RefusalsLeaveNoFile)
{
    struct Case {
        std::vector<std::string> args;  // after "render"; @ stands for the test folder
        std::string message;            // in stderr; @ as in args
    };
    // five.wav fits the default layout's W X Y U V, so in most rows that use it the option or the
    // output path is the one thing to refuse. The files with fewer channels serve the rows about
    // conventions: four.wav read as FuMa is W X Y Z, which lacks the U and V the hexagon needs.
    const std::vector<Case> cases = {
        // missing or unreadable input
        {{"@/missing.wav", "@/o.wav"}, "no such file"},
        {{"@/notsound.wav", "@/o.wav"}, "cannot read"},
        // channels that do not fit the layout and convention
        {{"@/four.wav", "@/o.wav", "--input", "fuma"}, "does not fit layout \"2o Hexagon with CF\" (the plug-in's layout 0, catalogue 30), "
                                                      "which needs W X Y U V: "
                                                      "4 channels of FuMa carry W X Y Z, without U V"},
        {{"@/four.wav", "@/o.wav"}, "4 channels of AmbiX carry W Y Z X, without U V. A first-order file decodes "
                                    "with a first-order layout"},
        {{"@/two.wav", "@/o.wav", "--input", "fuma"}, "2 channels fit no FuMa file"},
        {{"@/two.wav", "@/o.wav"}, "2 channels fit no B-format file"},
        {{"@/one.wav", "@/o.wav", "--input", "fuma"}, "1 channel fits no FuMa file, which has 3, 4, 5"},
        {{"@/one.wav", "@/o.wav"}, "give --input ambix if it is zeroth-order AmbiX"},
        {{"@/five.wav", "@/o.wav", "--input", "ambix"}, "5 channels fit no AmbiX file"},
        {{"@/five.wav", "@/o.wav", "--layout", "7"}, "without Z"},
        {{"@/five.wav", "@/o.wav", "--layout", "19"}, "without P Q c4 s4"},
        // bad option values
        {{"@/five.wav", "@/o.wav", "--lf-pattern", "2.5"}, "--lf-pattern: 2.5 is outside 0..2"},
        {{"@/five.wav", "@/o.wav", "--hf-pattern", "-1"}, "--hf-pattern: -1 is outside 0..2"},
        {{"@/five.wav", "@/o.wav", "--crossover", "40"}, "--crossover: 40 is outside 50..1200 Hz"},
        {{"@/five.wav", "@/o.wav", "--speaker-distance", "0.2"}, "not a distance from 0.5 to 8 metres"},
        {{"@/five.wav", "@/o.wav", "--nfc-distance", "far"}, "not a distance from 0.5 to 8 metres"},
        {{"@/five.wav", "@/o.wav", "--eq", "loud"}, "--eq"},
        {{"@/five.wav", "@/o.wav", "--layout", "32"}, "layout number 32 is outside 0..31"},
        {{"@/five.wav", "@/o.wav", "--layout", "nowhere"}, "unknown layout \"nowhere\""},
        {{"@/five.wav", "@/o.wav", "--program", "3"}, "--program 3 is outside 0..2"},
        {{"@/five.wav", "@/o.wav", "--bits", "8"}, "--bits"},
        {{"@/five.wav", "@/o.wav", "--block", "0"}, "--block: 0 is outside 1..65536"},
        {{"@/five.wav", "@/o.wav", "--param", "7=0.5"}, "--param 7=...: no such parameter (0..6)"},
        {{"@/five.wav", "@/o.wav", "--param", "2=1.5"}, "not INDEX=VALUE with a normalised VALUE"},
        {{"@/five.wav", "@/o.flac", "--bits", "32f"}, "FLAC cannot hold 32f-bit samples"},
        // OUT = IN, however spelled
        {{"@/five.wav", "@/five.wav"}, "OUT is IN"},
        {{"@/five.wav", "@/./sub/../five.wav"}, "OUT is IN"},
        // unwritable OUT
        {{"@/five.wav", "@/nowhere/o.wav"},
         "cannot create a temporary file in @/nowhere for @/nowhere/o.wav: no such directory"},
        {{"@/five.wav", "@/two.wav/o.wav"},
         "cannot create a temporary file in @/two.wav for @/two.wav/o.wav: a part of the path is not a directory"},
        {{"@/five.wav", "@/sub"}, "cannot write"},
        {{"@/five.wav", "@/o.mp9"}, "cannot tell the format"},
        // plug-ins
        {{"@/five.wav", "@/o.wav", "--plugin", "@/missing.so"}, "cannot load plug-in"},
        {{"@/five.wav", "@/o.wav", "--plugin", KIV_PLUGIN_PATH, "--layout", "3"}, "the plug-in offers layouts 30, 31 and 28 only"},
        {{"@/five.wav", "@/o.wav", "--plugin", kIemPlugin, "--lf-pattern", "1"}, "with --param INDEX=VALUE"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Has two uses: as an OUT that is a folder, and as a step in "@/./sub/../five.wav", a path
        // that resolves only if sub exists.
        fs::create_directory(dir.path / "sub");
        writeAudio(dir / "five.wav", fumaScene("WXYUV", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "four.wav", fumaScene("WXYZ", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "two.wav", fumaScene("WX", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        writeAudio(dir / "one.wav", fumaScene("W", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the program runs.
        std::ofstream(dir / "notsound.wav") << "not a sound file";
        // Taken after all inputs are written, so any difference later comes from the run.
        const auto before = dir.files();
        // The list of names cannot show that IN was overwritten, which is the danger in the rows
        // where OUT is IN; the samples can.
        const auto fiveBefore = readAudio(dir / "five.wav").samples;

        std::vector<std::string> args = {"render"};
        // In an argument, `@` is replaced only as the first character, so option values and
        // absolute plug-in paths pass through unchanged.
        for (std::string a : c.args)
            args.push_back(a[0] == '@' ? dir.path.string() + a.substr(1) : a);
        std::string message = c.message;
        // Messages may name the folder more than once, so each `@` is replaced. The search starts
        // again from the beginning each time, so the folder's own path must not contain an `@`, or
        // the loop would not end.
        for (std::size_t at; (at = message.find('@')) != std::string::npos;)
            message.replace(at, 1, dir.path.string());
        const Outcome r = runRenderer(args);
        const std::string what = ::testing::PrintToString(c.args);
        // Either status is accepted here; which kind of error gives 1 and which 2 is pinned by
        // SlipsAreAnsweredWithTheNearestNameAndOneStatusPerKind.
        EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << what << " exit " << r.exitCode;
        EXPECT_NE(r.err.find(message), std::string::npos) << what << "\nstderr: " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(dir.files(), before) << what;
        // sub was created empty, so this also catches a temporary file written inside the folder
        // that was named as OUT.
        EXPECT_TRUE(fs::is_empty(dir.path / "sub")) << what;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the samples.
        EXPECT_TRUE(readAudio(dir / "five.wav").samples == fiveBefore) << what;
    }
}

// Describing a plug-in that nobody here wrote, and our own by default.
TEST(RendererCli, InfoDescribesPlugins)
{
    // Without the package the test fails instead of being skipped, so a set-up that lacks it is
    // noticed.
    ASSERT_TRUE(fs::exists(kIemPlugin)) << "install Debian's iem-plugin-suite-vst (the README's set-up does)";
    const Outcome iem = runRenderer({"info", "--plugin", kIemPlugin});
    ASSERT_EQ(iem.exitCode, 0) << iem.err;
    // The headings are matched up to the opening bracket, which leaves the plug-in's counts of
    // parameters, programs and channels open.
    for (const char* part : {"product     \"SimpleDecoder\"", "vendor      \"IEM\"", "parameters (",
                             "programs (", "inputs (", "outputs ("})
        EXPECT_NE(iem.out.find(part), std::string::npos) << part << "\n" << iem.out;

    const Outcome ours = runRenderer({"info"});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    // The spaces inside the quotes around Low F Pattern are part of the name as shown, so output
    // that trims names would fail.
    for (const char* part : {"'QR2B'", "\" Low F Pattern \"", "shows \"760\" Hz", "\"2o ITU (HFopt)\""})
        EXPECT_NE(ours.out.find(part), std::string::npos) << part << "\n" << ours.out;

    const Outcome missing = runRenderer({"info", "--plugin", "/nonexistent/plugin.so"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("cannot load plug-in"), std::string::npos);
}

TEST(RendererCli, LayoutsListTheCatalogue)
{
    const Outcome all = runRenderer({"layouts"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // The leading number is the catalogue's, which differs from the plug-in's: catalogue 30 is the
    // plug-in's layout 0. The line for 29 ends in a newline to show that no note about the plug-in
    // follows it.
    for (const char* line : {"0 \"Quad (square)\": W X Y (first order), 4 speakers", "15 \"2o Dodecagon (unnamed in the catalogue)\": W X Y U V (second order), 12 speakers",
                             "29 \"ITU 5.0 2o Kiv (the same as 28)\": W X Y U V (second order), 5 speakers\n",
                             "19 \"ITU 5.0 Max Me Mv 1\": W X Y U V P Q c4 s4 (fourth order), 5 speakers",
                             "23 \"2o Octagon with CF\": W X Y Z R S T U V (second order), 8 speakers",
                             "30 \"2o Hexagon with CF\": W X Y U V (second order), 6 speakers (offered by the plug-in as layout 0)",
                             "FL_Up 45/35.2", "FL 30, FR 330, SL 110, SR 250, C 0"})
        EXPECT_NE(all.out.find(line), std::string::npos) << line;

    // A layout can be given by a short name, and hex must pick the hexagon without a centre
    // speaker.
    const Outcome hex = runRenderer({"layouts", "hex", "--matrix"});
    ASSERT_EQ(hex.exitCode, 0) << hex.err;
    EXPECT_NE(hex.out.find("FL 30, L 90, BL 150, BR 210, R 270, FR 330"), std::string::npos) << hex.out;
    // The row for Y follows the sine of each speaker's azimuth times 0.25, in the order of the
    // speaker list above: FL at 30 gives 0.125, L at 90 gives 0.25, and BR at 210 gives -0.125.
    EXPECT_NE(hex.out.find("    Y    0.125000000  0.250000000  0.125000000 -0.125000000 -0.250000000 -0.125000000"),
              std::string::npos)
        << hex.out;
    EXPECT_EQ(hex.out.find("Hexagon with CF"), std::string::npos) << "only the layout asked for";
}

// The demo writes its scene and three renders, and its table shows each
// speaker loudest for the bursts from its own direction.
TEST(RendererCli, DemoRendersTheThreePrograms)
{
    TempDir dir;
    const Outcome r = runRenderer({"demo", dir / "demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The path handed to demo does not exist beforehand, so the command has to create the folder
    // itself.
    EXPECT_EQ(fs::directory_entry(dir.path / "demo").is_directory(), true);
    for (const char* f : {"scene.amb", "program0.wav", "program1.wav", "program2.wav"})
        EXPECT_TRUE(fs::exists(dir.path / "demo" / f)) << f;
    // The channel counts tell the layouts apart: six speakers for the hexagon of program 0, five
    // for the ITU layout of program 2.
    EXPECT_EQ(readAudio(dir / "demo/program0.wav").channels, 6);
    EXPECT_EQ(readAudio(dir / "demo/program2.wav").channels, 5);
    // The padding around each label keeps a short one such as C from matching inside a longer
    // word.
    for (const char* row : {"  C    ", "  FL   ", "  B    ", "  L    ", "  SL   "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    // The speakers of a hexagon stand 60 degrees apart, so the row for C at 0 reaches halfway to
    // its neighbours, to 30 and 330. In the same way L at 90 has the bursts at 60 and 120 beside
    // its own.
    EXPECT_NE(r.out.find("   0 30 330\n"), std::string::npos) << r.out;     // C of the hexagon with CF
    EXPECT_NE(r.out.find("   60 90 120\n"), std::string::npos) << r.out;    // L of the hexagon without
}

// Slips on the command line: the nearest subcommand or option named, choices
// in any case, and one exit status per kind of error (2 the command line,
// 1 a refused input); every subcommand's help ends with examples and the
// exit statuses.
TEST(RendererCli, SlipsAreAnsweredWithTheNearestNameAndOneStatusPerKind)
{
    // One folder serves all the cases, since this test checks statuses and messages and not what
    // is left on disk.
    TempDir dir;
    writeAudio(dir / "five.wav", fumaScene("WXYUV", {{0, 0}}, 100), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    struct Case {
        std::vector<std::string> args;  // @ stands for the test folder
        int exit;
        std::string said;  // in stderr, or in stdout for exit 0
    };
    // d.json is never written, so status 2 in that row means the clash with --layout is found from
    // the options before the file is missed. The row with no arguments runs the bare command. The
    // last two rows give choices in another case and must succeed.
    const std::vector<Case> cases = {
        {{"rendr", "@/five.wav", "@/o.wav"}, 2, "unknown subcommand \"rendr\": did you mean render?"},
        {{"desing"}, 2, "did you mean design?"},
        {{"frobnicate"}, 2, "unknown subcommand \"frobnicate\" The subcommands are render, design, plot"},
        {{}, 2, "a subcommand is required: render, design"},
        {{"help"}, 0, "Usage: bformat-decode [OPTIONS] SUBCOMMAND"},
        {{"help", "render"}, 0, "Usage: bformat-decode render [OPTIONS] IN OUT"},
        {{"render", "@/five.wav", "@/o.wav", "--layuot", "hex"}, 2, "unknown option --layuot: did you mean --layout?"},
        {{"design", "--speakers", "0,90,180,270", "--oder", "1"}, 2, "did you mean --order?"},
        {{"render", "@/five.wav", "@/o.wav", "--program", "3"}, 2, "--program 3 is outside 0..2"},
        {{"render", "@/five.wav", "@/o.wav", "--crossover", "2000"}, 2, "2000 is outside 50..1200 Hz"},
        {{"render", "@/five.wav", "@/o.wav", "--decoder", "@/d.json", "--layout", "hex"}, 2, "does not combine"},
        {{"render", "@/missing.wav", "@/o.wav"}, 1, "no such file"},
        {{"render", "@/five.wav", "@/o.wav", "--input", "FuMa", "--eq", "Shelf", "--bits", "32F", "-q"}, 0, ""},
        {{"render", "@/five.wav", "@/o.wav", "--speaker-distance", "OFF", "-q"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a[0] == '@' ? dir.path.string() + a.substr(1) : a);
        const Outcome r = runRenderer(args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << what << "\n" << r.err;
        // Help text goes to stdout and refusals to stderr, so the exit status expected picks the
        // stream. An empty `said` is found in any text, so those rows test the status alone.
        EXPECT_NE((c.exit == 0 ? r.out : r.err).find(c.said), std::string::npos) << what << "\n" << r.out << r.err;
    }
    for (const char* sub : {"render", "design", "plot", "info", "layouts", "demo"}) {
        const Outcome help = runRenderer({sub, "--help"});
        EXPECT_EQ(help.exitCode, 0) << sub;
        // The first example must call the subcommand itself, as the text runs on from the heading
        // into the command line.
        const std::size_t examples = help.out.find("\nExamples:\n  bformat-decode " + std::string(sub));
        EXPECT_NE(examples, std::string::npos) << sub << "\n" << help.out;
        // Searching from the examples onwards makes the order part of the test: the exit statuses
        // must come after them. If the examples were not found, the search starts at npos and
        // fails as well.
        EXPECT_NE(help.out.find("Exit status: 0 done; 1 an input refused", examples), std::string::npos) << sub;
    }
}
