# The web page: its keys checked on this host, and the page opened from
# disk in headless Chromium and played by the shared model's scenarios,
# where emscripten, node and chromium are installed.
add_executable(vok_web_keys_tests ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp ${PROJECT_SOURCE_DIR}/src/pc/web/keys.cpp)
target_include_directories(vok_web_keys_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vok_web_keys_tests PRIVATE vok_expected GTest::gtest GTest::gtest_main)
gtest_discover_tests(vok_web_keys_tests DISCOVERY_TIMEOUT 30)

if(CMAKE_CROSSCOMPILING)
  vok_not_run(WebSuite "${vok_other_cpu}" LABELS web)
  return()
endif()
find_program(VOK_EMCC emcc NO_CMAKE_SYSTEM_PATH)
find_program(VOK_NODE NAMES node nodejs NO_CMAKE_SYSTEM_PATH)
find_program(VOK_CHROMIUM NAMES chromium chromium-browser NO_CMAKE_SYSTEM_PATH)
if(NOT (VOK_EMCC AND VOK_NODE AND VOK_CHROMIUM))
  vok_not_run(WebSuite "the web suite needs emcc, node and chromium on PATH (Debian: emscripten nodejs chromium)"
              LABELS web)
  vok_look_again("emscripten nodejs chromium")
  return()
endif()

set(vok_web_dir ${CMAKE_CURRENT_BINARY_DIR}/web)
file(GLOB vok_web_inputs CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/control/* ${PROJECT_SOURCE_DIR}/src/console/*
  ${PROJECT_SOURCE_DIR}/src/editor/* ${PROJECT_SOURCE_DIR}/src/pc/pc.h
  ${PROJECT_SOURCE_DIR}/src/pc/emulated/* ${PROJECT_SOURCE_DIR}/src/pc/web/*
  ${PROJECT_SOURCE_DIR}/src/core-sources.txt)
add_custom_command(
  OUTPUT ${vok_web_dir}/index.html
  COMMAND ${CMAKE_COMMAND} -E env EMCC=${VOK_EMCC} WERROR=$<BOOL:${VOKCOLOR_WERROR}>
          sh ${PROJECT_SOURCE_DIR}/src/pc/web/build.sh ${vok_web_dir}
  DEPENDS ${vok_web_inputs}
  COMMENT "Building the web page"
  VERBATIM)
add_custom_target(vok_web_page ALL DEPENDS ${vok_web_dir}/index.html)

add_executable(vok_web_expected ${CMAKE_CURRENT_LIST_DIR}/expected_main.cpp)
target_link_libraries(vok_web_expected PRIVATE vok_expected)
add_test(NAME WebSuite
  COMMAND ${VOK_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_suite.mjs --chromium ${VOK_CHROMIUM}
          --page ${vok_web_dir}/index.html --oracle $<TARGET_FILE:vok_web_expected>
          --work ${CMAKE_CURRENT_BINARY_DIR}/web-runs)
set_tests_properties(WebSuite PROPERTIES LABELS web TIMEOUT 300)
