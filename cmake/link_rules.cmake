# lorevane_forbid_links(target library...): the configuration fails when `target` links one of
# the libraries directly. Checked when the top folder's configuration ends, after every
# target_link_libraries call, wherever it was made.
function(lorevane_forbid_links target)
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                   CALL lorevane_check_links [[${target}]] ${ARGN})")
endfunction()

function(lorevane_check_links target)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
  list(APPEND links ${interface_links})
  foreach(library IN LISTS ARGN)
    if(library IN_LIST links)
      message(FATAL_ERROR "${target} must not link ${library}: the command line stays free of "
                          "the window's modules")
    endif()
  endforeach()
endfunction()
