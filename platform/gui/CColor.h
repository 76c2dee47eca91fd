// Colours (8 bits per channel, alpha 255 opaque) and the kit's fonts.
#pragma once

#include <cstdint>

struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kTransparentCColor{255, 255, 255, 0};

// A font: family (looked up through fontconfig), size in pixels, weight.
struct CFontDesc {
    const char* family;
    double size;
    bool bold;
};
using CFontRef = const CFontDesc*;

// Sans serif with Helvetica's metrics (Liberation Sans), one point per pixel.
extern const CFontRef kNormalFont;         // 12
extern const CFontRef kNormalFontSmall;    // 11
extern const CFontRef kNormalFontSmaller;  // 10
extern const CFontRef kNormalFontVerySmall;  // 9
