// The standard loudspeaker layouts of sound files (stereo, quad, 5.0, 5.1,
// 7.1, 7.1.4), recognised from the labels of a render's outputs, with the
// channel order and the channel map (WAVE-EX channel mask) each requires.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivrender {

struct StandardLayout {
    const char* name;             // "5.1"
    std::vector<int> order;       // file channel k carries output order[k]
    std::vector<int> channelMap;  // SF_CHANNEL_MAP_* of each file channel
    std::string labels;           // the outputs' labels in file order: "L R C LFE Ls Rs"
};

// The standard layout whose speakers the labels name, one each (L or FL,
// R or FR, C, LFE, Ls or SL, Rs or SR, Lb or BL, Rb or BR, and the four
// height speakers as TFL or Ltf and so on, any case); an output labelled
// "unused" stands for the LFE where the layout has one. Nothing for any
// other set of labels.
std::optional<StandardLayout> standardLayout(const std::vector<std::string>& labels);

// Whether the layout keeps the outputs in the order they came.
bool inGivenOrder(const StandardLayout& layout);

}  // namespace kivrender
