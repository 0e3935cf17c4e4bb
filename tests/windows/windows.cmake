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
# vokcolor.exe as `make windows` builds it: this project in a tree of its own
# with the Windows toolchain, built again with each build of this one.
include(ExternalProject)
ExternalProject_Add(vok_windows_tool
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${vok_windows_dir}/tool
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-x64.cmake
             -DVOKCOLOR_WERROR=${VOKCOLOR_WERROR} -DCMAKE_RULE_MESSAGES=OFF
  BUILD_BYPRODUCTS ${vok_windows_dir}/tool/vokcolor.exe
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
add_custom_command(
  OUTPUT ${vok_windows_dir}/driver.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vok_windows_dir}
  COMMAND ${VOK_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra $<$<BOOL:${VOKCOLOR_WERROR}>:-Werror> -municode -static -s
          ${CMAKE_CURRENT_LIST_DIR}/driver.cpp -o ${vok_windows_dir}/driver.exe
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  COMMENT "Building the Windows suite's driver"
  VERBATIM)
add_custom_target(vok_windows_programs ALL DEPENDS ${vok_windows_dir}/driver.exe)
add_dependencies(vok_windows_programs vok_windows_tool)

set(vok_wine_prefix ${vok_windows_dir}/wine-prefix)
add_executable(vok_windows_suite ${CMAKE_CURRENT_LIST_DIR}/windows_suite_test.cpp)
target_compile_definitions(vok_windows_suite PRIVATE
  VOK_WINDOWS_TOOL="${vok_windows_dir}/tool/vokcolor.exe"
  VOK_WINDOWS_DRIVER="${vok_windows_dir}/driver.exe"
  VOK_WINDOWS_RUNS="${CMAKE_CURRENT_BINARY_DIR}/windows-runs"
  VOK_WINEPREFIX="${vok_wine_prefix}"
  VOK_WINE="${VOK_WINE}"
  VOK_WINESERVER="${VOK_WINESERVER}")
target_link_libraries(vok_windows_suite PRIVATE vok_expected GTest::gtest GTest::gtest_main)
add_dependencies(vok_windows_suite vok_windows_programs)
# One prefix and one wineserver for all the scenarios: made (the first time)
# and started before them, stopped after.
set(vok_wine_script ${CMAKE_CURRENT_LIST_DIR}/wine.sh)
add_test(NAME WindowsWineStart COMMAND sh ${vok_wine_script} start ${vok_wine_prefix} ${VOK_WINE} ${VOK_WINESERVER})
add_test(NAME WindowsWineStop COMMAND sh ${vok_wine_script} stop ${vok_wine_prefix} ${VOK_WINE} ${VOK_WINESERVER})
set_tests_properties(WindowsWineStart PROPERTIES FIXTURES_SETUP vok_wine LABELS windows TIMEOUT 120)
set_tests_properties(WindowsWineStop PROPERTIES FIXTURES_CLEANUP vok_wine LABELS windows)
gtest_discover_tests(vok_windows_suite DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 90 LABELS windows FIXTURES_REQUIRED vok_wine)

# The 32-bit program (i686-w64-mingw32), played by the same scenarios under
# 32-bit wine, in a prefix of its own made with it, where both are installed
# (Debian: g++-mingw-w64-i686 wine32).
find_program(VOK_MINGW32_CXX i686-w64-mingw32-g++ NO_CMAKE_SYSTEM_PATH)
find_file(VOK_WINE32_LOADER wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)
if(NOT (VOK_MINGW32_CXX AND VOK_WINE32_LOADER))
  vok_not_run(Windows32Suite "the 32-bit Windows suite needs i686-w64-mingw32-g++ and 32-bit wine (Debian: g++-mingw-w64-i686 wine32)"
              LABELS windows)
  vok_look_again("g++-mingw-w64-i686 wine32")
  return()
endif()
ExternalProject_Add(vok_windows32_tool
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${vok_windows_dir}/tool32
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-x86.cmake
             -DVOKCOLOR_WERROR=${VOKCOLOR_WERROR} -DCMAKE_RULE_MESSAGES=OFF
  BUILD_BYPRODUCTS ${vok_windows_dir}/tool32/vokcolor.exe
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
set(vok_wine32_prefix ${vok_windows_dir}/wine32-prefix)
add_executable(vok_windows32_suite ${CMAKE_CURRENT_LIST_DIR}/windows_suite_test.cpp)
target_compile_definitions(vok_windows32_suite PRIVATE
  VOK_WINDOWS_TOOL="${vok_windows_dir}/tool32/vokcolor.exe"
  VOK_WINDOWS_DRIVER="${vok_windows_dir}/driver.exe"
  VOK_WINDOWS_RUNS="${CMAKE_CURRENT_BINARY_DIR}/windows32-runs"
  VOK_WINEPREFIX="${vok_wine32_prefix}"
  VOK_WINE="${VOK_WINE}"
  VOK_WINESERVER="${VOK_WINESERVER}")
target_link_libraries(vok_windows32_suite PRIVATE vok_expected GTest::gtest GTest::gtest_main)
add_dependencies(vok_windows32_suite vok_windows_programs vok_windows32_tool)
add_test(NAME Windows32WineStart COMMAND sh ${vok_wine_script} start ${vok_wine32_prefix} ${VOK_WINE} ${VOK_WINESERVER})
add_test(NAME Windows32WineStop COMMAND sh ${vok_wine_script} stop ${vok_wine32_prefix} ${VOK_WINE} ${VOK_WINESERVER})
set_tests_properties(Windows32WineStart PROPERTIES FIXTURES_SETUP vok_wine32 LABELS windows TIMEOUT 120)
set_tests_properties(Windows32WineStop PROPERTIES FIXTURES_CLEANUP vok_wine32 LABELS windows)
gtest_discover_tests(vok_windows32_suite TEST_PREFIX "x86:" DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 90 LABELS windows FIXTURES_REQUIRED vok_wine32)
