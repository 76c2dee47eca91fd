#include "SpeakerPlaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Programs.h"
#include "SpeakerLabels.h"

namespace product {

namespace {

struct LayoutPlaces {
    DecShape shape;
    std::vector<float> azimuths;  // in output order
};

// The nominal directions: the hexagons in steps of 60 degrees, from ahead
// or from 30 degrees left of it; ITU 5.0 where the engine places it.
const LayoutPlaces kPlaces[] = {
    {kHexagon2oWithCF, {0.0f, 60.0f, 120.0f, 180.0f, -120.0f, -60.0f}},
    {kHexagon2oWithoutCF, {30.0f, 90.0f, 150.0f, -150.0f, -90.0f, -30.0f}},
    {kItu502oKiv, {ituAzimuth(0), ituAzimuth(1), ituAzimuth(2), ituAzimuth(3), ituAzimuth(4)}},
};

std::vector<SpeakerPlace> placesOf(DecShape shape)
{
    std::vector<SpeakerPlace> places;
    for (const LayoutPlaces& l : kPlaces)
        if (l.shape == shape)
            for (std::size_t s = 0; s < l.azimuths.size(); ++s)
                places.push_back({speakerLabel(shape, static_cast<int>(s)), l.azimuths[s]});
    return places;
}

}  // namespace

std::span<const SpeakerPlace> speakersOf(int layout)
{
    static const auto places = [] {
        std::array<std::vector<SpeakerPlace>, kNumOfferedLayouts> p;
        for (int i = 0; i < kNumOfferedLayouts; ++i)
            p[static_cast<std::size_t>(i)] = placesOf(DecList[i]);
        return p;
    }();
    return places[static_cast<std::size_t>(std::clamp(layout, 0, kNumOfferedLayouts - 1))];
}

int frontSpeaker(int layout)
{
    const auto places = speakersOf(layout);
    const auto nearest = std::min_element(places.begin(), places.end(),
                                          [](const SpeakerPlace& a, const SpeakerPlace& b) {
                                              return std::fabs(a.azimuth) < std::fabs(b.azimuth);
                                          });
    return static_cast<int>(nearest - places.begin());
}

}  // namespace product
