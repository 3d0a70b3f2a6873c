# Dialog templates: krt_add_dialogs(TARGET <lib> SOURCES <a.dlg> ...)
# compiles the sources with krt_dlgc into one C++ file added to <lib>; the
# library registers the templates as RT_DIALOG resources when it loads.
include_guard(GLOBAL)

if(NOT TARGET krt_dlgc)
  add_executable(krt_dlgc ${CMAKE_CURRENT_LIST_DIR}/dlgc.cpp)
  target_link_libraries(krt_dlgc PRIVATE platform)
endif()

function(krt_add_dialogs)
  cmake_parse_arguments(D "" "TARGET" "SOURCES" ${ARGN})
  set(_abs)
  foreach(s ${D_SOURCES})
    get_filename_component(a ${s} ABSOLUTE)
    list(APPEND _abs ${a})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${D_TARGET}_dialogs.cpp)
  add_custom_command(OUTPUT ${_out}
                     COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:krt_dlgc> -o ${_out} ${_abs}
                     DEPENDS krt_dlgc ${_abs}
                     COMMENT "Compiling dialog templates for ${D_TARGET}"
                     VERBATIM)
  target_sources(${D_TARGET} PRIVATE ${_out})
endfunction()
