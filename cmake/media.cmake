# Test media is made by FFmpeg from the recipe tables in tests/media/recipes/, into one folder shared by the
# build trees, and never committed. The script runs at every build: it keeps what exists, so a run costs
# next to nothing, and it makes what a new recipe or a newly set $VELQUARD_RECORDINGS asks for. Tests find
# the media through the VELQUARD_MEDIA environment variable.
set(VQ_MEDIA_DIR ${PROJECT_SOURCE_DIR}/build/media CACHE PATH "Where the generated test media lives")
file(GLOB VQ_MEDIA_RECIPES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/media/recipes/*.tsv)
add_custom_target(test_media ALL
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make_media.sh ${VQ_MEDIA_DIR} ${VQ_MEDIA_RECIPES}
  COMMENT "Making test media with FFmpeg"
  VERBATIM)
