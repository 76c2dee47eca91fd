/*
 * Turns a RigChunk into one run of bytes and back. encodeChunk appends the fields in a fixed order
 * through the put functions, and decodeChunk walks the same order with a Reader that checks what
 * is left before it reads. The first field that fails ends the decoding with a reason, so a caller
 * gets a whole chunk or none. A change of the order or of a field's width has to be made on both
 * sides.
 */
#include "RigVstChunk.h"

#include <cmath>
#include <cstring>

namespace vstrig {

namespace {

constexpr char kMagic[4] = {'K', 'R', 'D', 'C'};
constexpr std::uint32_t kVersion = 1;
// More values than the table holds are refused: a chunk of a later edition
// is not taken in part.
constexpr std::uint32_t kMaxValues = 64;

void putWord(std::vector<char>& out, std::uint32_t w)
{
    // Shifts, not a copy of memory, set the byte order, so it is the same on any processor:
    // 0x01020304 goes out as 04 03 02 01.
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<char>((w >> (8 * b)) & 0xffu));
}

void putMask(std::vector<char>& out, std::uint64_t mask)
{
    putWord(out, static_cast<std::uint32_t>(mask & 0xffffffffu));
    putWord(out, static_cast<std::uint32_t>(mask >> 32));
}

void putText(std::vector<char>& out, const std::string& s)
{
    putWord(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

class Reader {
public:
    Reader(const unsigned char* d, std::size_t n) : data(d), size(n) {}
    bool word(std::uint32_t& w)
    {
        // at never passes size, so this subtraction can't wrap below zero.
        if (size - at < 4)
            return false;
        w = 0;
        for (int b = 0; b < 4; ++b)
            w |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(b)]) << (8 * b);
        at += 4;
        return true;
    }
    bool mask(std::uint64_t& m)
    {
        std::uint32_t low = 0, high = 0;
        if (!word(low) || !word(high))
            return false;
        m = low | (static_cast<std::uint64_t>(high) << 32);
        return true;
    }
    bool text(std::string& s)
    {
        std::uint32_t n = 0;
        // The length is held against the bytes left before any text is copied, so a length of four
        // billion in a short chunk is refused without being allocated.
        if (!word(n) || size - at < n)
            return false;
        s.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
    bool bytes(const char* want, std::size_t n)
    {
        if (size - at < n || std::memcmp(data + at, want, n) != 0)
            return false;
        at += n;
        return true;
    }
    bool atEnd() const { return at == size; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

std::optional<RigChunk> refuse(std::string* why, const char* reason)
{
    // why may be null, for a caller that wants no reason.
    if (why)
        *why = std::string("the saved state is refused: ") + reason;
    return std::nullopt;
}

}  // namespace

std::vector<char> encodeChunk(const RigChunk& chunk)
{
    std::vector<char> out(kMagic, kMagic + 4);
    putWord(out, kVersion);
    putWord(out, static_cast<std::uint32_t>(chunk.values.size()));
    for (float v : chunk.values) {
        std::uint32_t w = 0;
        // The bits go out unchanged, so 1.0f is written as the word 0x3f800000 and comes back
        // exactly.
        std::memcpy(&w, &v, sizeof w);
        putWord(out, w);
    }
    putMask(out, chunk.mute);
    putMask(out, chunk.solo);
    putText(out, chunk.origin);
    putText(out, chunk.text);
    return out;
}

std::optional<RigChunk> decodeChunk(const void* data, std::size_t size, std::string* why)
{
    if (!data || size == 0)
        return refuse(why, "it is empty");
    if (size > kMaxChunkBytes)
        return refuse(why, "it is larger than any this plug-in writes");
    Reader in(static_cast<const unsigned char*>(data), size);
    if (!in.bytes(kMagic, sizeof kMagic))
        return refuse(why, "it is not this plug-in's");
    std::uint32_t version = 0, count = 0;
    if (!in.word(version) || version != kVersion)
        return refuse(why, "it was saved by another version of this plug-in");
    if (!in.word(count) || count > kMaxValues)
        return refuse(why, "its count of values is out of range");
    RigChunk chunk;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t w = 0;
        if (!in.word(w))
            return refuse(why, "it is cut short");
        float v = 0.0f;
        std::memcpy(&v, &w, sizeof v);
        // Written as a negated range because a NaN fails both comparisons: v < 0 || v > 1 would
        // let it through.
        if (!(v >= 0.0f && v <= 1.0f))
            return refuse(why, "a value is not a number within 0 to 1");
        chunk.values.push_back(v);
    }
    if (!in.mask(chunk.mute) || !in.mask(chunk.solo) || !in.text(chunk.origin) ||
        !in.text(chunk.text))
        return refuse(why, "it is cut short");
    if (!in.atEnd())
        return refuse(why, "it has bytes after its end");
    return chunk;
}

}  // namespace vstrig
