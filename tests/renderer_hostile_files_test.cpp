// Input files from anywhere: truncated, with lying headers, without
// channels, of a single frame. Each is either decoded whole or refused with
// a message; nothing half-written is ever left behind.
#include "RendererTestKit.h"

#include <cstring>

using namespace renderertest;

namespace {

// Binary mode keeps the bytes untranslated, as the offsets patched below depend on them.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // renderer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lowest byte first whatever the host's order: 10 becomes 0a 00 00 00. It overwrites in place, so
// four bytes must already exist from the given offset.
void putLE32(std::string& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void putLE16(std::string& b, std::size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

TEST(RendererHostileFiles, DecodedWholeOrRefusedCleanly)
{
    TempDir dir;
    // Valid originals to damage: a 16-bit WAV, a B-format WAVE-EX, a FLAC.
    const Audio scene = fumaScene("WXYUV", {{30, 0}}, 2000);
    writeAudio(dir / "ok.wav", scene, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(dir / "ok.amb", scene, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, true);
    writeAudio(dir / "ok.flac", scene, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string wav = bytesOf(dir / "ok.wav");
    const std::string amb = bytesOf(dir / "ok.amb");
    const std::string flac = bytesOf(dir / "ok.flac");

    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;          // else refused
        long frames = -1;      // frames expected when decoded (-1: any)
    };
    // The offsets are those of a plain 44-byte WAV header: 4 the RIFF size, 22 the channel count,
    // 40 the size of the data.
    std::string zeroChannels = wav;
    putLE16(zeroChannels, 22, 0);
    std::string hugeData = wav;
    putLE32(hugeData, 40, 0x7ffffff0u);  // claims far more data than the file holds
    std::string hugeRiff = amb;
    putLE32(hugeRiff, 4, 0xfffffff0u);
    std::string oddChannels = wav;
    putLE16(oddChannels, 22, 13);  // a channel count no convention has
    // A frame is five channels of two bytes, so 10 bytes follow the header. Both sizes are
    // corrected to match, 10 for the data and 54 - 8 = 46 for the RIFF, making this a valid file.
    std::string oneFrame = wav.substr(0, 44 + 10);
    putLE32(oneFrame, 40, 10);
    putLE32(oneFrame, 4, static_cast<uint32_t>(oneFrame.size() - 8));

    // A WAV cut in its data still decodes, here after 500 whole frames and 3 bytes of the next,
    // while a FLAC cut halfway is refused. A header without data is a valid file of zero frames.
    const std::vector<Case> cases = {
        {"empty.wav", "", false},
        {"header-only.wav", wav.substr(0, 44), true, 0},
        {"cut-in-header.wav", wav.substr(0, 30), false},
        {"cut-in-data.wav", wav.substr(0, 44 + 10 * 500 + 3), true},
        {"zero-channels.wav", zeroChannels, false},
        {"huge-data.wav", hugeData, true},
        {"huge-riff.amb", hugeRiff, true},
        {"thirteen-channels.wav", oddChannels, false},
        {"one-frame.wav", oneFrame, true, 1},
        {"cut-in-header.amb", amb.substr(0, 50), false},
        {"cut.flac", flac.substr(0, flac.size() / 2), false},
        {"cut-in-header.flac", flac.substr(0, 20), false},
        {"garbage.flac", "fLaC" + std::string(300, '\x7f'), false},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's leftovers out of the next one's listing.
        TempDir work;
        writeBytes(work / c.name, c.bytes);
        // Taken after the input is written, so the listing already holds it and whatever else
        // appears came from the renderer.
        const auto before = work.files();
        const Outcome r = runRenderer({"render", work / c.name, work / "out.wav", "--quiet"});
        if (c.decodes) {
            EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
            const Audio out = readAudio(work / "out.wav");
            // Expected even when no frames were decoded.
            EXPECT_EQ(out.channels, 6) << c.name;
            if (c.frames >= 0) {
                EXPECT_EQ(out.frames(), c.frames) << c.name;
            }
            auto after = work.files();
            // Without the expected output, the listing must equal the earlier one.
            after.erase("out.wav");
            EXPECT_EQ(after, before) << c.name << ": a temporary file stayed";
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_FALSE(r.err.empty()) << c.name;
            // The unchanged listing also proves that no out.wav was begun and left.
            EXPECT_EQ(work.files(), before) << c.name << ": output left after a refusal";
        }
    }
}
