# The UI tests carry the test dialog templates as resources.
include(${CMAKE_SOURCE_DIR}/resources/dlgc/dlgc.cmake)
if(TARGET platform_ui_tests)
  file(GLOB _test_dialogs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/dialogs/*.dlg)
  krt_add_dialogs(TARGET platform_ui_tests SOURCES ${_test_dialogs})
endif()
if(TARGET platform_ui_tests)
  # The compiler's refusals are tested by running it.
  target_compile_definitions(platform_ui_tests PRIVATE KRT_DLGC_PATH="$<TARGET_FILE:krt_dlgc>")
  add_dependencies(platform_ui_tests krt_dlgc)
endif()
krt_add_fuzz(NAME fuzz_dlgtemplate SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_dlgtemplate.cpp LIBS platform)
