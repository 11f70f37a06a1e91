# Tests of the binaural renderer, its strips, tables and HRIR resampler.
list(APPEND ENGINE_TEST_SOURCES
    RendererTestSupport.cpp
    RendererTestSupport.h
    RendererResamplerTests.cpp
    RendererStripTests.cpp)
