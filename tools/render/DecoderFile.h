// Decoder files for the rig decoder as the command line uses them: our
// decoder files (.json) and AmbDec presets (.ambdec), read by descriptor,
// their speakers' labels and a line that says what a decoder is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DecoderDescription.h"

namespace kivrender {

enum class DecoderFormat { Json, Ambdec };

// From the extension of path, in any case: .json, .ambdec.
std::optional<DecoderFormat> decoderFormatOf(const std::string& path);
const char* decoderFormatName(DecoderFormat f);  // "decoder file", "AmbDec preset"

// The decoder in the file; nothing, with the reason naming the file (and
// the line or the speaker) in *error, when it cannot be used.
std::optional<kivrig::DecoderDescription> loadDecoder(const std::string& path, std::string* error);

// The decoder as the text of a file of the format.
std::string formatDecoder(const kivrig::DecoderDescription& d, DecoderFormat f);

// One label per real speaker, in the decoder's order: its name, else "S"
// and its output channel.
std::vector<std::string> speakerLabels(const kivrig::DecoderDescription& d);

// What the decoder is: "mode-matching, order 2 horizontal, two bands
// crossing at 400 Hz, 6 speakers, near-field stage at 2 m, delay and level
// compensation"; an AmbDec preset is named as such, with its description.
std::string describeDecoder(const kivrig::DecoderDescription& d);

// How it decodes: "near-field on the inputs, reference distance 2.2 m; speed
// of sound 342 m/s; phase-aligned crossover; delays to a tenth of a sample".
std::string decodingDetails(const kivrig::DecoderDescription& d);

// The frames every feed is late by in real time: "6 frames at 44100 Hz and
// 0 frames at 48000 Hz".
std::string latencyAt(const kivrig::DecoderDescription& d, const std::vector<int>& rates);

// Why the decoder cannot run at `sampleRate` ("its crossover at 4000 Hz
// needs a sample rate above 16000 Hz"); empty where it can.
std::string rateProblem(const kivrig::DecoderDescription& d, double sampleRate);

// The file and the decoder's name where it has one of its own:
// "rigs/hex.json \"hexagon\"".
std::string decoderTitle(const kivrig::DecoderDescription& d, const std::string& path);

// The components of `acns` by their Furse-Malham letters, in the order of a
// FuMa stream: "W X Y Z R S T U V".
std::string componentLetters(const std::vector<int>& acns);

}  // namespace kivrender
