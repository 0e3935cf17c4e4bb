# The Windows console build: its input records checked on this host, and
# vokcolor.exe played by a driver under wine, where MinGW-w64 and wine are
# installed.
add_executable(vok_windows_input_tests ${CMAKE_CURRENT_LIST_DIR}/input_test.cpp
  ${PROJECT_SOURCE_DIR}/src/pc/windows/input.cpp)
target_include_directories(vok_windows_input_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vok_windows_input_tests PRIVATE vok_expected GTest::gtest GTest::gtest_main)
gtest_discover_tests(vok_windows_input_tests DISCOVERY_TIMEOUT 30)

if(CMAKE_CROSSCOMPILING)
  vok_not_run(WindowsSuite "${vok_other_cpu}" LABELS windows)
  return()
endif()
find_program(VOK_MINGW_CXX x86_64-w64-mingw32-g++ NO_CMAKE_SYSTEM_PATH)
# Debian's wine64 has its loader and server off PATH.
find_program(VOK_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
find_program(VOK_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine)
if(NOT (VOK_MINGW_CXX AND VOK_WINE AND VOK_WINESERVER))
  vok_not_run(WindowsSuite "the Windows suite needs x86_64-w64-mingw32-g++ and wine (Debian: g++-mingw-w64-x86-64 wine64)"
              LABELS windows)
  vok_look_again("g++-mingw-w64-x86-64 wine64")
  return()
endif()

set(vok_windows_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(vok_windows_tests ${CMAKE_CURRENT_LIST_DIR})
add_custom_command(
  OUTPUT ${vok_windows_dir}/driver.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vok_windows_dir}
  COMMAND ${VOK_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra $<$<BOOL:${VOKCOLOR_WERROR}>:-Werror> -municode -static -s
          ${vok_windows_tests}/driver.cpp -o ${vok_windows_dir}/driver.exe
  DEPENDS ${vok_windows_tests}/driver.cpp
  COMMENT "Building the Windows suite's driver"
  VERBATIM)
add_custom_target(vok_windows_driver ALL DEPENDS ${vok_windows_dir}/driver.exe)

# One suite, NAME: vokcolor.exe as `make windows` builds it with TOOLCHAIN
# (this project in a tree of its own, built again with each build of this
# one), played by the scenarios under wine. One prefix and one wineserver
# for all its scenarios: made (the first time) and started before them,
# stopped after. TEST_PREFIX goes before the names of its tests.
include(ExternalProject)
function(vok_windows_suite name toolchain test_prefix)
  set(tool ${vok_windows_dir}/${name}-tool)
  set(prefix ${vok_windows_dir}/${name}-prefix)
  ExternalProject_Add(${name}_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${tool}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake
               -DVOKCOLOR_WERROR=${VOKCOLOR_WERROR} -DCMAKE_RULE_MESSAGES=OFF
    BUILD_BYPRODUCTS ${tool}/vokcolor.exe
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_executable(${name} ${vok_windows_tests}/windows_suite_test.cpp)
  target_compile_definitions(${name} PRIVATE
    VOK_WINDOWS_TOOL="${tool}/vokcolor.exe"
    VOK_WINDOWS_DRIVER="${vok_windows_dir}/driver.exe"
    VOK_WINDOWS_RUNS="${CMAKE_CURRENT_BINARY_DIR}/${name}-runs"
    VOK_WINEPREFIX="${prefix}"
    VOK_WINE="${VOK_WINE}"
    VOK_WINESERVER="${VOK_WINESERVER}")
  target_link_libraries(${name} PRIVATE vok_expected GTest::gtest GTest::gtest_main)
  add_dependencies(${name} vok_windows_driver ${name}_tool)
  set(wine sh ${vok_windows_tests}/wine.sh)
  add_test(NAME ${name}_wine_start COMMAND ${wine} start ${prefix} ${VOK_WINE} ${VOK_WINESERVER})
  add_test(NAME ${name}_wine_stop COMMAND ${wine} stop ${prefix} ${VOK_WINE} ${VOK_WINESERVER})
  set_tests_properties(${name}_wine_start PROPERTIES FIXTURES_SETUP ${name}_wine LABELS windows TIMEOUT 120)
  set_tests_properties(${name}_wine_stop PROPERTIES FIXTURES_CLEANUP ${name}_wine LABELS windows)
  gtest_discover_tests(${name} TEST_PREFIX "${test_prefix}" DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 90 LABELS windows FIXTURES_REQUIRED ${name}_wine)
endfunction()

vok_windows_suite(vok_windows_suite windows-x64 "")

# The 32-bit program (i686-w64-mingw32) under 32-bit wine, where both are
# installed; its prefix is made with 32-bit wine there.
find_program(VOK_MINGW32_CXX i686-w64-mingw32-g++ NO_CMAKE_SYSTEM_PATH)
find_file(VOK_WINE32_LOADER wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)
if(VOK_MINGW32_CXX AND VOK_WINE32_LOADER)
  vok_windows_suite(vok_windows32_suite windows-x86 "x86:")
else()
  vok_not_run(Windows32Suite "the 32-bit Windows suite needs i686-w64-mingw32-g++ and 32-bit wine (Debian: g++-mingw-w64-i686, and wine32 after dpkg --add-architecture i386 and apt-get update)"
              LABELS windows)
  vok_look_again("g++-mingw-w64-i686 wine32")
endif()
