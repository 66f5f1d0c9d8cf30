# Hardening as Debian builds its own packages (dpkg-buildflags with
# hardening=+all): a stack protector, position-independent code, the
# relocations read-only and bound at start-up, and fortified libc calls.
# PIXGRID_HARDEN (an option of the top CMakeLists.txt) turns it off.
if(PIXGRID_HARDEN)
  # For executables this gives -fPIE and, with policy CMP0083, -pie.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # The fortified calls need the optimiser to see the buffers' sizes; glibc
  # warns without it. ASan intercepts the same calls and loses track of the
  # checked versions, so a sanitizer build leaves them out.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT PIXGRID_SANITIZE)
    # -U first: some compilers already define it, and a second -D would warn.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
endif()
