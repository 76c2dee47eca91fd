// The editor's pictures: decoded only when an image asks for them, one
// decoded picture shared by every image of a resource, and a plug-in
// instance whose editor never opened holding none of them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cairo.h>

#include <memory>
#include <vector>

#include "CBitmap.h"
#include "CResources.h"
#include "VstHost.h"

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> pngOfSize(int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(s, appendBytes, &png);
    cairo_surface_destroy(s);
    return png;
}

double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

}  // namespace

TEST(GuiPictures, OneDecodedPicturePerResourceWhileAnyImageHoldsIt)
{
    EXPECT_EQ(CBitmap::sizeOf(131).x, 550);  // from the header, as the decoded picture has it
    EXPECT_EQ(CBitmap::sizeOf(131).y, 250);
    EXPECT_EQ(CBitmap::sizeOf(9).x, 0);  // no such resource
    {
        CBitmap a(131), b(131);
        ASSERT_TRUE(a.isLoaded());
        EXPECT_EQ(a.getSurface(), b.getSurface());
        EXPECT_TRUE(a.hasFinePicture() && b.hasFinePicture());
        EXPECT_EQ(a.getWidth(), CBitmap::sizeOf(131).x);
    }
    // A table registered later holds other bytes under the same name: those
    // are shown, not the picture decoded from the first table's.
    CBitmap before(131);
    const std::vector<unsigned char> png = pngOfSize(6, 3);
    const CResourceData table[] = {{"bmp00131", png.data(), png.size()}};
    CResourceTable registered(table, 1);
    CBitmap after(131);
    EXPECT_EQ(after.getWidth(), 6);
    EXPECT_EQ(after.getHeight(), 3);
    EXPECT_EQ(CBitmap::sizeOf(131).x, 6);
    EXPECT_EQ(before.getWidth(), 550);  // as it was made
}

// The editor is made with every instance; its pictures wait for a window.
TEST(PluginHeap, AnInstanceWithNoEditorOpenHoldsUnderAHundredAndFiftyKilobytes)
{
    std::string error;
    auto first = vsthost::Plugin::load(KIV_PLUGIN_PATH, &error);  // the file and its static data
    ASSERT_TRUE(first) << error;
    first->start(48000.0f, 512);
    constexpr int kInstances = 4;
    const double before = heapInUse();
    std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
    for (int i = 0; i < kInstances; ++i) {
        plugins.push_back(vsthost::Plugin::load(KIV_PLUGIN_PATH, &error));
        ASSERT_TRUE(plugins.back()) << error;
        plugins.back()->start(48000.0f, 512);
    }
    EXPECT_LT((heapInUse() - before) / kInstances, 150e3);
}
