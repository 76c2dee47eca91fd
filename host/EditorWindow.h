// A host's window for a plug-in's editor on X11: a top-level window of the
// editor's size, on a Display connection of the host's own, with the
// plug-in's editor opened inside it. Knows only the binary interface.
#pragma once

#include <memory>
#include <string>

#include "VstHost.h"

namespace vsthost {

class EditorWindow {
public:
    // Asks the editor's size, opens and maps the parent window, then opens
    // the editor in it. Null (with the reason in *error) if there is no X
    // server, no editor, or the editor refuses.
    static std::unique_ptr<EditorWindow> open(Plugin& plugin, std::string* error = nullptr, int x = 0,
                                              int y = 0);
    // Closes the editor, then the parent window.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // One tick of the host's editor timer: the editor's idle, and the parent
    // window's own events.
    void idle();
    // The parent window (an X11 Window id) and its size.
    unsigned long window() const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Closes the editor now and leaves the parent window open.
    void closeEditor();
    // Destroys the parent window with the editor still open, as some hosts
    // do before they close the editor.
    void destroyWindow();
    // The windows that the plug-in created inside the parent.
    int childCount() const;
    // The parent window's contents with everything inside it, as PNG.
    bool screenshot(const std::string& path) const;

private:
    struct Impl;
    EditorWindow(Plugin& plugin, std::unique_ptr<Impl> impl, int width, int height);
    Plugin& plugin_;
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
    bool editorOpen_ = true;
};

}  // namespace vsthost
