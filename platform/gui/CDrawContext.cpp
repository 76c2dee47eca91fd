/*
 * Draws shapes and text for the views through a cairo context, using the colours, line width and
 * font currently set here. Each drawing call sets its own colour on the cairo context first, so
 * nothing depends on what an earlier call left there. Text is measured and drawn after the same
 * font setup, which keeps widths and alignment in step. Scale and mouse state come from the frame,
 * with plain defaults where there is none.
 */
#include "CDrawContext.h"

#include <cairo.h>

#include "CFrame.h"

namespace {

const CFontDesc kSansNormal{"Liberation Sans", 12.0, false};
const CFontDesc kSansSmall{"Liberation Sans", 11.0, false};
const CFontDesc kSansSmaller{"Liberation Sans", 10.0, false};
const CFontDesc kSansVerySmall{"Liberation Sans", 9.0, false};

void setColor(cairo_t* cr, const CColor& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void addRect(cairo_t* cr, const CRect& r)
{
    cairo_rectangle(cr, static_cast<double>(r.left), static_cast<double>(r.top),
                    static_cast<double>(r.width()), static_cast<double>(r.height()));
}

}  // namespace

const CFontRef kNormalFont = &kSansNormal;
const CFontRef kNormalFontSmall = &kSansSmall;
const CFontRef kNormalFontSmaller = &kSansSmaller;
const CFontRef kNormalFontVerySmall = &kSansVerySmall;

// Takes its own reference to the cairo context, which the destructor gives back, so the caller may
// release its own at any time.
CDrawContext::CDrawContext(CFrame* owner, cairo_t* cairo)
    : frame(owner), cr(cairo_reference(cairo)), font(kNormalFont)
{
}

CDrawContext::~CDrawContext() { cairo_destroy(cr); }

double CDrawContext::getScale() const { return frame ? frame->getScale() : 1.0; }

void CDrawContext::fillRect(const CRect& rect)
{
    setColor(cr, fillColor);
    addRect(cr, rect);
    cairo_fill(cr);
}

void CDrawContext::drawRect(const CRect& rect)
{
    // A stroke lies half on each side of its path, so the path moves in by half the width: a
    // 1-pixel outline of a rect from 10 to 20 runs from 10.5 to 19.5 and covers 10 to 20.
    const double inset = lineWidth / 2.0;
    setColor(cr, frameColor);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, static_cast<double>(rect.left) + inset, static_cast<double>(rect.top) + inset,
                    static_cast<double>(rect.width()) - lineWidth,
                    static_cast<double>(rect.height()) - lineWidth);
    cairo_stroke(cr);
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    setColor(cr, frameColor);
    cairo_set_line_width(cr, lineWidth);
    // Half a pixel in, a 1-pixel horizontal line at y 5 fills row 5; on the whole number it would
    // half cover rows 4 and 5.
    cairo_move_to(cr, static_cast<double>(from.x) + 0.5, static_cast<double>(from.y) + 0.5);
    cairo_line_to(cr, static_cast<double>(to.x) + 0.5, static_cast<double>(to.y) + 0.5);
    cairo_stroke(cr);
}

void CDrawContext::applyFont(bool antialias)
{
    cairo_select_font_face(cr, font->family, CAIRO_FONT_SLANT_NORMAL,
                           font->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font->size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    // The cairo context has copied the options, so this set can go at once.
    cairo_font_options_destroy(options);
}

double CDrawContext::getStringWidth(const char* text)
{
    if (!text)
        return 0.0;
    applyFont(true);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    return extents.x_advance;
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align, bool antialias)
{
    if (!text || !*text)
        return;
    applyFont(antialias);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    double x = static_cast<double>(rect.left);
    // Text wider than the rect gets a start left of it, and the clip below then cuts both ends
    // evenly.
    if (align == kCenterText)
        x += (static_cast<double>(rect.width()) - te.x_advance) / 2.0;
    else if (align == kRightText)
        x = static_cast<double>(rect.right) - te.x_advance;
    // Centres the font's height, not the text's own, so strings with and without descenders share
    // a baseline: height 20, ascent 11 and descent 3 put it 14 below the top.
    const double baseline =
        static_cast<double>(rect.top) + (static_cast<double>(rect.height()) + fe.ascent - fe.descent) / 2.0;
    cairo_save(cr);
    addRect(cr, rect);
    cairo_clip(cr);
    setColor(cr, fontColor);
    // The start is rounded to whole units, so centring does not leave the text between pixels at
    // scale 1.
    cairo_move_to(cr, static_cast<double>(static_cast<long>(x + 0.5)), static_cast<double>(static_cast<long>(baseline + 0.5)));
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

void CDrawContext::saveClip(const CRect& rect)
{
    // Each call needs one restoreClip, in reverse order; a clip set inside another can only narrow
    // it.
    cairo_save(cr);
    addRect(cr, rect);
    cairo_clip(cr);
}

void CDrawContext::restoreClip() { cairo_restore(cr); }

long CDrawContext::getMouseButtons() const { return frame ? frame->getCurrentMouseButtons() : 0; }

void CDrawContext::getMouseLocation(CPoint& where) const
{
    if (frame)
        frame->getCurrentMouseLocation(where);
}
