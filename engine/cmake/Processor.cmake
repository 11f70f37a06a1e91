# The plug-in processor and the factory presets: the engine's top, above the renderer, the
# service client and the catalogues (paths relative to engine/).
add_library(sonoveil_engine STATIC
    FactoryPresets.cpp
    FactoryPresets.h
    SonoveilAudioProcessor.cpp
    SonoveilAudioProcessor.h
    VariableBlockSizeHelper.h)
add_library(Sonoveil::Engine ALIAS sonoveil_engine)
target_include_directories(sonoveil_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sonoveil_engine PUBLIC
    sonoveil_juce_config
    Sonoveil::EngineCore
    Sonoveil::Service
    Sonoveil::Catalogues
    Sonoveil::Limiter)
