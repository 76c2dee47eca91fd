/*
 * Turns named PNG resources into cairo surfaces and hands one surface to all callers that ask for
 * the same bytes at the same scale. get looks the name up in CResources, then in a map of weak
 * pointers, and decodes only when nobody holds the picture any more. size reads the PNG header
 * alone and leaves the map untouched. One mutex covers the search, the decoding and the storing,
 * so two threads asking at once do not decode a picture twice.
 */
#include "CPictures.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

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
    // position never passes size, so this subtraction cannot wrap, as position + length could. A
    // request for more than is left fails whole; nothing is copied.
    if (reader->size - reader->position < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decode(const CResourceData& data)
{
    PngReader reader{data.bytes, data.size, 0};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // cairo answers a failure with a surface in an error state, not with null, so the status
    // decides, and the failed surface is released too.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

// The pictures decoded and still held somewhere, by the resource's bytes
// and their count (a table registered later may hold other bytes under the
// same name) and the scale they are drawn at.
using Key = std::tuple<const unsigned char*, std::size_t, double>;
// An entry whose picture has gone stays in the map and is filled again by the next get.
struct Cache {
    std::mutex lock;
    std::map<Key, std::weak_ptr<cairo_surface_t>> pictures;
};

Cache& cache()
{
    static Cache c;
    return c;
}

std::uint32_t bigEndian(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

CPictures::Picture CPictures::get(const char* name, double deviceScale)
{
    const CResourceData* data = CResources::find(name);
    if (!data)
        return nullptr;
    Cache& c = cache();
    const std::lock_guard<std::mutex> hold(c.lock);
    std::weak_ptr<cairo_surface_t>& slot = c.pictures[Key{data->bytes, data->size, deviceScale}];
    if (Picture shared = slot.lock())
        return shared;
    cairo_surface_t* image = decode(*data);
    if (!image)
        return nullptr;
    // With a scale of 2, a PNG 200 pixels wide draws 100 units wide.
    if (deviceScale != 1.0)
        cairo_surface_set_device_scale(image, deviceScale, deviceScale);
    Picture picture(image, cairo_surface_destroy);
    slot = picture;
    return picture;
}

bool CPictures::size(const char* name, int& width, int& height)
{
    width = height = 0;
    // The signature, then the first chunk: IHDR, its width and height.
    static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    const CResourceData* data = CResources::find(name);
    // 16 bytes of fixed start and 8 of dimensions: the reads at offsets 16 and 20 need 24 bytes.
    if (!data || data->size < sizeof kStart + 8 ||
        std::memcmp(data->bytes, kStart, sizeof kStart) != 0)
        return false;
    const std::uint32_t w = bigEndian(data->bytes + 16);
    const std::uint32_t h = bigEndian(data->bytes + 20);
    // What an image surface can hold.
    constexpr std::uint32_t kLargest = 32767;
    if (w == 0 || h == 0 || w > kLargest || h > kLargest)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
