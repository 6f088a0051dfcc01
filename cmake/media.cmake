# Test media is made by FFmpeg from the recipe tables in tests/media/recipes/, once per build tree's parent,
# and never committed. Tests find it through the VELQUARD_MEDIA environment variable.
set(VQ_MEDIA_DIR ${PROJECT_SOURCE_DIR}/build/media CACHE PATH "Where the generated test media lives")
file(GLOB VQ_MEDIA_RECIPES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/media/recipes/*.tsv)
add_custom_command(
  OUTPUT ${VQ_MEDIA_DIR}/.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make_media.sh ${VQ_MEDIA_DIR} ${VQ_MEDIA_RECIPES}
  COMMAND ${CMAKE_COMMAND} -E touch ${VQ_MEDIA_DIR}/.stamp
  DEPENDS ${VQ_MEDIA_RECIPES} ${PROJECT_SOURCE_DIR}/scripts/make_media.sh
  COMMENT "Making test media with FFmpeg")
add_custom_target(test_media ALL DEPENDS ${VQ_MEDIA_DIR}/.stamp)
