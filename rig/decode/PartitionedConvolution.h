// Convolution of N inputs with a filter per input and output, summed per
// output: the binaural decoder's filter per component and ear. No latency
// beyond the host's block, for any block length, one frame included. The
// filters are cut into uniform partitions (64 taps unless asked for
// longer), each applied in the frequency domain (overlap-save, FFTs of
// twice the partition, a frequency-domain delay line per input), and the
// stream into chunks of a partition's length:
//   - a chunk that arrives whole (host blocks of a multiple of the
//     partition, or the whole chunks of any long block) runs entirely in
//     the frequency domain, every partition at once;
//   - a chunk that arrives in pieces runs its first partition directly,
//     frame by frame, as the input comes; the other partitions act only on
//     earlier chunks, so their share of the chunk is worked out in the
//     frequency domain when its first piece arrives.
// Either way each output frame leaves in the block its input came in.
// Blocks that are all multiples of the partition give the same bits
// whatever their lengths; a stream cut otherwise differs from that by
// rounding only.
//
// FFTW3 in single precision, in its interleaved layout (its vector code):
// two inputs' spectra from one complex transform, split into real and
// imaginary parts for the products, both outputs' sums in one pass; plans are
// made in prepare() under a lock (its planner is not thread-safe) with
// FFTW_ESTIMATE, so that every process on a machine picks the same
// algorithm and renders the same bits; process() uses FFTW's new-array
// execution, which is. prepare() allocates and may throw; process()
// neither allocates, locks nor throws.
#pragma once

#include <memory>

namespace kivrig {

class PartitionedConvolution {
public:
    static constexpr int kMinPartition = 64, kMaxPartition = 1024;
    static constexpr int kMaxInputs = 16, kMaxOutputs = 2;

    PartitionedConvolution();
    ~PartitionedConvolution();
    PartitionedConvolution(const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator=(const PartitionedConvolution&) = delete;

    // firs: outputs x inputs filters of `length` taps each, filter (o, i)
    // at firs + (o * inputs + i) * length. RigError when a count or the
    // length is out of range. partition: the frames of a partition, a power
    // of two from kMinPartition to kMaxPartition; the shortest costs least
    // for blocks that come in pieces, a longer one less for hosts whose
    // blocks are whole multiples of it (the plug-in picks it from the
    // host's block length).
    void prepare(int inputs, int outputs, const float* firs, int length,
                 int partition = kMinPartition);
    // The partition for blocks of `block` frames and filters of `length`
    // taps: the longest power of two that divides the block (so that every
    // chunk arrives whole, the same bits for any such blocks), no longer
    // than the filters need nor than kMaxPartition; kMinPartition where
    // none divides it.
    static int partitionFor(int block, int length);
    void reset();  // silence in every filter's memory
    // in: inputs() buffers, out: outputs() buffers of n frames (any n); an
    // output may share memory with an input.
    void process(const float* const* in, float* const* out, int n);

    int partition() const { return part; }
    int inputs() const { return ins; }
    int outputs() const { return outs; }
    int latency() const { return 0; }

private:
    struct Buffers;
    void direct(int first, int m, float* const* out) const;
    void spectralSum(int first, int now) const;
    const float* outputSum(int o) const;
    void tailOfChunk();
    void wholeChunk(float* const* out);
    void chunkDone();
    void pushSpectrum();
    void shiftHistory();

    std::unique_ptr<Buffers> buf;
    int ins = 0, outs = 0, length = 0,
        parts = 0;   // parts: the filters' partitions, the first included
    int fill = 0;    // frames of the current chunk so far
    int newest = 0;  // the delay line's slot of the latest spectrum
    int part = kMinPartition, fftSize = 2 * kMinPartition, stride = 0, spectrum = 0;
};

}  // namespace kivrig
