# The oracle every suite checks against: the expected screen, the editor's
# rules, the target's layout, the keys, the palettes and the terminal model.
if(NOT TARGET vok_expected)
  set(vok_oracle_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(vok_expected STATIC
    ${vok_oracle_dir}/expected_screen.cpp
    ${vok_oracle_dir}/editor_model.cpp
    ${vok_oracle_dir}/endings.cpp
    ${vok_oracle_dir}/keys.cpp
    ${vok_oracle_dir}/palette.cpp
    ${vok_oracle_dir}/pointer_rules.cpp
    ${vok_oracle_dir}/target_layout.cpp
    ${vok_oracle_dir}/terminal_model.cpp)
  target_include_directories(vok_expected PUBLIC ${vok_oracle_dir})
endif()
