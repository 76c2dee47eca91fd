// The scene rotation's and the convolution's process() allocate nothing, free
// nothing and take no lock: at rest, while a rotation glides across a
// block, in place and not, at one frame and at long blocks.
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "decode/PartitionedConvolution.h"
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

// The convolution's process() neither: through chunk boundaries, at one
// frame, at blocks longer than a chunk, in place.
TEST(AudioThread, PartitionedConvolutionCountsNothing)
{
    const std::vector<float> firs(16 * 2 * 1000, 0.01f);
    kivrig::PartitionedConvolution conv;
    conv.prepare(16, 2, firs.data(), 1000);
    std::vector<std::vector<float>> in(16, std::vector<float>(1500, 0.25f)),
        out(2, std::vector<float>(1500));
    std::vector<const float*> ip;
    for (auto& c : in)
        ip.push_back(c.data());
    float* op[2] = {out[0].data(), out[1].data()};
    float* io[2] = {in[0].data(), in[1].data()};
    rtcount::start();
    for (int k = 0; k < 20; ++k) {
        conv.process(ip.data(), op, 1);
        conv.process(ip.data(), op, 1500);
        conv.process(ip.data(), io, 63);
    }
    const rtcount::Counts c = rtcount::stop();
    EXPECT_EQ(c.total(), 0u) << c.allocations << " allocations, " << c.frees << " frees, "
                             << c.locks << " locks";
}
