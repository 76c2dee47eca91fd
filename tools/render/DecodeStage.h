// What turns blocks of B-format into output channels: the built-in engine,
// a VST 2.4 plug-in driven through host/, or the rig decoder of a decoder
// file. The first two receive the settings in the same order: the program,
// then each set value, then processing on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DecodeSettings.h"
#include "Harmonics.h"

class KivAmbisonicDecoder;
namespace vsthost {
class Plugin;
}
namespace kivrig {
struct DecoderDescription;
}

namespace kivrender {

class DecodeStage {
public:
    virtual ~DecodeStage() = default;
    virtual int inputs() const = 0;   // input buffers process() reads
    virtual int outputs() const = 0;  // output buffers it writes
    virtual void process(float** in, float** out, int frames) = 0;
    // Frames every output is late by (the rig decoder's interpolator).
    virtual int latency() const { return 0; }
};

// The engine with `shape` as its one layout, set up as the plug-in sets up
// its own: program 0 at construction, then rate and block size, then the
// settings, then resume.
std::unique_ptr<DecodeStage> engineStage(DecShape shape, const DecodeSettings& settings,
                                         float sampleRate, int blockSize);

// A loaded plug-in, started the same way with setProgram and setParameter.
std::unique_ptr<DecodeStage> pluginStage(std::unique_ptr<vsthost::Plugin> plugin,
                                         const DecodeSettings& settings, float sampleRate,
                                         int blockSize);

// The rig decoder of `decoder` reading a stream of `channels` channels in
// `convention` (its inputs are the stream's channels as they are). Output k
// is the feed of real speaker routing[k], silence where that is -1.
// kivrig::RigError when the decoder cannot read the stream.
std::unique_ptr<DecodeStage> rigStage(const kivrig::DecoderDescription& decoder,
                                      kivrig::Convention convention, int channels,
                                      float sampleRate, int blockSize, std::vector<int> routing);

// Whether a loaded plug-in is ours (its unique ID and shape of record).
bool isOurPlugin(vsthost::Plugin& plugin);

}  // namespace kivrender
