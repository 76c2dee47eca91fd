#include "CParamDisplay.h"

#include <cstdio>

#include "CBitmap.h"

CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* bitmap, long displayStyle)
    : CControl(rect, nullptr, -1, bitmap), font(kNormalFontSmall), style(displayStyle)
{
    setMouseEnabled(false);
}

void CParamDisplay::setStringConvert(StringConvert convert)
{
    stringConvert = convert;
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

void CParamDisplay::getText(char* text) const
{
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
            context->setFont(font);
            context->setFontColor(fontColor);
            context->drawString(text, size, horiAlign, antialias);
        }
    }
    setDirty(false);
}
