# Regenerates the placeholder firmware images and compares them with images/:
# the same files, byte for byte.
# cmake -DGENERATOR=<make_placeholder_images> -DIMAGES=<images folder> -DWORK=<scratch folder> -P ...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator failed: ${result}")
endif()
file(GLOB made RELATIVE ${WORK} ${WORK}/*.BIN)
file(GLOB shipped RELATIVE ${IMAGES} ${IMAGES}/*.BIN)
list(SORT made)
list(SORT shipped)
if(NOT made STREQUAL shipped)
    message(FATAL_ERROR "the generator makes ${made}, images/ holds ${shipped}")
endif()
foreach(file IN LISTS made)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${file} ${IMAGES}/${file}
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${file} differs from what tools/make_placeholder_images.cpp makes")
    endif()
endforeach()
