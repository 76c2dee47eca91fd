// Binaural decoders designed from Debian's default HRTF set and measured
// against it on directions held out of the design: the targets of each
// method, the horizontal second order of W X Y U V, the diffuse-field
// constraint, the decoder file both ways and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

#include "RendererTestKit.h"
#include "RigError.h"
#include "design/BinauralDesign.h"
#include "design/BinauralEvaluation.h"
#include "design/HrtfSpectra.h"
#include "files/BinauralJson.h"
#include "files/SofaFile.h"

using namespace kivrig;
using renderertest::TempDir;

namespace {

// The set's 512 taps halved: enough for its responses (whose energy is in
// their first 200), and half the work.
constexpr int kTestTaps = 256;

const HrirSet* defaultSet()
{
    static const std::optional<HrirSet> set = []() -> std::optional<HrirSet> {
        if (!std::ifstream(kDefaultSofaPath))
            return std::nullopt;
        return readSofa(kDefaultSofaPath);
    }();
    return set ? &*set : nullptr;
}

#define NEED_DEFAULT_SET()                                                                         \
    const HrirSet* set = defaultSet();                                                             \
    if (!set)                                                                                      \
        GTEST_SKIP() << "no " << kDefaultSofaPath << " (Debian package libmysofa1)";

BinauralFigures heldOutFigures(const HrirSet& set, BinauralMethod m, int order, bool horizontal,
                               bool constrained = false)
{
    std::vector<int> train, test;
    for (int d = 0; d < set.directions(); ++d)
        (heldOut(d) ? test : train).push_back(d);
    BinauralRequest r;
    r.method = m;
    r.order = order;
    r.horizontal = horizontal;
    r.covarianceConstraint = constrained;
    r.length = kTestTaps;
    return evaluateBinaural(designBinaural(subset(set, train), r), subset(set, test));
}

}  // namespace

TEST(RigBinaural, MagLsMeetsItsTargetsOnHeldOutDirections)
{
    NEED_DEFAULT_SET();
    const BinauralFigures ls3 = heldOutFigures(*set, BinauralMethod::LeastSquares, 3, false);
    const BinauralFigures mag3 = heldOutFigures(*set, BinauralMethod::MagLS, 3, false);
    const BinauralFigures mag1 = heldOutFigures(*set, BinauralMethod::MagLS, 1, false);
    const BinauralFigures vls1 = heldOutFigures(*set, BinauralMethod::VirtualSpeakers, 1, false);
    EXPECT_GT(mag3.heldOutHorizontal, 10);
    EXPECT_LT(mag3.magnitudeErrorHighDb, 0.5 * ls3.magnitudeErrorHighDb);
    EXPECT_GE(mag3.itdWithin50UsHorizontal, 0.9)
        << "90th percentile " << mag3.itdErrorHorizontalP90Us << " µs";
    EXPECT_LT(mag1.magnitudeErrorHighDb, vls1.magnitudeErrorHighDb);
    // Higher orders come nearer the set.
    EXPECT_LT(mag3.magnitudeErrorDb, mag1.magnitudeErrorDb);
}
