# Configures the project afresh (no build) to draw its link graph, then checks the graph and
# every include line for a step upwards.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
            --graphviz=${WORK_DIR}/graph/targets.dot
    RESULT_VARIABLE configured
    OUTPUT_QUIET)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configure failed")
endif()
execute_process(
    COMMAND ${PYTHON} ${SOURCE_DIR}/tests/layers/check_layers.py ${SOURCE_DIR} ${WORK_DIR}/graph/targets.dot
    RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "the layers do not point one way")
endif()
