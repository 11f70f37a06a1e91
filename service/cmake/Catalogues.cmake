# The built-in catalogues (studios, headphone rows, brands) and the interface records they
# build and own. The records are JUCE components; their drawing comes with the interface.
add_library(sonoveil_catalogues STATIC
    Catalogues/BuiltInHeadphoneNames.h
    Catalogues/CatalogueAssets.cpp
    Catalogues/CatalogueAssets.h
    Catalogues/CorvexStudios.cpp
    Catalogues/CorvexStudios.h
    Catalogues/HeadsetBrand.cpp
    Catalogues/HeadsetBrand.h
    Catalogues/HeadsetBrandCollection.cpp
    Catalogues/HeadsetBrandCollection.h
    Catalogues/HeadsetCollections.cpp
    Catalogues/HeadsetCollections.h
    Catalogues/HeadsetInfo.cpp
    Catalogues/HeadsetInfo.h
    Catalogues/ProductCollection.h
    Catalogues/StudioInfo.cpp
    Catalogues/StudioInfo.h
    Catalogues/StudioPage.h
    Catalogues/SurroundSpeakerInfo.cpp
    Catalogues/SurroundSpeakerInfo.h)
add_library(Sonoveil::Catalogues ALIAS sonoveil_catalogues)
target_include_directories(sonoveil_catalogues PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Catalogues)
target_link_libraries(sonoveil_catalogues
    PUBLIC sonoveil_juce_config Sonoveil::EngineCore
    PRIVATE Sonoveil::Service)

# The built-in model names alone, header only, for code below the catalogues (the renderer's
# map from model name to built-in index).
add_library(sonoveil_headphone_names INTERFACE)
add_library(Sonoveil::HeadphoneNames ALIAS sonoveil_headphone_names)
target_include_directories(sonoveil_headphone_names INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/Catalogues)
