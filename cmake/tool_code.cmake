# The tool's own code, alike with every toolchain: it throws nothing and
# asks no type at run time, so that it needs neither the unwinder nor the
# C++ library's run time, and it is linked to what it uses alone. Left to
# its defaults a toolchain may add both (clang on Linux links libstdc++,
# libm and libgcc_s whatever the program uses). The compiler's helpers (64-bit
# division on 32-bit CPUs) are linked in, not taken from libgcc_s, which a
# machine may not have.
include_guard(GLOBAL)
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--as-needed" VOK_LINKER_AS_NEEDED)

function(vok_tool_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND VOK_LINKER_AS_NEEDED)
    target_link_options(${target} PRIVATE "-Wl,--as-needed")
  endif()
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -static-libgcc)
  endif()
endfunction()
