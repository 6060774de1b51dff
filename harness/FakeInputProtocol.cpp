// The fake-input protocol's interface tables, which wayland-scanner writes as C.
// The header's extern "C" declarations come first so that the definitions
// keep C linkage when compiled as C++; the generated hidden-visibility mark
// then comes after a declaration without it, which GCC notes and ignores.
#include "fake-input-client-protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "fake-input-protocol.c"
#pragma GCC diagnostic pop
