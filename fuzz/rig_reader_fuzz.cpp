// Feeds arbitrary text to the rig readers: the first byte chooses the
// format (an AmbDec preset, a layout file, a decoder file, a --speakers
// string), the rest is the text. Every input is either refused with a
// RigError that says why, or accepted as a layout or decoder whose every
// number is in its range, that the writers write and the readers read
// back, and that the rig decoder turns into finite feeds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RigError.h"
#include "RigLimits.h"
#include "decode/RigDecoder.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"
#include "files/LayoutJson.h"
#include "files/SpeakerString.h"

using namespace kivrig;

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void checkLayout(const Layout& layout)
{
    require(layout.realCount() >= 1 && layout.realCount() <= kMaxRealSpeakers);
    require(static_cast<int>(layout.speakers.size()) <= kMaxLayoutSpeakers);
    for (const Speaker& s : layout.speakers) {
        require(s.azimuth >= kAzimuthRange.lo && s.azimuth <= kAzimuthRange.hi);
        require(s.elevation >= kElevationRange.lo && s.elevation <= kElevationRange.hi);
        require(s.distance >= kDistanceRange.lo && s.distance <= kDistanceRange.hi);
        require(s.imaginary || (s.channel >= 1 && s.channel <= kMaxOutputChannels));
    }
}

// A block of noise through the rig decoder: every feed finite.
void checkDecodes(const DecoderDescription& d)
{
    RigDecoderSetup setup;
    setup.input = Convention::AmbiX;
    setup.maxBlock = 64;
    setup.sampleRate = 96000.0;  // above four times the highest crossover a file may give
    RigDecoder decoder;
    decoder.prepare(d, setup);
    const int channels = decoder.inputChannels();
    std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(64));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(decoder.speakerCount()),
                                        std::vector<float>(64));
    unsigned seed = 1;
    for (auto& channel : in)
        for (float& x : channel)
            x = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f -
                0.5f;
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    for (int block = 0; block < 4; ++block)
        decoder.process(ip.data(), op.data(), 64);
    for (const auto& feed : out)
        for (float y : feed)
            require(std::isfinite(y));
}

// An accepted decoder decodes, and what we write of it, we read.
void checkDecoder(const DecoderDescription& d)
{
    checkLayout(d.layout);
    try {
        checkDecodes(d);
        parseDecoderJson(formatDecoderJson(d), "rewritten.json");
        parseAmbdec(formatAmbdec(d), "rewritten.ambdec");
    } catch (const RigError& e) {
        std::fprintf(stderr, "accepted, then refused: %s\n", e.what());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0: checkDecoder(parseAmbdec(text, "fuzz.ambdec")); break;
        case 1: checkLayout(parseLayoutJson(text, "fuzz.json")); break;
        case 2: checkDecoder(parseDecoderJson(text, "fuzz.json")); break;
        case 3: checkLayout(parseSpeakerString(text)); break;
        }
    } catch (const RigError& e) {
        require(e.what()[0] != '\0');  // a refusal says why
    }
    return 0;
}
