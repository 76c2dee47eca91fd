// The latest accepted design of one filter group, handed from the threads
// that change settings to the audio thread, which alone touches the filters.
//
// Every setter call takes a stamp, its place in the order of all setter
// calls. A setter that re-designs a group publishes the values that the design
// needs together with its stamp; the audio thread designs from the record with
// the highest stamp. Each value travels with the stamp in one 64-bit word,
// and a word is only ever replaced by one with a later stamp, so once every
// publisher has finished every word holds the latest record. A record is
// taken only when all its words carry the same stamp: values from different
// setter calls are never mixed into one design. While a publisher is between
// its words the audio thread keeps its design and looks again at the next
// block. No lock, no allocation, on either side.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

// What a look at a slot found. fresh: a whole record other than the one the
// caller has. same: no such record (or none published yet). torn: a
// publisher is between its words.
enum class DesignTaken { same, fresh, torn };

template <int N>
class DesignSlot {
public:
    using Values = std::array<float, N>;

    // Any thread.
    void publish(std::uint32_t stamp, const Values& values)
    {
        for (int i = 0; i < N; ++i) {
            const std::uint64_t word = pack(stamp, values[static_cast<std::size_t>(i)]);
            std::uint64_t old = words[i].load(std::memory_order_relaxed);
            while (later(stamp, stampOf(old)) &&
                   !words[i].compare_exchange_weak(old, word, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
            }
        }
    }

    // fresh: the record with the latest stamp, whole and other than the one
    // whose stamp is `have`, is now in values and its stamp in `have`.
    DesignTaken take(std::uint32_t& have, Values& values) const
    {
        std::uint64_t w[N];
        for (int i = 0; i < N; ++i)
            w[i] = words[i].load(std::memory_order_acquire);
        const std::uint32_t stamp = stampOf(w[0]);
        for (int i = 1; i < N; ++i)
            if (stampOf(w[i]) != stamp)
                return DesignTaken::torn;
        if (stamp == have || stamp == 0)
            return DesignTaken::same;
        for (int i = 0; i < N; ++i)
            values[static_cast<std::size_t>(i)] = std::bit_cast<float>(static_cast<std::uint32_t>(w[i]));
        have = stamp;
        return DesignTaken::fresh;
    }

    // Stamp 0 is "nothing published"; stamps that wrap around compare by
    // their distance, as serial numbers do.
    static bool later(std::uint32_t a, std::uint32_t b)
    {
        return b == 0 || static_cast<std::int32_t>(a - b) > 0;
    }

private:
    static std::uint64_t pack(std::uint32_t stamp, float v)
    {
        return static_cast<std::uint64_t>(stamp) << 32 | std::bit_cast<std::uint32_t>(v);
    }
    static std::uint32_t stampOf(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 32); }

    std::atomic<std::uint64_t> words[N] = {};
};
