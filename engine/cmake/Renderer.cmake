# Binaural renderer: renderer base and concrete renderer, speaker strips, room tables and the
# HRIR resampler layer (paths relative to engine/).
target_sources(sonoveil_engine_core PRIVATE
    ChannelManager.cpp
    ChannelManager.h
    RendererTables.h
    SonoveilDSP.cpp
    SonoveilDSP.h
    SonoveilDSPBase.cpp
    SonoveilDSPBase.h
    SonoveilDSPBase_HeadphoneEq.cpp
    SonoveilDSPBase_Hrtf.cpp
    PartitionedConvolver.cpp
    PartitionedConvolver.h
    detail/ComplexMultiplyAdd.cpp
    detail/ComplexMultiplyAdd.h
    StereoSource.cpp
    StereoSource.h
    platform/HrirResampler.cpp
    platform/HrirResampler.h)

# The renderer owns both limiters and the account store and listens for new headphone lists.
# The service client builds on the user bank of this library, so the two static libraries
# depend on each other; CMake links such a pair correctly.
target_link_libraries(sonoveil_engine_core PUBLIC
    Sonoveil::Limiter
    Sonoveil::Service
    Sonoveil::HeadphoneNames)

# The renderer's convolver plans FFTW itself (single precision for the audio path, double for
# combining responses off the audio thread).
pkg_check_modules(SONOVEIL_FFTW REQUIRED IMPORTED_TARGET fftw3f fftw3)
target_link_libraries(sonoveil_engine_core PUBLIC PkgConfig::SONOVEIL_FFTW)
