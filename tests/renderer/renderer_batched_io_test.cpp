// The renderer reads and writes many blocks at a time: whatever the block
// size, and whether or not it divides the frames read at a time, every
// output sample, every count of non-finite samples (with its first frame)
// and every output's measurements are those of one block after another.
#include "RendererTestKit.h"

#include <cmath>
#include <limits>

#include "Renderer.h"

using namespace renderertest;
using namespace kivrender;

namespace {

struct Rendered {
    std::vector<Audio> files;
    RenderReport report;
};

Rendered renderWith(TempDir& dir, int block, bool split)
{
    RenderRequest r;
    r.input = dir / "in.wav";
    r.output = dir / ("out" + std::to_string(block) + (split ? "s" : "") + ".wav");
    r.split = split;
    r.block = block;
    r.bits = "32f";
    r.physicalOptions = true;
    r.settings = {};
    std::string error;
    auto report = render(r, &error);
    EXPECT_TRUE(report) << error;
    Rendered out{{}, report ? *report : RenderReport{}};
    for (const std::string& f : out.report.files)
        out.files.push_back(readAudio(f));
    return out;
}

}  // namespace

TEST(RendererBatchedIo, EveryBlockSizeGivesTheSameFilesCountsAndMeasurements)
{
    TempDir dir;
    // Longer than several reads; loud stretches that clip, and samples that
    // are not finite in a late read only.
    Audio in = fumaScene("WXYUV", {{30, 0}, {-110, 10}}, 40000);
    for (std::size_t i = 0; i < in.samples.size(); i += 997)
        in.samples[i] *= 9.0f;
    in.samples[5 * 30011 + 2] = std::numeric_limits<float>::quiet_NaN();
    in.samples[5 * 30500 + 0] = std::numeric_limits<float>::infinity();
    writeAudio(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (bool split : {false, true}) {
        const Rendered base = renderWith(dir, 1, split);
        ASSERT_FALSE(base.files.empty());
        EXPECT_EQ(total(base.report.inputNonFinite).count, 2);
        for (int block : {37, 512, 8192, 10000}) {
            const Rendered r = renderWith(dir, block, split);
            ASSERT_EQ(r.files.size(), base.files.size());
            for (std::size_t f = 0; f < r.files.size(); ++f)
                EXPECT_TRUE(r.files[f].samples == base.files[f].samples)
                    << "block " << block << (split ? ", split" : "") << ", file " << f;
            const NonFinite a = total(r.report.inputNonFinite),
                            b = total(base.report.inputNonFinite);
            EXPECT_EQ(a.count, b.count);
            EXPECT_EQ(a.firstFrame, b.firstFrame);
            ASSERT_EQ(r.report.outputs.size(), base.report.outputs.size());
            for (std::size_t s = 0; s < r.report.outputs.size(); ++s) {
                const OutputStats &x = r.report.outputs[s], &y = base.report.outputs[s];
                EXPECT_EQ(x.peak, y.peak) << "block " << block << ", output " << s;
                EXPECT_EQ(x.clipped, y.clipped) << "block " << block << ", output " << s;
                EXPECT_NEAR(x.sumOfSquares, y.sumOfSquares, 1e-9 * y.sumOfSquares);
            }
        }
    }
}
