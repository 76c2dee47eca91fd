// The window background: a brushed light panel that names the product and
// labels every control, with readout windows under the value displays and
// a dark module for the layout. Control positions are the editor's.
#include <cmath>
#include <cstdint>
#include <utility>

#include "ImageArt.h"
#include "Readouts.h"

namespace art {

namespace {

// A recessed readout window, light enough for black text.
void readout(cairo_t* cr, readouts::Box b)
{
    const double w = b.right - b.left;
    const double h = b.bottom - b.top;
    roundedRect(cr, b.left + 0.5, b.top + 0.5, w - 1.0, h - 1.0, 3.0);
    fillLinear(cr, 0, b.top, 0, b.bottom, {{0.0, rgb(0xdbe0d9)}, {0.3, rgb(0xf2f5ed)}, {1.0, rgb(0xf7faf2)}});
    stroke(cr, rgb(0x8c939a), 1.0);
}

void screw(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x, y, 4.0, 0, 2 * kPi);
    fillLinear(cr, x - 4, y - 4, x + 4, y + 4, {{0.0, rgb(0xedeff2)}, {1.0, rgb(0x8c949c)}});
    stroke(cr, rgb(0x6b7279), 0.8);
    cairo_move_to(cr, x - 2.6, y + 1.2);
    cairo_line_to(cr, x + 2.6, y - 1.2);
    stroke(cr, rgb(0x4a5056), 1.1);
}

void panel(cairo_t* cr, int width, int height)
{
    cairo_rectangle(cr, 0, 0, width, height);
    fillLinear(cr, 0, 0, 0, height, {{0.0, rgb(0xe7e9eb)}, {1.0, rgb(0xcccfd3)}}, false);

    // Brushing: faint horizontal streaks from a fixed pseudo-random sequence.
    uint32_t seed = 0x2545F491u;
    cairo_set_line_width(cr, 1.0);
    for (int y = 0; y < height; ++y) {
        seed = seed * 1664525u + 1013904223u;
        const double shade = (seed >> 8) / 16777216.0;
        setColor(cr, shade > 0.5 ? rgb(0xffffff) : rgb(0x000000), 0.035 * std::fabs(shade - 0.5) * 2.0);
        cairo_move_to(cr, 0, y + 0.5);
        cairo_line_to(cr, width, y + 0.5);
        cairo_stroke(cr);
    }

    cairo_rectangle(cr, 0.5, 0.5, width - 1.0, height - 1.0);
    setColor(cr, rgb(0x737a81));
    cairo_stroke(cr);
    cairo_move_to(cr, 1.5, height - 1.5);
    cairo_line_to(cr, 1.5, 1.5);
    cairo_line_to(cr, width - 1.5, 1.5);
    setColor(cr, rgb(0xffffff), 0.7);
    cairo_stroke(cr);
}

// A control's name and under it what it does, both at the same size and ink.
void label(cairo_t* cr, const char* name, const char* caption, double x, double y, Align align)
{
    text(cr, name, x, y, 10.0, true, align, kInk, 0.3);
    text(cr, caption, x, y + 12.0, 10.0, false, align, kInk, 0.0);
}

// The product's name over the centre; the diagram of the layout fills the
// space below it (the editor draws it).
void header(cairo_t* cr, double cx)
{
    text(cr, "QUELMAR", cx, 16, 8.0, true, Align::Centre, kMutedInk, 3.0);
    text(cr, "2nd Order Decoder", cx, 34, 14.0, true, Align::Centre, kInk);
    text(cr, "for Zorvex", cx, 47, 10.0, false, Align::Centre, kInk, 0.4);
    cairo_rectangle(cr, cx - 24, 52, 48, 2);
    setColor(cr, kAccent);
    cairo_fill(cr);
}

// The dark module of the layout display and switch, inside the window.
void layoutModule(cairo_t* cr, readouts::Box b)
{
    roundedRect(cr, b.left + 0.5, b.top + 0.5, b.right - b.left - 1.0, b.bottom - b.top - 1.0, 6.0);
    fillLinear(cr, 0, b.top, 0, b.bottom, {{0.0, rgb(0x1a293d)}, {1.0, rgb(0x0d1724)}});
    stroke(cr, rgb(0x0a1018), 1.0);
    text(cr, "SPEAKER LAYOUT", (b.left + b.right) / 2.0, b.top + 13.0, 9.0, true, Align::Centre,
         kModuleInk, 0.8);
}

}  // namespace

cairo_surface_t* drawBackground(int width, int height, Layers layers, double scale)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale),
                                                        static_cast<int>(height * scale));
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    panel(cr, width, height);
    for (auto [x, y] : {std::pair{6.0, 6.0}, {width - 6.0, 6.0}, {6.0, height - 6.0}, {width - 6.0, height - 6.0}})
        screw(cr, x, y);

    layoutModule(cr, readouts::kLayoutModule);

    // Readouts under the value displays (the displays draw only their text).
    for (const readouts::Box& b : {readouts::kLowPattern, readouts::kHighPattern, readouts::kCutOff,
                                   readouts::kNfcDistance, readouts::kDistanceComp, readouts::kSpatialEq})
        readout(cr, b);

    if (layers == Layers::All) {
        header(cr, 275.0);
        label(cr, "LF PATTERN", "below crossover", 106, 31, Align::Left);
        label(cr, "HF PATTERN", "above crossover", 114, 111, Align::Left);
        label(cr, "CROSSOVER", "50 Hz to 1.2 kHz", 106, 192, Align::Left);
        label(cr, "NFC DISTANCE", "encoded distance", 445, 31, Align::Right);
        label(cr, "DISTANCE COMP", "speaker distance", 436, 111, Align::Right);
        label(cr, "SPATIAL EQ", "gain, crossover, shelf", 446, 185, Align::Right);
    }

    cairo_destroy(cr);
    return image;
}

}  // namespace art
