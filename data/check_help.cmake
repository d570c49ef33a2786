# Fails the build unless FILE is a help page file whose lines fit when drawn
# from x LEFT, as HELPMAKER --check judges it. A file that fails is removed,
# so the next build makes it again.
execute_process(COMMAND "${HELPMAKER}" --check "${FILE}" --left "${LEFT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is not a sound help page file")
endif()
