/*
 * Measures the text up to the capacity first, then copies it in one block and adds the terminator.
 */
#include "VstText.h"

#include <cstring>

namespace vsttext {

void copyText(char* dst, const char* src, std::size_t capacity)
{
    if (!dst || capacity == 0)
        return;
    std::size_t n = 0;
    if (src) {
        while (n + 1 < capacity && src[n] != '\0')
            ++n;
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

}  // namespace vsttext
