// What the rig edition's plug-in links, and nothing more: the file readers
// and the real-time decoder. Reads a decoder file (.ambdec or our JSON),
// prepares the decoder and runs one block of it. The test beside it holds
// the program's link line and loaded libraries to that: no designer, no
// qhull, no NLopt.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "RigError.h"
#include "decode/RigDecoder.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DECODER.ambdec|DECODER.json\n", argv[0]);
        return 2;
    }
    try {
        const std::string path = argv[1];
        const bool json = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
        const kivrig::DecoderDescription decoder =
            json ? kivrig::readDecoderJson(path) : kivrig::readAmbdec(path);
        kivrig::RigDecoder rig;
        constexpr int kFrames = 256;
        kivrig::RigDecoderSetup setup;
        setup.maxBlock = kFrames;
        rig.prepare(decoder, setup);
        std::vector<std::vector<float>> in(static_cast<std::size_t>(rig.inputChannels()),
                                           std::vector<float>(kFrames));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(rig.speakerCount()),
                                            std::vector<float>(kFrames));
        in[0][0] = 1.0f;  // an impulse in W
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (auto& c : in)
            inputs.push_back(c.data());
        for (auto& c : out)
            outputs.push_back(c.data());
        rig.process(inputs.data(), outputs.data(), kFrames);
        float peak = 0.0f;
        for (const auto& c : out)
            for (float v : c)
                peak = v > peak ? v : (-v > peak ? -v : peak);
        std::printf("%s: %d inputs, %d speakers, peak %.4f\n", path.c_str(), rig.inputChannels(),
                    rig.speakerCount(), static_cast<double>(peak));
        return peak > 0.0f ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
