// A render: reads a B-format file in blocks, decodes it with the engine, a
// plug-in or the rig decoder of a decoder file, writes the speaker feeds, and measures each output on the way.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BFormatChannels.h"
#include "DecodeSettings.h"
#include "RotatedStage.h"
#include "SampleGuard.h"

namespace kivrender {

struct RenderRequest {
    std::string input;
    std::string output;
    std::optional<Convention> convention;  // none given: the file's, or its channel count's
    DecodeSettings settings;
    bool physicalOptions = false;  // settings given in physical units (our parameters)
    std::string plugin;            // empty: the built-in engine
    std::string decoder;           // a decoder file (.json, .ambdec) for the rig decoder;
                                   // empty: none. It takes no settings, plug-in or allOutputs.
    bool allOutputs = false;
    bool split = false;
    bool lfe = false;  // a silent LFE channel where the outputs' standard layout has one (5.0 -> 5.1)
    bool allowUnusedOutputs = false;  // --decoder: write outputs even where most are silent
    SceneTurn turn;  // --decoder: the scene's rotation before the decode
    std::string bits;  // "16", "24", "32f"; empty: the input's
    int block = 512;
};

struct OutputStats {
    std::string label;
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    long clipped = 0;     // samples beyond full scale
    NonFinite nonFinite;  // samples the decoder gave that were not finite, written as 0
};

struct RenderReport {
    std::string inputPath;
    std::string input;    // what the input is
    std::string decoder;  // what decoded it, with which layout
    std::string decoding; // the rig decoder: how it decodes, its latency (else empty)
    long frames = 0;
    int sampleRate = 0;
    double elapsedSeconds = 0.0;
    bool floatOutput = false;
    std::vector<OutputStats> outputs;
    std::vector<std::string> files;
    std::vector<std::string> notes;

    // The input's channels by name, and the samples of each that were not
    // finite (decoded as 0).
    std::vector<std::string> inputChannels;
    std::vector<NonFinite> inputNonFinite;
    // The frames the input's header promised, where the file held fewer,
    // and why reading stopped early when the decoder gave up (empty: the
    // data simply ended).
    std::optional<long> promisedFrames;
    std::string endedEarly;

    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0; }
};

// Called with the fraction done, 0..1.
using Progress = std::function<void(double)>;

// Thrown by a progress from cancellable() once its flag is set.
struct Interrupted {};
// For work that can be stopped only from within its progress calls:
// `progress` (where given), and Interrupted thrown once *cancel is set.
Progress cancellable(const Progress& progress, const std::atomic<bool>* cancel);

// Nothing, with the reason in *error, when the render is refused or fails;
// then no output file exists (nor a temporary one). A set *cancel stops it
// at the next block, or ends a wait for the input's data, as a failure
// whose reason is "interrupted".
std::optional<RenderReport> render(const RenderRequest& request, std::string* error,
                                   const Progress& progress = {},
                                   const std::atomic<bool>* cancel = nullptr);

// The names --split writes for OUT and the given output labels: OUT's stem,
// "_" and the label made safe for a file name (the output number added
// where labels repeat), OUT's extension.
std::vector<std::string> splitNames(const std::string& output, const std::vector<std::string>& labels);

}  // namespace kivrender
