// The scene rotation's process() allocates nothing, frees nothing and takes
// no lock: at rest, while a change glides across a block, in place and not,
// at one frame and at long blocks.
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "decode/SceneRotation.h"

TEST(AudioThread, SceneRotationCountsNothing)
{
    for (int channels : {5, 16}) {
        kivrig::SceneRotation rot;
        rot.prepare(kivrig::Convention::FuMa, channels);
        std::vector<std::vector<float>> in(16, std::vector<float>(2048, 0.25f)), out = in;
        std::vector<const float*> ip;
        std::vector<float*> op, io;
        for (int c = 0; c < 16; ++c) {
            ip.push_back(in[std::size_t(c)].data());
            op.push_back(out[std::size_t(c)].data());
            io.push_back(in[std::size_t(c)].data());
        }
        rtcount::start();
        for (int k = 0; k < 20; ++k) {
            rot.controls().setAngles(3.0 * k, -2.0 * k, k);
            rot.controls().setInversion(k % 2 == 0, k % 3 == 0, false);
            rot.process(ip.data(), op.data(), k % 2 ? 1 : 2048);
            rot.process(io.data(), io.data(), 64);
        }
        const rtcount::Counts c = rtcount::stop();
        EXPECT_EQ(c.total(), 0u) << c.allocations << " allocations, " << c.frees << " frees, "
                                 << c.locks << " locks";
    }
}
