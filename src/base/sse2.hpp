// Whether the byte scans take sixteen bytes at a step with SSE2: wherever the compiler offers
// it, unless the build asks for the portable scans, which a test build does so that they are
// tested too.
#pragma once

#if defined(__SSE2__) && !defined(FANFOLDR_PORTABLE_SCANS)
#define FANFOLDR_SSE2 1
#include <emmintrin.h>
#endif
