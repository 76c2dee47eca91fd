// Drawing helpers for the editor's images, and the four pictures.
#pragma once

#include <cairo.h>

#include <initializer_list>

namespace art {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb(unsigned hex)
{
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

// The house colours.
constexpr Rgb kInk = rgb(0x22282e);       // labels
constexpr Rgb kMutedInk = rgb(0x272d33);  // the maker's name over the title
constexpr Rgb kModuleInk = rgb(0xe8eef5);  // text on the dark layout module
constexpr Rgb kAccent = rgb(0x2f7fd8);    // value arcs, markers
constexpr Rgb kNavy = rgb(0x003060);      // the layout module

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);

struct Stop {
    double offset;
    Rgb color;
};
// Fills the current path with a linear gradient from (x0, y0) to (x1, y1);
// keepPath leaves the path for a stroke.
void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                bool keepPath = true);
// Strokes the current path.
void stroke(cairo_t* cr, Rgb color, double width, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);

enum class Align { Left, Centre, Right };
// One line of text with its baseline at y; spacing adds pixels between
// letters (for small capitals). Answers the width drawn.
double text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, Align align,
            Rgb color, double spacing = 0.0, double alpha = 1.0);

// The screen angle (cairo's, clockwise from the positive x axis) of a knob
// value: 0 at the lower left, 1 at the lower right, 270 degrees clockwise.
double knobAngle(double value);

// What the background carries: everything, or the panel with its modules
// and readouts but none of the texts beside the controls (to tell them apart).
enum class Layers { All, WithoutLabels };

// Each picture is drawn at `scale` device pixels per window pixel (1, or 2
// for screens of high resolution); sizes are in window pixels.
cairo_surface_t* drawBackground(int width, int height, Layers layers = Layers::All,
                                double scale = 1.0);  // image 131
// Frames first .. first + count - 1 of a strip of `frames` (count -1: to the
// end): at twice the resolution a whole strip is taller than an image may be.
cairo_surface_t* drawKnobStrip(int frames, int size, double scale = 1.0, int first = 0,
                               int count = -1);  // image 132
// A strip of one frame per position; only `shown` of them are choices (the
// layout switch has seven positions for three layouts), and those alone get
// a mark; the slider is as wide as a choice's share of the slot.
cairo_surface_t* drawSwitchStrip(int positions, int width, int height, int shown,
                                 double scale = 1.0);  // images 134, 135

}  // namespace art
