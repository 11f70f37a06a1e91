# The built-in catalogues. The test library stands in for a downloaded headphone-EQ library
# that carries a brand logo and a product picture.
add_library(catalogue_test_eq_library MODULE CatalogueTestEqLibrary.cpp)
set_target_properties(catalogue_test_eq_library PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)

# The catalogues' own dependencies are named too, so that they link before JUCE's shared code.
set(SONOVEIL_TEST_LIBS Sonoveil::Catalogues Sonoveil::Service Sonoveil::EngineCore Sonoveil::Identity)
sonoveil_add_test_binary(catalogue_tests
    CatalogueTestAssets.cpp
    CatalogueTestAssets.h
    CatalogueBrandTests.cpp
    CatalogueHeadsetTests.cpp
    CatalogueStudioTests.cpp)
add_dependencies(catalogue_tests catalogue_test_eq_library)
target_compile_definitions(catalogue_tests PRIVATE
    CATALOGUE_TEST_EQ_LIBRARY="$<TARGET_FILE:catalogue_test_eq_library>")
