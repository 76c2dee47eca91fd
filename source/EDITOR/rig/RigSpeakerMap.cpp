/*
 * Projects the decoder's speakers onto the view, from above or from the side, and lets clicks on
 * them switch mute and solo in the model. Drawing and hit testing both go through placeOf(), and
 * so through the same centre and scale, which are worked out anew from the view's size and the
 * layout each time. The model is asked for the states at each draw and nothing is cached, so a new
 * decoder or size needs only a redraw.
 */
#include "RigSpeakerMap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "CDrawContext.h"
#include "CFrame.h"
#include "RigEditorModel.h"
#include "RigEditorStyle.h"

using namespace rigstyle;

namespace {

constexpr double kMargin = 24.0;  // room at the edges for the labels
constexpr double kSpeakerRadius = 5.0;
constexpr double kReach = 9.0;  // how near a click must be to a speaker
constexpr int kNamedSpeakers = 24;
constexpr double kSharedLabel = 9.0;  // speakers nearer than this share a label

}  // namespace

RigSpeakerMap::RigSpeakerMap(const CRect& rect, Projection projection, RigEditorModel& m)
    : CView(rect), view(projection), model(m)
{
    setTransparency(true);
}

void RigSpeakerMap::show(std::shared_ptr<const kivrig::DecoderDescription> d)
{
    // Sharing ownership keeps the description alive while it is shown. Null is allowed and clears
    // the map.
    decoder = std::move(d);
    setDirty();
}

RigSpeakerMap::Screen RigSpeakerMap::centre() const
{
    // The side view sits ten pixels lower, farther from the caption at the top.
    return {static_cast<double>(size.left + size.right) / 2.0,
            static_cast<double>(size.top + size.bottom) / 2.0 +
                (view == Projection::Side ? 10.0 : 0.0)};
}

// The farthest speaker (in this projection) reaches the edge, less the margin.
double RigSpeakerMap::pixelsPerMetre() const
{
    double reach = 0.0;
    if (decoder)
        for (const kivrig::Speaker& s : decoder->layout.speakers) {
            // Imaginary speakers count as well, since they are drawn too and must fit.
            const Eigen::Vector3d p = s.direction() * s.distance;
            reach = std::max(reach, view == Projection::Above ? std::hypot(p.x(), p.y())
                                                              : std::hypot(p.x(), p.z()));
        }
    // A view 300 pixels square has 126 from the centre to the margin; with the farthest speaker at
    // 3 m, that makes 42 pixels per metre. With no decoder, or no speaker away from the centre, a
    // metre fills the room and nothing is divided by zero.
    const double room = static_cast<double>(std::min(size.width(), size.height())) / 2.0 - kMargin;
    return reach > 0.0 ? room / reach : room;
}

RigSpeakerMap::Screen RigSpeakerMap::place(double x, double y, double z) const
{
    const Screen c = centre();
    const double k = pixelsPerMetre();
    // Screen y grows downwards, hence the minus signs. From above, x (ahead) goes up and y goes to
    // the left; from the side, x goes to the left and z goes up. At 42 pixels per metre, a speaker
    // 2 m ahead is 84 pixels above the centre in the first view and 84 to its left in the second.
    if (view == Projection::Above)
        return {c.x - y * k, c.y - x * k};
    return {c.x - x * k, c.y - z * k};
}

RigSpeakerMap::Screen RigSpeakerMap::placeOf(const kivrig::Speaker& s) const
{
    const Eigen::Vector3d p = s.direction() * s.distance;
    return place(p.x(), p.y(), p.z());
}

CPoint RigSpeakerMap::speakerPoint(int speaker) const
{
    // Without a decoder, or for an index outside the layout, the answer is a default point.
    if (!decoder || speaker < 0 || speaker >= static_cast<int>(decoder->layout.speakers.size()))
        return CPoint();
    const Screen p = placeOf(decoder->layout.speakers[static_cast<std::size_t>(speaker)]);
    return CPoint(std::lround(p.x), std::lround(p.y));
}

int RigSpeakerMap::speakerAt(const CPoint& where) const
{
    if (!decoder)
        return -1;
    int nearest = -1;
    // Starts at the reach, so that anything farther away is never taken.
    double best = kReach;
    const auto& speakers = decoder->layout.speakers;
    for (std::size_t s = 0; s < speakers.size(); ++s) {
        // These have no output to mute or solo, so a click passes through to a real speaker
        // nearby.
        if (speakers[s].imaginary || speakers[s].channel < 1)
            continue;
        const Screen p = placeOf(speakers[s]);
        const double d =
            std::hypot(p.x - static_cast<double>(where.x), p.y - static_cast<double>(where.y));
        // On a tie the later speaker wins, which is also the one drawn on top. Of a left and right
        // pair at one place in the side view, a click therefore reaches only the second.
        if (d <= best) {
            best = d;
            nearest = static_cast<int>(s);
        }
    }
    return nearest;
}

CMouseEventResult RigSpeakerMap::onMouseDown(CPoint& where, const long& buttons)
{
    const int s = speakerAt(where);
    // A speaker was found, so below this there is a decoder and the channel is at least 1.
    if (s < 0 || !(buttons & (kLButton | kRButton)))
        return kMouseEventNotHandled;
    // Channels count from 1, the model's outputs from 0.
    const int output = decoder->layout.speakers[static_cast<std::size_t>(s)].channel - 1;
    // A plain left click mutes; the right button, or Shift with either, solos.
    if ((buttons & kRButton) || (buttons & kShift))
        model.setSoloed(output, !model.soloed(output));
    else
        model.setMuted(output, !model.muted(output));
    if (frame)
        frame->setDirty();  // the meter bridge shows the same states
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void RigSpeakerMap::draw(CDrawContext* context)
{
    context->saveClip(size);
    roundedPanel(context->getCairo(), size, kPanel, kPanelEdge);
    context->setFont(kSmallFont);
    context->setFontColor(kDimText);
    const char* caption =
        view == Projection::Above ? "From above" : "From the left side, ahead to the left";
    context->drawString(caption, CRect(size.left + 6, size.top + 3, size.right - 6, size.top + 15),
                        kLeftText);
    drawGrid(context);
    drawListener(context);
    if (decoder) {
        // Imaginary speakers first, under the real ones, then the labels.
        for (bool imaginary : {true, false})
            for (const kivrig::Speaker& s : decoder->layout.speakers)
                if (s.imaginary == imaginary)
                    drawSpeaker(context, s);
        drawLabels(context);
    } else {
        context->setFont(kTextFont);
        context->drawString("No decoder loaded", size);
    }
    context->restoreClip();
    setDirty(false);
}

// Rings each metre from the listener (from above), or the floor line and
// the listener's height (from the side).
void RigSpeakerMap::drawGrid(CDrawContext* context) const
{
    cairo_t* cr = context->getCairo();
    const Screen c = centre();
    const double k = pixelsPerMetre();
    // Reaches farther out than the speakers, which stop at the larger label margin.
    const double room = static_cast<double>(std::min(size.width(), size.height())) / 2.0 - 4.0;
    cairo_set_line_width(cr, 1.0);
    setColor(cr, kGrid, 0.5);
    cairo_new_path(cr);
    if (view == Projection::Above) {
        // At 42 pixels per metre there is a ring each metre. At 3 the rings would crowd, so 8/3 is
        // rounded up and they come every 3 m, 9 pixels apart, still on whole metres.
        const double step = k * std::max(1.0, std::ceil(8.0 / k));  // never denser than 8 px
        for (double r = step; r <= room; r += step) {
            cairo_arc(cr, c.x, c.y, r, 0, 2 * std::numbers::pi);
            // Stroking also clears the path; otherwise a line would join each ring to the next.
            cairo_stroke(cr);
        }
    }
    cairo_move_to(cr, c.x - room, c.y);
    cairo_line_to(cr, c.x + room, c.y);
    cairo_move_to(cr, c.x, c.y - room);
    cairo_line_to(cr, c.x, c.y + room);
    cairo_stroke(cr);
    context->setFont(kSmallFont);
    context->setFontColor(kDimText);
    // Dividing by the scale cancels the one in place(), which puts this point at the end of the
    // axis whatever the zoom.
    const Screen ahead = place(room / k, 0.0, 0.0);
    const auto ax = std::lround(ahead.x), ay = std::lround(ahead.y);
    if (view == Projection::Above)  // from the side, the caption says where ahead is
        context->drawString("ahead", CRect(ax - 20, ay - 2, ax + 20, ay + 10));
}

void RigSpeakerMap::drawListener(CDrawContext* context) const
{
    cairo_t* cr = context->getCairo();
    const Screen c = centre();
    setColor(cr, kListener, 0.8);
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, 4.0, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // The nose: which way the listener looks.
    const Screen nose = place(0.0, 0.0, 0.0);
    // The offset from the centre to the tip: up from above, left from the side.
    const double dx = view == Projection::Above ? 0.0 : -7.0,
                 dy = view == Projection::Above ? -7.0 : 0.0;
    cairo_move_to(cr, nose.x + dx, nose.y + dy);
    // Swapping dx and dy turns the offset by a right angle, so one formula gives the base for both
    // views: from above, 3.5 pixels to either side of the centre.
    cairo_line_to(cr, nose.x + dy * 0.5, nose.y + dx * 0.5);
    cairo_line_to(cr, nose.x - dy * 0.5, nose.y - dx * 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void RigSpeakerMap::drawSpeaker(CDrawContext* context, const kivrig::Speaker& s) const
{
    cairo_t* cr = context->getCairo();
    const Screen p = placeOf(s);
    const int output = s.channel - 1;
    // A speaker without a channel is drawn like an imaginary one, as an outline, and the model is
    // never asked about output -1.
    const bool real = !s.imaginary && output >= 0;
    const bool muted = real && model.muted(output), soloed = real && model.soloed(output);
    // Solo hides mute: a speaker with both set shows the solo colour.
    const CColor fill = soloed ? kSoloed : muted ? kMuted : kSpeaker;
    cairo_new_path(cr);  // text leaves a current point that an arc would join
    cairo_arc(cr, p.x, p.y, kSpeakerRadius, 0, 2 * std::numbers::pi);
    if (real) {
        setColor(cr, fill);
        // Keeps the circle for the outline stroked below; a plain fill would discard it.
        cairo_fill_preserve(cr);
        setColor(cr, kPanelEdge);
    } else {
        setColor(cr, kDimText);
    }
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // A separate ring outside the dot, so that noise can show together with mute or solo.
    if (real && model.noise(output)) {
        setColor(cr, kNoise);
        cairo_set_line_width(cr, 2.0);
        cairo_new_path(cr);
        cairo_arc(cr, p.x, p.y, kSpeakerRadius + 3.0, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
    }
}

// Each real speaker's name and channel under it; speakers drawn at one
// place (a left and right pair seen from the side) share one label.
void RigSpeakerMap::drawLabels(CDrawContext* context) const
{
    struct Label {
        Screen at;
        std::string text;
        bool dim;
    };
    std::vector<Label> labels;
    // Past two dozen speakers the names would cover each other: channels only.
    const bool crowded = decoder->layout.realCount() > kNamedSpeakers;
    for (const kivrig::Speaker& s : decoder->layout.speakers) {
        if (s.imaginary || s.channel < 1)
            continue;
        const Screen p = placeOf(s);
        // Speaker L on channel 1 reads "L 1"; nameless or in a crowd, just "1".
        const std::string text =
            (s.name.empty() || crowded ? std::string() : s.name + " ") + std::to_string(s.channel);
        const bool dim = model.muted(s.channel - 1);
        // Compared with the place of the label's first speaker, which does not move as others
        // join.
        auto same = std::find_if(labels.begin(), labels.end(), [&](const Label& l) {
            return std::hypot(l.at.x - p.x, l.at.y - p.y) < kSharedLabel;
        });
        // A pair becomes "L 1 / R 2", dimmed only when every speaker sharing the label is muted.
        if (same == labels.end())
            labels.push_back({p, text, dim});
        else
            same->text += " / " + text, same->dim = same->dim && dim;
    }
    context->setFont(kSmallFont);
    for (const Label& l : labels) {
        context->setFontColor(l.dim ? kDimText : kText);
        // Centred under the speaker, moved inside the view where it would leave it.
        const double w = std::min(context->getStringWidth(l.text.c_str()) + 4.0,
                                  static_cast<double>(size.width()) - 4.0);
        // The width was cut to the view's less 4, so the upper limit never falls below the lower
        // one, as std::clamp requires. At the full width both are equal and the label starts 2
        // pixels in.
        const double left = std::clamp(l.at.x - w / 2.0, static_cast<double>(size.left) + 2.0,
                                       static_cast<double>(size.right) - 2.0 - w);
        const auto x = std::lround(left), y = std::lround(l.at.y);
        context->drawString(l.text.c_str(), CRect(x, y + 6, x + std::lround(w), y + 17));
    }
}
