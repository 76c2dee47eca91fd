/*
 * Puts counting wrappers in front of the C allocator and the pthread mutex calls, each forwarding
 * to the real function. A test calls start(), runs the code under test and calls stop() on the
 * same thread, because both the switch and the tally are thread-local. Work done meanwhile by
 * other threads leaves the result alone.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

extern "C" {
// glibc's own entry points; looking malloc up with dlsym instead could recurse, as dlsym may
// allocate.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

thread_local bool counting = false;
thread_local rtcount::Counts counts;

inline void countAllocation()
{
    if (counting)
        ++counts.allocations;
}

}  // namespace

namespace rtcount {

void start()
{
    counts = Counts{};
    counting = true;
}

Counts stop()
{
    counting = false;
    return counts;
}

}  // namespace rtcount

extern "C" {

void* malloc(std::size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size)
{
    countAllocation();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size)
{
    // One call counts as one allocation, even if the block stays in place or shrinks.
    countAllocation();
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    countAllocation();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}

void free(void* p)
{
    // free(nullptr) releases nothing, so it is not counted.
    if (counting && p)
        ++counts.frees;
    __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* m)
{
    using Lock = int (*)(pthread_mutex_t*);
    // Looked up on the first call and kept; RTLD_NEXT skips this definition, which would otherwise
    // call itself.
    static Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++counts.locks;
    return next(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    using Lock = int (*)(pthread_mutex_t*);
    static Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    if (counting)
        ++counts.locks;
    return next(m);
}

}  // extern "C"
