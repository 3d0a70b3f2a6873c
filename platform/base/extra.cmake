# A tiny library for the module tests: loaded as "krttestmod.dll" from the
# driver directory (the build's lib folder), it registers resources from its
# constructor and reports its own module handle.
add_library(krttestmod SHARED ${CMAKE_CURRENT_LIST_DIR}/tests/testlib/krttestmod.cpp)
target_link_libraries(krttestmod PRIVATE platform)
if(TARGET platform_base_tests)
  add_dependencies(platform_base_tests krttestmod)
endif()
