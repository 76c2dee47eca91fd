/*
 * Works out the editor's scale from the environment or the X server. fromDesktop opens a brief X
 * connection only if GDK_SCALE gives no positive number, and has fromResources search the server's
 * resource string line by line.
 */
#include "CScale.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kBaseDpi = 96.0;

// A number at the start of text, or 0.
double leadingNumber(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && std::isfinite(value) ? value : 0.0;
}

}  // namespace

double CScale::snap(double factor)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 1.
    if (!(factor >= 1.25))
        return 1.0;
    // 144 dpi is 1.5 times the base and stays 1.5; 168 dpi is 1.75 and becomes 2.
    return factor < 1.75 ? 1.5 : 2.0;
}

double CScale::fromResources(const char* resources)
{
    constexpr const char* kKey = "Xft.dpi:";
    for (const char* line = resources; line && *line;) {
        while (*line == ' ' || *line == '\t')
            ++line;
        if (std::strncmp(line, kKey, std::strlen(kKey)) == 0)
            return snap(leadingNumber(line + std::strlen(kKey)) / kBaseDpi);
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return 1.0;
}

double CScale::fromDesktop()
{
    if (const char* gdk = std::getenv("GDK_SCALE"); gdk && leadingNumber(gdk) > 0.0)
        return snap(leadingNumber(gdk));
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1.0;
    // The string belongs to the connection, so it is read before closing.
    const double factor = fromResources(XResourceManagerString(display));
    XCloseDisplay(display);
    return factor;
}
