# Regenerates the placeholder firmware images and compares them with images/.
# cmake -DGENERATOR=<make_placeholder_images> -DIMAGES=<images folder> -DWORK=<scratch folder> -P ...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator failed: ${result}")
endif()
foreach(name FS Main MAIN_INFO Preset)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.BIN ${IMAGES}/${name}.BIN
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${name}.BIN differs from what tools/make_placeholder_images.cpp makes")
    endif()
endforeach()
