# The plug-in processor, its block FIFO, reactions, state and factory presets: a binary of its
# own, since it links the whole engine with the service client and the catalogues.
set(SONOVEIL_TEST_LIBS Sonoveil::Engine)
sonoveil_add_test_binary(processor_tests
    ${CMAKE_CURRENT_LIST_DIR}/../ProcessorTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/../ProcessorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ProcessorBlockTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ProcessorStateTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../VariableBlockFifoTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ProcessorLatencyTests.cpp)
set(SONOVEIL_TEST_LIBS Sonoveil::EngineCore)
