// The editor's own file chooser, for where the desktop has none: a list of
// the decoder files (.json, .ambdec) in the standard decoder folders, one
// row each, over the editor's rig views, with a Cancel row at the end. A
// click on a row is the answer, which the editor takes at its next idle
// (the list is never removed from inside its own click).
#pragma once

#include <string>
#include <vector>

#include "CView.h"

class RigFolderChooser : public CView {
public:
    // Lists the files of folders (a folder that is missing lists nothing).
    RigFolderChooser(const CRect& size, const std::vector<std::string>& folders);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    const std::vector<std::string>& files() const { return paths; }
    // Row i of the files (i == files().size(): the Cancel row).
    CRect rowRect(int i) const;
    bool answered() const { return done; }
    // The file clicked; empty for Cancel.
    const std::string& choice() const { return picked; }

private:
    int visibleRows() const;

    std::vector<std::string> folders;
    std::vector<std::string> paths;
    std::string picked;
    bool done = false;
};
