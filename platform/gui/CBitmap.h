// An image, reference-counted. Made from a resource number, it is the PNG
// that the plug-in carries under the name "bmp%05d" of that number; an
// image that cannot be found stays empty, 0 x 0 pixels.
#pragma once

#include "CBaseObject.h"
#include "CGeometry.h"

typedef struct _cairo_surface cairo_surface_t;
class CDrawContext;

class CBitmap : public CBaseObject {
public:
    explicit CBitmap(long resourceID);
    // A blank (transparent) image of the given size.
    CBitmap(CCoord width, CCoord height);
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    long getResourceID() const { return resourceID; }
    bool isLoaded() const { return surface != nullptr; }

    // Paints the part of the image that starts at offset into rect,
    // blending with what is there (the image's alpha is kept).
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint()) const;

    cairo_surface_t* getSurface() const { return surface; }

private:
    long resourceID = -1;
    cairo_surface_t* surface = nullptr;
    CCoord width = 0;
    CCoord height = 0;
};
