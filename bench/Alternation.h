// Two workloads measured in alternation: a batch of blocks of the one, then
// a batch of the other, timed on the steady clock, over and over, so that
// whatever else the machine does falls on both alike. Reported as counters:
// each one's median time per frame, and the median ratio of a batch of the
// second to the batch of the first before it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace benchjob {

constexpr int kPairedBatch = 16;

// first() and second() each process one block of `frames` frames.
template <class First, class Second>
void alternate(benchmark::State& state, int frames, First first, Second second,
               const std::string& firstName, const std::string& secondName)
{
    std::vector<double> firstNs, secondNs, ratios;
    firstNs.reserve(1 << 18);
    secondNs.reserve(1 << 18);
    ratios.reserve(1 << 18);
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int k = 0; k < kPairedBatch; ++k) {
            first();
            benchmark::ClobberMemory();
        }
        const auto t1 = clock::now();
        for (int k = 0; k < kPairedBatch; ++k) {
            second();
            benchmark::ClobberMemory();
        }
        const auto t2 = clock::now();
        const double a = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double b = std::chrono::duration<double, std::nano>(t2 - t1).count();
        if (firstNs.size() < firstNs.capacity()) {
            firstNs.push_back(a);
            secondNs.push_back(b);
            ratios.push_back(b / a);
        }
    }
    const auto median = [](std::vector<double>& v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double perBatch = static_cast<double>(kPairedBatch) * frames;
    state.counters[firstName] = median(firstNs) / perBatch;
    state.counters[secondName] = median(secondNs) / perBatch;
    state.counters["ratio"] = median(ratios);
    state.SetItemsProcessed(state.iterations() * 2 * kPairedBatch * frames);
}

}  // namespace benchjob
