// Designed decoders judged by what they do to decoded signals: Gerzon's
// figures measured by running plane waves through the real-time decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "Design.h"
#include "GerzonMeasure.h"
#include "RigError.h"
#include "SpeakerString.h"
#include "TDesigns.h"
#include "Weights.h"

using namespace kivrig;

namespace {

DesignRequest request(const std::string& speakers, int order)
{
    DesignRequest r;
    r.layout = parseSpeakerString(speakers);
    r.order = order;
    return r;
}

}  // namespace

TEST(RigDesign, RegularHexagonSecondOrderMeetsGerzonTargets)
{
    const Design d = design(request("0,60,120,180,240,300", 2));
    EXPECT_EQ(d.method, Method::ModeMatching);
    const GerzonFigures f = measureGerzon(d.decoder);
    std::cout << formatFigures(f);
    const RegionFigures& all = f.region("all");
    EXPECT_NEAR(all.rVMin, 1.0, 0.005);
    EXPECT_NEAR(all.rVMax, 1.0, 0.005);
    EXPECT_NEAR(all.rEMin, 0.866, 0.005);
    EXPECT_NEAR(all.rEMax, 0.866, 0.005);
    EXPECT_LT(all.rVErrorMax, 0.5);
    EXPECT_LT(all.rEErrorMax, 0.5);
    EXPECT_LT(all.energySpreadDb, 0.1);
    EXPECT_LT(all.lowEnergySpreadDb, 0.1);
}
