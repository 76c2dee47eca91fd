// Samples that are not numbers (NaN) or are infinite: counted per channel
// and replaced by 0, so that neither the decoder's filters nor a file ever
// holds them.
#pragma once

#include <cstddef>
#include <vector>

namespace kivrender {

struct NonFinite {
    long count = 0;
    long firstFrame = -1;  // -1: none
    void add(long n, long first);
};

// Whether any of n samples is not finite: a quick look, in vectors, that
// leaves the sample-by-sample work to the rare blocks that need it.
bool anyNonFinite(const float* samples, std::size_t n);

// Replaces every non-finite sample of `frames` interleaved frames of
// `counts.size()` channels by 0, counting them; `frame` is the first frame's
// number in the whole file.
void zeroNonFinite(float* interleaved, int frames, long frame, std::vector<NonFinite>& counts);

// The same for one channel's samples.
void zeroNonFinite(float* samples, int frames, long frame, NonFinite& count);

// All channels' counts together.
NonFinite total(const std::vector<NonFinite>& counts);

}  // namespace kivrender
