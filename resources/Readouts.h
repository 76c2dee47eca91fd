// The readout windows that the background draws under the six transparent
// value displays, in window pixels (right and bottom exclusive; the border
// is the outermost pixel). The background draws them; the editor keeps each
// display's text inside its window.
#pragma once

namespace readouts {

struct Box {
    int left, top, right, bottom;
};

constexpr Box kLowPattern{3, 26, 36, 44};
constexpr Box kHighPattern{77, 106, 110, 124};
constexpr Box kCutOff{2, 187, 36, 205};
constexpr Box kNfcDistance{516, 26, 548, 44};
constexpr Box kDistanceComp{440, 106, 473, 124};
constexpr Box kSpatialEq{452, 171, 512, 189};

// The dark module that holds the layout display and switch.
constexpr Box kLayoutModule{210, 182, 340, 249};

}  // namespace readouts
