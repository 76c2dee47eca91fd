// The near-field smoothers left out once they have come to rest: the engine
// finds them at rest after a steady stretch, and gives bit for bit the plain
// chain's output (whose smoothers always run) before, during and after a
// glide to a new design, with the channels in one eight-wide vector or in
// groups of four.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "DecoderMatrix.h"
#include "EngineRig.h"
#include "PlainDecoder.h"

namespace {

using namespace enginerig;

// Decodes frames [from, from + n) of in in blocks of `block` with d.
template <class Decoder>
void run(Decoder& d, const Signals& in, Signals& out, int from, int n, int block)
{
    float* ip[kIn];
    float* op[kOut];
    for (int done = from; done < from + n; done += block) {
        const int len = std::min(block, from + n - done);
        for (int i = 0; i < kIn; ++i)
            ip[i] = const_cast<float*>(in[static_cast<std::size_t>(i)].data()) + done;
        for (int s = 0; s < kOut; ++s)
            op[s] = out[static_cast<std::size_t>(s)].data() + done;
        d.processReplacing(ip, op, len);
    }
}

int firstDifferentFrame(const Signals& a, const Signals& b)
{
    for (std::size_t t = 0; t < a[0].size(); ++t)
        for (std::size_t s = 0; s < a.size(); ++s)
            if (std::bit_cast<std::uint32_t>(a[s][t]) != std::bit_cast<std::uint32_t>(b[s][t]))
                return static_cast<int>(t);
    return -1;
}

TEST(EngineRestingSmoothers, LeftOutAtRestBitForBitThroughAGlide)
{
    const bool wideByDefault = decodermatrix::wideVectors();
    const int second = 48000;
    const Signals in = noiseIn(4 * second, 31);
    for (bool wide : {false, true})
        for (Method m : kMethods)
            for (const NearField& nf : {kNearFields[1], kNearFields[2]})
                for (int block : {32, 256}) {
                    decodermatrix::useWideVectors(wide);
                    const bool zeros = nf.nfc < 8.0f;
                    const std::string job = std::string(nameOf(m)) + ", speakers at " +
                                            std::to_string(nf.distComp) + " m, zeros " +
                                            (zeros ? "on" : "off") + ", block " +
                                            std::to_string(block) + (wide ? ", wide" : "");
                    D engine(3, kShapes, kIn, kOut, block);
                    plain::Decoder ref(3, kShapes, kIn, kOut, block);
                    auto both = [&](auto&& call) {
                        call(engine);
                        call(ref);
                    };
                    both([&](auto& d) {
                        d.setLPGain(0.6f);
                        d.setHPGain(0.75f);
                        d.setFCut(D::HzToFloat(380.0f));
                        d.setDistComp(D::DistToFloat(nf.distComp));
                        d.setNFC(D::DistToFloat(nf.nfc));
                        d.setSEQ(seqOf(m));
                        d.setFS(48000.0f);
                        d.resume();
                    });
                    Signals a = silence(4 * second, kOut), b = silence(4 * second, kOut);
                    // A steady second: the smoothers come to rest.
                    run(engine, in, a, 0, second, block);
                    run(ref, in, b, 0, second, block);
                    EXPECT_TRUE(engine.nearFieldAtRest(zeros)) << job;
                    // A new loudspeaker distance: a glide, then rest again.
                    both([&](auto& d) { d.setDistComp(D::DistToFloat(nf.distComp * 1.5f)); });
                    run(engine, in, a, second, block, block);
                    run(ref, in, b, second, block, block);
                    EXPECT_FALSE(engine.nearFieldAtRest(zeros)) << job;
                    run(engine, in, a, second + block, 3 * second - block, block);
                    run(ref, in, b, second + block, 3 * second - block, block);
                    EXPECT_TRUE(engine.nearFieldAtRest(zeros)) << job;
                    EXPECT_EQ(firstDifferentFrame(a, b), -1) << job;
                }
    decodermatrix::useWideVectors(wideByDefault);
}

}  // namespace
