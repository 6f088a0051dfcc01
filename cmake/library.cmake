# vq_library(NAME [DEPS ...]): one CMake library per folder under src/, made of every .cpp below it.
# A folder that has no sources yet is an interface library, so that its dependants link all the same.
# Resource scripts (.rc) are compiled apart: their objects define no symbol, so a linker would never take them
# out of an archive; they reach every program that links the library as objects of its own.
if(WIN32)
  enable_language(RC)
endif()
function(vq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vq_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vq_options ${ARG_DEPS})
  endif()
  if(resources)
    add_library(${name}_resources OBJECT ${resources})
    target_compile_definitions(${name}_resources PRIVATE VQ_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                               VQ_VERSION_MINOR=${PROJECT_VERSION_MINOR} VQ_VERSION_PATCH=${PROJECT_VERSION_PATCH})
    target_sources(${name} INTERFACE $<TARGET_OBJECTS:${name}_resources>)
  endif()
endfunction()

