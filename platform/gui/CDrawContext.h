// Drawing on cairo for the views of one frame: colours, lines, rectangles,
// text. Also answers where the pointer is, for the kit's older modal
// mouse entries.
#pragma once

#include "CColor.h"
#include "CGeometry.h"

typedef struct _cairo cairo_t;
class CFrame;

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

class CDrawContext {
public:
    CDrawContext(CFrame* frame, cairo_t* cairo);
    ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairo() const { return cr; }
    CFrame* getFrame() const { return frame; }
    // Device pixels per window pixel of what it draws on (1 without a frame).
    double getScale() const;

    void setFillColor(const CColor& color) { fillColor = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFontColor(const CColor& color) { fontColor = color; }
    void setFont(CFontRef newFont) { font = newFont; }
    void setLineWidth(double width) { lineWidth = width; }

    void fillRect(const CRect& rect);
    // A frame of the line width just inside rect.
    void drawRect(const CRect& rect);
    void drawLine(const CPoint& from, const CPoint& to);
    // One line of text, aligned horizontally and centred vertically in rect.
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align = kCenterText,
                    bool antialias = true);
    double getStringWidth(const char* text);

    // Clipping: everything drawn until the matching restore stays in rect.
    void saveClip(const CRect& rect);
    void restoreClip();

    // The pointer, as the frame's window (or its script, off-screen) sees it.
    long getMouseButtons() const;
    void getMouseLocation(CPoint& where) const;

private:
    void applyFont(bool antialias);

    CFrame* frame;
    cairo_t* cr;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFontRef font;
    double lineWidth = 1.0;
};
