// Binaural decoders in the rig edition's LV2 bundle, in an LV2 host (lilv
// in-process) that tells the plug-in its block length: a binaural decoder
// file set through the property is loaded by the worker and kept in the
// session, and the session reopened plays the ears bit-identically to
// `bformat-decode render --decoder` at the same blocks, every other output
// silent and the latency port at 0.
#include <gtest/gtest.h>

#include "RigLv2Host.h"
#include "RigPlayerKit.h"

using namespace rigplayertest;
using rigl2host::RigInstance;
using rigl2host::RigWorld;

TEST(Lv2RigBinaural, ASessionWithABinauralDecoderPlaysTheRenderersEars)
{
    RigWorld world;
    ASSERT_TRUE(world.plugin) << "no plug-in " << lv2rig::kPluginUri << " in " << KIV_LV2_RIG_BUNDLE;
    TempDir dir;
    const auto cases = binauralCases(dir);
    SKIP_WITHOUT_HRTF_SET(cases);
    eachBinauralRender(dir, cases, [&](const BinauralCase& c, int block, const Feeds& in,
                                       const Audio& want) {
        RigInstance host(world, true, block);
        host.play(in, [&](long t) {
            if (t == 0)
                host.setFile(c.path);
    });
    EXPECT_EQ(host.log, "");
    EXPECT_EQ(host.notified, std::vector<std::string>{c.path});
    EXPECT_EQ(host.latency, 0.0f);
    LilvState* state = host.save();
    ASSERT_TRUE(state);
    RigInstance reopened(world, true, block);
    reopened.restore(state);
    lilv_state_free(state);
    const Feeds out = reopened.play(in, [](long) {});
    EXPECT_EQ(reopened.log, "");
    EXPECT_EQ(reopened.latency, 0.0f);
    EXPECT_EQ(differingFrames(out, want, 0), 0);
    });
}
