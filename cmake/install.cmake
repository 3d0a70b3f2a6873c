# make install / cmake --install: the tools into PREFIX/bin with a manual
# page each, and everything they load or read beside each other, so that
# the installed tree works wherever it is put:
#   bin/                 krtprint, krtdecode, krtsetup
#   lib/krt/             the driver directory: libplatform, the deliverables,
#                        the outside modules and programs, the tag store's
#                        shipped definitions; libplatform takes the folder it
#                        is loaded from as the driver directory, and the
#                        programs find it through their RPATH
#   share/krt/fonts/     the barcode test fonts krtprint puts in a fresh
#                        state folder
#   share/man/man1/      the manual pages, made from each tool's --help
set(KRT_INSTALL_DRIVER_DIR lib/krt)

install(TARGETS krtprint krtdecode krtsetup RUNTIME DESTINATION bin)
install(TARGETS platform rendr351 rendr40 setup351 setup40 pdlgen95 bridge32 compstui htui formsvc tagstore umhelp32
        LIBRARY DESTINATION ${KRT_INSTALL_DRIVER_DIR})
# The replay program is found in the driver directory by bridge32, the
# status monitor where the registry names it.
install(TARGETS pgreplay statusmon RUNTIME DESTINATION ${KRT_INSTALL_DRIVER_DIR})
install(FILES ${KRT_LIB_DIR}/marklist.DAT ${KRT_LIB_DIR}/KRTMARK.BMP DESTINATION ${KRT_INSTALL_DRIVER_DIR})
# The NT 4.0 settings DLL loads its companions from the driver directory's
# "2" subfolder, which the spooler otherwise makes on first use: an
# installed driver directory is not the user's to write, so it is made here.
install(CODE "
  set(_sub \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KRT_INSTALL_DRIVER_DIR}/2\")
  file(MAKE_DIRECTORY \"\${_sub}\")
  foreach(_m libtagstore.so libformsvc.so)
    file(CREATE_LINK \"../\${_m}\" \"\${_sub}/\${_m}\" SYMBOLIC)
  endforeach()
")
install(DIRECTORY ${CMAKE_BINARY_DIR}/barfonts/ DESTINATION share/krt/fonts FILES_MATCHING PATTERN "*.ttf")

# The manual pages, from each tool's --help and --version (through
# manhelp.sh, which puts its usage lines in help2man's form).
find_program(KRT_HELP2MAN help2man REQUIRED)
set(KRT_MAN_DIR ${CMAKE_BINARY_DIR}/man/man1)
set(_pages)
foreach(_tool_name
        "krtprint;print page descriptions through the KRT printer drivers"
        "krtdecode;list a KRT printer job's commands and draw its pages"
        "krtsetup;play the KRT printer settings dialogs from a script")
  list(GET _tool_name 0 _tool)
  list(GET _tool_name 1 _name)
  add_custom_command(OUTPUT ${KRT_MAN_DIR}/${_tool}.1
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${KRT_MAN_DIR}
                     COMMAND ${CMAKE_COMMAND} -E env KRT_LANG=en KRT_MAN_TOOL=$<TARGET_FILE:${_tool}>
                             ${KRT_HELP2MAN} --no-info "--name=${_name}" --output=${KRT_MAN_DIR}/${_tool}.1
                             ${CMAKE_SOURCE_DIR}/cmake/manhelp.sh
                     DEPENDS ${_tool} ${CMAKE_SOURCE_DIR}/cmake/manhelp.sh
                     COMMENT "Making the manual page of ${_tool}" VERBATIM)
  list(APPEND _pages ${KRT_MAN_DIR}/${_tool}.1)
endforeach()
add_custom_target(krt_manpages ALL DEPENDS ${_pages})
install(FILES ${_pages} DESTINATION share/man/man1)
