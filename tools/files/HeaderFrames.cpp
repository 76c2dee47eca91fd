#include "HeaderFrames.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kivrender {

namespace {

constexpr int kMaxChunks = 1000;  // a header with more is not followed further

bool readAt(int fd, std::int64_t at, unsigned char* to, std::size_t n)
{
    return at >= 0 && ::pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

std::uint64_t little(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t big(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

int sampleBytes(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// Walks chunks of a four-letter id and a size from `at` on, for the first
// chunk named `id`: its size and the offset of its body.
struct Chunk {
    std::uint64_t size;
    std::int64_t body;
};

std::optional<Chunk> findChunk(int fd, std::int64_t at, const char* id, bool bigEndian, int sizeBytes)
{
    unsigned char head[12];
    const int headBytes = 4 + sizeBytes;
    for (int n = 0; n < kMaxChunks && readAt(fd, at, head, static_cast<std::size_t>(headBytes)); ++n) {
        const std::uint64_t size = bigEndian ? big(head + 4, sizeBytes) : little(head + 4, sizeBytes);
        if (std::memcmp(head, id, 4) == 0)
            return Chunk{size, at + headBytes};
        if (size > static_cast<std::uint64_t>(INT64_MAX / 2))
            return std::nullopt;
        at += headBytes + static_cast<std::int64_t>(size) + static_cast<std::int64_t>(size & 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> dataBytes(int fd, int major)
{
    unsigned char h[40];
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: {
        if (!readAt(fd, 0, h, 12))
            return std::nullopt;
        const bool rifx = std::memcmp(h, "RIFX", 4) == 0;
        const auto data = findChunk(fd, 12, "data", rifx, 4);
        // 0 and 0xffffffff stand in for a size that a writer to a pipe cannot know.
        if (!data || data->size == 0 || data->size == 0xffffffffu)
            return std::nullopt;
        return data->size;
    }
    case SF_FORMAT_RF64:  // the sizes of the ds64 chunk that follows the header
        if (!readAt(fd, 12, h, 24) || std::memcmp(h, "ds64", 4) != 0)
            return std::nullopt;
        return little(h + 16, 8) != ~std::uint64_t{0} ? std::optional(little(h + 16, 8)) : std::nullopt;
    case SF_FORMAT_W64: {  // chunks of a 16-byte GUID and a size that counts the 24 bytes of both
        for (std::int64_t at = 40, n = 0; n < kMaxChunks && readAt(fd, at, h, 24); ++n) {
            const std::uint64_t size = little(h + 16, 8);
            if (size < 24 || size > static_cast<std::uint64_t>(INT64_MAX / 2))
                return std::nullopt;
            if (std::memcmp(h, "data", 4) == 0)
                return size - 24;
            at += static_cast<std::int64_t>((size + 7) & ~std::uint64_t{7});
        }
        return std::nullopt;
    }
    case SF_FORMAT_CAF: {  // sizes of 8 bytes; -1: up to the end of the file
        const auto data = findChunk(fd, 8, "data", true, 8);
        if (!data || data->size == ~std::uint64_t{0} || data->size < 4)
            return std::nullopt;
        return data->size - 4;  // after the edit count
    }
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<sf_count_t> promisedFrames(int fd, const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_FLAC)  // the stream header's count, 0 when unknown
        return info.frames > 0 ? std::optional(info.frames) : std::nullopt;
    if (major == SF_FORMAT_AIFF) {  // the COMM chunk states the frames
        unsigned char h[6];
        const auto comm = findChunk(fd, 12, "COMM", true, 4);
        if (!comm || !readAt(fd, comm->body, h, sizeof h))
            return std::nullopt;
        return static_cast<sf_count_t>(big(h + 2, 4));
    }
    const int frameBytes = sampleBytes(info.format) * info.channels;
    const auto bytes = dataBytes(fd, major);
    if (frameBytes <= 0 || !bytes)
        return std::nullopt;
    return static_cast<sf_count_t>(*bytes / static_cast<std::uint64_t>(frameBytes));
}

}  // namespace kivrender
