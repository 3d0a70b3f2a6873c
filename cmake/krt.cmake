# Helpers shared by every folder's CMakeLists.txt.

# krt_add_gtest(NAME <test> [DIR <folder with tests/>] [SOURCES ...] [LIBS ...])
# Builds one GoogleTest executable from <DIR>/tests/*.cpp (or SOURCES) and
# registers it with ctest. KRT_ROOT points at a fresh folder for every test
# program, so no test sees state another left behind.
function(krt_add_gtest)
  cmake_parse_arguments(T "" "NAME;DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs ${T_SOURCES})
  if(NOT srcs)
    file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/tests/*.cpp)
  endif()
  # testenv.cpp: a program run without ctest's variables names them and fails.
  add_executable(${T_NAME} ${srcs} ${CMAKE_SOURCE_DIR}/cmake/testenv.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${T_NAME}
           COMMAND ${CMAKE_COMMAND} -E env
             KRT_ROOT=${CMAKE_BINARY_DIR}/test-root/${T_NAME}
             KRT_DRIVER_DIR=${KRT_LIB_DIR}
             KRT_TEST_DATA=${T_DIR}/tests/data
             ${CMAKE_SOURCE_DIR}/cmake/fresh-root.sh ${CMAKE_BINARY_DIR}/test-root/${T_NAME}
             $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
endfunction()

# krt_add_bench(NAME <bench> SOURCES ... [LIBS ...])
function(krt_add_bench)
  if(NOT KRT_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# krt_add_fuzz(NAME <fuzzer> SOURCES ... [LIBS ...])
# libFuzzer targets build only in a clang configuration with KRT_FUZZ on.
function(krt_add_fuzz)
  if(NOT KRT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY KRT_FUZZ_TARGETS ${F_NAME})
endfunction()
