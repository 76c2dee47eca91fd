/*
 * Paints the diagram from three stored values: the layout, the low pattern and the high pattern.
 * show() stores them and marks the view dirty; draw() then lays down the panel, the curves, the
 * speakers and the legend in that order, later parts covering earlier ones. Axes, curves and
 * speakers are placed through at(), which turns a direction and a radius into a point around
 * centre(). The gains come from Directivity objects built once in the constructor and sampled
 * again at each drawing.
 */
#include "KivLayoutDiagram.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "CDrawContext.h"
#include "Programs.h"
#include "SpeakerPlaces.h"

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr int kCurvePoints = 360;  // one per degree of source direction

// The panel is the layout module's dark blue; curves and speakers are light.
constexpr CColor kPanelTop{0x1a, 0x29, 0x3d, 255};
constexpr CColor kPanelBottom{0x0d, 0x17, 0x24, 255};
constexpr CColor kPanelEdge{0x0a, 0x10, 0x18, 255};
constexpr CColor kGrid{0x5d, 0x73, 0x8c, 255};
constexpr CColor kSpeaker{0xa9, 0xb9, 0xca, 255};
constexpr CColor kFrontSpeaker{0xff, 0xff, 0xff, 255};
constexpr CColor kLabel{0xdd, 0xe6, 0xef, 255};
constexpr CColor kLowCurve{0xf2, 0xa9, 0x3b, 255};
constexpr CColor kHighCurve{0x5c, 0xc8, 0xff, 255};

const CFontDesc kLabelFont{"Liberation Sans", 9.0, true};

void setColor(cairo_t* cr, const CColor& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

}  // namespace

// Builds one Directivity per offered layout in number order, so that the layout number serves as
// the index in drawCurves.
KivLayoutDiagram::KivLayoutDiagram(const CRect& rect) : CView(rect)
{
    for (int i = 0; i < product::kNumOfferedLayouts; ++i)
        directivities.emplace_back(i);
    setMouseEnabled(false);
    setTransparency(true);
}

void KivLayoutDiagram::show(int newLayout, float lf, float hf)
{
    // Clamped before it is stored, because drawCurves indexes directivities with it unchecked.
    newLayout = std::clamp(newLayout, 0, product::kNumOfferedLayouts - 1);
    // Repeating the values already shown costs no redraw.
    if (newLayout == layout && lf == lfPattern && hf == hfPattern)
        return;
    layout = newLayout;
    lfPattern = lf;
    hfPattern = hf;
    setDirty();
}

KivLayoutDiagram::Screen KivLayoutDiagram::centre() const
{
    return {static_cast<double>(size.left + size.right) / 2.0,
            static_cast<double>(size.top + size.bottom) / 2.0};
}

// Room around the ring for the speakers' names.
double KivLayoutDiagram::ringRadius() const
{
    // The shorter side decides: a view of 130 by 118 pixels gives 118 / 2 - 15 = 44.
    return static_cast<double>(std::min(size.width(), size.height())) / 2.0 - 15.0;
}

KivLayoutDiagram::Screen KivLayoutDiagram::at(double azimuth, double radius) const
{
    const Screen c = centre();
    // Screen y grows downwards, so both terms are subtracted: azimuth 0 lies above the centre, and
    // azimuth 90 at radius 44 lies 44 pixels to its left.
    return {c.x - radius * std::sin(azimuth * kDegrees),
            c.y - radius * std::cos(azimuth * kDegrees)};
}

// Uses the same direction and radius as drawSpeakers, so the point is the middle of the drawn
// cabinet, rounded to whole pixels. A number outside the layout gives a default CPoint.
CPoint KivLayoutDiagram::speakerPoint(int speaker) const
{
    const auto places = product::speakersOf(layout);
    if (speaker < 0 || speaker >= static_cast<int>(places.size()))
        return CPoint();
    const Screen p = at(places[static_cast<std::size_t>(speaker)].azimuth, ringRadius());
    return CPoint(std::lround(p.x), std::lround(p.y));
}

void KivLayoutDiagram::draw(CDrawContext* context)
{
    context->saveClip(size);
    drawPanel(context);
    drawCurves(context);
    drawSpeakers(context);
    drawLegend(context);
    context->restoreClip();
    setDirty(false);
}

void KivLayoutDiagram::drawPanel(CDrawContext* context) const
{
    cairo_t* cr = context->getCairo();
    // Cairo centres a stroke on its path, so a line one pixel wide is sharp only along half
    // coordinates; hence the shift by 0.5 here and the size less one below.
    const double x = static_cast<double>(size.left) + 0.5, y = static_cast<double>(size.top) + 0.5;
    const double w = static_cast<double>(size.width()) - 1.0,
                 h = static_cast<double>(size.height()) - 1.0;
    const double r = 6.0;
    // Four quarter circles, joined by straight lines that cairo adds, run clockwise from the top
    // right corner. The new sub-path keeps an earlier current point from being joined to the first
    // of them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, kPanelTop.red / 255.0, kPanelTop.green / 255.0,
                                     kPanelTop.blue / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, kPanelBottom.red / 255.0,
                                     kPanelBottom.green / 255.0, kPanelBottom.blue / 255.0);
    cairo_set_source(cr, gradient);
    // The path is kept, so that the same outline can be stroked as the edge.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    setColor(cr, kPanelEdge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // The ring the speakers stand on, half of it, and the axes.
    const Screen c = centre();
    const double ring = ringRadius();
    cairo_set_line_width(cr, 1.0);
    for (double f : {1.0, 0.5}) {
        cairo_arc(cr, c.x, c.y, ring * f, 0, 2 * std::numbers::pi);
        setColor(cr, kGrid, f == 1.0 ? 0.8 : 0.45);
        cairo_stroke(cr);
    }
    for (double a : {0.0, 90.0}) {
        // Each axis runs through the centre to the opposite direction: ahead to behind, then left
        // to right.
        const Screen p = at(a, ring), q = at(a + 180.0, ring);
        cairo_move_to(cr, p.x, p.y);
        cairo_line_to(cr, q.x, q.y);
    }
    setColor(cr, kGrid, 0.45);
    cairo_stroke(cr);
    // Ahead: a small mark at the top of the ring.
    const Screen tip = at(0.0, ring - 5.0), left = at(4.0, ring - 10.0),
                 right = at(-4.0, ring - 10.0);
    // With a ring of 44 the tip is 39 pixels from the centre and the two base corners 34, so the
    // triangle points ahead.
    cairo_move_to(cr, tip.x, tip.y);
    cairo_line_to(cr, left.x, left.y);
    cairo_line_to(cr, right.x, right.y);
    cairo_close_path(cr);
    setColor(cr, kGrid);
    cairo_fill(cr);
}

// Each curve is the magnitude of the gain in polar form, both scaled so
// that the larger reaches the ring; where the gain is negative (the
// speaker plays in opposite phase) the curve is dashed. The low-frequency
// curve is the wider one underneath, so that both show where they agree.
void KivLayoutDiagram::drawCurves(CDrawContext* context) const
{
    const product::Directivity& d = directivities[static_cast<std::size_t>(layout)];
    const int speaker = product::frontSpeaker(layout);
    // One sample per degree, and one more at 360 that closes the curve.
    double gains[2][kCurvePoints + 1];
    double largest = 0.0;
    const float patterns[2] = {lfPattern, hfPattern};
    for (int k = 0; k < 2; ++k)
        for (int t = 0; t <= kCurvePoints; ++t) {
            gains[k][t] = d.gain(speaker, patterns[k], 360.0 * t / kCurvePoints);
            largest = std::max(largest, std::fabs(gains[k][t]));
        }
    // With no gain in any direction there is no curve, and the scale below would divide by zero.
    if (!(largest > 0.0))
        return;
    cairo_t* cr = context->getCairo();
    // One scale for both curves keeps them comparable: with a largest gain of 0.5 and a ring of
    // 44, a gain of 0.25 is drawn at 22 pixels.
    const double scale = ringRadius() / largest;
    const double dash[] = {3.0, 2.0};
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int k = 0; k < 2; ++k) {
        setColor(cr, k == 0 ? kLowCurve : kHighCurve);
        cairo_set_line_width(cr, k == 0 ? 3.0 : 1.4);
        // Cuts the circle into runs of one sign, because a dash pattern applies to a whole stroke.
        // With negative gains from 100 to 120 degrees the runs are 0 to 99, 100 to 120 and 121 to
        // 360, drawn solid, dashed and solid.
        for (int from = 0; from < kCurvePoints;) {
            const bool negative = gains[k][from] < 0.0;
            int end = from;
            // The bound keeps end + 1 at or below kCurvePoints, the last sample.
            while (end < kCurvePoints && (gains[k][end + 1] < 0.0) == negative)
                ++end;
            // Each run goes on to the first point of the next, through the centre.
            for (int i = from; i <= std::min(end + 1, kCurvePoints); ++i) {
                const Screen p = at(360.0 * i / kCurvePoints, std::fabs(gains[k][i]) * scale);
                if (i == from)
                    cairo_move_to(cr, p.x, p.y);
                else
                    cairo_line_to(cr, p.x, p.y);
            }
            // A count of 0 turns dashing off for a positive run.
            cairo_set_dash(cr, dash, negative ? 2 : 0, 0.0);
            cairo_stroke(cr);
            from = end + 1;
        }
    }
    // The dash stays in the cairo state, so it is cleared before the speakers are outlined.
    cairo_set_dash(cr, nullptr, 0, 0.0);
}

void KivLayoutDiagram::drawSpeakers(CDrawContext* context) const
{
    cairo_t* cr = context->getCairo();
    const auto places = product::speakersOf(layout);
    const int front = product::frontSpeaker(layout);
    const double ring = ringRadius();
    context->setFont(&kLabelFont);
    context->setFontColor(kLabel);
    for (std::size_t s = 0; s < places.size(); ++s) {
        const Screen p = at(places[s].azimuth, ring);
        // A small cabinet facing the listener.
        cairo_save(cr);
        cairo_translate(cr, p.x, p.y);
        // Cairo's positive angles turn clockwise on screen while azimuth runs anticlockwise, hence
        // the minus sign. The 8-pixel side then lies along the ring and the 6-pixel side points to
        // the centre.
        cairo_rotate(cr, -places[s].azimuth * kDegrees);
        cairo_rectangle(cr, -4.0, -3.0, 8.0, 6.0);
        setColor(cr, static_cast<int>(s) == front ? kFrontSpeaker : kSpeaker);
        cairo_fill_preserve(cr);
        setColor(cr, kPanelEdge);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_restore(cr);

        // The name is centred 10 pixels outside the ring in a box of 28 by 12, and stays upright
        // because the cabinet's rotation has been undone.
        const Screen l = at(places[s].azimuth, ring + 10.0);
        const auto x = std::lround(l.x), y = std::lround(l.y);
        context->drawString(places[s].name, CRect(x - 14, y - 6, x + 14, y + 6));
    }
}

// The curves' names in their colours, in the two upper corners, clear of
// every layout's speakers.
void KivLayoutDiagram::drawLegend(CDrawContext* context) const
{
    context->setFont(&kLabelFont);
    // The two boxes mirror each other, 20 pixels wide and 5 from the sides, each text aligned to
    // its outer edge.
    const CCoord top = size.top + 4;
    context->setFontColor(kLowCurve);
    context->drawString("LF", CRect(size.left + 5, top, size.left + 25, top + 12), kLeftText);
    context->setFontColor(kHighCurve);
    context->drawString("HF", CRect(size.right - 25, top, size.right - 5, top + 12), kRightText);
}
