# The Debian toolchain's hardening, for every build and every target:
# fortified libc calls, a strong stack protector, stack-clash protection,
# control-flow protection where the target has it, position-independent
# executables and read-only relocations bound at start (full RELRO).
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "VELDRIN_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options(${flag})
  endif()
endforeach()

# Fortification needs the optimiser; AddressSanitizer does the same checks
# (and more) in its own way.
if(NOT VELDRIN_SANITIZE STREQUAL "address")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

add_link_options(-Wl,-z,relro -Wl,-z,now)
