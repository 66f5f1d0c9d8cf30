// For libraries preloaded into pixgrid: telling the program's own SDL calls
// from those SDL makes to itself.
#pragma once
#include <dlfcn.h>

// True when the call comes from inside the library that defines `real`:
// classic SDL calls its own SDL_LockSurface from SDL_FillRect and its blits,
// and its own SDL_ListModes from SDL_SetVideoMode. Those calls are passed
// through uncounted, so that faults and counts hit the program's calls on
// both SDL builds.
inline bool called_from_within(const void *return_address, const void *real)
{
    Dl_info caller;
    Dl_info callee;
    if (!dladdr(return_address, &caller) || !dladdr(real, &callee))
        return false;
    return caller.dli_fbase == callee.dli_fbase;
}
