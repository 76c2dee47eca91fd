// The renderer's library on its own: layout lookup, settings through the
// engine's mappings, file names, and output that appears only when complete.
#include "RendererTestKit.h"

#include "AmbiDecoderClass.h"
#include "AudioFiles.h"
#include "DecodeSettings.h"
#include "LayoutInfo.h"
#include "Renderer.h"

using namespace renderertest;
using namespace kivrender;

// Each text is looked up with its own error string, and the two results must agree: a layout comes
// back with an empty error, a refusal comes back with a reason.
TEST(RendererLibrary, FindsLayoutsByNumberNameAndAlias)
{
    struct Case {
        const char* text;
        int shape;  // -1: refused
    };
    // "031" must read as decimal 31, not as octal 25. "32" is one past the highest number accepted
    // here, and "99999999999" does not fit in 32 bits, so a parser that wrapped would show. Names
    // ignore case, but "hexagon" alone is refused although it is part of a full name.
    for (const Case& c : {Case{"30", 30}, Case{"0", 0}, Case{"031", 31}, Case{"hex-cf", 30},
                          Case{"HEX", 31}, Case{"itu50", 28}, Case{"ITU 5.0 2o Kiv", 28},
                          Case{"2o hexagon without cf", 31}, Case{"Quad (square)", 0},
                          Case{"3o Oct without CF", 27}, Case{"32", -1}, Case{"99999999999", -1},
                          Case{"-1", -1}, Case{"", -1}, Case{"hexagon", -1}}) {
        // Fresh for each case, since a message kept from a refused text would fail the next
        // accepted one.
        std::string error;
        const auto found = findLayout(c.text, &error);
        EXPECT_EQ(found ? static_cast<int>(*found) : -1, c.shape) << c.text;
        EXPECT_EQ(error.empty(), c.shape >= 0) << c.text;
    }
}

// Values in physical units reach the engine as the values asked for, read
// back through the engine's own display getters.
TEST(RendererLibrary, PhysicalSettingsReachTheEngine)
{
    PhysicalSettings p;
    p.lfPattern = 1.4;
    p.hfPattern = 0.0;
    p.crossoverHz = 400.0;
    p.speakerDistance = 2.0f;
    p.nfcDistance = *parseDistance("off", nullptr);
    p.eq = EqMethod::Crossover;
    DecodeSettings settings;
    // The program supplies the layout here: parameterValues gets no layout below, so the ITU name
    // read back at the end can only come from program 2.
    settings.program = 2;
    settings.values = parameterValues(p, std::nullopt);

    KivAmbisonicDecoder engine(kNumOfferedLayouts, DecList, 5, 8, 64);
    // One value per parameter, indexed by the kParam constants, with the program's own values
    // standing where the settings give none.
    const std::vector<float> values = finalValues(settings);
    engine.setLPGain(values[kParamLFPattern]);
    engine.setHPGain(values[kParamHFPattern]);
    engine.setFCut(values[kParamCutOff]);
    engine.setDec(values[kParamLayout]);
    engine.setDistComp(values[kParamDistanceComp]);
    engine.setNFC(values[kParamNFCDistance]);
    engine.setSEQ(values[kParamSpatialEQ]);
    EXPECT_FLOAT_EQ(engine.getLPGainDisplay(), 1.4f);
    EXPECT_EQ(engine.getHPGainDisplay(), 0.0f);
    EXPECT_NEAR(engine.getFCutDisplay(), 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(engine.getDistCompDisplay(), 2.0f);
    // "off" reaches the engine as a distance that displays as 8, while describeSettings below
    // words the same value as "NFC off".
    EXPECT_EQ(engine.getNFCDisplay(), 8.0f);
    EXPECT_STREQ(engine.getSEQDisplay(), "Kiv EQ");
    EXPECT_STREQ(engine.getDecDisplay(), "ITU 5.0 2o Kiv") << "the program's layout stays";

    for (auto [method, display] : {std::pair{"shelf", "Sarn EQ"}, std::pair{"gains", "No-Use LF"}}) {
        PhysicalSettings eq;
        eq.eq = parseEq(method);
        // Only eq is set in these settings, so the first entry is taken as the EQ value; at()
        // throws if the list is empty.
        engine.setSEQ(parameterValues(eq, std::nullopt).at(0).value);
        EXPECT_STREQ(engine.getSEQDisplay(), display) << method;
    }
    EXPECT_FALSE(parseEq("Sarn EQ")) << "a method goes by its id, not by the name hosts show";
    EXPECT_EQ(describeSettings(settings), "LF pattern 1.4, HF pattern 0, crossover 400 Hz, "
                                          "speaker distance 2 m, NFC off, EQ \"Kiv EQ\"");
    EXPECT_EQ(describeSettings(DecodeSettings{}), "LF pattern 1, HF pattern 1, crossover 760 Hz, "
                                                  "speaker distance off, NFC off, EQ \"No-Use LF\"");
}

TEST(RendererLibrary, LayoutOfProgramsAndValues)
{
    EXPECT_EQ(layoutOf(DecodeSettings{0, std::nullopt, {}}), kHexagon2oWithCF);
    EXPECT_EQ(layoutOf(DecodeSettings{1, std::nullopt, {}}), kHexagon2oWithoutCF);
    EXPECT_EQ(layoutOf(DecodeSettings{2, std::nullopt, {}}), kItu502oKiv);
    // An explicit layout overrides the program. The cube is reached through this field, as none of
    // the parameter values below selects it.
    EXPECT_EQ(layoutOf(DecodeSettings{2, kCube, {}}), kCube);
    struct Case {
        float value;
        DecShape shape;
    };
    // The switch points belong to the upper layout, as if twice the value were rounded to the
    // nearest index: 0.2499 gives 0.4998 and index 0, 0.25 gives 0.5 and index 1, 0.75 gives 1.5
    // and index 2.
    for (const Case& c : {Case{0.0f, kHexagon2oWithCF}, Case{0.2499f, kHexagon2oWithCF},
                          Case{0.25f, kHexagon2oWithoutCF}, Case{0.7499f, kHexagon2oWithoutCF},
                          Case{0.75f, kItu502oKiv}, Case{1.0f, kItu502oKiv}})
        EXPECT_EQ(layoutOf(DecodeSettings{0, std::nullopt, {{kParamLayout, c.value}}}), c.shape) << c.value;
    // An offered --layout is a value of the layout parameter, so that a later
    // --param 3 decides for the engine as it does for the plug-in.
    DecodeSettings offered{0, kHexagon2oWithoutCF, parameterValues({}, kHexagon2oWithoutCF)};
    EXPECT_EQ(layoutOf(offered), kHexagon2oWithoutCF);
    // Appended after the offered layout's own entry, so the last value wins even though the layout
    // field still holds the hexagon.
    offered.values.push_back({kParamLayout, 1.0f});
    EXPECT_EQ(layoutOf(offered), kItu502oKiv);
}

TEST(RendererLibrary, SplitNamesAreSafeAndUnique)
{
    // Spaces and brackets collapse into one underscore with none left at the end, the dot stays,
    // and the slash is replaced so that a label cannot point into a subdirectory. Labels that
    // repeat both get their position counted from one, here 4 and 5.
    EXPECT_EQ(splitNames("dir/mix.flac", {"C", "FL_22.5", "C (unused)", "Unused", "Unused", "a/b"}),
              (std::vector<std::string>{"dir/mix_C.flac", "dir/mix_FL_22.5.flac", "dir/mix_C_unused.flac",
                                        "dir/mix_Unused_4.flac", "dir/mix_Unused_5.flac", "dir/mix_a_b.flac"}));
}

TEST(RendererLibrary, OutputAppearsOnlyWhenComplete)
{
    TempDir dir;
    const float frame[2] = {0.25f, -0.25f};
    {
        // The scope ends without a rename, so the destructor has to remove the temporary file
        // before the directory is checked.
        std::string error;
        auto abandoned = PendingOutput::create(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, &error);
        ASSERT_TRUE(abandoned) << error;
        sf_writef_float(abandoned->handle(), frame, 1);
        EXPECT_EQ(dir.files().size(), 1u) << "one temporary file while writing";
        EXPECT_EQ(dir.files().count("a.wav"), 0u);
    }
    EXPECT_TRUE(dir.files().empty()) << "an abandoned output leaves nothing";

    std::string error;
    auto done = PendingOutput::create(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, &error);
    ASSERT_TRUE(done) << error;
    sf_writef_float(done->handle(), frame, 1);
    // The final name comes from rename; the destructor run by reset() must then leave the finished
    // file in place.
    ASSERT_TRUE(done->rename(&error)) << error;
    done.reset();
    EXPECT_EQ(dir.files(), std::set<std::string>{"b.wav"});
    EXPECT_EQ(readAudio(dir / "b.wav").samples, (std::vector<float>{0.25f, -0.25f}));
}

// An interrupted render (the program's answer to Ctrl-C) fails and leaves
// no output, split or not.
TEST(RendererLibrary, InterruptedRenderLeavesNothing)
{
    TempDir dir;
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{0, 0}}, 4800), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Both modes share one directory, so anything left by the first pass also fails the second.
    for (bool split : {false, true}) {
        RenderRequest request;
        request.input = dir / "in.wav";
        request.output = dir / "out.wav";
        request.split = split;
        std::atomic<bool> cancel{false};
        int blocks = 0;
        std::string error;
        // The third progress call raises the flag. The input has to be long enough for three
        // calls, or the render would finish and return a report.
        const auto report = render(request, &error, [&](double) { cancel = ++blocks == 3; }, &cancel);
        EXPECT_FALSE(report);
        EXPECT_EQ(error, "interrupted");
        EXPECT_EQ(dir.files(), std::set<std::string>{"in.wav"});
    }
}
