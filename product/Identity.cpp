/*
 * Turns the build's version macros into one number and a text.
 */
#include "Identity.h"

namespace product {

std::int32_t vendorVersion()
{
    return KIV_VERSION_MAJOR * 1000 + KIV_VERSION_MINOR * 100 + KIV_VERSION_PATCH;
}

const char* versionText() { return KIV_VERSION_TEXT; }

}  // namespace product
