# vq_library(NAME [DEPS ...]): one CMake library per folder under src/, made of every .cpp below it.
# A folder that has no sources yet is an interface library, so that its dependants link all the same.
function(vq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vq_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vq_options ${ARG_DEPS})
  endif()
endfunction()

