// The rig edition's VST 2.4 file while audio runs: a program changed by the
// host between two blocks crossfades from one decoder to the other as the
// rig processor does, without a step beyond what the two decoders' own
// outputs give; bass management set through the parameters plays as the
// processor given the same settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RigParameters.h"
#include "RigVstHost.h"
#include "ResidentPlugin.h"

// The plug-in file stays loaded for the leak checker (ResidentPlugin.h).
[[maybe_unused]] static void* const kResidentRigPlugin = residentWhenSanitized(KIV_RIG_PLUGIN_PATH);

using namespace rigvsttest;

namespace {

float normalised(int index, float physical)
{
    const productrig::RigParameterInfo& p = productrig::rigParameter(index);
    return (physical - p.min) / (p.max - p.min);
}

double largestStep(const std::vector<float>& x, int from, int to)
{
    double step = 0.0;
    for (int t = std::max(from, 1); t < to; ++t)
        step = std::max(step, std::fabs(static_cast<double>(x[static_cast<std::size_t>(t)]) -
                                        x[static_cast<std::size_t>(t - 1)]));
    return step;
}

}  // namespace

// The host changes the program between two blocks: the plug-in's feeds are
// the processor's swapped at the same frame, bit for bit; through the fade
// no step exceeds the larger of the two decoders' own steps plus their
// difference spread over the fade.
TEST_F(RigHost, AProgramChangedWhileAudioRunsCrossfadesAsTheProcessorDoes)
{
    const std::string a =
        designed(dir, "a.json", {"--speakers", "30,-30,110,-110,0", "--order", "1", "--2d"});
    const std::string b = designed(
        dir, "b.json", {"--speakers", "30,-30,110,-110,0", "--order", "2", "--2d", "--single-band"});
    std::filesystem::copy_file(a, folder() / "a.json");
    std::filesystem::copy_file(b, folder() / "b.json");
    const Feeds in = diffuseStream(12000);
    const int block = 256, swapAt = 16 * block;
    const int fade = static_cast<int>(std::lround(kivrig::kFadeSeconds * kRate));

    auto p = load();
    p->setProgram(0);
    const Feeds out = run(*p, in, block, [&](long t) {
        if (t == swapAt)
            p->setProgram(1);
    });
    kivrig::RigPlayer swapping(kRate, kBlock), alone(kRate, kBlock), after(kRate, kBlock);
    ASSERT_EQ(loadFile(swapping, a), "");
    ASSERT_EQ(loadFile(alone, a), "");
    ASSERT_EQ(loadFile(after, b), "");
    EXPECT_EQ(out, play(swapping, in, block, [&](long t) {
                  if (t == swapAt) {
                      EXPECT_EQ(loadFile(swapping, b), "");
                  }
              }));
    const Feeds ya = play(alone, in, block);
    Feeds tail = in;  // what b decodes from the swap on
    for (auto& c : tail)
        c.erase(c.begin(), c.begin() + swapAt);
    const Feeds yb = play(after, tail, block);
    for (int k = 0; k < 5; ++k) {
        const auto& o = out[static_cast<std::size_t>(k)];
        const auto& oa = ya[static_cast<std::size_t>(k)];
        const auto& ob = yb[static_cast<std::size_t>(k)];
        double spread = 0.0;
        for (int t = swapAt; t < swapAt + fade; ++t) {
            const double vb = ob[static_cast<std::size_t>(t - swapAt)];
            spread = std::max(spread, std::fabs(vb - oa[static_cast<std::size_t>(t)]) / fade);
        }
        const double own = std::max({largestStep(oa, swapAt, swapAt + fade),
                                     largestStep(ob, 1, fade), std::fabs(static_cast<double>(ob[0]))});
        const double step = largestStep(o, swapAt, swapAt + fade);
        EXPECT_GT(step, 0.0) << "output " << k + 1;
        EXPECT_LE(step, own + spread + 1e-6) << "output " << k + 1;
        std::printf("output %d: largest step in the fade %.4f; the decoders' own %.4f + their "
                    "difference over the fade %.5f\n",
                    k + 1, step, own, spread);
    }
}

// Bass management on, its crossover, sub gain and channel set through the
// parameters (and the crossover moved while audio runs): the plug-in plays
// as the processor given the same settings directly, bit for bit, for a
// decoder naming its LFE and for one whose subwoofer the user places.
TEST_F(RigHost, BassManagementThroughTheParametersPlaysAsTheProcessor)
{
    struct Case {
        std::string speakers;
        int subChannel;  // set by the user; 0: the decoder's own
        int subOutput;   // where the bass plays, from 0
    };
    const Case cases[] = {{"L:1@30,R:2@-30,C:3@0,LFE:4,SL:5@110,SR:6@-110", 0, 3},
                          {"30,-30,110,-110,0", 8, 7}};
    const Feeds in = diffuseStream(8192);
    const int block = 256, moveAt = 16 * block;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speakers);
        const std::string path =
            designed(dir, "bass.json", {"--speakers", c.speakers, "--order", "1", "--2d"});
        auto p = load();
        ASSERT_TRUE(setChunk(*p, sessionWith(*this, path)));
        p->setParameter(productrig::kParamBass, 1.0f);
        p->setParameter(productrig::kParamCrossover, normalised(productrig::kParamCrossover, 80.0f));
        p->setParameter(productrig::kParamSubGain, normalised(productrig::kParamSubGain, -5.0f));
        p->setParameter(productrig::kParamSubChannel,
                        normalised(productrig::kParamSubChannel, static_cast<float>(c.subChannel)));
        const Feeds out = run(*p, in, block, [&](long t) {
            if (t == moveAt)
                p->setParameter(productrig::kParamCrossover,
                                normalised(productrig::kParamCrossover, 160.0f));
        });
        kivrig::RigPlayer processor(kRate, kBlock);
        ASSERT_EQ(loadFile(processor, dir / "bass.json"), "");
        processor.setBass(true);
        processor.setBassCrossover(80.0f);
        processor.setSubGain(productrig::gainFactor(-5.0f));
        processor.setSubChannel(c.subChannel);
        const Feeds want = play(processor, in, block, [&](long t) {
            if (t == moveAt)
                processor.setBassCrossover(160.0f);
        });
        const auto& sub = want[static_cast<std::size_t>(c.subOutput)];
        ASSERT_GT(*std::max_element(sub.begin(), sub.end()), 0.0f) << "no bass on the subwoofer";
        EXPECT_EQ(out, want);
    }
}
