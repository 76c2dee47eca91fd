// A rig decoder ready to play in the rig edition: built off the audio thread
// from a decoder description at the stream's rate and block length, with a
// feed buffer per speaker and each of the 64 outputs routed to the speaker
// on that channel (or silent); or a binaural decoder in its place
// (PlayableBinaural.h). Building allocates and may refuse the decoder with
// the reason; playing allocates nothing.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "BassManagement.h"
#include "DecoderDescription.h"
#include "RigDecoder.h"

namespace kivrig {

// Outputs of the rig edition, numbered from 0: output k plays channel k + 1.
constexpr int kRigOutputs = 64;
// Inputs: third-order B-format, 16 channels.
constexpr int kRigInputs = 16;

class BinauralPlayback;

struct PlayableDecoder {
    PlayableDecoder();
    ~PlayableDecoder();
    PlayableDecoder(const PlayableDecoder&) = delete;
    PlayableDecoder& operator=(const PlayableDecoder&) = delete;

    // The 16 AmbiX inputs into a feed per speaker (per ear), n frames.
    void decode(const float* const* ambix, float* const* to, int n);
    // Bass management high-passes the feeds and feeds a subwoofer from them;
    // never a binaural decoder's ears.
    bool bassManaged() const { return binaural == nullptr; }

    DecoderDescription description;
    std::string content;  // the file's text as it was read, for saving with a session
    RigDecoder decoder;   // reads a 16-channel AmbiX stream
    std::unique_ptr<BinauralPlayback> binaural;  // in the decoder's place, where set
    std::vector<float> feeds;
    std::vector<float*> feedPtrs;          // per speaker, maxBlock frames
    std::array<int, kRigOutputs> route{};  // per output: speaker index, or -1 (silent)
    std::vector<int> outputOf;             // per speaker: its output
    int outputsInUse = 0;                  // outputs up to the last a speaker or silent channel has
    int order = 0;                         // the highest order of the inputs it reads
    int latency = 0;                       // frames every feed is late by
    // Frames it plays unheard before its fade in begins: a decoder taking
    // over from its own twin (the same filters) fills its memory first.
    int preroll = 0;
    int maxBlock = 0;
    // Bass management: the high-pass of each speaker's feed (designed for
    // highPassHz, 0 before the first use), and the subwoofer channel the
    // decoder names (0: none).
    std::vector<LinkwitzRiley4> highPass;
    float highPassHz = 0.0f;
    int subChannel = 0;
};

// The highest order among the components (ACN) a decoder reads; 0 for none.
int highestOrder(const std::vector<int>& components);

// Why the decoder cannot run at sampleRate ("its crossover at 4000 Hz needs
// a sample rate above 16000 Hz"); empty where it can.
std::string rateProblem(const DecoderDescription& d, double sampleRate);

// The decoder prepared to play; RigError with the reason where it cannot:
// a speaker on a channel beyond the outputs, a rate its crossover cannot
// run at, a component or limit the rig decoder refuses.
std::unique_ptr<PlayableDecoder> buildPlayable(const DecoderDescription& d, std::string content,
                                               double sampleRate, int maxBlock);

}  // namespace kivrig
