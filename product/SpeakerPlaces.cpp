/*
 * Turns the catalogue's speaker directions into labelled azimuths, one list for each offered
 * layout. speakersOf builds all the lists on its first call and keeps them, so its spans stay
 * valid, and frontSpeaker searches the same lists.
 */
#include "SpeakerPlaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Programs.h"
#include "SpeakerLabels.h"

namespace product {

namespace {

// An azimuth as the diagram takes it: -180 up to 180.
float halfTurn(double degrees)
{
    float a = static_cast<float>(degrees);
    // 270 becomes -90, 180 stays and -180 becomes 180. A single turn is enough only for input
    // above -540 and up to 540.
    if (a > 180.0f)
        a -= 360.0f;
    if (a <= -180.0f)
        a += 360.0f;
    return a;
}

// The nominal directions, as the catalogue places the speakers.
std::vector<SpeakerPlace> placesOf(DecShape shape)
{
    std::vector<SpeakerPlace> places;
    const std::vector<SpeakerDirection> directions = speakerDirections(shape);
    for (std::size_t s = 0; s < directions.size(); ++s)
        places.push_back(
            {speakerLabel(shape, static_cast<int>(s)), halfTurn(directions[s].azimuth)});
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
    // min_element keeps the first of equals, so with speakers at 30 and -30 the earlier output
    // wins.
    const auto nearest = std::min_element(places.begin(), places.end(),
                                          [](const SpeakerPlace& a, const SpeakerPlace& b) {
                                              return std::fabs(a.azimuth) < std::fabs(b.azimuth);
                                          });
    return static_cast<int>(nearest - places.begin());
}

}  // namespace product
