// Input files from anywhere: truncated, with lying headers, without
// channels, of a single frame. Each is either decoded whole or refused with
// a message; nothing half-written is ever left behind.
#include "RendererTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace renderertest;

namespace {

// A file that cannot be opened gives an empty string here, with no error raised.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so the bytes are on file before the renderer starts. Empty input still creates the file, which
// empty.wav relies on.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Overwrites four bytes in place, lowest first: 10 becomes 0a 00 00 00. The string must already
// reach at + 4, since indexing does not grow it.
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

// Each case is a damaged copy of a valid file, written to a folder of its own and rendered. Exit
// code, stderr, frame count and folder listing are then checked; these are mostly EXPECTs, so one
// failing case does not hide the rest.
TEST(RendererHostileFiles, DecodedWholeOrRefusedCleanly)
{
    TempDir dir;
    // Valid originals to damage: a 16-bit WAV, a B-format WAVE-EX, a FLAC,
    // and the other containers whose headers state a length.
    const Audio scene = fumaScene("WXYUV", {{30, 0}}, 2000);
    const std::vector<std::pair<const char*, int>> formats = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"amb", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}};
    std::map<std::string, std::string> ok;
    for (const auto& [ext, format] : formats) {
        writeAudio(dir / ("ok." + std::string(ext)), scene, format, std::string(ext) == "amb");
        ok[ext] = bytesOf(dir / ("ok." + std::string(ext)));
    }
    // References into the map stay valid when further keys are added.
    const std::string& wav = ok["wav"];
    const std::string& amb = ok["amb"];
    const std::string& flac = ok["flac"];

    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;          // else refused
        long frames = -1;      // frames expected when decoded (-1: any)
        std::string message = {};  // in stderr: the warning (none if empty) or the reason
    };
    // In this 44-byte WAV header the channel count is at byte 22, the sample rate at 24, the RIFF
    // size at 4 and the data size at 40. Five channels of 16 bits make a frame 10 bytes.
    std::string zeroChannels = wav;
    putLE16(zeroChannels, 22, 0);
    std::string zeroRate = wav;
    putLE32(zeroRate, 24, 0);
    std::string hugeData = wav;
    putLE32(hugeData, 40, 0x7ffffff0u);  // claims far more data than the file holds
    // Only the outer RIFF size lies; the data size stays true, so all 2000 frames are expected,
    // without a warning.
    std::string hugeRiff = amb;
    putLE32(hugeRiff, 4, 0xfffffff0u);
    std::string oddChannels = wav;
    putLE16(oddChannels, 22, 13);  // a channel count no convention has
    // A header and one frame, 54 bytes, with both sizes corrected (data 10, RIFF 46) so that this
    // short file is consistent and decodes silently.
    std::string oneFrame = wav.substr(0, 44 + 10);
    putLE32(oneFrame, 40, 10);
    putLE32(oneFrame, 4, static_cast<uint32_t>(oneFrame.size() - 8));
    // Halving the file keeps the whole header, so fewer than 1000 of the 2000 frames survive: 996
    // for amb, 994 for w64. An extension missing from the map would quietly yield an empty string.
    auto half = [&](const char* ext) { return ok[ext].substr(0, ok[ext].size() / 2); };
    // Starts with a space because it is matched directly after the file's path. The 2000 is the
    // length of the scene and must change with it.
    const std::string cutShort = " is cut short: its header promises 2000 frames, ";

    // The expected counts follow from the bytes kept: 44 + 10 * 500 + 3 holds 500 frames and a
    // 3-byte remainder that is dropped, and 0x7ffffff0 / 10 gives the 214748363 frames promised.
    // The FLAC cut at 42 bytes keeps the marker and the STREAMINFO block but no audio; the cut at
    // 20 ends inside that block.
    const std::vector<Case> cases = {
        {"empty.wav", "", false, -1, "it is not a sound file"},
        {"header-only.wav", wav.substr(0, 44), true, 0, cutShort + "the file holds 0; the output is empty"},
        {"cut-in-header.wav", wav.substr(0, 30), false},
        {"cut-in-data.wav", wav.substr(0, 44 + 10 * 500 + 3), true, 500,
         cutShort + "the file holds 500; rendered those 500"},
        {"zero-channels.wav", zeroChannels, false, -1, "it has no channels"},
        {"zero-rate.wav", zeroRate, false, -1, "the sample rate 0 is not valid"},
        {"huge-data.wav", hugeData, true, 2000,
         " is cut short: its header promises 214748363 frames, the file holds 2000"},
        {"huge-riff.amb", hugeRiff, true, 2000},
        {"thirteen-channels.wav", oddChannels, false, -1, "13 channels fit no B-format file"},
        {"one-frame.wav", oneFrame, true, 1},
        {"cut-in-header.amb", amb.substr(0, 50), false},
        {"cut-in-data.amb", half("amb"), true, 996, cutShort + "the file holds 996"},
        {"cut-in-data.w64", half("w64"), true, 994, cutShort + "the file holds 994"},
        {"cut-in-data.rf64", half("rf64"), true, 994, cutShort + "the file holds 994"},
        {"cut-in-data.aiff", half("aiff"), true, 997, cutShort + "the file holds 997"},
        {"cut.flac", flac.substr(0, flac.size() / 2), true, 0,
         cutShort + "the decoder stopped after 0 (its FLAC stream is damaged or cut short: "},
        {"cut-after-streaminfo.flac", flac.substr(0, 42), true, 0, cutShort + "the file holds 0"},
        {"cut-in-header.flac", flac.substr(0, 20), false},
        {"garbage.flac", "fLaC" + std::string(300, '\x7f'), false},
    };
    for (const Case& c : cases) {
        TempDir work;
        writeBytes(work / c.name, c.bytes);
        // Taken after the input is written and before the run, so any difference later comes from
        // the renderer.
        const auto before = work.files();
        const Outcome r = runRenderer({"render", work / c.name, work / "out.wav", "--quiet"});
        if (c.decodes) {
            EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
            const Audio out = readAudio(work / "out.wav");
            EXPECT_EQ(out.channels, 6) << c.name;
            if (c.frames >= 0) {
                EXPECT_EQ(out.frames(), c.frames) << c.name;
            }
            auto after = work.files();
            after.erase("out.wav");
            EXPECT_EQ(after, before) << c.name << ": a temporary file stayed";
            // An empty message demands an empty stderr here. In the refused branch it matches any
            // text, leaving only the program's prefix and the path to be checked.
            if (c.message.empty())
                EXPECT_EQ(r.err, "") << c.name;
            else
                EXPECT_NE(r.err.find("bformat-decode: warning: " + (work / c.name) + c.message),
                          std::string::npos)
                    << c.name << ": " << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_NE(r.err.find("bformat-decode: "), std::string::npos) << c.name;
            EXPECT_NE(r.err.find(work / c.name), std::string::npos) << c.name << " unnamed: " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
            EXPECT_EQ(work.files(), before) << c.name << ": output left after a refusal";
        }
    }
}

// Samples that are not finite are counted, reported with the first frame,
// and decoded as 0: the output equals that of the same file with zeros in
// their place, and no level reads as silence.
TEST(RendererHostileFiles, NonFiniteSamplesDecodeAsZero)
{
    TempDir dir;
    Audio clean = fumaScene("WXYUV", {{30, 0}, {120, 0}}, 4800);
    // Copied before the loop edits either one, so the two differ only at the four samples below.
    Audio bad = clean;
    struct Bad {
        long frame;
        int channel;
        float value;
    };
    for (const Bad& b : {Bad{345, 0, NAN}, Bad{1000, 1, INFINITY}, Bad{1001, 2, -INFINITY}, Bad{4000, 0, NAN}}) {
        // Samples are interleaved, five to a frame: frame 1001, channel 2 is index 5007.
        bad.samples[static_cast<std::size_t>(b.frame * 5 + b.channel)] = b.value;
        clean.samples[static_cast<std::size_t>(b.frame * 5 + b.channel)] = 0.0f;
    }
    writeAudio(dir / "bad.wav", bad, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(dir / "clean.wav", clean, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const char* bits : {"32f", "16"}) {
        const Outcome b = runRenderer({"render", dir / "bad.wav", dir / "b.wav", "--bits", bits});
        const Outcome c = runRenderer({"render", dir / "clean.wav", dir / "c.wav", "--bits", bits});
        ASSERT_EQ(b.exitCode, 0) << b.err;
        ASSERT_EQ(c.exitCode, 0) << c.err;
        // Exact equality, so a render must give the same samples for the same input at both bit
        // depths.
        EXPECT_TRUE(readAudio(dir / "b.wav").samples == readAudio(dir / "c.wav").samples) << bits;
        EXPECT_NE(b.err.find("warning: " + (dir / "bad.wav") +
                             ": 4 samples were not finite (NaN or infinite), first at frame 345; "
                             "they were decoded as 0"),
                  std::string::npos)
            << b.err;
        EXPECT_EQ(c.err.find("not finite"), std::string::npos) << c.err;
        // Channels count from 1 in this table. W has two bad samples, at frames 345 and 4000, and
        // only the earlier is listed.
        for (const char* row : {"  input   channel  not finite  first at frame\n",
                                "       1  W                 2             345\n",
                                "       2  X                 1            1000\n",
                                "       3  Y                 1            1001\n"})
            EXPECT_NE(b.out.find(row), std::string::npos) << row << b.out;
        EXPECT_EQ(b.out.find("-inf"), std::string::npos) << b.out;
    }

    // Finite input the decoder overflows: its infinite feeds are written as 0.
    Audio huge = fumaScene("WXYUV", {{0, 0}}, 1000);
    // 3e38 is just below the largest float, about 3.4e38, so the input itself is finite and only
    // sums in the decoder overflow. Ten frames, 500 to 509, give the ten samples reported for
    // output 1.
    for (long t = 500; t < 510; ++t)
        for (int ch = 0; ch < 5; ++ch)
            huge.samples[static_cast<std::size_t>(t * 5 + ch)] = 3e38f;
    writeAudio(dir / "huge.wav", huge, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Float output can store an infinity, so one that slipped through would show up in the final
    // check, which covers every channel.
    const Outcome h = runRenderer({"render", dir / "huge.wav", dir / "h.wav", "--bits", "32f", "--quiet"});
    ASSERT_EQ(h.exitCode, 0) << h.err;
    EXPECT_NE(h.err.find("warning: output 1 (C): 10 samples from the decoder were not finite (NaN or "
                         "infinite), first at frame 500; they were written as 0"),
              std::string::npos)
        << h.err;
    const Audio out = readAudio(dir / "h.wav");
    EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.end(), [](float x) { return std::isfinite(x); }));
}
