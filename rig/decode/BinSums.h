// The products of the partitioned convolution's frequency domain: every
// output's sum, bin by bin, of chunks' spectra times filter partitions'
// spectra, all held split (real parts, then imaginary parts, a stride
// apart), four lanes to a vector or eight where the processor has AVX, the
// same bits either way. Real-time code: no allocation, lock or exception.
#pragma once

namespace kivrig {

// The terms of every output's spectral sum: term t is the spectrum of a
// chunk, xs[t], times output o's partition spectrum hs[o * count + t]; the
// sums go to acc, output after output, interleaved.
struct SumTerms {
    const float* const* xs;
    const float* const* hs;
    int count, stride;
    float* acc;
};

// Every output's sum (one or two outputs) in s.acc: each bin takes the
// terms one by one in their order.
void sumSpectra(const SumTerms& s, int outs);

}  // namespace kivrig
