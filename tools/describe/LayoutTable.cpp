/*
 * Writes the layout catalogue as text. The loop in printLayouts() walks the catalogue numbers, has
 * each chosen layout described and passes the description to printLayout(), which writes a title
 * line, the speaker directions and, on request, the matrix. The order and the presence of
 * elevations are worked out from the components, not stored with the layout.
 */
#include "LayoutTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "DecodeSettings.h"
#include "LayoutInfo.h"

namespace kivrender {

namespace {

std::string angle(double degrees)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", degrees);
    std::string s = text;
    // Drops a zero decimal: 45.0 gives "45" and 22.5 stays. A tiny negative such as -0.04 prints
    // as "-0.0", is cut to "-0" and comes out as "0".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s == "-0" ? "0" : s;
}

// "first order", "second order", "third order horizontal", …: the highest
// order of the components the matrix rows read.
std::string orderText(const LayoutInfo& layout)
{
    // Starts at first order, so W, X, Y and Z need no case. The maximum makes the sequence of
    // components irrelevant: U with P gives 3, "third".
    int order = 1;
    for (Component c : layout.components) {
        if (c == Component::R || c == Component::S || c == Component::T || c == Component::U ||
            c == Component::V)
            order = std::max(order, 2);
        if (c == Component::P || c == Component::Q)
            order = std::max(order, 3);
        if (c == Component::C4 || c == Component::S4)
            order = std::max(order, 4);
    }
    static const char* const kOrders[] = {"", "first", "second", "third", "fourth"};
    return std::string(kOrders[order]) + " order";
}

bool hasHeight(const LayoutInfo& layout)
{
    // The component Z decides, not the elevations; without it only azimuths are printed.
    for (Component c : layout.components)
        if (c == Component::Z)
            return true;
    return false;
}

void printLayout(std::ostream& out, const LayoutInfo& layout, bool matrix)
{
    // Negative where the plug-in does not offer the layout.
    const int offered = offeredIndex(layout.shape);
    out << static_cast<int>(layout.shape) << " \"" << layoutName(layout.shape)
        << "\": " << componentList(layout.components) << " (" << orderText(layout) << "), "
        << layout.speakers << " speakers";
    if (offered >= 0)
        out << " (offered by the plug-in as layout " << offered << ")";
    out << "\n   ";
    const bool height = hasHeight(layout);
    for (int s = 0; s < layout.speakers; ++s) {
        const Direction& d = layout.directions[static_cast<std::size_t>(s)];
        out << " " << layout.labels[static_cast<std::size_t>(s)] << " " << angle(d.azimuth);
        if (height)
            out << "/" << angle(d.elevation);
        if (s + 1 < layout.speakers)
            out << ",";
        // Breaks after speakers 8, 16 and so on, but not after the last, so a layout of eight
        // leaves no empty line.
        if (s % 8 == 7 && s + 1 < layout.speakers)
            out << "\n   ";
    }
    out << "\n";
    if (!matrix)
        return;
    for (std::size_t r = 0; r < layout.components.size(); ++r) {
        char line[32];
        std::snprintf(line, sizeof line, "    %-3s", componentName(layout.components[r]));
        out << line;
        for (double g : layout.matrix[r]) {
            // The space flag reserves a place for the sign, which keeps positive and negative
            // gains in line.
            std::snprintf(line, sizeof line, " % .9f", g);
            out << line;
        }
        out << "\n";
    }
}

}  // namespace

void printLayouts(std::ostream& out, bool matrix, std::optional<DecShape> only)
{
    if (!only)
        out << "Speakers: label azimuth (degrees anticlockwise from ahead)"
               "[/elevation], from the first-order gains; ITU 5.0 layouts at their nominal "
               "positions.\n";
    for (int n = 0; n < kNumDecShapes; ++n) {
        // The loop number is the enumerator's value, so it compares directly with `only`.
        if (only && *only != n)
            continue;
        printLayout(out, describeLayout(static_cast<DecShape>(n)), matrix);
    }
}

}  // namespace kivrender
