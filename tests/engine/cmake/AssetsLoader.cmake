# Tests of the asset loader, against the real asset library and against small libraries of our
# own: downloaded headphone-EQ libraries whose EQ depends on the amount, does not, or that lack
# "getLibraryVersion", and an asset library without "getExternalAsset".
foreach(variant IN ITEMS AMOUNT FIXED INCOMPLETE)
    string(TOLOWER ${variant} name)
    add_library(sonoveil_eq_fixture_${name} MODULE ${CMAKE_CURRENT_LIST_DIR}/../AssetsLoaderEqFixture.cpp)
    target_compile_definitions(sonoveil_eq_fixture_${name} PRIVATE SONOVEIL_EQ_FIXTURE_${variant}=1)
    set_target_properties(sonoveil_eq_fixture_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(sonoveil_eq_fixture_${name} PRIVATE juce::juce_recommended_warning_flags)
endforeach()

add_library(sonoveil_partial_assets_fixture MODULE ${CMAKE_CURRENT_LIST_DIR}/../AssetsLoaderPartialAssetsFixture.cpp)
set_target_properties(sonoveil_partial_assets_fixture PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_link_libraries(sonoveil_partial_assets_fixture PRIVATE juce::juce_recommended_warning_flags)

# Where the tests find the libraries they copy into a temporary program folder.
add_library(sonoveil_assets_loader_test_files INTERFACE)
target_compile_definitions(sonoveil_assets_loader_test_files INTERFACE
    SONOVEIL_ASSET_LIBRARY_FILE="$<TARGET_FILE:sonoveil_assets>"
    SONOVEIL_EQ_FIXTURE_AMOUNT_FILE="$<TARGET_FILE:sonoveil_eq_fixture_amount>"
    SONOVEIL_EQ_FIXTURE_FIXED_FILE="$<TARGET_FILE:sonoveil_eq_fixture_fixed>"
    SONOVEIL_EQ_FIXTURE_INCOMPLETE_FILE="$<TARGET_FILE:sonoveil_eq_fixture_incomplete>"
    SONOVEIL_PARTIAL_ASSETS_FIXTURE_FILE="$<TARGET_FILE:sonoveil_partial_assets_fixture>")
add_dependencies(sonoveil_assets_loader_test_files
    sonoveil_assets
    sonoveil_eq_fixture_amount
    sonoveil_eq_fixture_fixed
    sonoveil_eq_fixture_incomplete
    sonoveil_partial_assets_fixture)

list(APPEND ENGINE_TEST_SOURCES AssetsLoaderTests.cpp)
list(APPEND ENGINE_TEST_EXTRA_LIBS sonoveil_assets_loader_test_files)
