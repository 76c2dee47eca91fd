// `plot` as files: a figure of each format is a valid image of the figure's
// size with something drawn on it; the program writes figure and CSV, and
// refuses what it cannot do without leaving files behind.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "PlotCommand.h"
#include "RendererTestKit.h"

namespace {

using namespace kivrender;
using renderertest::TempDir;

// Joins the four bytes from `at` with the highest first, the order PNG uses for its numbers. 00 00
// 06 40 gives 0x640, which is 1600. The caller must make sure that `at + 3` still lies inside the
// string.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte such as 0xB0, the low byte of
    // 1200 (0x04B0), would otherwise be widened to 0xFFFFFFB0 and overwrite the higher bytes.
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Distinct colours and the share of pixels that are not the white ground.
void inspectPng(const std::string& path, int& colours, double& inked)
{
    // ASSERT returns from this helper alone, and it needs a void function, which is why the
    // results go out through references. After a failed load they keep the caller's values.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Rows are stepped by the stride cairo reports, since a row may be longer in memory than 4 * w
    // bytes.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::set<std::uint32_t> seen;
    long ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In cairo's ARGB32 and RGB24 formats a pixel is one 32-bit word with the colour in
            // the low three bytes. The mask drops the top byte, so it can neither split one colour
            // into two nor make white count as ink.
            const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x) & 0xffffffu;
            seen.insert(px);
            ink += px != 0xffffffu;
        }
    // The pixel data belongs to the surface, so it may be released only after the loop; w and h
    // are copies and stay usable.
    cairo_surface_destroy(s);
    colours = static_cast<int>(seen.size());
    // In an image of 1600 by 1200 there are 1,920,000 pixels, so 57,600 inked ones give 0.03.
    inked = static_cast<double>(ink) / (static_cast<double>(w) * h);
}

// The file is an image of the figure's size, in the format its name says.
void expectFigure(const std::string& path)
{
    // The whole file is read as bytes, so the same string serves the binary checks for PNG and the
    // text searches for SVG and PDF.
    const std::string bytes = renderertest::slurp(path);
    // Besides catching an empty drawing, this keeps the fixed offsets below in range: the PNG
    // checks read as far as byte 23.
    ASSERT_GT(bytes.size(), 10000u) << path;
    const auto kind = imageFormatOf(path);
    ASSERT_TRUE(kind) << path;
    switch (*kind) {
    case ImageFormat::Png: {
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // A PNG has 8 bytes of signature, then a chunk length of 4 bytes, so the first chunk's
        // type stands at 12, its width at 16 and its height at 20.
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian(bytes, 16), static_cast<std::uint32_t>(kFigureWidth));
        EXPECT_EQ(bigEndian(bytes, 20), static_cast<std::uint32_t>(kFigureHeight));
        // Both start at 0, so a PNG that cairo cannot load also fails the lower bounds below.
        int colours = 0;
        double inked = 0;
        inspectPng(path, colours, inked);
        EXPECT_GT(colours, 50) << path;   // curves, text, grid in their colours
        EXPECT_GT(inked, 0.03) << path;
        // The upper bound catches a figure whose ground is not white or is mostly covered, which
        // the lower bound would let through.
        EXPECT_LT(inked, 0.6) << path;
        break;
    }
    case ImageFormat::Svg:
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
        EXPECT_NE(bytes.find("<svg"), std::string::npos);
        EXPECT_NE(bytes.find("width=\"1600pt\" height=\"1200pt\""), std::string::npos);
        // Lines of text stand in for the amount drawn, as there are no pixels to count here.
        EXPECT_GT(std::count(bytes.begin(), bytes.end(), '\n'), 500) << "paths drawn";
        break;
    case ImageFormat::Pdf:
        EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
        EXPECT_NE(bytes.find("/MediaBox [ 0 0 1600 1200 ]"), std::string::npos);
        EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
        break;
    }
}

TEST(PlotFigure, EachFormatIsAValidImageOfTheFigureSize)
{
    struct Case {
        const char* name;
        int program;
        std::optional<DecShape> layout;
    };
    // The cases cover all three formats, and Cube.PDF also needs its ending recognised in
    // capitals. An empty layout leaves settings.layout unset beside the program number.
    for (const Case& c : {Case{"hexagon.png", 0, {}}, Case{"itu.svg", 2, {}},
                          Case{"Cube.PDF", 0, kCube}, Case{"twentyfour.png", 1, kTwentyFour3D}}) {
        // Each case has a folder of its own, so the set of files at the end can be compared with a
        // single name.
        TempDir dir;
        PlotRequest r;
        r.output = dir / c.name;
        r.settings.program = c.program;
        r.settings.layout = c.layout;
        std::string error;
        ASSERT_TRUE(plot(r, &error)) << error;
        expectFigure(r.output);
        EXPECT_EQ(dir.files(), std::set<std::string>{c.name}) << "no temporary file left";
    }
}

TEST(PlotFigure, ProgramWritesFigureAndCsvWithTheSameNumbers)
{
    TempDir dir;
    const auto run = renderertest::runRenderer({"plot", dir / "itu.png", "--layout", "itu50",
                                                "--eq", "shelf", "--speaker-distance", "2",
                                                "--csv", dir / "itu.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectFigure(dir / "itu.png");
    EXPECT_NE(run.out.find("worst angle to the source"), std::string::npos) << run.out;

    // The CSV: a comment, the direction table, two empty lines, the response table.
    std::istringstream csv(renderertest::slurp(dir / "itu.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);)
        lines.push_back(line);
    ASSERT_GT(lines.size(), 364u);
    EXPECT_EQ(lines[0].rfind("# Layout \"ITU 5.0 2o Kiv\" (the plug-in's layout 2, catalogue 28)", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("azimuth_deg,lf_gain_FL,lf_gain_FR,lf_gain_SL,lf_gain_SR,lf_gain_C,hf_gain_FL", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("0,", 0), 0u);
    EXPECT_EQ(lines[362], "");
    EXPECT_EQ(lines[363], "");
    EXPECT_EQ(lines[364], "hz,W_dB,X_dB,W_phase_deg,X_phase_deg");

    // The same numbers as the library computes for the same settings.
    PlotRequest r;
    // These settings must mirror the command line above: itu50, shelf and 2 metres. A change to
    // one side needs the same change on the other.
    r.settings.layout = kItu502oKiv;
    PhysicalSettings p;
    p.eq = EqMethod::Shelves;
    p.speakerDistance = 2.0f;
    r.settings.values = parameterValues(p, kItu502oKiv);
    std::ostringstream expected;
    writeCsv(expected, analyse(r));
    // The comparison is of the whole text, so column names, number formatting and line ends must
    // agree as well as the values.
    EXPECT_EQ(renderertest::slurp(dir / "itu.csv"), expected.str());
}

TEST(PlotFigure, RefusalsLeaveNoFiles)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    TempDir dir;
    // The long name has 252 + 4 = 256 characters, one more than the 255 bytes common Linux file
    // systems allow. The case with the missing folder asks for a CSV in a folder that does exist,
    // so it also shows that no CSV is left when the figure fails. "./figure.png" spells the
    // figure's path differently, so comparing the strings would not find the clash.
    const Case cases[] = {
        {{"plot", dir / "figure.jpg"}, ".png, .svg or .pdf"},
        {{"plot", dir / "figure.png", "--program", "3"}, "outside 0..2"},
        {{"plot", dir / "figure.png", "--param", "9=0.5"}, "no such parameter"},
        {{"plot", dir / "figure.png", "--lf-pattern", "2.5"}, "outside 0..2"},
        {{"plot", dir / "missing/figure.png", "--csv", dir / "numbers.csv"},
         "cannot create a temporary file in " + (dir / "missing") + " for " + (dir / "missing/figure.png") +
             ": no such directory"},
        {{"plot", dir / (std::string(252, 'n') + ".png")}, ": a name in the path is longer than the file system allows"},
        {{"plot", dir / "figure.png", "--csv", dir / "./figure.png"}, "figure's own file"},
    };
    for (const Case& c : cases) {
        const auto run = renderertest::runRenderer(c.args);
        EXPECT_NE(run.exitCode, 0) << c.args[1];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder is shared by all cases and must be empty after each, so a file left by one
        // case would fail the following ones too.
        EXPECT_TRUE(dir.files().empty()) << c.args[1];
    }
}

}  // namespace
