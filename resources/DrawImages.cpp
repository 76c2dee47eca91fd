// Draws the editor's images and writes them as PNG files and as a small C++
// source that carries those files into the plug-in as they are (with the
// assembler's .incbin), registered under the names that the GUI kit looks up
// ("bmp%05d").
//
//   kiv-draw-images OUT_DIR   ->  OUT_DIR/bmp00131.png ... and OUT_DIR/KivEditorImages.cpp
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageArt.h"
#include "Programs.h"

namespace {

struct Image {
    std::string name;  // as the GUI kit looks it up
    std::string role;
    cairo_surface_t* surface;
};

// The knob strip at twice the resolution, in bands that an image can hold.
constexpr int kKnobFrames = 281;
constexpr int kFramesPerBand = 128;

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Text as it stands inside double quotes, for the assembler and for C++
// alike; false where it cannot stand there (a line break, a NUL).
bool quoteText(const std::string& text, std::string& quoted)
{
    quoted.clear();
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return true;
}

// The assembler's lines that carry one PNG file in as it is, under a local
// symbol of the object: ".incbin" reads the file when the source is
// compiled, so the compiler never parses the bytes as an array.
bool appendIncbin(std::string& asmText, const std::string& symbol, const std::string& path,
                  std::size_t size)
{
    std::string quoted;
    if (!quoteText(path, quoted))
        return false;
    const std::string lines[] = {
        ".balign 16",
        ".type " + symbol + ", %object",
        ".size " + symbol + ", " + std::to_string(size),
        symbol + ":",
        ".incbin \"" + quoted + "\", 0, " + std::to_string(size),
    };
    for (const std::string& line : lines) {
        if (!quoteText(line, quoted))
            return false;
        asmText += "    \"" + quoted + "\\n\"\n";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    // Absolute: the assembler reads the files from wherever the compiler runs.
    const std::string dir = std::filesystem::absolute(argv[1]).string();
    const int layouts = product::kNumOfferedLayouts;
    std::vector<Image> images = {
        {"bmp00131", "window background", art::drawBackground(550, 250)},
        {"bmp00132", "knob strip, 281 frames of 64 x 64", art::drawKnobStrip(kKnobFrames, 64)},
        {"bmp00134", "spatial-equalisation switch, 3 frames of 48 x 24", art::drawSwitchStrip(3, 48, 24, 3)},
        {"bmp00135", "layout switch, 7 frames of 96 x 24, three of them layouts",
         art::drawSwitchStrip(7, 96, 24, layouts)},
        {"bmp00131@2x", "window background at twice the resolution",
         art::drawBackground(550, 250, art::Layers::All, 2.0)},
        {"bmp00134@2x", "spatial-equalisation switch at twice the resolution", art::drawSwitchStrip(3, 48, 24, 3, 2.0)},
        {"bmp00135@2x", "layout switch at twice the resolution", art::drawSwitchStrip(7, 96, 24, layouts, 2.0)},
    };
    for (int first = 0, band = 0; first < kKnobFrames; first += kFramesPerBand, ++band)
        images.push_back({"bmp00132@2x." + std::to_string(band),
                          "knob strip at twice the resolution, from frame " + std::to_string(first),
                          art::drawKnobStrip(kKnobFrames, 64, 2.0, first, kFramesPerBand)});

    bool ok = true;
    std::string decls, asmText, table;
    for (const Image& image : images) {
        std::vector<unsigned char> png;
        ok = ok && cairo_surface_write_to_png_stream(image.surface, appendPng, &png) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(image.surface);
        std::string symbol = "kiv_image_" + image.name;  // a name for its bytes in the object
        for (char& c : symbol)
            if (c == '@' || c == '.')
                c = '_';
        const std::string path = dir + "/" + image.name + ".png";
        ok = ok && writeFile(path, png) && appendIncbin(asmText, symbol, path, png.size());
        decls += "// " + image.role + "\n";
        decls += "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " + symbol + "[];\n";
        table += "    {\"" + image.name + "\", " + symbol + ", " + std::to_string(png.size()) + "},\n";
    }
    const std::string source =
        "// Generated by kiv-draw-images: the editor's images, the PNG files beside this\n"
        "// source carried into the plug-in as they are (the assembler's .incbin reads\n"
        "// them), registered under the names that the GUI kit looks up.\n"
        "#include \"CResources.h\"\n\n"
        "asm(\".pushsection .rodata\\n\"\n" + asmText + "    \".popsection\\n\");\n\n" + decls +
        "\nnamespace {\n\nconst CResourceData kEditorImages[] = {\n" + table + "};\n\n"
        "const CResourceTable kRegistered(kEditorImages, sizeof kEditorImages / sizeof kEditorImages[0]);\n\n"
        "}  // namespace\n";
    ok = ok && writeFile(dir + "/KivEditorImages.cpp", std::vector<unsigned char>(source.begin(), source.end()));
    // Leave nothing behind in the font caches.
    cairo_debug_reset_static_data();
    FcFini();
    if (!ok) {
        std::fprintf(stderr, "kiv-draw-images: cannot write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
