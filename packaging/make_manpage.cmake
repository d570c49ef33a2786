# Builds one manual page: the page's source with each `.so FILE` line replaced
# by that file of the same folder (the parts the pages share) and the version
# filled in, then compressed the way Debian keeps manual pages.
#   cmake -DSOURCE=page.1 -DOUT=page.1.gz -DVERSION=x.y.z -DGZIP=/bin/gzip -P make_manpage.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(folder ${SOURCE} DIRECTORY)
file(READ ${SOURCE} page)
while(page MATCHES "(^|\n)\\.so ([A-Za-z0-9_.-]+)\n")
  set(part_name ${CMAKE_MATCH_2})
  file(READ ${folder}/${part_name} part)
  string(REPLACE ".so ${part_name}\n" "${part}" page "${page}")
endwhile()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${page}")
execute_process(COMMAND ${GZIP} -9nf ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress ${plain}")
endif()
