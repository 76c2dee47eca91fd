// An image, reference-counted. Made from a resource number, it is the PNG
// that the plug-in carries under the name "bmp%05d" of that number, decoded
// once and shared with every other image of that resource (CPictures); an
// image that cannot be found stays empty, 0 x 0 pixels. Where the plug-in
// also carries the picture at twice the resolution ("bmp%05d@2x", or in
// bands "bmp%05d@2x.0", ".1", ... from the top, for strips taller than an
// image may be), a frame of a higher scale draws from that one.
#pragma once

#include <vector>

#include "CBaseObject.h"
#include "CGeometry.h"
#include "CPictures.h"

class CDrawContext;

class CBitmap : public CBaseObject {
public:
    explicit CBitmap(long resourceID);
    // A blank (transparent) image of the given size.
    CBitmap(CCoord width, CCoord height);
    ~CBitmap() override;
    // The size an image of that resource has, read without decoding it.
    static CPoint sizeOf(long resourceID);

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    long getResourceID() const { return resourceID; }
    bool isLoaded() const { return surface != nullptr; }

    // Paints the part of the image that starts at offset into rect,
    // blending with what is there (the image's alpha is kept); at the
    // context's resolution where a finer picture is there.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint()) const;
    // Whether a picture at twice the resolution came with it.
    bool hasFinePicture() const;

    cairo_surface_t* getSurface() const { return surface; }

private:
    // A band of the finer picture: rows top to bottom of the image (in its
    // own pixels, as the image's width and height count).
    struct Band {
        CPictures::Picture surface;
        CCoord top, bottom;
    };
    void loadFine() const;

    long resourceID = -1;
    mutable std::vector<Band> fine;
    mutable bool fineLoaded = false;
    CPictures::Picture picture;
    cairo_surface_t* surface = nullptr;  // the picture's
    CCoord width = 0;
    CCoord height = 0;
};
