# Warnings are errors everywhere. The module is built with SSE2 arithmetic so that both halves round alike.
add_library(vq_options INTERFACE)
target_compile_options(vq_options INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(WIN32)
  target_compile_options(vq_options INTERFACE -msse2 -mfpmath=sse -mstackrealign)
  target_compile_definitions(vq_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
target_include_directories(vq_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
