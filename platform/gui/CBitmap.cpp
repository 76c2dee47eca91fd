/*
 * Holds an image as a cairo surface and paints parts of it into a drawing context. A resource's
 * ordinary picture is fetched in the constructor, while its finer bands are looked up at the first
 * question about them and then kept. Drawing first trims the requested part to the image, then
 * picks a finer band if the scale is above 1 and one band holds the whole part, and otherwise uses
 * the ordinary picture. Positions stay in the ordinary image's pixels throughout, whichever
 * picture is the source.
 */
#include "CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CDrawContext.h"
#include "CPictures.h"

namespace {

// Pixels of the finer picture for one of the ordinary picture, in each direction.
constexpr double kFineScale = 2.0;

}  // namespace

CBitmap::CBitmap(long resource) : resourceID(resource)
{
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05ld", resource);
    picture = CPictures::get(name);
    if (!picture)
        return;
    surface = picture.get();
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
}

CPoint CBitmap::sizeOf(long resource)
{
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05ld", resource);
    int w = 0, h = 0;
    CPictures::size(name, w, h);
    return CPoint(w, h);
}

CBitmap::CBitmap(CCoord w, CCoord h)
{
    if (w <= 0 || h <= 0)
        return;
    // The picture is given its own release function, so the surface lives as long as a holder of
    // the picture does.
    picture = CPictures::Picture(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)),
        cairo_surface_destroy);
    surface = picture.get();
    width = w;
    height = h;
}

CBitmap::~CBitmap() = default;

void CBitmap::loadFine() const
{
    if (fineLoaded)
        return;
    // Set before the search, so a resource without a finer picture is not searched for again at
    // each draw.
    fineLoaded = true;
    if (resourceID < 0)
        return;
    char name[48];
    std::snprintf(name, sizeof name, "bmp%05ld@2x", resourceID);
    // Drawn in the image's own pixels.
    auto add = [this](CPictures::Picture band) {
        // Each band starts where the one before ended: bands 2000 and 600 pixels tall cover rows 0
        // to 1000 and 1000 to 1300.
        const CCoord top = fine.empty() ? 0 : fine.back().bottom;
        const auto rows = static_cast<CCoord>(cairo_image_surface_get_height(band.get()) / kFineScale);
        fine.push_back({std::move(band), top, top + rows});
    };
    if (CPictures::Picture whole = CPictures::get(name, kFineScale)) {
        add(std::move(whole));
    } else {
        // Bands count from 0 without gaps, since the first number not found ends the search.
        for (int k = 0;; ++k) {
            std::snprintf(name, sizeof name, "bmp%05ld@2x.%d", resourceID, k);
            CPictures::Picture band = CPictures::get(name, kFineScale);
            if (!band)
                break;
            add(std::move(band));
        }
    }
}

bool CBitmap::hasFinePicture() const
{
    loadFine();
    return !fine.empty();
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) const
{
    if (!surface || !context || rect.isEmpty())
        return;
    // What of the part lies inside the image: nothing is painted beyond it.
    const CPoint from(std::max<CCoord>(offset.x, 0), std::max<CCoord>(offset.y, 0));
    // A negative offset moves the painted area inwards: with offset.x -5 and rect.left 10, from.x
    // is 0 and painting starts at 15.
    const CRect area(rect.left + from.x - offset.x, rect.top + from.y - offset.y,
                     std::min(rect.right, rect.left + width - offset.x),
                     std::min(rect.bottom, rect.top + height - offset.y));
    if (area.isEmpty())
        return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, static_cast<double>(area.left), static_cast<double>(area.top),
                    static_cast<double>(area.width()), static_cast<double>(area.height()));
    cairo_clip(cr);
    const double scale = context->getScale();
    // The band of the finer picture that holds the whole part, if any.
    const Band* band = nullptr;
    // A part that straddles two bands matches neither and is drawn from the ordinary picture.
    if (scale > 1.0 && hasFinePicture())
        for (const Band& b : fine)
            if (from.y >= b.top && from.y + area.height() <= b.bottom)
                band = &b;
    // Only the part asked for, its edges repeated outwards: smoothing at a
    // scale between never reaches into the frame next to it in a strip.
    cairo_surface_t* source = band ? band->surface.get() : surface;
    const CCoord sourceTop = band ? band->top : 0;
    // Rows are counted from the band's own top: row 1100 in a band starting at 1000 is row 100 of
    // its surface.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(
        source, static_cast<double>(from.x), static_cast<double>(from.y - sourceTop),
        static_cast<double>(area.width()), static_cast<double>(area.height()));
    cairo_set_source_surface(cr, part, static_cast<double>(area.left), static_cast<double>(area.top));
    // The context's source pattern holds its own reference, so the part stays alive until painting
    // is done.
    cairo_surface_destroy(part);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Pixel for pixel at 1 and 2 (the finer picture); smoothed between.
    const bool exact = scale == 1.0 || (band && scale == kFineScale);
    cairo_pattern_set_filter(cairo_get_source(cr), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}
