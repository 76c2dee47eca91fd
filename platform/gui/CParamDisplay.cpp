/*
 * Shows a value as one line of text, over an image, a filled box or nothing. On each draw the
 * value goes through a converter, or a plain number format if none is set, and the text is then
 * shrunk to fit the area left for it.
 */
#include "CParamDisplay.h"

#include <algorithm>
#include <cstdio>

#include "CBitmap.h"

CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* bitmap, long displayStyle)
    : CControl(rect, nullptr, -1, bitmap), font(kNormalFontSmall), style(displayStyle)
{
    // The frame's hit testing passes over views with the mouse disabled, so presses reach whatever
    // lies beneath.
    setMouseEnabled(false);
}

void CParamDisplay::setStringConvert(StringConvert convert)
{
    stringConvert = convert;
    // Only one converter is kept at a time: setting either kind clears the other, and a null one
    // brings back the number format.
    stringConvertWithData = nullptr;
    setDirty();
}

void CParamDisplay::setStringConvert(StringConvertWithData convert, void* data)
{
    stringConvertWithData = convert;
    userData = data;
    stringConvert = nullptr;
    setDirty();
}

void CParamDisplay::setTextSpan(CCoord left, CCoord right)
{
    textLeft = std::max(left, size.left);
    textRight = std::min(right, size.right);
    setDirty();
}

CRect CParamDisplay::getTextArea() const
{
    constexpr CCoord kInset = 2;
    // Both at 0 stands for no span set; the text then gets the full size less the inset on each
    // side.
    if (textLeft == 0 && textRight == 0)
        return CRect(size.left + kInset, size.top, size.right - kInset, size.bottom);
    return CRect(textLeft, size.top, textRight, size.bottom);
}

void CParamDisplay::getText(char* text) const
{
    // The caller's buffer must hold kTextBytes, and a converter has to stay within that. Ending it
    // first makes a converter that writes nothing yield an empty text.
    text[0] = '\0';
    if (stringConvertWithData)
        stringConvertWithData(value, text, userData);
    else if (stringConvert)
        stringConvert(value, text);
    else
        std::snprintf(text, kTextBytes, "%2.2f", static_cast<double>(value));
    text[kTextBytes - 1] = '\0';
}

void CParamDisplay::draw(CDrawContext* context)
{
    // kNoDrawStyle drops the text as well, yet the dirty mark is still cleared below. A
    // transparent display without an image loses fill and frame but keeps its text.
    if (!(style & kNoDrawStyle)) {
        if (background) {
            background->draw(context, size);
        } else if (!transparent) {
            context->setFillColor(backColor);
            context->fillRect(size);
            if (!(style & kNoFrame)) {
                context->setFrameColor(frameColor);
                context->drawRect(size);
            }
        }
        if (!(style & kNoTextStyle)) {
            char text[kTextBytes];
            getText(text);
            drawText(context, text);
        }
    }
    setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text) const
{
    constexpr double kSmallestFont = 6.0;
    const CRect room = getTextArea();
    // A pixel less for the antialiased edges of the glyphs: no ink reaches the clip.
    const double roomWidth = static_cast<double>(room.width()) - 1.0;
    context->setFont(font);
    context->setFontColor(fontColor);
    // Hinted widths do not scale exactly with the size: a few steps settle it.
    CFontDesc fitted = *font;
    for (int step = 0; step < 4; ++step) {
        const double width = context->getStringWidth(text);
        if (width <= roomWidth || fitted.size <= kSmallestFont)
            break;
        // At size 12, a text 100 wide in 59 of room goes to 12 * 0.59 - 0.1 = 6.98. The 0.1 helps
        // against rounding, and below size 6 it shrinks no further, even if the text is still too
        // wide. The copy leaves the shared font unchanged.
        fitted.size = std::max(kSmallestFont, fitted.size * roomWidth / width - 0.1);
        context->setFont(&fitted);
    }
    context->drawString(text, room, horiAlign, antialias);
}
