// Convolution of N inputs with a filter per input and output, summed per
// output: the binaural decoder's filter per component and ear. No latency
// beyond the host's block, for any block length, one frame included:
//   - the first kPartition taps of every filter run directly, frame by
//     frame, on the input as it arrives;
//   - the rest runs in the frequency domain in uniform partitions of
//     kPartition taps (overlap-save, FFT of twice that, a frequency-domain
//     delay line per input). A partition's taps act only on inputs at least
//     kPartition frames old, so when a chunk of kPartition input frames is
//     complete, the tail's share of the next kPartition output frames is
//     known: it is computed then, and added frame by frame as they go out.
// The host's block is cut at the chunk boundaries, so a long block runs
// chunk by chunk and a short one waits for nothing.
//
// FFTW3 in single precision; plans are made in prepare() under a lock (its
// planner is not thread-safe) with FFTW_ESTIMATE, so that every process on
// a machine picks the same algorithm and renders the same bits; process()
// uses FFTW's new-array execution, which is. prepare() allocates and may
// throw; process() neither allocates, locks nor throws.
#pragma once

#include <memory>

namespace kivrig {

class PartitionedConvolution {
public:
    static constexpr int kPartition = 64;
    static constexpr int kMaxInputs = 16, kMaxOutputs = 2;

    PartitionedConvolution();
    ~PartitionedConvolution();
    PartitionedConvolution(const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator=(const PartitionedConvolution&) = delete;

    // firs: outputs x inputs filters of `length` taps each, filter (o, i)
    // at firs + (o * inputs + i) * length. RigError when a count or the
    // length is out of range.
    void prepare(int inputs, int outputs, const float* firs, int length);
    void reset();  // silence in every filter's memory
    // in: inputs() buffers, out: outputs() buffers of n frames (any n); an
    // output may share memory with an input.
    void process(const float* const* in, float* const* out, int n);

    int inputs() const { return ins; }
    int outputs() const { return outs; }
    int latency() const { return 0; }

private:
    struct Buffers;
    void direct(int first, int m, float* const* out) const;
    void chunkDone();

    std::unique_ptr<Buffers> buf;
    int ins = 0, outs = 0, length = 0, parts = 0;  // parts: the tail's partitions
    int fill = 0;                                  // frames of the current chunk so far
    int newest = 0;                                // the delay line's slot of the latest chunk
};

}  // namespace kivrig
