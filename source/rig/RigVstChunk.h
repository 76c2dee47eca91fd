// What the rig edition's VST 2.4 shell saves in a session: the parameter
// values and the text of the decoder that plays, so that a session reopens
// on another machine without the decoder's file.
//
// Layout, little-endian: "KRDC", a version (1), the count of values, each
// value as a 32-bit float (normalised, 0 to 1), the outputs muted and those
// soloed (64 bits each, output k at bit k; test noise is never saved), then
// the decoder's origin (a path, or a name) and its text, each as a 32-bit
// length and its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vstrig {

struct RigChunk {
    std::vector<float> values;  // normalised, in the parameter table's order
    std::uint64_t mute = 0, solo = 0;
    std::string origin;         // where the decoder came from ("" for none)
    std::string text;           // the decoder's text ("" for none)
};

// The most bytes a chunk is taken with (a decoder text of 64 speakers and
// three bands is a few hundred kilobytes).
constexpr std::size_t kMaxChunkBytes = 16u << 20;

std::vector<char> encodeChunk(const RigChunk& chunk);
// The chunk of bytes, or nothing with the reason in why: a chunk of
// another kind, version or size, cut short, with bytes after its end, or
// with a value that is not a number within 0 to 1.
std::optional<RigChunk> decodeChunk(const void* data, std::size_t size, std::string* why);

}  // namespace vstrig
