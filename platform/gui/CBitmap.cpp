#include "CBitmap.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "CDrawContext.h"
#include "CResources.h"

namespace {

struct PngReader {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->size - reader->position < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CBitmap::CBitmap(long resource) : resourceID(resource)
{
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05ld", resource);
    const CResourceData* data = CResources::find(name);
    if (!data)
        return;
    PngReader reader{data->bytes, data->size, 0};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    surface = image;
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
}

CBitmap::CBitmap(CCoord w, CCoord h)
{
    if (w <= 0 || h <= 0)
        return;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    width = w;
    height = h;
}

CBitmap::~CBitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) const
{
    if (!surface || !context || rect.isEmpty())
        return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, static_cast<double>(rect.left), static_cast<double>(rect.top),
                    static_cast<double>(rect.width()), static_cast<double>(rect.height()));
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, static_cast<double>(rect.left - offset.x),
                             static_cast<double>(rect.top - offset.y));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}
