# Tests of the binaural renderer, its strips, tables and HRIR resampler.
list(APPEND ENGINE_TEST_SOURCES
    RendererTestSupport.cpp
    RendererTestSupport.h
    RendererHarness.h
    PartitionedConvolverTests.cpp
    RendererConvolutionTests.cpp
    RendererResamplerTests.cpp
    RendererStripTests.cpp
    RendererTests.cpp
    RendererLimiterTests.cpp
    RendererAssetsTests.cpp)

# The renderer's tests bind the generated asset library, copied into a scratch program folder.
add_library(sonoveil_renderer_test_files INTERFACE)
target_compile_definitions(sonoveil_renderer_test_files INTERFACE
    SONOVEIL_RENDERER_ASSET_LIBRARY="$<TARGET_FILE:sonoveil_assets>")
add_dependencies(sonoveil_renderer_test_files sonoveil_assets)
list(APPEND ENGINE_TEST_EXTRA_LIBS sonoveil_renderer_test_files sonoveil_allocation_counter)
