// What turns blocks of B-format into output channels: the built-in engine,
// or a VST 2.4 plug-in driven through host/. Both receive the settings in
// the same order: the program, then each set value, then processing on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DecodeSettings.h"

class KivAmbisonicDecoder;
namespace vsthost {
class Plugin;
}

namespace kivrender {

class DecodeStage {
public:
    virtual ~DecodeStage() = default;
    virtual int inputs() const = 0;   // input buffers process() reads
    virtual int outputs() const = 0;  // output buffers it writes
    virtual void process(float** in, float** out, int frames) = 0;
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

// Whether a loaded plug-in is ours (its unique ID and shape of record).
bool isOurPlugin(vsthost::Plugin& plugin);

}  // namespace kivrender
