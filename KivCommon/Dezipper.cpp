#include "Dezipper.h"

// The smoother is small enough to live in its header; this unit keeps the
// library's one-pair-per-concept layout.
static_assert(sizeof(DeZipper) == 3 * sizeof(float));
