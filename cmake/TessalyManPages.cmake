# The manual pages, written from the built programs' own help (packaging/man/write-man-pages.py) so
# that they always list what the programs accept; installed gzipped, as Debian keeps them.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter that writes the manual pages")
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "No Python 3 interpreter: the manual pages are not written")
  return()
endif()
set(_man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(_man_script ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man/write-man-pages.py)
set(_man_pages ${_man_dir}/tessaly-cli.1 ${_man_dir}/tessaly-cli.1.gz)
set(_man_arguments --cli $<TARGET_FILE:tessaly-cli>)
set(_man_depends tessaly-cli ${_man_script} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man/tessaly-cli.1.in)
if(TARGET tessaly)
  list(APPEND _man_pages ${_man_dir}/tessaly.1 ${_man_dir}/tessaly.1.gz)
  list(APPEND _man_arguments --dialog $<TARGET_FILE:tessaly>)
  list(APPEND _man_depends tessaly ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man/tessaly.1.in)
endif()
add_custom_command(OUTPUT ${_man_pages}
  COMMAND ${Python3_EXECUTABLE} ${_man_script} ${_man_arguments} --version ${PROJECT_VERSION}
    --docdir ${CMAKE_INSTALL_FULL_DATADIR}/doc/tessaly --out ${_man_dir}
  DEPENDS ${_man_depends}
  COMMENT "Writing the manual pages" VERBATIM)
add_custom_target(tessaly_man_pages ALL DEPENDS ${_man_pages})
# The pages name the README where this install puts it, so they are written again for the prefix
# of the install (the Debian package's is /usr, whatever the build was configured with).
set(_man_install_arguments ${_man_arguments})
string(REPLACE ";" "\" \"" _man_install_arguments "${_man_install_arguments}")
install(CODE "
  set(_out \"${_man_dir}/installed\")
  file(REMOVE_RECURSE \"\${_out}\")
  execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${_man_script}\" \"${_man_install_arguments}\"
    --version ${PROJECT_VERSION} --docdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/tessaly\"
    --out \"\${_out}\" RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR \"the manual pages could not be written\")
  endif()
  file(GLOB _pages \"\${_out}/*.1.gz\")
  file(INSTALL \${_pages} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
" COMPONENT tessaly)
