# cmake -DBINARY_DIR=... -P link_rules_test.cmake: configures the scratch project in
# tests/link_rules twice; without the forbidden link it configures, with it the configuration
# fails and names the link.
foreach(forbidden OFF ON)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/link_rules
            -B ${BINARY_DIR}/link_rules_${forbidden} -DFORBIDDEN_LINK=${forbidden}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(forbidden AND result EQUAL 0)
    message(FATAL_ERROR "a target linking lorevane_ui configured:\n${out}${err}")
  endif()
  if(forbidden AND NOT err MATCHES "lorevane_cli must not link lorevane_ui")
    message(FATAL_ERROR "the failure does not name the link:\n${err}")
  endif()
  if(NOT forbidden AND NOT result EQUAL 0)
    message(FATAL_ERROR "the allowed links did not configure:\n${out}${err}")
  endif()
endforeach()
