# Runs the screenshot program twice and fails unless both runs wrote the same files, byte for byte.
#   cmake -DPROGRAM=<tessellon_screenshots> -DWORK=<folder> -P CompareRuns.cmake
foreach(run first second)
    file(REMOVE_RECURSE "${WORK}/${run}")
    execute_process(COMMAND "${PROGRAM}" "${WORK}/${run}" RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the ${run} run failed: ${result}")
    endif()
    file(GLOB ${run}_files RELATIVE "${WORK}/${run}" "${WORK}/${run}/*.png")
    list(SORT ${run}_files)
endforeach()

if(NOT first_files)
    message(FATAL_ERROR "no pictures were written")
endif()
if(NOT first_files STREQUAL second_files)
    message(FATAL_ERROR "the runs wrote different files:\n${first_files}\n${second_files}")
endif()

foreach(name IN LISTS first_files)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/first/${name}" "${WORK}/second/${name}"
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${name} differs between two runs")
    endif()
endforeach()

list(LENGTH first_files count)
message(STATUS "${count} pictures, the same on both runs")
