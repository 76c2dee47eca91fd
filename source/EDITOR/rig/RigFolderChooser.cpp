/*
 * Shows the decoder files of the given folders as a list and takes one click as the answer. The
 * constructor scans the folders once; draw and onMouseDown both place rows with rowRect, so a
 * click hits the row that is seen. The row after the last path is Cancel. A click sets picked and
 * done, and the editor collects the answer from its idle timer.
 */
#include "RigFolderChooser.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "CDrawContext.h"
#include "RigEditorStyle.h"

using namespace rigstyle;

namespace {

constexpr CCoord kTitleHeight = 22;
constexpr CCoord kRow = 16;

// The comparison is exact, so an extension in capitals is not listed.
bool decoderFile(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".json" || ext == ".ambdec";
}

}  // namespace

RigFolderChooser::RigFolderChooser(const CRect& rect, const std::vector<std::string>& dirs)
    : CView(rect), folders(dirs)
{
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<std::string> found;
        // With error_code, a folder that is missing or cannot be opened adds no files instead of
        // throwing.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file(error) && decoderFile(it->path()))
                found.push_back(it->path().string());
        // Sorted within each folder only, so the folders keep the order they were given in.
        std::sort(found.begin(), found.end());
        paths.insert(paths.end(), found.begin(), found.end());
    }
    // The rows that fit, and Cancel always among them.
    if (static_cast<int>(paths.size()) >= visibleRows())
        paths.resize(static_cast<std::size_t>(std::max(visibleRows() - 1, 0)));
}

// The 8 is a margin at the bottom. In the editor's rectangle, 310 high, (310 - 22 - 8) / 16 is
// 17.5, so 17 rows fit: at most 16 paths and Cancel.
int RigFolderChooser::visibleRows() const
{
    return static_cast<int>((size.height() - kTitleHeight - 8) / kRow);
}

// i counts from 0 below the title and may equal paths.size(), the Cancel row.
CRect RigFolderChooser::rowRect(int i) const
{
    const CCoord top = size.top + kTitleHeight + static_cast<CCoord>(i) * kRow;
    return CRect(size.left + 8, top, size.right - 8, top + kRow);
}

CMouseEventResult RigFolderChooser::onMouseDown(CPoint& where, const long& buttons)
{
    // Once answered, further clicks change nothing, so the choice stands until the editor has read
    // it.
    if (!(buttons & kLButton) || done)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;  // nothing under it takes the
                                                                  // click
    for (int i = 0; i <= static_cast<int>(paths.size()); ++i)
        if (rowRect(i).pointInside(where)) {
            // Cancel answers with an empty path, which the editor takes as no file to load.
            picked = i < static_cast<int>(paths.size()) ? paths[static_cast<std::size_t>(i)] : "";
            done = true;
            setDirty();
            break;
        }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void RigFolderChooser::draw(CDrawContext* context)
{
    // Long paths and the folder list below can run past the box; the clip holds them in and is
    // lifted again at the end.
    context->saveClip(size);
    roundedPanel(context->getCairo(), size, kWindow, kButtonEdge);
    context->setFont(kTextFont);
    context->setFontColor(kText);
    const CRect title(size.left + 8, size.top + 4, size.right - 8, size.top + kTitleHeight);
    context->drawString(paths.empty() ? "No decoder files in the decoder folders"
                                      : "Installed decoders",
                        title, kLeftText);
    context->setFont(kSmallFont);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CRect r = rowRect(static_cast<int>(i));
        if (i % 2 == 0) {
            context->setFillColor(kPanel);
            context->fillRect(r);
        }
        // Marks the chosen row until the editor removes the view; before a click picked matches no
        // path.
        context->setFontColor(picked == paths[i] ? kSoloed : kText);
        context->drawString(paths[i].c_str(), CRect(r.left + 4, r.top, r.right - 4, r.bottom),
                            kLeftText);
    }
    const CRect cancel = rowRect(static_cast<int>(paths.size()));
    context->setFillColor(kButton);
    context->fillRect(cancel);
    context->setFontColor(kText);
    context->drawString("Cancel", cancel);
    // With nothing to list, the folders that were searched are named below Cancel, so the user can
    // see where decoder files are expected.
    if (paths.empty()) {
        context->setFontColor(kDimText);
        CCoord y = cancel.bottom + 6;
        for (const std::string& f : folders) {
            context->drawString(f.c_str(), CRect(size.left + 8, y, size.right - 8, y + kRow),
                                kLeftText);
            y += kRow;
        }
    }
    context->restoreClip();
    setDirty(false);
}
