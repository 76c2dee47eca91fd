// The plug-in object built in this process with a recording host, and its
// editor opened off-screen, so that tests can feed input into the window and
// read what it drew.
#pragma once

#include <gtest/gtest.h>
#include <cairo.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "KivAmbiDecEdit.h"
#include "KivAmbiEditorJex.h"

// What the plug-in told the host: automate (value), begin and end edit.
struct HostCall {
    int32_t opcode;
    int32_t index;
    float value;
    bool operator==(const HostCall&) const = default;
};

class RecordingHost {
public:
    static intptr_t callback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
    {
        if (opcode == audioMasterVersion)
            return 2400;
        if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) {
            std::lock_guard<std::mutex> lock(mutex());
            calls().push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
        }
        return 0;
    }
    static std::vector<HostCall> take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::exchange(calls(), {});
    }

private:
    static std::vector<HostCall>& calls()
    {
        static std::vector<HostCall> c;
        return c;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

// The opcodes without their values, to check the order of a gesture.
inline std::vector<int32_t> opcodesOf(const std::vector<HostCall>& calls)
{
    std::vector<int32_t> ops;
    for (const HostCall& c : calls)
        if (ops.empty() || ops.back() != c.opcode || c.opcode != audioMasterAutomate)
            ops.push_back(c.opcode);
    return ops;
}

// True if rect of the frame shows exactly the background with frame index
// of strip painted over it: what a control that selects that frame draws.
inline bool showsStripFrame(CFrame* frame, const CRect& rect, long index, CCoord frameHeight,
                            long resourceStrip, long resourceBackground = 131)
{
    CBitmap background(resourceBackground);
    CBitmap strip(resourceStrip);
    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(rect.width()),
                                                           static_cast<int>(rect.height()));
    cairo_t* cr = cairo_create(expected);
    {
        CDrawContext context(nullptr, cr);
        const CRect local(0, 0, rect.width(), rect.height());
        background.draw(&context, local, CPoint(rect.left, rect.top));
        strip.draw(&context, local, CPoint(0, index * frameHeight));
    }
    cairo_destroy(cr);
    cairo_surface_flush(expected);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    bool same = true;
    for (CCoord y = 0; y < rect.height() && same; ++y) {
        for (CCoord x = 0; x < rect.width() && same; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            const CColor shown = frame->getPixel(rect.left + x, rect.top + y);
            same = shown.blue == p[0] && shown.green == p[1] && shown.red == p[2];
        }
    }
    cairo_surface_destroy(expected);
    return same;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::take();
        effect = std::make_unique<KivAmbiDecEdit>(&RecordingHost::callback);
        editor = static_cast<KivAmbiEditorJex*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
        editor->setScale(1.0);  // whatever the desktop running the tests says
    }

    // Opens the window off-screen and draws it once.
    CFrame* open()
    {
        EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        editor->idle();
        return editor->getFrame();
    }
    CFrame* frame() const { return editor->getFrame(); }

    // One press-move-release gesture of the left button, then a redraw.
    void drag(std::vector<CPoint> path, long modifiers = 0)
    {
        CPoint p = path.front();
        frame()->onMouseDown(p, kLButton | modifiers);
        for (std::size_t i = 1; i < path.size(); ++i) {
            p = path[i];
            frame()->onMouseMoved(p, kLButton | modifiers);
        }
        frame()->onMouseUp(p, modifiers);
        editor->idle();
    }
    void click(CPoint p, long buttons = kLButton) { drag({p}, buttons & ~kLButton); }

    std::unique_ptr<KivAmbiDecEdit> effect;
    KivAmbiEditorJex* editor = nullptr;
};
