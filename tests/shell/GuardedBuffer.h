// A host buffer of an exact size with a page that can be neither read nor
// written right after its last byte: a plug-in that writes or reads one
// byte too many faults at that access, instead of quietly spoiling the
// memory beside it. The bytes before the buffer, in its own pages, are
// filled and can be checked.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

class GuardedBuffer {
public:
    static constexpr unsigned char kFill = 0xA5;

    explicit GuardedBuffer(std::size_t bytes) : size_(bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        open_ = (bytes / page + 1) * page;  // room for the buffer and a filled margin
        mapped_ = open_ + page;
        void* m =
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error("no memory for a guarded buffer");
        mapping_ = static_cast<unsigned char*>(m);
        if (mprotect(mapping_ + open_, page, PROT_NONE) != 0) {
            munmap(mapping_, mapped_);
            throw std::runtime_error("cannot protect a guard page");
        }
        fill();
    }
    ~GuardedBuffer() { munmap(mapping_, mapped_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* data() { return reinterpret_cast<char*>(mapping_ + open_ - size_); }
    // The buffer as a record of exactly its size (aligned: the buffer ends
    // at a page boundary, and a record's size is a multiple of its alignment).
    template <typename Record>
    Record* as()
    {
        return reinterpret_cast<Record*>(data());
    }
    std::size_t size() const { return size_; }

    // Fills the buffer and the margin before it.
    void fill() { std::memset(mapping_, kFill, open_); }
    // A text of exactly the buffer's size, the terminator in its last byte
    // (or, unterminated, none at all).
    void holdText(char c, bool terminated)
    {
        std::memset(data(), c, size_);
        if (terminated)
            data()[size_ - 1] = '\0';
    }
    bool marginIntact() const
    {
        for (const unsigned char* p = mapping_; p < mapping_ + open_ - size_; ++p)
            if (*p != kFill)
                return false;
        return true;
    }
    bool written() const
    {
        for (const unsigned char* p = mapping_ + open_ - size_; p < mapping_ + open_; ++p)
            if (*p != kFill)
                return true;
        return false;
    }
    bool terminated() const
    {
        return std::memchr(mapping_ + open_ - size_, '\0', size_) != nullptr;
    }

private:
    std::size_t size_;
    std::size_t open_ = 0;
    std::size_t mapped_ = 0;
    unsigned char* mapping_ = nullptr;
};
