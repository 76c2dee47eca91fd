// Decoder files of the common plug-in suite read as those plug-ins decode
// them: each row's feed the row of the matrix times the weights of each
// order, in the normalisation the file expects, on its Routing's channel;
// imaginary speakers and the subwoofer fed by no row; each file that cannot
// be used refused with the key and the reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RigError.h"
#include "decode/RigPlayer.h"
#include "files/DecoderText.h"
#include "files/IemDecoderJson.h"

namespace {

using nlohmann::json;

// A first-order file as AllRADecoder writes one: five speakers routed to
// 1 2 3 5 6, an imaginary one below (with the Channel that format always
// has), the subwoofer on 4, N3D coefficients, max-rE weights to apply.
json fivePointOne()
{
    // Parsed afresh on each call, so a test may change its copy freely. The matrix has a row per
    // fed speaker and (1+1)^2 = 4 columns. Row 4 goes to channel 5 because channel 4 is the
    // subwoofer's: that speaker is real in the layout but has no row.
    return json::parse(R"({"Name": "5.1 studio", "Description": "exported",
      "Decoder": {"Name": "5.1 AllRAD", "Description": "first order", "ExpectedInputNormalization": "n3d",
        "Weights": "maxrE", "WeightsAlreadyApplied": false, "SubwooferChannel": 4,
        "Matrix": [[0.21, 0.10, 0.02, 0.17], [0.21, -0.10, 0.02, 0.17], [0.15, 0.0, 0.01, 0.2],
                   [0.25, 0.18, -0.01, -0.12], [0.25, -0.18, -0.01, -0.12]],
        "Routing": [1, 2, 3, 5, 6]},
      "LoudspeakerLayout": {"Name": "5.1", "Loudspeakers": [
        {"Azimuth": 30, "Elevation": 0, "Radius": 2, "IsImaginary": false, "Channel": 1, "Gain": 1},
        {"Azimuth": -30, "Elevation": 0, "Radius": 2, "IsImaginary": false, "Channel": 2, "Gain": 1},
        {"Azimuth": 0, "Elevation": 0, "Radius": 2.2, "IsImaginary": false, "Channel": 3, "Gain": 0.8},
        {"Azimuth": 0, "Elevation": 0, "Radius": 2, "IsImaginary": false, "Channel": 4, "Gain": 1},
        {"Azimuth": 110, "Elevation": 0, "Radius": 1.7, "IsImaginary": false, "Channel": 5, "Gain": 1},
        {"Azimuth": -110, "Elevation": 0, "Radius": 1.7, "IsImaginary": false, "Channel": 6, "Gain": 1},
        {"Azimuth": 0, "Elevation": -90, "Radius": 1, "IsImaginary": true, "Channel": 7, "Gain": 1}]}})");
}

}  // namespace

TEST(RigIemJson, WeightsByName)
{
    // Names match whatever their case, and a known name gives order + 1 weights. An unknown one
    // such as "basic" gives an empty list, not an error. The max-rE figures are Legendre
    // polynomials at one point: for order 2 that is 0.774597, and (3 * 0.774597^2 - 1) / 2 = 0.4.
    // In-phase order 3 at l = 1 is 3! * 4! / (5! * 2!) = 0.6.
    struct Case {
        const char* name;
        int order;
        std::vector<double> want;
    };
    for (const Case& c :
         {Case{"maxrE", 1, {1, 0.57735}}, Case{"MAXRE", 2, {1, 0.774597, 0.4}},
          Case{"maxrE", 3, {1, 0.861136, 0.612333, 0.304747}}, Case{"inPhase", 1, {1, 1.0 / 3}},
          Case{"inphase", 3, {1, 0.6, 0.2, 0.0285714}}, Case{"none", 2, {1, 1, 1}},
          Case{"basic", 1, {}}}) {
        const std::vector<double> w = kivrig::iemWeights(c.name, c.order);
        // Fatal, because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(w.size(), c.want.size()) << c.name;
        for (std::size_t l = 0; l < w.size(); ++l)
            EXPECT_NEAR(w[l], c.want[l], 1e-6) << c.name << " order " << c.order << " l " << l;
    }
}

// A steady field decodes to matrix x weights x the field in the file's
// normalisation, on the Routing's outputs; outputs 4 (the subwoofer) and 7
// (the imaginary speaker's) stay silent; the layout keeps its places.
TEST(RigIemJson, DecodesAsTheMatrixTimesItsWeightsOnTheRoutedOutputs)
{
    // The same matrix is read both ways. With the flag false the decoder has to apply the max-rE
    // weights itself; with true it must leave the coefficients as they are.
    for (bool applied : {false, true}) {
        json file = fivePointOne();
        file["Decoder"]["WeightsAlreadyApplied"] = applied;
        const std::string text = file.dump(2);
        // The kind is found from the text alone, before parsing, and this check stops the test if
        // the file is taken for another format.
        ASSERT_EQ(kivrig::decoderTextKind(text), kivrig::DecoderTextKind::IemJson);
        const kivrig::DecoderDescription d = kivrig::parseDecoderText(text, "5.1.json");
        EXPECT_EQ(d.name, "5.1 AllRAD");
        EXPECT_EQ(d.order, 1);
        EXPECT_EQ(d.subwooferChannel, 4);
        // Seven speakers are in the file, but only the five with a matrix row count here. The
        // subwoofer's place is kept in the silent list instead, and the imaginary speaker is in
        // neither.
        ASSERT_EQ(d.speakerCount(), 5);
        EXPECT_EQ(d.layout.speakers[2].distance, 2.2);
        ASSERT_EQ(d.layout.silent.size(), 1u);
        EXPECT_EQ(d.layout.silent[0].channel, 4);

        kivrig::RigPlayer player(48000, 64);
        // An empty string means the decoder was loaded; otherwise the returned text says why not
        // and appears in the failure.
        ASSERT_EQ(player.load(d, text, "5.1.json"), "");
        const float field[4] = {0.5f, 0.3f, -0.2f, 0.4f};  // SN3D, ACN order
        std::vector<std::vector<float>> in(kivrig::kRigInputs, std::vector<float>(64, 0.0f));
        // The outputs start at 9, not 0, so a channel that the player leaves unwritten cannot pass
        // for a silent one.
        std::vector<std::vector<float>> out(kivrig::kRigOutputs, std::vector<float>(64, 9.0f));
        const float* ip[kivrig::kRigInputs];
        float* op[kivrig::kRigOutputs];
        for (int c = 0; c < kivrig::kRigInputs; ++c) {
            if (c < 4)
                std::fill(in[static_cast<std::size_t>(c)].begin(),
                          in[static_cast<std::size_t>(c)].end(), field[c]);
            ip[c] = in[static_cast<std::size_t>(c)].data();
        }
        for (int k = 0; k < kivrig::kRigOutputs; ++k)
            op[k] = out[static_cast<std::size_t>(k)].data();
        player.process(ip, op, 64);
        // Where the file says its weights are already applied, the expected feed multiplies by 1
        // for both orders.
        const std::vector<double> w =
            applied ? std::vector<double>{1, 1} : kivrig::iemWeights("maxrE", 1);
        const int routing[] = {1, 2, 3, 5, 6};
        for (int r = 0; r < 5; ++r) {
            // Row 1 as an example: its first term is 0.21 * 0.5 = 0.105, and the other three sum
            // to 0.10 * 0.3 - 0.02 * 0.2 + 0.17 * 0.4 = 0.094. N3D raises those three by sqrt(3),
            // which gives 0.2678 with the weights already applied. The max-rE weight 0.57735
            // cancels that factor and gives 0.199. The layout's Gain of 0.8 on speaker 3 has no
            // part in the sum.
            double want = 0.0;
            for (int c = 0; c < 4; ++c)
                want += file["Decoder"]["Matrix"][r][c].get<double>() * w[c == 0 ? 0 : 1] *
                        field[c] * std::sqrt(c == 0 ? 1.0 : 3.0);  // the field in N3D
            EXPECT_NEAR(out[static_cast<std::size_t>(routing[r] - 1)][63], want, 1e-6)
                << "row " << r << " applied " << applied;
        }
        // These are indices from 0, so 3 and 6 are outputs 4 and 7; 7 and 63 belong to no speaker
        // in the file. The silence must be exact, with no tolerance.
        for (int k : {3, 6, 7, 63})
            EXPECT_EQ(out[static_cast<std::size_t>(k)][63], 0.0f) << k;
        // Six, although only five rows feed an output; the imaginary speaker's channel 7 does not
        // raise it.
        EXPECT_EQ(player.meters().outputsInUse.load(), 6);
    }
}

TEST(RigIemJson, UnusableFilesAreRefusedWithTheKeyAndTheReason)
{
    // Each row makes one change to a sound file and names words the message must contain. Rows and
    // routing entries are counted from 1 there, while the lambdas index from 0. Adding 21 zeros to
    // 4 columns gives 25, which is (4+1)^2: a true square, refused because order 4 is above 3.
    // Moving the subwoofer to channel 8 leaves the speaker on channel 4 with neither a row nor the
    // subwoofer's exemption.
    struct Case {
        void (*change)(json&);
        const char* words;
    };
    // clang-format off
    const Case cases[] = {
        {[](json& j) { j["Decoder"].erase("Matrix"); }, "5.1.json: Decoder: no \"Matrix\" array of rows"},
        {[](json& j) { for (auto& r : j["Decoder"]["Matrix"]) for (int i = 0; i < 21; ++i) r.push_back(0); }, "Matrix has 25 columns, not (N+1)^2 for an order N of 0 to 3"},
        {[](json& j) { j["Decoder"]["Matrix"][1].push_back(0); }, "Matrix row 2: not 4 numbers like the first row"},
        {[](json& j) { j["Decoder"]["Matrix"][0][0] = 1e30; }, "Matrix row 1: column 1: coefficient 1e+30 is outside -100..100"},
        {[](json& j) { j["Decoder"]["Routing"] = {1, 2, 3}; }, "Routing is not an array of 5 channels, one per Matrix row"},
        {[](json& j) { j["Decoder"]["Routing"][1] = 1; }, "Routing sends two rows to channel 1"},
        {[](json& j) { j["Decoder"]["Routing"][4] = 0; }, "Routing 5: 0 is not a whole number from 1 to 1024"},
        {[](json& j) { j["Decoder"]["Routing"][4] = 9; }, "Matrix row 5 goes to channel 9, where LoudspeakerLayout has no real speaker"},
        {[](json& j) { j["Decoder"]["Routing"][4] = 4; }, "SubwooferChannel 4 is also Matrix row 5's channel in Routing"},
        {[](json& j) { j["Decoder"]["SubwooferChannel"] = 65; }, "SubwooferChannel 65 is not a whole number from 1 to 64"},
        {[](json& j) { j["Decoder"]["SubwooferChannel"] = "LFE"; }, "SubwooferChannel \"LFE\" is not a whole number"},
        {[](json& j) { j["Decoder"]["Weights"] = "basic"; }, "Weights \"basic\" is not \"maxrE\", \"inPhase\" or \"none\""},
        {[](json& j) { j["Decoder"]["WeightsAlreadyApplied"] = "yes"; }, "WeightsAlreadyApplied is string, not true or false"},
        {[](json& j) { j["Decoder"]["ExpectedInputNormalization"] = "fuma"; }, "ExpectedInputNormalization \"fuma\" is not \"sn3d\" or \"n3d\""},
        {[](json& j) { j["Decoder"].erase("ExpectedInputNormalization"); }, "ExpectedInputNormalization missing"},
        {[](json& j) { j["Decoder"]["SubwooferChannel"] = 8; }, "on channel 4 has no row in the Decoder's Matrix (see its Routing)"},
        {[](json& j) { j["LoudspeakerLayout"]["Loudspeakers"][0]["Radius"] = 500; }, "Radius 500 m is outside 0.1..100 m"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new copy for each row, so that one row's damage cannot cause the next row's refusal.
        json j = fivePointOne();
        c.change(j);
        try {
            kivrig::parseDecoderText(j.dump(), "5.1.json");
            // Not fatal: a file that is wrongly read is reported by its expected words, and the
            // remaining rows still run.
            ADD_FAILURE() << "read: " << c.words;
        } catch (const kivrig::RigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}
