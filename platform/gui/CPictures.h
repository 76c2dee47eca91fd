// The PNG pictures among the plug-in's resources, decoded when an image
// first asks for one and then shared: every image that shows the same
// resource draws from one decoded picture, which goes when the last of
// them does. A plug-in instance whose editor is closed holds none.
#pragma once

#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace CPictures {

using Picture = std::shared_ptr<cairo_surface_t>;

// The decoded picture of the resource of that name, drawn at deviceScale
// pixels to the image's own pixel; null if no resource holds the name or
// its bytes are not a PNG that can be decoded.
Picture get(const char* name, double deviceScale = 1.0);

// The width and height that the resource's PNG header gives, without
// decoding it; false (and 0 x 0) if there is no such PNG.
bool size(const char* name, int& width, int& height);

}  // namespace CPictures
