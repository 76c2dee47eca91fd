// The speaker feeds of many blocks gathered for one write. A full batch goes
// to a thread of its own while the next one fills, so that decoding and
// writing overlap: there each feed is checked (a sample that is not finite
// is written as 0 and counted) and measured (peak, energy, clipped
// samples), then interleaved into one buffer, or written feed by feed to
// one file each when the feeds are split; a write's failure is told at the
// next flush. The measurements are whole once finish() has returned.
#pragma once

#include <future>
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

    // Takes n frames of every feed (feed[s], n samples each); `at` is the
    // first frame's number in the output, `stats` where the writer counts
    // what it checks and measures (kept until finish()).
    void add(float* const* feed, int n, long at, std::vector<OutputStats>& stats);
    int room() const { return capacity - held; }
    // Starts writing what it holds (one file, or one per feed when split)
    // once the write before has ended; false, with the reason in *error,
    // when that write failed. The files stay the writer's until finish().
    bool flush(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error);
    // Writes what it holds and waits for every write to end; false, with the
    // reason in *error, when one failed.
    bool finish(std::vector<std::unique_ptr<PendingOutput>>& files, std::string* error);
    ~FeedBatch();

private:
    // The writer's: the checks and measurements of n frames of the feeds
    // held feed after feed, the first frame being number `at`.
    void check(float* feeds, int n, long at, std::vector<OutputStats>& stats) const;
    void interleave(const float* feeds, float* out, int n) const;
    // Waits for the write under way, if any: false with its reason.
    bool written(std::string* error);
    bool write(std::vector<std::unique_ptr<PendingOutput>>& files, int n, long at,
               std::vector<OutputStats>& stats, std::string* error);

    int outputs;
    bool split;
    int capacity;
    int held = 0;
    long heldFrom = 0;                             // the output frame of data's first
    std::vector<OutputStats>* heldStats = nullptr;  // where data's measurements go
    std::vector<float> data;         // feed after feed of capacity frames
    std::vector<float> sending;      // what the write under way writes, the same way
    std::vector<float> interleaved;  // the writer's: sending interleaved for one file
    std::future<bool> writing;
    std::string writeError;
};

}  // namespace kivrender
