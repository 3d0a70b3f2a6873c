# libFuzzer targets of the settings library (clang fuzz build only).
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
