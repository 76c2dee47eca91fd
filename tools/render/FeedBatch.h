// The speaker feeds of many blocks gathered for one write: each block's
// feeds are checked (a sample that is not finite is written as 0 and
// counted) and measured (peak, energy, clipped samples), then copied into
// one interleaved buffer, or one per file when the feeds are split, that
// goes to the files when it is full and at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "BFormatChannels.h"
#include "Renderer.h"

namespace kivrender {

// Peak, energy and clipped samples of n more samples, in vectors; false,
// with nothing counted, when one of them is not finite.
bool measure(OutputStats& st, const float* x, int n);

// dst[c][t] = frames[t * channels + sources[c].channel] * sources[c].factor
// for the count sources and the n frames of an interleaved stretch; four
// sources of four channels in a row at a time, as four frames of four.
void deinterleave(const float* frames, int channels, const ChannelSource* sources, int count,
                  float* const* dst, int n);

class FeedBatch {
public:
    // Room for `frames` frames of `outputs` feeds.
    FeedBatch(int outputs, bool split, int frames);

    // Checks, measures and takes n frames of every feed (feed[s], n samples
    // each, may be changed); `at` is the first frame's number in the output.
    void add(float* const* feed, int n, long at, std::vector<OutputStats>& stats);
    int room() const { return capacity - held; }
    // Writes what it holds (one file, or one per feed when split); false,
    // with the reason in *error, when a write fails.
    bool flush(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error);

private:
    void interleave(float* const* feed, int n);

    int outputs;
    bool split;
    int capacity;
    int held = 0;
    std::vector<float> data;  // interleaved, or feed after feed of capacity frames
};

}  // namespace kivrender
