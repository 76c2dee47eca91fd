/*
 * Keeps the text given to show() and lays it out afresh at each draw(): title, summary and latency
 * from the top, the wrapped refusal measured up from the bottom, and the figures in the rows
 * between. wrap() measures in the context's current font, so draw() selects the small font before
 * calling it. The recorded rows are those of the last draw and lag behind the text until the next
 * one.
 */
#include "RigInfoPanel.h"

#include <algorithm>
#include <sstream>

#include "CDrawContext.h"
#include "RigEditorStyle.h"

using namespace rigstyle;

namespace {

constexpr CCoord kPad = 8;
constexpr CCoord kTitleRow = 20;
constexpr CCoord kRow = 14;
constexpr CCoord kSmallRow = 11;

}  // namespace

RigInfoPanel::RigInfoPanel(const CRect& rect) : CView(rect) { setTransparency(true); }

void RigInfoPanel::show(const Text& t)
{
    // Showing the same text again costs no redraw.
    if (t == text)
        return;
    text = t;
    setDirty();
}

std::vector<std::string> RigInfoPanel::wrap(CDrawContext* context, const std::string& all,
                                            double width)
{
    std::vector<std::string> lines;
    std::istringstream paragraphs(all);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // An empty line takes a word of whatever width, so a word too long for the panel gets
            // a line of its own, uncut.
            if (!line.empty() && context->getStringWidth(longer.c_str()) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // A blank line in the text comes out as an empty row.
        lines.push_back(line);
    }
    return lines;
}

void RigInfoPanel::draw(CDrawContext* context)
{
    context->saveClip(size);
    roundedPanel(context->getCairo(), size, kPanel, kPanelEdge);
    rows.clear();
    const CCoord left = size.left + kPad, right = size.right - kPad;
    const double width = static_cast<double>(right - left);
    CCoord y = size.top + 6;
    auto line = [&](const std::string& s, CCoord height) {
        context->drawString(s.c_str(), CRect(left, y, right, y + height), kLeftText);
        rows.push_back(s);
        y += height;
    };

    context->setFont(kTitleFont);
    context->setFontColor(kText);
    line(text.name, kTitleRow);
    context->setFont(kTextFont);
    for (const std::string* s : {&text.summary, &text.latency})
        if (!s->empty())
            line(*s, kRow);

    // The refusal keeps its room at the bottom; the figures fill what is left.
    context->setFont(kSmallFont);
    const std::vector<std::string> refusal =
        text.refusal.empty() ? std::vector<std::string>{} : wrap(context, text.refusal, width);
    // Three refusal lines take 33 pixels and so start 39 above the bottom edge.
    const CCoord refusalTop = size.bottom - 6 - static_cast<CCoord>(refusal.size()) * kSmallRow;
    context->setFontColor(kDimText);
    y += 4;
    for (const std::string& f : wrap(context, text.figures, width)) {
        if (y + kSmallRow > refusalTop)
            break;
        line(f, kSmallRow);
    }
    // Where the upper rows already reach past this point, the refusal starts below them.
    y = std::max(y, refusalTop);
    context->setFontColor(kRefusal);
    for (const std::string& r : refusal) {
        if (y + kSmallRow > size.bottom)
            break;
        line(r, kSmallRow);
    }
    context->restoreClip();
    setDirty(false);
}
