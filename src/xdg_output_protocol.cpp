// The xdg-output interfaces, from the code that wayland-scanner generates
// (cmake/xdg_output.cmake). Compiled as C++, the interfaces need the
// header's extern declarations first to be seen from other files; GCC then
// ignores the generated code's visibility attribute, which is harmless in a
// static library linked into one program.
#include "xdg-output-unstable-v1-client-protocol.h"

#pragma GCC diagnostic ignored "-Wattributes"
#include "xdg-output-unstable-v1-protocol.c"
