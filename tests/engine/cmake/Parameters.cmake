# Tests of the parameter tree, the level scale, the layout tables and the processing suspension.
list(APPEND ENGINE_TEST_SOURCES
    ParameterTests.cpp
    LayoutTests.cpp)
