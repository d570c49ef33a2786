# Installs the build tree afresh into STAGE/usr.
#   cmake -DBUILD=<build tree> -DSTAGE=<folder> -P install_tree.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}/usr
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()
