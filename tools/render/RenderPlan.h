// What a render decides before its first sample: the decode stage (the
// engine, a plug-in through host/, or the rig decoder of a decoder file), where each of its inputs comes from
// in the file, the outputs it writes, and the text that says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "BFormatChannels.h"
#include "DecodeStage.h"
#include "Renderer.h"

namespace kivrender {

struct Plan {
    std::unique_ptr<DecodeStage> stage;
    std::vector<ChannelSource> sources;  // stage input r reads sources[r]
    std::vector<std::string> labels;     // one per written output
    std::vector<int>
        feeds;  // the stage output each written output takes (-1: silence); empty: the same
    std::string decoder;
    std::string decoding;  // the rig decoder: how it decodes, its latency
    bool bFormat = true;  // the stage reads B-format components (not a foreign plug-in)
    int order = kivrig::kMaxOrder;  // the highest order of the components the stage reads
    // The file's channels by component where the stage reads the stream as
    // it is (the rig decoder); empty: as BFormatChannels names them.
    std::vector<std::string> channels;
    // The loudspeaker position of each written channel, where the outputs
    // form a standard layout (SF_CHANNEL_MAP_*); empty: none.
    std::vector<int> channelMap;
    std::string
        standard;  // the standard layout the outputs form, and their order: "5.1 order (...)"

    int feedOf(int output) const
    {
        return feeds.empty() ? output : feeds[static_cast<std::size_t>(output)];
    }
};

// The built-in engine with the request's settings and layout; nothing, with
// the reason in *error, when the file does not fit the layout.
std::optional<Plan> planEngine(const RenderRequest& r, const InputFile& in, Convention convention,
                               std::string* error);
// The plug-in file of the request: our own decodes the file's components as
// the engine would; any other gets the file's channels on its inputs.
std::optional<Plan> planPlugin(const RenderRequest& r, const InputFile& in, Convention convention,
                               std::string* error);

// The rig decoder of the request's decoder file, reading the file's
// channels as a stream of the convention; nothing, with the reason in
// *error, when the file lacks a component the decoder needs or the decoder
// file cannot be used.
std::optional<Plan> planRig(const RenderRequest& r, const InputFile& in, Convention convention,
                            std::string* error);

// A binaural decoder file (its text): the left and right ear, convolved in
// partitions the request's blocks are whole multiples of; nothing, with the
// reason, when the file is not sound, lacks a component or has another rate.
std::optional<Plan> planBinaural(const RenderRequest& r, const InputFile& in, Convention convention,
                                 const std::string& text, std::string* error);

// The ACN components of the file's channels read as a stream of the
// convention, or nothing with the reason: a channel count of no stream the
// rig decoder reads, or components of the decoder the stream lacks.
std::optional<std::vector<int>> decoderStream(const RenderRequest& r, const InputFile& in,
                                              const std::vector<int>& components, Convention convention,
                                              std::string* error);

}  // namespace kivrender
