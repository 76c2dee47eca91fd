/*
 * Divides the view into one column per label and draws each output's meter, marks and buttons
 * there. The painted places and the ones tested for clicks come from the same rectangle methods,
 * so they cannot drift apart. Levels are read from the ballistics while drawing, and mute, solo
 * and noise states from the model, so the view itself stores only the labels. Nothing here asks
 * for a redraw when a level moves; that has to come from outside.
 */
#include "RigMeterBridge.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CDrawContext.h"
#include "CFrame.h"
#include "RigEditorModel.h"
#include "RigEditorStyle.h"
#include "RigMeterBallistics.h"

using namespace rigstyle;

namespace {

constexpr CCoord kScaleWidth = 28;  // the dB figures at the left
constexpr CCoord kMaxColumn = 44;
constexpr CCoord kLabelledColumn = 22;
constexpr CCoord kOverTop = 6, kOverHeight = 6;
constexpr CCoord kMeterTop = 16;
constexpr CCoord kRow = 12;    // the height of a text line or a button
// Sets where the meters end and the text begins. buttonRect() counts its three rows up from the
// bottom by itself, so a change here moves the meters and the text but not the buttons.
constexpr int kRowsBelow = 5;  // channel, label, mute, solo, noise
constexpr float kScaleMarks[] = {6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f};

constexpr CColor kMuteLit{0xe0, 0x5a, 0x4e, 255};

const char* letterOf(RigMeterBridge::Button b)
{
    switch (b) {
    case RigMeterBridge::Button::Mute: return "M";
    case RigMeterBridge::Button::Solo: return "S";
    case RigMeterBridge::Button::Noise: return "N";
    }
    return "";
}

}  // namespace

// Only references are kept: the model and the levels must outlive the view.
RigMeterBridge::RigMeterBridge(const CRect& rect, RigEditorModel& m, const RigMeterBallistics& l)
    : CView(rect), model(m), levels(l)
{}

void RigMeterBridge::setOutputs(std::vector<std::string> newLabels)
{
    // The output number indexes the fixed array of levels without a check, so there must never be
    // more columns than that array holds.
    if (newLabels.size() > static_cast<std::size_t>(RigMeterBallistics::kOutputs))
        newLabels.resize(static_cast<std::size_t>(RigMeterBallistics::kOutputs));
    labels = std::move(newLabels);
    setDirty();
}

CCoord RigMeterBridge::columnWidth() const
{
    // Sixteen outputs in a view 384 wide share 352 pixels, 22 each, which is just enough for
    // labels. Eight would get 44, the widest a column may be. The empty case is split off to avoid
    // dividing by zero.
    const CCoord room = size.width() - kScaleWidth - 4;
    return labels.empty() ? kMaxColumn
                          : std::min(kMaxColumn, room / static_cast<CCoord>(labels.size()));
}

CCoord RigMeterBridge::columnLeft(int output) const
{
    return size.left + kScaleWidth + static_cast<CCoord>(output) * columnWidth();
}

CRect RigMeterBridge::meterRect(int output) const
{
    const CCoord x = columnLeft(output), w = columnWidth();
    // The meter stops 64 pixels above the bottom edge, two above the first text row.
    return CRect(x + 2, size.top + kMeterTop, x + w - 2, size.bottom - kRowsBelow * kRow - 4);
}

CRect RigMeterBridge::overRect(int output) const
{
    const CCoord x = columnLeft(output), w = columnWidth();
    return CRect(x + 2, size.top + kOverTop, x + w - 2, size.top + kOverTop + kOverHeight);
}

CRect RigMeterBridge::buttonRect(int output, Button button) const
{
    const CCoord x = columnLeft(output), w = columnWidth();
    // The enum's order is the order of the rows: Mute starts 38 pixels above the bottom, Solo 26
    // and Noise 14. Mute begins exactly where the label row ends, so reordering the enum moves the
    // buttons.
    const CCoord top = size.bottom - (3 - static_cast<CCoord>(button)) * kRow - 2;
    return CRect(x + 1, top, x + w - 1, top + kRow - 1);
}

CCoord RigMeterBridge::levelY(float db) const
{
    // Every meter has the same top and bottom, so the first one's rectangle serves for all
    // outputs, and for the scale even when there are no outputs.
    const CRect m = meterRect(0);
    // In a meter 110 pixels high, 0 dB is 60/66 of the scale and lies 100 pixels above the bottom.
    // Levels outside the scale stick to its ends.
    const float f = (std::clamp(db, RigMeterBallistics::kFloorDb, RigMeterBallistics::kTopDb) -
                     RigMeterBallistics::kFloorDb) /
                    (RigMeterBallistics::kTopDb - RigMeterBallistics::kFloorDb);
    return m.bottom - static_cast<CCoord>(std::lround(f * static_cast<float>(m.height())));
}

CMouseEventResult RigMeterBridge::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    for (int o = 0; o < outputs(); ++o)
        for (Button b : {Button::Mute, Button::Solo, Button::Noise}) {
            // The rectangles do not overlap, so the first hit is the only one.
            if (!buttonRect(o, b).pointInside(where))
                continue;
            switch (b) {
            case Button::Mute: model.setMuted(o, !model.muted(o)); break;
            case Button::Solo: model.setSoloed(o, !model.soloed(o)); break;
            case Button::Noise: model.setNoise(o, !model.noise(o)); break;
            }
            // Marks the whole frame, as this view alone would leave the others showing the old
            // state.
            if (frame)
                frame->setDirty();  // the rig views show the same states
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    return kMouseEventNotHandled;
}

void RigMeterBridge::draw(CDrawContext* context)
{
    context->saveClip(size);
    roundedPanel(context->getCairo(), size, kPanel, kPanelEdge);
    drawScale(context);
    for (int o = 0; o < outputs(); ++o)
        drawColumn(context, o);
    if (labels.empty()) {
        context->setFont(kTextFont);
        context->setFontColor(kDimText);
        context->drawString("No outputs", size);
    }
    context->restoreClip();
    setDirty(false);
}

void RigMeterBridge::drawScale(CDrawContext* context) const
{
    context->setFont(kSmallFont);
    context->setFontColor(kDimText);
    context->setFrameColor(CColor{kGrid.red, kGrid.green, kGrid.blue, 110});
    // columnLeft() of the count is the right edge of the last column, where the lines end. Without
    // outputs it would be the left edge and the lines would have no length, so they run to the
    // panel's edge instead.
    const CCoord right = outputs() > 0 ? columnLeft(outputs()) : size.right - 4;
    for (float db : kScaleMarks) {
        const CCoord y = levelY(db);
        // Only the plus sign has to be added; to_string() writes the minus itself.
        const std::string text = db > 0.0f ? "+" + std::to_string(static_cast<int>(db))
                                           : std::to_string(static_cast<int>(db));
        context->drawString(text.c_str(),
                            CRect(size.left + 2, y - 6, size.left + kScaleWidth - 4, y + 6),
                            kRightText);
        context->drawLine(CPoint(size.left + kScaleWidth, y), CPoint(right, y));
    }
}

void RigMeterBridge::drawColumn(CDrawContext* context, int output) const
{
    const RigMeterBallistics::Level& l = levels.level(output);
    const CRect m = meterRect(output);
    context->setFillColor(kMeterBack);
    context->fillRect(m);
    const CCoord peakY = levelY(l.peakDb), rmsY = levelY(l.rmsDb);
    // The peak bar is filled from the bottom up and the RMS bar then painted over it, which leaves
    // the peak visible only where it rises above the RMS. In the other order the RMS would be
    // hidden. The second test skips a level so close to the floor that it rounds to no height.
    if (l.peakDb > RigMeterBallistics::kFloorDb && peakY < m.bottom) {
        context->setFillColor(kPeak);
        context->fillRect(CRect(m.left, peakY, m.right, m.bottom));
    }
    if (l.rmsDb > RigMeterBallistics::kFloorDb && rmsY < m.bottom) {
        context->setFillColor(kRms);
        context->fillRect(CRect(m.left, rmsY, m.right, m.bottom));
    }
    if (l.holdDb > RigMeterBallistics::kFloorDb) {
        const CCoord y = levelY(l.holdDb);
        context->setFillColor(kHold);
        // Two pixels around the level, cut to the meter: at the top of the scale only the lower
        // one remains.
        context->fillRect(
            CRect(m.left, std::max(m.top, y - 1), m.right, std::min(m.bottom, y + 1)));
    }
    context->setFillColor(l.over ? kOver : kMeterBack);
    context->fillRect(overRect(output));

    const CCoord x = columnLeft(output), w = columnWidth();
    const CCoord textTop = size.bottom - kRowsBelow * kRow - 2;
    context->setFont(kSmallFont);
    context->setFontColor(kText);
    context->drawString(std::to_string(output + 1).c_str(),
                        CRect(x, textTop, x + w, textTop + kRow));
    context->setFontColor(kDimText);
    if (w >= kLabelledColumn)  // narrower, the labels would run into each other
        context->drawString(labels[static_cast<std::size_t>(output)].c_str(),
                            CRect(x, textTop + kRow, x + w, textTop + 2 * kRow));
    for (Button b : {Button::Mute, Button::Solo, Button::Noise})
        drawButton(context, output, b);
}

void RigMeterBridge::drawButton(CDrawContext* context, int output, Button b) const
{
    // Asked of the model at each draw, so a change made in another view shows here at the next
    // one.
    const bool lit = b == Button::Mute   ? model.muted(output)
                     : b == Button::Solo ? model.soloed(output)
                                         : model.noise(output);
    const CColor on = b == Button::Mute ? kMuteLit : b == Button::Solo ? kSoloed : kNoise;
    const CRect r = buttonRect(output, b);
    context->setFillColor(lit ? on : kButton);
    context->fillRect(r);
    context->setFrameColor(kButtonEdge);
    context->drawRect(r);
    context->setFont(kSmallFont);
    context->setFontColor(lit ? kPanelEdge : kText);
    context->drawString(letterOf(b), r);
}
