// Designed decoders judged by what they do to decoded signals: Gerzon's
// figures measured by running plane waves through the real-time decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "RigCatalogue.h"
#include "RigError.h"
#include "design/Design.h"
#include "design/GerzonMeasure.h"
#include "design/TDesigns.h"
#include "design/Weights.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

// Fields not set here keep the defaults of DesignRequest, so a test that needs a certain method,
// dimension or imaginary-speaker handling changes the returned request before designing.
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
    // The request names no method, so the next check also covers which one the design settles on
    // for a regular ring.
    const Design d = design(request("0,60,120,180,240,300", 2));
    EXPECT_EQ(d.method, Method::ModeMatching);
    const GerzonFigures f = measureGerzon(d.decoder);
    std::cout << formatFigures(f);
    const RegionFigures& all = f.region("all");
    EXPECT_NEAR(all.rVMin, 1.0, 0.005);
    EXPECT_NEAR(all.rVMax, 1.0, 0.005);
    // A horizontal max-rE decoder of order N reaches cos(180 / (2N + 2)) degrees: for order 2 that
    // is cos 30 = 0.866. Minimum and maximum are both held to it, so no direction may fall short
    // or stand out.
    EXPECT_NEAR(all.rEMin, 0.866, 0.005);
    EXPECT_NEAR(all.rEMax, 0.866, 0.005);
    EXPECT_LT(all.rVErrorMax, 0.5);
    EXPECT_LT(all.rEErrorMax, 0.5);
    EXPECT_LT(all.energySpreadDb, 0.1);
    EXPECT_LT(all.lowEnergySpreadDb, 0.1);
}

namespace {

// Turns the points of the t-design into speakers. The asin needs points of unit length, and
// atan2(y, x) puts azimuth 0 on the x axis and 90 on the y axis. All distances are equal, so
// distance compensation has no differences to even out.
Layout tDesignRig()
{
    Layout rig;
    for (const auto& p : tDesign7().points) {
        Speaker s;
        s.azimuth = std::atan2(p[1], p[0]) * 180.0 / M_PI;
        s.elevation = std::asin(p[2]) * 180.0 / M_PI;
        s.distance = 2.0;
        rig.speakers.push_back(s);
    }
    validateLayout(rig, "t-design");
    return rig;
}

// Whether gains(i, c) = ±gains(mirror(i), c), the sign flipping for the
// components that are odd in y.
double worstMirrorError(const DecoderDescription& d)
{
    Layout real = d.layout;
    // The mirror indices must count the same speakers as the rows of the gain matrix, which has
    // none for imaginary speakers. The erasing works on a copy, so the decoder under test stays as
    // designed.
    std::erase_if(real.speakers, [](const Speaker& s) { return s.imaginary; });
    const std::vector<int> mirror = mirrorPairs(real);
    EXPECT_FALSE(mirror.empty());
    double worst = 0.0;
    // The low and high bands have matrices of their own, and a symmetric one does not vouch for
    // the other.
    for (bool high : {false, true}) {
        const Eigen::MatrixXd g = d.weighted(high);
        for (Eigen::Index i = 0; i < g.rows(); ++i)
            for (Eigen::Index c = 0; c < g.cols(); ++c) {
                // Reflecting left and right negates y. Speakers at 30 and -30 must therefore have
                // equal gains on ACN 3, which follows x, and opposite gains on ACN 1, which
                // follows y. A speaker on the median plane is its own mirror, so its gain on an
                // odd component must be zero.
                const double sign = isOddInY(d.components[static_cast<std::size_t>(c)]) ? -1.0 : 1.0;
                worst = std::max(worst, std::fabs(g(i, c) - sign * g(mirror[static_cast<std::size_t>(i)], c)));
            }
    }
    return worst;
}

}  // namespace

TEST(RigDesign, ThirdOrderTDesignRigHasMaxReInEveryDirection)
{
    DesignRequest r;
    r.layout = tDesignRig();
    r.order = 3;
    const Design d = design(r);
    EXPECT_EQ(d.method, Method::ModeMatching);
    // Products of two third-order harmonics have degree 6 at most, which a 7-design sums exactly.
    // The harmonics sampled at the speakers are thus orthogonal, and the condition number is 1 up
    // to rounding.
    EXPECT_NEAR(d.condition, 1.0, 1e-9);
    MeasureOptions m;
    m.stepDegrees = 15.0;
    const GerzonFigures f = measureGerzon(d.decoder, m);
    std::cout << formatFigures(f);
    // The max-rE limit on the full sphere is the largest root of the Legendre polynomial of degree
    // N + 1; for order 3 that root is 0.861.
    EXPECT_NEAR(f.region("all").rEMin, 0.861, 0.005);
    EXPECT_NEAR(f.region("all").rEMax, 0.861, 0.005);
    EXPECT_LT(f.region("all").rEErrorMax, 0.5);
    EXPECT_LT(f.region("all").energySpreadDb, 0.1);
}

TEST(RigDesign, MirrorSymmetricLayoutsGiveMirrorSymmetricMatrices)
{
    struct Case { const char* speakers; int order; Method method; };
    // In these layouts each speaker off the median plane has a partner at the opposite azimuth and
    // the same elevation, while those at 0 and 180 stand alone. They cover flat and raised rigs,
    // with AllRAD forced or the choice left to Auto.
    for (const Case c : {Case{"30,-30,110,-110,0", 2, Method::AllRAD},
                         Case{"0,45,-45,90,-90,135,-135,180", 3, Method::Auto},
                         Case{"30,-30,0,90,-90,150,-150,45/45,-45/45,135/45,-135/45", 3, Method::AllRAD},
                         Case{"45,-45,135,-135,45/35,-45/35,135/35,-135/35", 1, Method::AllRAD}}) {
        DesignRequest r = request(c.speakers, c.order);
        r.method = c.method;
        const Design d = design(r);
        EXPECT_TRUE(d.symmetrised) << c.speakers;
        EXPECT_LT(worstMirrorError(d.decoder), 1e-6) << c.speakers;
    }
}

TEST(RigDesign, Itu50AllradBesideTheCatalogueLayout)
{
    // The lambda is called at once, so the method can be set on the request while the design
    // itself stays const.
    const Design allrad = [] {
        DesignRequest r = request("30,-30,110,-110,0", 2);
        r.method = Method::AllRAD;
        return design(r);
    }();
    const GerzonFigures ours = measureGerzon(allrad.decoder);
    std::cout << "ITU 5.0, AllRAD, order 2, dual band (condition of mode matching "
              << allrad.condition << "):\n" << formatFigures(ours);
    const GerzonFigures catalogue = measureGerzon(catalogueItu50());
    std::cout << "ITU 5.0, catalogue layout 28 \"ITU 5.0 2o Kiv\", single band:\n"
              << formatFigures(catalogue);
    // Both place a frontal source in front and keep their energy within bounds.
    for (const GerzonFigures* f : {&ours, &catalogue}) {
        // The bounds are loose because five unevenly spaced speakers cannot treat directions
        // alike; only the front region is held to an accuracy of direction.
        EXPECT_LT(f->region("front").rEErrorMax, 15.0);
        EXPECT_GT(f->region("front").rEMin, 0.6);
        EXPECT_LT(f->region("all").energySpreadDb, 12.0);
    }
}

// A dome with nothing below the horizon: AllRAD fills the hole with an
// imaginary speaker at the nadir, whose feed is dropped or shared; without
// it, sources from below have no triangle and fall silent.
TEST(RigDesign, DomeWithoutLowerSpeakersWithAndWithoutImaginarySpeakers)
{
    const std::string dome = "0,30,60,90,120,150,180,-150,-120,-90,-60,-30,"
                             "45/40,135/40,-135/40,-45/40,0/80";
    MeasureOptions m;
    m.stepDegrees = 15.0;
    struct Case { bool add; ImaginaryHandling handling; const char* name; };
    // Filled in the order of the cases below: 0 dropped, 1 shared, 2 without. The comparisons
    // after the loop rely on that order.
    double belowEnergy[3] = {};
    int k = 0;
    for (const Case c : {Case{true, ImaginaryHandling::Drop, "imaginary nadir dropped"},
                         Case{true, ImaginaryHandling::Share, "imaginary nadir shared"},
                         Case{false, ImaginaryHandling::Drop, "no imaginary speaker"}}) {
        DesignRequest r = request(dome, 3);
        r.method = Method::AllRAD;
        r.addImaginary = c.add;
        r.imaginary = c.handling;
        const Design d = design(r);
        EXPECT_EQ(d.imaginaryAdded, c.add ? 1 : 0);
        // Twelve speakers on the ring, four at 40 degrees and one at 80 make 17; the imaginary one
        // never counts as a feed.
        EXPECT_EQ(d.decoder.speakerCount(), 17);
        const GerzonFigures f = measureGerzon(d.decoder, m);
        std::cout << "dome of 17, order 3, " << c.name << ":\n" << formatFigures(f);
        double e = 0.0;
        // Keeps the loudest high-band energy among directions steeper than 60 degrees below the
        // horizon, so a single audible direction is enough to raise the figure.
        for (const DirectionFigures& dir : f.directions)
            if (dir.elevation < -60.0)
                e = std::max(e, dir.highEnergy);
        belowEnergy[k++] = e;
        // Above the horizon every variant decodes alike and well.
        EXPECT_GT(f.region("above").rEMin, 0.7) << c.name;
        EXPECT_LT(f.region("above").rEErrorMax, 10.0) << c.name;
    }
    EXPECT_GT(belowEnergy[1], belowEnergy[0]);  // shared: the nadir's feed reaches the ring
    EXPECT_LT(belowEnergy[2], belowEnergy[0]);  // without it, less from below
}

// Requests that cannot be met say why and what works instead.
TEST(RigDesign, RefusesWhatCannotBeDesignedAndSaysWhatWorks)
{
    struct Case { const char* speakers; int order; Method method; const char* expect; };
    // Horizontal order 2 has 2 * 2 + 1 = 5 components, so four speakers are too few. The 5.0
    // layout has just enough and is refused for its conditioning instead. Repeated requests look
    // for different parts of the same message.
    for (const Case c : {Case{"0,90,180,270", 2, Method::ModeMatching, "needs at least 5 speakers"},
                         Case{"0,90,180,270", 2, Method::ModeMatching, "use the method allrad"},
                         Case{"30,-30,110,-110,0", 2, Method::ModeMatching, "ill-conditioned"},
                         Case{"30,-30,110,-110,0", 2, Method::ModeMatching, "condition number"},
                         Case{"0,90,180,270", 4, Method::Auto, "order 4 is outside 1..3"},
                         Case{"0,120,240", 1, Method::AllRAD, "the speakers lie in one plane"}}) {
        DesignRequest r = request(c.speakers, c.order);
        r.method = c.method;
        // Three speakers on the horizon would suit a horizontal design. Asking for the full sphere
        // without imaginary speakers leaves AllRAD only points in one plane, which enclose no
        // volume to triangulate.
        if (std::string(c.speakers) == "0,120,240") {
            r.dimension = Dimension::FullSphere;
            r.addImaginary = false;
        }
        // Only a RigError counts as a refusal; any other exception leaves the test body and fails
        // it.
        try {
            design(r);
            ADD_FAILURE() << c.speakers << " designed";
        } catch (const RigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
}

// Auto picks mode matching on a regular rig and AllRAD on an irregular
// one; the condition number tells them apart.
TEST(RigDesign, AutoChoosesByConditioning)
{
    struct Case { const char* speakers; int order; Method expect; };
    // The number of speakers does not decide: the last rig has eleven for the four components of
    // order 1, yet its uneven spread still leads to AllRAD.
    for (const Case c : {Case{"0,60,120,180,240,300", 2, Method::ModeMatching},
                         Case{"30,-30,110,-110,0", 2, Method::AllRAD},
                         Case{"30,-30,0,90,-90,150,-150,45/45,-45/45,135/45,-135/45", 1, Method::AllRAD}}) {
        const Design d = design(request(c.speakers, c.order));
        EXPECT_EQ(d.method, c.expect) << c.speakers << " condition " << d.condition;
    }
}
