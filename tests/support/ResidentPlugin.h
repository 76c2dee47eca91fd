// In a sanitized run a plug-in file named here stays loaded for the whole
// process. The leak checker can tell what a library holds only while it is
// loaded, and the libraries behind a plug-in (cairo's and fontconfig's
// caches, the allocations of FFTW's and the HRTF readers' start-up) hold
// memory for as long as they are loaded: resident, they are what they are in
// a program that links them itself. Outside sanitized runs this does nothing.
#pragma once

#include <dlfcn.h>

inline void* residentWhenSanitized([[maybe_unused]] const char* path)
{
#ifdef KIV_SANITIZED
    return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
    return nullptr;
#endif
}
