# follow_stage_scene(TARGET): TARGET follows the running stage scene
# (followed_stage.h): the source that keeps it, and the link's wraps of the
# scene machine's stage_scene_create and stage_scene_destroy.
function(follow_stage_scene target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/hooks/followed_stage.cpp)
  target_link_options(${target} PRIVATE
    -Wl,--wrap=_Z18stage_scene_createP10StageScenei
    -Wl,--wrap=_Z19stage_scene_destroyP10StageScene)
endfunction()
