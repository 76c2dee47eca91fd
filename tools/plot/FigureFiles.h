// The files of a plot: the figure (its format from its extension) and, on
// request, a CSV of its numbers, both staged as hidden temporary files
// before the work and renamed into place together when it is done, so that
// a refused, failed or interrupted plot leaves neither.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "PlotPanels.h"
#include "StagedFile.h"

namespace kivrender {

class FigureFiles {
public:
    // Nothing, with the reason in *error, for a figure of an unknown format,
    // a CSV that is the figure's own file, or a file that cannot be made.
    static std::unique_ptr<FigureFiles> create(const std::string& figure, const std::string& csv,
                                               std::string* error);

    // Draws the figure with `draw`, writes `csvText` (where a CSV was
    // asked for) and renames both into place; false, with the reason in
    // *error, and neither file left, otherwise.
    bool write(const std::function<void(cairo_t*)>& draw, const std::string& csvText,
               std::string* error);

private:
    FigureFiles(ImageFormat kind, std::unique_ptr<StagedFile> image, std::unique_ptr<StagedFile> csv)
        : kind_(kind), image_(std::move(image)), csv_(std::move(csv)) {}
    ImageFormat kind_;
    std::unique_ptr<StagedFile> image_, csv_;
};

}  // namespace kivrender
