// A text display of a value: with a converter installed it shows the text
// that the converter makes of the value, otherwise the value with two
// decimals. Opaque displays fill their rectangle and draw a frame. The text
// goes between two columns (unless set, the display's less a frame's pixel
// and one of air at either side): one too wide for them is drawn in a font
// made smaller until it fits.
#pragma once

#include "CColor.h"
#include "CControl.h"
#include "CDrawContext.h"

enum CParamDisplayStyle : long {
    kNoFrame = 1 << 0,
    kNoTextStyle = 1 << 1,
    kNoDrawStyle = 1 << 2,
};

class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* text);
    using StringConvertWithData = void (*)(float value, char* text, void* userData);
    static constexpr std::size_t kTextBytes = 256;

    explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);

    void draw(CDrawContext* context) override;

    void setFont(CFontRef newFont) { font = newFont; setDirty(); }
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& color) { fontColor = color; setDirty(); }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color) { backColor = color; setDirty(); }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color) { frameColor = color; setDirty(); }
    CColor getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; setDirty(); }
    void setAntialias(bool state) { antialias = state; setDirty(); }
    void setStyle(long newStyle) { style = newStyle; setDirty(); }
    long getStyle() const { return style; }
    // The columns, left to right (exclusive), within the display, that hold
    // the text: it is laid out and clipped there.
    void setTextSpan(CCoord left, CCoord right);
    // The rectangle of the display between those columns.
    CRect getTextArea() const;

    void setStringConvert(StringConvert convert);
    void setStringConvert(StringConvertWithData convert, void* userData);

    // The text that the display draws for its current value.
    void getText(char* text) const;

private:
    void drawText(CDrawContext* context, const char* text) const;

    CFontRef font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    bool antialias = true;
    long style;
    CCoord textLeft = 0, textRight = 0;  // both 0: the default
    StringConvert stringConvert = nullptr;
    StringConvertWithData stringConvertWithData = nullptr;
    void* userData = nullptr;
};
