/*
 * Checks the two paths, stages a file for each, and commits them only after both have been written
 * in full.
 */
#include "FigureFiles.h"

#include <filesystem>

#include "Wording.h"

namespace kivrender {

std::unique_ptr<FigureFiles> FigureFiles::create(const std::string& figure, const std::string& csv,
                                                 std::string* error)
{
    const auto kind = imageFormatOf(figure);
    if (!kind)
        return fail(error, figure, ": the figure's extension must be .png, .svg or .pdf"), nullptr;
    // The error_code overloads report a filesystem failure without throwing.
    std::error_code ec;
    if (!csv.empty() &&
        std::filesystem::weakly_canonical(csv, ec) == std::filesystem::weakly_canonical(figure, ec))
        return fail(error, "--csv names the figure's own file ", figure), nullptr;
    auto image = StagedFile::create(figure, error);
    if (!image)
        return nullptr;
    std::unique_ptr<StagedFile> table;
    if (!csv.empty() && !(table = StagedFile::create(csv, error)))
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FigureFiles>(new FigureFiles(*kind, std::move(image), std::move(table)));
}

bool FigureFiles::write(const std::function<void(cairo_t*)>& draw, const std::string& csvText,
                        std::string* error)
{
    std::string why;
    if (!writeFigure(image_->fd(), kind_, draw, &why))
        return fail(error, "cannot write ", image_->target(), ": ", why);
    if (csv_ && !csv_->writeAll(csvText.data(), csvText.size(), error))
        return false;
    // Two renames cannot be one atomic step. The figure goes first, and if the CSV then fails, the
    // figure is withdrawn so that neither is left. Committing before both writes succeed would
    // break this.
    if (!image_->commit(error))
        return false;
    if (csv_ && !csv_->commit(error)) {
        image_->withdraw();
        return false;
    }
    return true;
}

}  // namespace kivrender
