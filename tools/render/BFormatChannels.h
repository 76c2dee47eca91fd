// B-format channel conventions of files: which component each channel holds
// and with what weight, and the components a layout's matrix rows expect.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DecoderCatalogue.h"

namespace kivrender {

// Components by their Furse-Malham letters; C4 and S4 are the fourth-order
// horizontal pair (cos 4θ, sin 4θ).
enum class Component { W, X, Y, Z, R, S, T, U, V, P, Q, C4, S4 };

const char* componentName(Component c);
std::string componentList(const std::vector<Component>& components);  // "W X Y U V"

enum class Convention { FuMa, AmbiX };

const char* conventionName(Convention c);

// The matrix rows of layout `shape` with `rows` rows, in row order.
std::vector<Component> layoutComponents(DecShape shape, int rows);

// The components a file of `channels` channels carries, in channel order
// (AmbiX: only those some layout uses); empty when no file of that
// convention has that many channels.
std::vector<Component> fileComponents(Convention convention, int channels);

// Channel counts a file of the convention may have, for messages: "3, 4, ...".
std::string channelCounts(Convention convention);

// Where one matrix row comes from: a file channel and the weight that brings
// it to Furse-Malham form.
struct ChannelSource {
    int channel;
    float factor;
};

// One source per wanted component, or nothing with the reason in *error
// (which components the file lacks, or why its channel count fits no file
// of the convention).
std::optional<std::vector<ChannelSource>> mapChannels(Convention convention, int channels,
                                                      const std::vector<Component>& wanted,
                                                      std::string* error);

}  // namespace kivrender
