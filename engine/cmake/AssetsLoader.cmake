# The loader of the asset library and of the downloaded headphone-EQ libraries: both are opened
# at run time with dlopen, never linked.
target_sources(sonoveil_engine_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../AssetsLoader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../AssetsLoader.h)
target_link_libraries(sonoveil_engine_core PUBLIC ${CMAKE_DL_LIBS})
