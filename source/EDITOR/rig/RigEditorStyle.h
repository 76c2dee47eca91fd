// The rig editor's look in one place: its colours, its fonts, and the
// cairo helpers its views share to paint with them.
#pragma once

#include "CColor.h"
#include "CGeometry.h"

typedef struct _cairo cairo_t;

namespace rigstyle {

constexpr CColor kWindow{0x14, 0x1b, 0x24, 255};
constexpr CColor kPanel{0x1d, 0x28, 0x35, 255};
constexpr CColor kPanelEdge{0x0a, 0x10, 0x18, 255};
constexpr CColor kGrid{0x4a, 0x5d, 0x73, 255};
constexpr CColor kText{0xdd, 0xe6, 0xef, 255};
constexpr CColor kDimText{0x8c, 0x9d, 0xb0, 255};
constexpr CColor kRefusal{0xff, 0x6b, 0x5e, 255};
constexpr CColor kSpeaker{0x5c, 0xc8, 0xff, 255};
constexpr CColor kMuted{0x55, 0x5f, 0x6b, 255};
constexpr CColor kSoloed{0xff, 0xd0, 0x3b, 255};
constexpr CColor kNoise{0xf0, 0x6e, 0xc8, 255};
constexpr CColor kListener{0xa9, 0xb9, 0xca, 255};
constexpr CColor kMeterBack{0x0b, 0x11, 0x18, 255};
constexpr CColor kRms{0x3c, 0xb9, 0x5a, 255};
constexpr CColor kPeak{0xb4, 0xf0, 0x78, 255};
constexpr CColor kHold{0xff, 0xff, 0xff, 255};
constexpr CColor kOver{0xff, 0x30, 0x30, 255};
constexpr CColor kButton{0x2c, 0x3a, 0x4a, 255};
constexpr CColor kButtonEdge{0x5d, 0x73, 0x8c, 255};

extern const CFontRef kTitleFont;  // the decoder's name
extern const CFontRef kTextFont;   // panel text
extern const CFontRef kSmallFont;  // labels, figures, buttons

void setColor(cairo_t* cr, const CColor& c, double alpha = 1.0);
// A rectangle with rounded corners, filled, with a one-pixel edge.
void roundedPanel(cairo_t* cr, const CRect& r, const CColor& fill, const CColor& edge,
                  double radius = 5.0);

}  // namespace rigstyle
