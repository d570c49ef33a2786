# Fails the build unless FIG is a screen-image file of exactly SIZE bytes.
# A file that fails is removed, so the next build makes it again.
file(SIZE "${FIG}" actual)
file(READ "${FIG}" head LIMIT 33 HEX)
# The length byte 32, then "ZOR_*.FIG  save screen for  ZOR ".
set(signature "205a4f525f2a2e4649472020736176652073637265656e20666f7220205a4f5220")
set(problem "")
if(NOT actual EQUAL SIZE)
  set(problem "is ${actual} bytes, not ${SIZE}")
elseif(NOT head STREQUAL signature)
  set(problem "does not start with the screen-image signature")
endif()
if(problem)
  file(REMOVE "${FIG}")
  message(FATAL_ERROR "${FIG} ${problem}")
endif()
