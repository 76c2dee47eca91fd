// Where the offered layouts' speakers stand and how a decode points, as the
// editor draws them, held against what the plot command finds: directions
// from the layouts' own matrices, gains from plane waves decoded by the
// engine.
#include <gtest/gtest.h>

#include <cmath>

#include "DirectionAnalysis.h"
#include "Directivity.h"
#include "LayoutInfo.h"
#include "SpeakerPlaces.h"

namespace {

using namespace kivrender;

// Brings a difference of angles into -180..180, so that 359.9999 against 0 counts as -0.0001 and
// not as almost a full turn.
double wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// Sets the two patterns and leaves the other physical settings at their defaults; parameterValues
// then turns them into the values for this shape.
DecodeSettings patterns(DecShape shape, double lf, double hf)
{
    PhysicalSettings p;
    p.lfPattern = lf;
    p.hfPattern = hf;
    DecodeSettings s;
    s.layout = shape;
    s.values = parameterValues(p, shape);
    return s;
}

}  // namespace

TEST(ProductSpeakers, PlacesAndNamesAreThoseOfTheLayouts)
{
    // Indexed by the plug-in's layout number. With more offered layouts than names the rest would
    // be null, and EXPECT_STREQ would fail on them.
    const char* fronts[kNumOfferedLayouts] = {"C", "FL", "C"};
    for (int layout = 0; layout < kNumOfferedLayouts; ++layout) {
        const LayoutInfo info = describeLayout(DecList[layout]);
        const auto places = speakersOf(layout);
        // Stops before the loop uses positions in `places` to index the layout's own labels and
        // directions.
        ASSERT_EQ(static_cast<int>(places.size()), info.speakers) << layout;
        for (std::size_t s = 0; s < places.size(); ++s) {
            EXPECT_EQ(places[s].name, info.labels[s]) << layout << " " << s;
            EXPECT_NEAR(wrapped(places[s].azimuth - info.directions[s].azimuth), 0.0, 1e-4)
                << layout << " " << s;
            // The range is half open: a speaker straight behind must be given as 180, not as -180.
            EXPECT_GT(places[s].azimuth, -180.0f);
            EXPECT_LE(places[s].azimuth, 180.0f);
        }
        EXPECT_STREQ(places[static_cast<std::size_t>(frontSpeaker(layout))].name, fronts[layout])
            << layout;
    }
}

TEST(ProductDirectivity, GainsAreThoseTheEngineDecodes)
{
    for (int layout = 0; layout < kNumOfferedLayouts; ++layout) {
        const Directivity directivity(layout);
        // Low and high patterns differ in the first two pairs, so gains taken from the wrong band
        // would show; the last pair has them equal.
        for (auto [lf, hf] : {std::pair{0.0, 2.0}, {0.6, 1.4}, {1.0, 1.0}}) {
            const DirectionAnalysis a = analyseDirections(patterns(DecList[layout], lf, hf), 360);
            ASSERT_EQ(directivity.speakers(), static_cast<int>(a.lfGains.size()));
            // Keeps the largest error of both bands and reports it once per pattern pair. Six
            // speakers over 360 directions would otherwise make 4320 separate checks.
            double worst = 0.0;
            for (int s = 0; s < directivity.speakers(); ++s) {
                for (std::size_t t = 0; t < a.azimuths.size(); ++t) {
                    const auto i = static_cast<std::size_t>(s);
                    // The pattern comes from the analysis and not from `lf`, so both sides use the
                    // value the settings gave, even if parameterValues rounded it.
                    worst =
                        std::max(worst, std::fabs(directivity.gain(s, a.lfPattern, a.azimuths[t]) -
                                                  a.lfGains[i][t]));
                    worst =
                        std::max(worst, std::fabs(directivity.gain(s, a.hfPattern, a.azimuths[t]) -
                                                  a.hfGains[i][t]));
                }
            }
            EXPECT_LT(worst, 1e-6) << "layout " << layout << " patterns " << lf << ", " << hf;
        }
        // Speakers count from 0, so speakers() is the first index past the end; it must give
        // exactly 0.
        EXPECT_EQ(directivity.gain(directivity.speakers(), 1.0f, 0.0), 0.0);  // no such speaker
    }
}
